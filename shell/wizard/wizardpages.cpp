/*
 * Builds the wizard's pages: a base page with a caption band above a body layout, a finish page
 * that shows and follows the wizard's log, and a list page that shows a step's child rows in a
 * grid and edits them through the step's child editor dialog. LoadPage binds a page to its step,
 * listens to the step's field changes and stores or applies the page's translated texts; each
 * subclass calls the base first, then fills itself from the step. The listeners a page sets on its
 * step or wizard are cleared on reload and in its destructor.
 */
#include "shell/wizard/wizardpages.h"

#include "base/appcontext.h"
#include "shell/forms/formtranslation.h"
#include "shell/forms/frmcustom.h"
#include "shell/forms/frmitem.h"
#include "shell/wizard/wizard.h"
#include "xml/translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacon {

// --- TFrameWizard --------------------------------------------------------------------------------

TFrameWizard::TFrameWizard(QWidget* parent)
    : QWidget(parent)
    , pCaption(new QFrame(this))
    , lCaption(new QLabel(pCaption))
{
    pCaption->setObjectName(QStringLiteral("pCaption"));
    pCaption->setFixedHeight(57);
    pCaption->setFrameShape(QFrame::StyledPanel);
    pCaption->setAutoFillBackground(true);
    // The caption band is painted with the palette's Base colour and its bold label with the
    // Highlight colour.
    QPalette captionPalette = pCaption->palette();
    captionPalette.setColor(QPalette::Window, captionPalette.color(QPalette::Base));
    pCaption->setPalette(captionPalette);
    lCaption->setObjectName(QStringLiteral("lCaption"));
    lCaption->setWordWrap(true);
    QFont bold = lCaption->font();
    bold.setBold(true);
    lCaption->setFont(bold);
    QPalette labelPalette = lCaption->palette();
    labelPalette.setColor(QPalette::WindowText, labelPalette.color(QPalette::Highlight));
    lCaption->setPalette(labelPalette);
    auto* captionLayout = new QVBoxLayout(pCaption);
    captionLayout->setContentsMargins(10, 4, 10, 4);
    captionLayout->addWidget(lCaption);

    // The outer layout has no margins or spacing; the body gets stretch 1, so it takes all the
    // height below the caption band.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pCaption);
    // The body layout is created without a parent; addLayout below makes it part of the page's
    // layout.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(10, 8, 10, 8);
    layout->addLayout(m_body, 1);
}

TFrameWizard::~TFrameWizard()
{
    // Clears the step's field-change callback, which captures this page, before the page is
    // destroyed.
    Unlisten();
}

void TFrameWizard::SetCaption(const QString& caption)
{
    lCaption->setText(caption);
}

TKobWizardList* TFrameWizard::GetWizard() const
{
    return m_step ? m_step->GetWizard() : nullptr;
}

void TFrameWizard::Unlisten()
{
    if (m_step)
        m_step->SetOnFieldChange({});
}

void TFrameWizard::LoadPage(TKobWizardItem& step)
{
    // The previous step's callback is cleared before rebinding, so only the current step reports
    // field changes to this page.
    Unlisten();
    m_step = &step;
    step.SetOnFieldChange([this](TZelField& field) { FieldChanged(field); });
    // Focus moves to the next widget in the focus chain only if that widget lies inside this page.
    if (QWidget* first = nextInFocusChain(); first && isAncestorOf(first))
        first->setFocus(Qt::OtherFocusReason);
    // The page name is "wiz_" plus the step name; for example, TNameStep gives wiz_Name, the file
    // the write-mode test reads.
    m_pageName = QStringLiteral("wiz_") + step.StepName();
    // A translation error is only logged; the page still loads.
    try {
        TranslatePage();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Texts of %1 not translated: %2").arg(m_pageName, QString::fromUtf8(e.what())));
    }
}

void TFrameWizard::TranslatePage()
{
    AppContext* context = CurrentAppContext();
    if (!context)
        return;
    const TranslateMode mode = TranslateModeFromSetting(context->GetSetting(QStringLiteral("translate")));
    const std::vector<TTvGrdHdrList*> grids = TranslatedGrids();
    // Store mode writes the collected texts; translate mode applies the texts from the chosen
    // language to the page and its grids. In any other mode nothing is done.
    if (StoresTexts(mode)) {
        StoreFormTexts(context->GetLanguageDir(), CollectFormTexts(*this, m_pageName, grids), m_pageName);
    } else if (TranslatesWindows(mode)) {
        TFormTexts texts = CollectFormTexts(*this, m_pageName, grids);
        TranslateForm(context->GetLanguageDir() + context->GetSetting(QStringLiteral("translate_lng")), texts,
                      m_pageName);
        ApplyFormTexts(*this, texts, grids);
    }
}

// --- TFrameFinish --------------------------------------------------------------------------------

TFrameFinish::TFrameFinish(QWidget* parent)
    : TFrameWizard(parent)
    , eLog(new QPlainTextEdit(this))
{
    SetCaption(QStringLiteral("Průvodce je připraven k  dokončení."));
    eLog->setObjectName(QStringLiteral("eLog"));
    eLog->setReadOnly(true);
    eLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Body()->addWidget(eLog);
}

TFrameFinish::~TFrameFinish()
{
    Unlisten();
}

void TFrameFinish::Unlisten()
{
    // Clears the listener only on the wizard this page set it on, then forgets that wizard.
    if (m_listened)
        m_listened->OnLogLine = {};
    m_listened = nullptr;
}

void TFrameFinish::LoadPage(TKobWizardItem& step)
{
    // The base LoadPage runs first, then any earlier log listener is dropped, the log is refilled
    // from the wizard's lines and a new listener is set. Lines logged later, such as those from
    // FinishWizard, are appended as they come.
    TFrameWizard::LoadPage(step);
    Unlisten();
    eLog->clear();
    TKobWizardList* wizard = GetWizard();
    if (!wizard)
        return;
    for (const QString& line : wizard->LogLines())
        eLog->appendPlainText(line);
    m_listened = wizard;
    wizard->OnLogLine = [this](const QString& line) {
        eLog->appendPlainText(line);
        // repaint draws at once, so each line shows even while FinishWizard is still running.
        eLog->repaint();
    };
}

void TFrameFinish::SavePage()
{
    TFrameWizard::SavePage();
    if (TKobWizardList* wizard = GetWizard())
        wizard->SetLogLines(eLog->toPlainText().split(u'\n'));
}

// --- TFrameList ----------------------------------------------------------------------------------

TFrameList::TFrameList(QWidget* parent)
    : TFrameWizard(parent)
    , GrdMain(new TTvEventGrid(this))
    , pActions(new QFrame(this))
{
    GrdMain->setObjectName(QStringLiteral("GrdMain"));
    GrdMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    HdrMain.SetReadOnly(true);
    HdrMain.SetGrid(GrdMain);
    // No rows until a step with a child list is loaded.
    GrdMain->SetRowLimit(0);
    // The grid asks for each cell's value through this callback; a double click runs Edit.
    GrdMain->OnGetCellData = [this](int col, int row, TTvGrdHdr& header) { GrdMainGetCellData(col, row, header); };
    GrdMain->OnDblClick = [this](int) { actEdiItmExecute(); };
    Body()->addWidget(GrdMain, 1);

    pActions->setObjectName(QStringLiteral("pActions"));
    pActions->setFixedHeight(32);
    Body()->addWidget(pActions);
    const auto action = [this](const char* name, const QString& text) {
        auto* made = new QAction(text, this);
        made->setObjectName(QString::fromLatin1(name));
        addAction(made);
        return made;
    };
    actAddItm = action("actAddItm", QStringLiteral("Přidat..."));
    actEdiItm = action("actEdiItm", QStringLiteral("Upravit..."));
    actDelItm = action("actDelItm", QStringLiteral("Odstranit"));
    connect(actAddItm, &QAction::triggered, this, &TFrameList::actAddItmExecute);
    connect(actEdiItm, &QAction::triggered, this, &TFrameList::actEdiItmExecute);
    connect(actDelItm, &QAction::triggered, this, &TFrameList::actDelItmExecute);
    const auto button = [this](const char* name, QAction* a) {
        auto* made = new QPushButton(a->text(), pActions);
        made->setObjectName(QString::fromLatin1(name));
        made->setAutoDefault(false);
        connect(made, &QPushButton::clicked, a, &QAction::trigger);
        // Each button mirrors the enabled state of its action whenever the action changes.
        connect(a, &QAction::changed, made, [made, a] { made->setEnabled(a->isEnabled()); });
        return made;
    };
    bAddItm = button("bAddItm", actAddItm);
    bEdiItm = button("bEdiItm", actEdiItm);
    bDelItm = button("bDelItm", actDelItm);
    auto* row = new QHBoxLayout(pActions);
    row->setContentsMargins(0, 2, 0, 2);
    row->addStretch(1);
    row->addWidget(bAddItm);
    row->addWidget(bEdiItm);
    row->addWidget(bDelItm);
    // With no step loaded there is no list, so all three actions start disabled.
    UpdateActions();
}

TKobWizardItemChild* TFrameList::ChildStep() const
{
    return dynamic_cast<TKobWizardItemChild*>(Step());
}

TSQLListObject* TFrameList::GetChildList() const
{
    TKobWizardItemChild* step = ChildStep();
    return step ? step->ChildList() : nullptr;
}

QString TFrameList::CellText(const QString&, const TZelField* field, TSQLItemObject&)
{
    return field ? field->GetDisplayText() : QString();
}

TTvGrdHdr* TFrameList::AddColumn(const QString& fieldName, const QString& caption, int fieldKind, int width,
                                 TCellWidthStyle widthStyle)
{
    TTvGrdHdr* header = AddGridColumn(HdrMain, fieldName, caption, fieldKind, width, widthStyle);
    GrdMain->ArrangeColumns();
    return header;
}

void TFrameList::RefreshGrid()
{
    if (TSQLListObject* list = GetChildList()) {
        // The row limit follows the child count, so deleted rows disappear from the grid.
        GrdMain->SetRowLimit(list->Count());
        GrdMain->Repaint();
    }
    UpdateActions();
}

void TFrameList::UpdateActions()
{
    TSQLListObject* list = GetChildList();
    // Add needs a child list; Edit and Delete also need at least one row.
    actAddItm->setEnabled(list != nullptr);
    const bool rows = list && list->Count() > 0;
    actEdiItm->setEnabled(rows);
    actDelItm->setEnabled(rows);
}

void TFrameList::LoadPage(TKobWizardItem& step)
{
    TFrameWizard::LoadPage(step);
    RefreshGrid();
    UpdateActions();
}

void TFrameList::GrdMainGetCellData(int, int row, TTvGrdHdr& header)
{
    TSQLListObject* list = GetChildList();
    // Grid rows count from 1, so row r shows child r-1; rows outside 1 to Count are left unset.
    if (!list || row < 1 || row > list->Count())
        return;
    TSQLItemObject& child = *list->GetItem(row - 1);
    const QString text = CellText(header.FieldName(), child.FieldByName(header.FieldName()), child);
    // Integer headers get the trimmed text as an int (text that is not a number gives 0); text
    // headers get the text; other header kinds are left untouched.
    if (auto* integer = dynamic_cast<TTvGrdIntHdr*>(&header))
        integer->Value = text.trimmed().toInt();
    else if (auto* textual = dynamic_cast<TTvGrdTextHdr*>(&header))
        textual->Value = text;
}

TSQLItemObject* TFrameList::ActiveChild() const
{
    TSQLListObject* list = GetChildList();
    const int row = GrdMain->ActiveRow();
    return list && row >= 1 && row <= list->Count() ? list->GetItem(row - 1) : nullptr;
}

bool TFrameList::EditChild(TSQLItemObject& child)
{
    TKobWizardItemChild* step = ChildStep();
    // A list page whose step has no child editor cannot edit, so this is treated as a programming
    // error.
    if (!step || !step->ChildEditor)
        throw std::logic_error("a wizard list page needs its step's child editor");
    // The editor is a child of this page and runs modal over the page's window; it is freed before
    // the result is returned.
    std::unique_ptr<TFrmItem> editor = step->ChildEditor(this);
    editor->SetItem(&child);
    const bool ok = ExecModal(*editor, window()) == TModalResult::Ok;
    editor.reset();
    return ok;
}

void TFrameList::actAddItmExecute()
{
    TSQLListObject* list = GetChildList();
    if (!list)
        return;
    // NewItem makes the row without appending it, as the explicit AddItem in other callers shows;
    // this is why IndexOf below can tell an add that did not happen.
    TSQLItemObject* child = list->NewItem();
    child->SetModel(Step()->Connection());
    child->InitNew();
    child->BeginEdit();
    child->SetNew(true);
    // OK ends the edit, which appends the row; a row the editor did not add is discarded.
    EditChild(*child);
    if (list->IndexOf(child) < 0)
        list->FreeItem(child);
    RefreshGrid();
}

void TFrameList::actEdiItmExecute()
{
    TSQLItemObject* child = ActiveChild();
    if (!child)
        return;
    child->BeginEdit();
    // The grid is refreshed whatever the editor's result, so an edited row shows its new values.
    EditChild(*child);
    RefreshGrid();
}

void TFrameList::actDelItmExecute()
{
    TSQLListObject* list = GetChildList();
    TSQLItemObject* child = ActiveChild();
    if (!list || !child)
        return;
    // The active row is deleted by its index; RefreshGrid then shrinks the grid and turns Edit and
    // Delete off once the list is empty.
    list->DeleteItem(list->IndexOf(child));
    RefreshGrid();
}

} // namespace beacon
