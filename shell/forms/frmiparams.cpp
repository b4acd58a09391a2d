/*
 * Provides record dialogs for parameter-driven records. TFrmiparams adds Word actions to a
 * drop-down button. TFrmiparamsSheets adds tabs for the generated parameter controls, stored
 * files, tasks and security. The tasks, task windows and group-rights window come from hooks in
 * function-local statics, which the program replaces through the Set functions; an empty hook
 * hides or skips its feature. A tab is filled when it becomes current. The security lists load
 * once per dialog. MayStore gates saving, adding and deleting tasks, and the colour. MayHandOver
 * gates changing the owner and the group.
 */
#include "shell/forms/frmiparams.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "global/sharedlists.h"
#include "paramrecords/paramrecord.h"
#include "records/storedfiles.h"
#include "rights/recordrights.h"
#include "rights/users.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/dropdownbuttons.h"
#include "shell/controls/paramsgrid.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmicodevalue.h"
#include "shell/forms/frmistorag.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace beacon {

namespace {

// This is the field shown in brackets in the dialog's title.
const QString kIdent = QStringLiteral("ident");

// A file dialog over the folder with one filter (mask and its caption alike).
FileDialogRequest FilesOf(const QString& folder, const QString& mask)
{
    FileDialogRequest request;
    request.folder = folder;
    request.filterCaption = mask;
    request.filterMask = mask;
    return request;
}

QString Tr(const char* key, const char* text)
{
    // Looks up the translation of the key. The Czech text, read as UTF-8, is the default.
    return Translate(QString::fromLatin1(key), QString::fromUtf8(text));
}

TGroupRightsWindow& GroupRightsWindow()
{
    // Each hook is a function-local static that starts empty. Dialogs read it each time they use
    // it, so a hook set later reaches dialogs that are already open.
    static TGroupRightsWindow window;
    return window;
}

TRecordTasksPage& TasksPage()
{
    static TRecordTasksPage page;
    return page;
}

TRecordTaskWindows& TaskWindows()
{
    static TRecordTaskWindows windows;
    return windows;
}

} // namespace

void SetGroupRightsWindow(TGroupRightsWindow window)
{
    GroupRightsWindow() = std::move(window);
}

void SetRecordTasksPage(TRecordTasksPage page)
{
    TasksPage() = std::move(page);
}

void SetRecordTaskWindows(TRecordTaskWindows windows)
{
    TaskWindows() = std::move(windows);
}

// --- Word ----------------------------------------------------------------------------------------

void WordDocumentFromTemplate(TQDMParametryItem& record, const QString& templateFolder, TFrmCustom& window)
{
    // The template is chosen first. An empty answer (a cancelled dialog) ends the action before
    // any target is asked for.
    const QString templateFile = Ui().SelectOpenFile(FilesOf(templateFolder, QStringLiteral("*.dotx")));
    if (templateFile.isEmpty())
        return;
    // The document is a file of the user's, next to his other files.
    const AppContext* context = CurrentAppContext();
    FileDialogRequest request = FilesOf(context ? context->GetUsrDir() : QString(), QStringLiteral("*.docx"));
    request.defaultSuffix = QStringLiteral("docx");
    // The target is named after the template: completeBaseName drops only the last suffix, so
    // "offer.v2.dotx" proposes "offer.v2.docx".
    request.fileName = QFileInfo(templateFile).completeBaseName() + QStringLiteral(".docx");
    request.confirmOverwrite = true;
    const QString target = Ui().SelectSaveFile(request);
    if (target.isEmpty())
        return;
    // An AbortError is shown and the document is not opened. Other exceptions pass on to the
    // caller.
    if (!window.RunShowingError([&] { record.ExportToWord(templateFile, target); }))
        return;
    Ui().OpenPath(target);
}

void WordTemplateOfRecord(TQDMParametryItem& record, const QString& templateFolder, TFrmCustom& window)
{
    FileDialogRequest request = FilesOf(templateFolder, QStringLiteral("*.dotx"));
    request.defaultSuffix = QStringLiteral("dotx");
    request.fileName = QStringLiteral("*.dotx");
    request.confirmOverwrite = true;
    const QString file = Ui().SelectSaveFile(request);
    if (file.isEmpty())
        return;
    // The outcome is only shown to the user; nothing is opened afterwards.
    window.RunShowingError([&] { record.MakeWordTemplate(QString(), file); });
}

// --- TFrmiparams ---------------------------------------------------------------------------------

TFrmiparams::TFrmiparams(const QString& name, QSize designSize, QWidget* parent)
    : TFrmItemButtons(name, designSize, parent)
{
    setWindowTitle(QStringLiteral("Detail"));
    pmAkce = new QMenu(this);
    actExpWord = pmAkce->addAction(QStringLiteral("Vytvořit dokument WORD z šablony"), this,
                                   &TFrmiparams::actExpWordExecute);
    actImpWord = pmAkce->addAction(QStringLiteral("Importovat data z vypolněného dokumentu WORD"), this,
                                   &TFrmiparams::actImpWordExecute);
    actExpTemplate = pmAkce->addAction(QStringLiteral("Vytvořit šablonu dokumentu WORD"), this,
                                       &TFrmiparams::actExpTemplateExecute);
    pmAkce->addSeparator()->setObjectName(QStringLiteral("mnParamsLine01"));
    // The button sits in the base class's button row, starts hidden and drops down the Word menu.
    bAkce = new TQDIButton(QStringLiteral("Další funkce..."), pButtons);
    bAkce->setObjectName(QStringLiteral("bAkce"));
    bAkce->CheckSave = true;
    bAkce->SetDropDownMenu(pmAkce);
    bAkce->hide();
    // The button goes in as the third widget of the row. A row that is not a QHBoxLayout leaves it
    // unplaced.
    if (auto* row = qobject_cast<QHBoxLayout*>(pButtons->layout()))
        row->insertWidget(2, bAkce);
}

TQDMParametryItem* TFrmiparams::GetItem() const
{
    // Returns null both for no item and for an item that is not a parameter record.
    return dynamic_cast<TQDMParametryItem*>(Item());
}

void TFrmiparams::SetItem(TSQLItemObject* item)
{
    TFrmItemButtons::SetItem(item);
    if (TQDMParametryItem* record = GetItem())
        record->OnMessage = [](TQDMParametryItem&, const QString& text, int) { Ui().ShowMessage(text); };
    // This covers the code-list combos present right after the base class has bound the item.
    EditCodeValuesInDialog(*this);
}

void TFrmiparams::Create(TKOBWindow* owner)
{
    TKOBItemWindow::Create(owner);
    // Returns null when the owner is not a widget. ShowModal then falls back to the active window.
    m_owner = dynamic_cast<QWidget*>(owner);
}

int TFrmiparams::ShowModal()
{
    QWidget* over = m_owner ? m_owner.data() : QApplication::activeWindow();
    // Maps the host's TModalResult onto the integer ModalResult the callers expect.
    return ExecModal(*this, over) == TModalResult::Ok ? ModalResult::Ok : ModalResult::Cancel;
}

void TFrmiparams::SetOkEnabled(bool enabled)
{
    // The action and the button are kept in step so that neither stays enabled alone.
    actOK->setEnabled(enabled);
    bOK->setEnabled(enabled);
}

QString TFrmiparams::TemplateFolder() const
{
    const AppContext* context = CurrentAppContext();
    // With app dir "C:/App" this gives "C:/App/template". Without a context it is empty.
    return context ? QDir(context->GetAppDir()).filePath(QStringLiteral("template")) : QString();
}

void TFrmiparams::actExpWordExecute()
{
    if (TQDMParametryItem* record = GetItem())
        WordDocumentFromTemplate(*record, TemplateFolder(), *this);
}

void TFrmiparams::actExpTemplateExecute()
{
    if (TQDMParametryItem* record = GetItem())
        WordTemplateOfRecord(*record, TemplateFolder(), *this);
}

void TFrmiparams::actImpWordExecute()
{
    TQDMParametryItem* record = GetItem();
    // The file dialog opens before the record is checked. Without a parameter record the chosen
    // file is dropped.
    const QString file = Ui().SelectOpenFile(FilesOf(TemplateFolder(), QStringLiteral("*.docx")));
    if (!record || file.isEmpty())
        return;
    RunShowingError([&] { record->ImportFromWord(file); });
}

// --- TFrmiparamsSheets ---------------------------------------------------------------------------

TFrmiparamsSheets::TFrmiparamsSheets(const QString& name, QSize designSize, QWidget* parent)
    : TFrmiparams(name, designSize, parent)
    , PC(new QTabWidget(pDesktop))
    , tsMain(new QWidget)
    , tsFiles(new QWidget)
    , tsUkoly(new QWidget)
    , tsSecurity(new QWidget)
    , Status(new QStatusBar(pDesktop))
    , GrdStorag(new TTvEventGrid(tsFiles))
    , GrdUkoly(new TTvEventGrid(tsUkoly))
    , bTskAdd(new QPushButton(QStringLiteral("Přidat"), tsUkoly))
    , bTskEdi(new QPushButton(QStringLiteral("Otevřít"), tsUkoly))
    , bTskDel(new QPushButton(QStringLiteral("Odstranit"), tsUkoly))
    , esysclr(new TPelComboBox(tsSecurity))
    , eUsride(new TPelComboBox(tsSecurity))
    , esysgrp(new TPelComboBox(tsSecurity))
    , GrdSec(new TTvEventGrid(tsSecurity))
    , bNewGroup(new QPushButton(QStringLiteral("Nová skupina uživatelů"), tsSecurity))
    , bEditGroup(new QPushButton(QStringLiteral("Upravit oprávnění skupiny"), tsSecurity))
{
    setWindowTitle(QStringLiteral("Parametry"));
    setMinimumSize(400, 300);
    PC->setObjectName(QStringLiteral("PC"));
    tsMain->setObjectName(QStringLiteral("tsMain"));
    tsFiles->setObjectName(QStringLiteral("tsFiles"));
    tsUkoly->setObjectName(QStringLiteral("tsUkoly"));
    tsSecurity->setObjectName(QStringLiteral("tsSecurity"));
    PC->addTab(tsMain, QStringLiteral("&Hlavní"));
    PC->addTab(tsFiles, QStringLiteral("&Soubory"));
    PC->addTab(tsUkoly, QStringLiteral("&Úkoly"));
    PC->addTab(tsSecurity, QStringLiteral("Zabezpečení"));
    // currentChanged is connected only at the end, so the tab changes made while building run no
    // ShowSheet before a record is bound.
    PC->setCurrentIndex(0);
    Status->setSizeGripEnabled(false);
    auto* desktop = new QVBoxLayout(pDesktop);
    desktop->setContentsMargins(4, 4, 4, 0);
    desktop->addWidget(PC, 1);
    desktop->addWidget(Status);

    // Files.
    GrdStorag->setObjectName(QStringLiteral("GrdStorag"));
    HdrStorag.SetReadOnly(true);
    // "Přidat..." and "Odstranit" beside the grid, every action of a file in the menu of "Soubor...".
    auto* addFile = new QPushButton(QStringLiteral("Přidat..."), tsFiles);
    auto* delFile = new QPushButton(QStringLiteral("Odstranit"), tsFiles);
    auto* bFile = new TDDButton(QStringLiteral("Soubor..."), tsFiles);
    bFile->setObjectName(QStringLiteral("bFile"));
    auto* pmFile = new QMenu(bFile);
    pmFile->setObjectName(QStringLiteral("pmFile"));
    // Each action is named, so the window's translation can reach it as a named child. It runs the
    // given member slot.
    const auto fileAction = [this, pmFile](const char* name, const QString& text, void (TFrmiparamsSheets::*slot)()) {
        QAction* action = pmFile->addAction(text, this, slot);
        action->setObjectName(QString::fromLatin1(name));
    };
    fileAction("actAddStorag", QStringLiteral("Přidat..."), &TFrmiparamsSheets::actAddStoragExecute);
    fileAction("ActEdiStorag", QStringLiteral("Podrobnosti..."), &TFrmiparamsSheets::actDetailStoragExecute);
    fileAction("actOpenStorag", QStringLiteral("Otevřít"), &TFrmiparamsSheets::actOpenStoragExecute);
    pmFile->addSeparator();
    fileAction("actSaveAs", QStringLiteral("Uložit na disk..."), &TFrmiparamsSheets::actSaveStoragExecute);
    fileAction("actAktStorag", QStringLiteral("Aktualizovat ze souboru..."), &TFrmiparamsSheets::actAktStoragExecute);
    pmFile->addSeparator();
    fileAction("actDelStorag", QStringLiteral("Odstranit"), &TFrmiparamsSheets::actDelStoragExecute);
    bFile->SetDropDownMenu(pmFile);
    connect(addFile, &QPushButton::clicked, this, &TFrmiparamsSheets::actAddStoragExecute);
    connect(delFile, &QPushButton::clicked, this, &TFrmiparamsSheets::actDelStoragExecute);
    GrdStorag->OnDblClick = [this](int) { actOpenStoragExecute(); };
    auto* files = new QVBoxLayout(tsFiles);
    files->addWidget(GrdStorag, 1);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(addFile);
    fileButtons->addWidget(bFile);
    fileButtons->addStretch(1);
    fileButtons->addWidget(delFile);
    files->addLayout(fileButtons);
    // Grid rows start at 1, so row r shows file r-1. Files not yet loaded leave the cell as it is.
    // Size gets a suffix, so 12 shows "12 KB". Only text headers take a value.
    GrdStorag->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
        TQDMParametryItem* record = GetItem();
        if (!record || !record->FilesLoaded() || row < 1 || row > record->GetFiles().Count())
            return;
        const TQDMstoragItem* file = record->GetFiles().GetFile(row - 1);
        QString text = DisplayTextOrEmpty(file->FieldByName(header.FieldName()));
        if (header.FieldName() == QLatin1String("fileve"))
            text += QStringLiteral(" KB");
        if (auto* textual = dynamic_cast<TTvGrdTextHdr*>(&header))
            textual->Value = text;
    };

    // Tasks.
    GrdUkoly->setObjectName(QStringLiteral("GrdUkoly"));
    HdrUkoly.SetReadOnly(true);
    bTskAdd->setObjectName(QStringLiteral("bTskAdd"));
    bTskEdi->setObjectName(QStringLiteral("bTskEdi"));
    bTskDel->setObjectName(QStringLiteral("bTskDel"));
    connect(bTskAdd, &QPushButton::clicked, this, &TFrmiparamsSheets::actTskAddExecute);
    connect(bTskEdi, &QPushButton::clicked, this, &TFrmiparamsSheets::actTskEdiExecute);
    connect(bTskDel, &QPushButton::clicked, this, &TFrmiparamsSheets::actTskDelExecute);
    GrdUkoly->OnDblClick = [this](int) { actTskEdiExecute(); };
    auto* tasks = new QVBoxLayout(tsUkoly);
    tasks->addWidget(GrdUkoly, 1);
    auto* taskButtons = new QHBoxLayout;
    taskButtons->addWidget(bTskAdd);
    taskButtons->addWidget(bTskEdi);
    taskButtons->addStretch(1);
    taskButtons->addWidget(bTskDel);
    tasks->addLayout(taskButtons);
    // Cell texts come from the installed cellText hook. Without the hook, the task list or a text
    // header, the cell is left unchanged.
    GrdUkoly->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
        TSQLListObject* list = Tasks();
        auto* textual = dynamic_cast<TTvGrdTextHdr*>(&header);
        if (!list || !textual || row < 1 || row > list->Count() || !TasksPage().cellText)
            return;
        textual->Value = TasksPage().cellText(*list->GetItem(row - 1), header.FieldName());
    };

    // Security.
    esysclr->setObjectName(QStringLiteral("esysclr"));
    eUsride->setObjectName(QStringLiteral("eUsride"));
    esysgrp->setObjectName(QStringLiteral("esysgrp"));
    GrdSec->setObjectName(QStringLiteral("GrdSec"));
    auto* security = new QVBoxLayout(tsSecurity);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Barva:"), esysclr);
    form->addRow(QStringLiteral("Vlastník položky:"), eUsride);
    form->addRow(QStringLiteral("Skupina uživatelů:"), esysgrp);
    security->addLayout(form);
    auto* note = new QLabel(
        QStringLiteral("Vlastník položky má oprávnění na všechny akce a to i včetně změny vlastníka nebo skupiny."),
        tsSecurity);
    note->setWordWrap(true);
    security->addWidget(note);
    bNewGroup->setObjectName(QStringLiteral("bNewGroup"));
    connect(bNewGroup, &QPushButton::clicked, this, &TFrmiparamsSheets::actNewGroupExecute);
    bEditGroup->setObjectName(QStringLiteral("bEditGroup"));
    connect(bEditGroup, &QPushButton::clicked, this, &TFrmiparamsSheets::actEditgrpusrExecute);
    auto* groupButtons = new QHBoxLayout;
    groupButtons->addWidget(bNewGroup);
    groupButtons->addWidget(bEditGroup);
    groupButtons->addStretch(1);
    security->addLayout(groupButtons);
    auto* overview = new QLabel(QStringLiteral("  Přehled oprávnění skupiny"), tsSecurity);
    QFont bold = overview->font();
    bold.setBold(true);
    overview->setFont(bold);
    security->addWidget(overview);
    security->addWidget(GrdSec, 1);
    // There is one row per user. The user column shows the real name and ident, for example "Name
    // (7)". Each rights column shows "*" when the record grants that right to that user, and stays
    // empty otherwise.
    GrdSec->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
        TQDMParametryItem* record = GetItem();
        if (!record || !m_users || row < 1 || row > m_users->Count())
            return;
        const TQDMusrideItem* user = m_users->GetUser(row - 1);
        auto* textual = dynamic_cast<TTvGrdTextHdr*>(&header);
        if (!textual)
            return;
        if (header.FieldName() == QLatin1String("usride")) {
            textual->Value = user->RealName() + QStringLiteral(" (") + QString::number(user->Ident()) + QLatin1Char(')');
            return;
        }
        // The static table of field names and rights is built once and shared by all dialogs.
        static const std::pair<const char*, const QString*> rights[] = {
            {"isread", &Right::Read}, {"iswrit", &Right::Write}, {"isdele", &Right::Delete}, {"iscrea", &Right::Create}};
        for (const auto& [field, right] : rights) {
            if (header.FieldName() == QLatin1String(field))
                textual->Value = record->HasRight(*right, user->Ident()) ? QStringLiteral("*") : QString();
        }
    };
    // Switching tabs refreshes the page that becomes current.
    connect(PC, &QTabWidget::currentChanged, this, [this](int index) { ShowSheet(PC->widget(index)); });
}

TFrmiparamsSheets::~TFrmiparamsSheets()
{
    // This runs while the dialog's child controls still exist. For an item that is not a parameter
    // record there is nothing to detach.
    if (TQDMParametryItem* record = GetItem())
        record->DetachParamEditors();
}

std::vector<TTvGrdHdrList*> TFrmiparamsSheets::TranslatedGrids() const
{
    // The casts drop const because translation writes the captions back into these lists.
    return {const_cast<TTvGrdHdrList*>(&HdrStorag), const_cast<TTvGrdHdrList*>(&HdrUkoly),
            const_cast<TTvGrdHdrList*>(&hdrSec)};
}

void TFrmiparamsSheets::SetItem(TSQLItemObject* item)
{
    TFrmiparams::SetItem(item);
    TQDMParametryItem* record = GetItem();
    // A null item throws too, after the base classes have already bound it.
    if (!record)
        throw std::logic_error("the parameter record dialog shows parameter-driven records");
    // For example, ident 42 and caption "Pump" give the title "[42] Pump".
    setWindowTitle(QStringLiteral("[%1] %2").arg(TextOrEmpty(*record, kIdent), record->GetCaption()));

    // AddGridColumn keeps the existing header, so a record bound anew keeps each grid's columns
    // without duplicates.
    AddGridColumn(hdrSec, QStringLiteral("usride"), Tr("caledar_sec_user", "uživatel"), zft_string, 100, wsSpace);
    AddGridColumn(hdrSec, QStringLiteral("isread"), Tr("caledar_sec_read", "čtení"), zft_string, 45, wsFixed);
    AddGridColumn(hdrSec, QStringLiteral("iswrit"), Tr("caledar_sec_write", "zápis"), zft_string, 45, wsFixed);
    AddGridColumn(hdrSec, QStringLiteral("isdele"), Tr("caledar_sec_delete", "mazání"), zft_string, 45, wsFixed);
    AddGridColumn(hdrSec, QStringLiteral("iscrea"), Tr("caledar_sec_new", "nový"), zft_string, 45, wsFixed);
    GrdSec->SetHeader(&hdrSec);
    GrdSec->ArrangeColumns();
    // Clears the refusal message that a previous record may have left.
    Status->clearMessage();
    AddGridColumn(HdrStorag, QStringLiteral("filena"), Tr("caledar_file_filename", "Název souboru"), zft_string, 30, wsSpace);
    AddGridColumn(HdrStorag, QStringLiteral("fileda"), Tr("caledar_file_date", "Datum"), zft_string, 100, wsFixed);
    AddGridColumn(HdrStorag, QStringLiteral("fileve"), Tr("caledar_file_size", "Velikost"), zft_string, 50, wsFixed);
    AddGridColumn(HdrStorag, QStringLiteral("descpt"), Tr("caledar_file_desc", "Popis"), zft_string, 70, wsSpace);
    GrdStorag->SetHeader(&HdrStorag);
    AddGridColumn(HdrUkoly, QStringLiteral("platod"), Tr("caledar_task_date", "Datum"), zft_string, 150, wsFixed);
    AddGridColumn(HdrUkoly, QStringLiteral("evical"), Tr("caledar_task_calendar", "Kalendář"), zft_string, 150, wsFixed);
    AddGridColumn(HdrUkoly, QStringLiteral("descpt"), Tr("caledar_task_desc", "Popis"), zft_string, 150, wsSpace);
    GrdUkoly->SetHeader(&HdrUkoly);
    // The tasks page only where the program installed the calendar's tasks; adding and opening
    // only where it installed the event window.
    PC->setTabVisible(PC->indexOf(tsUkoly), static_cast<bool>(TasksPage().tasks));
    bTskAdd->setVisible(static_cast<bool>(TaskWindows().add));
    bTskEdi->setVisible(static_cast<bool>(TaskWindows().open));

    FillMainSheet(*record);
    const bool isNew = record->IsNew();
    // A new record gets "Přidat" and an existing one gets "Uložit". The button copies the action's
    // text.
    actOK->setText(isNew ? Tr("caledar_button_add", "Přidat") : Tr("caledar_button_save", "Uložit"));
    bOK->setText(actOK->text());
    const bool may = MayStore(*record);
    actOK->setEnabled(may);
    bOK->setEnabled(may);
    // The status bar says why OK is disabled: the create right for a new record, the write right
    // otherwise.
    if (!may)
        Status->showMessage(isNew ? Tr("caledar_sec_cannot_make_items", "Nemáte oprávnění přidávat záznam viz. zabezpečení")
                                  : Tr("caledar_sec_cannot_change_item", "Nemáte oprávnění měnit záznam viz. zabezpečení"));
    // currentChanged fires only on an actual change, so the current tab is refreshed here for the
    // new record.
    ShowSheet(PC->currentWidget());
    // A second pass covers the code-list combos that FillMainSheet has just generated.
    EditCodeValuesInDialog(*this);
}

bool TFrmiparamsSheets::MayHandOver(const TQDMParametryItem& record) const
{
    const AppContext* context = CurrentAppContext();
    // Without a context the user counts as 0. An empty owner field also reads as 0 through
    // IntegerOrZero.
    const int user = context ? context->CurrentUserIdent() : 0;
    // The owner is the user in "usride" or any administrator. Being the owner is still not enough
    // while the dialog is read-only.
    const bool owner = IntegerOrZero(record, QStringLiteral("usride")) == user || (context && context->IsAdministrator());
    return owner && !ItemReadOnly();
}

bool TFrmiparamsSheets::MayStore(const TQDMParametryItem& record) const
{
    // A new record needs the create right and an existing one needs the write right.
    return record.HasRight(record.IsNew() ? Right::Create : Right::Write);
}

QWidget* NewParamControl(TQDMparamsItem& param, QWidget* parent)
{
    const TParamDefinition* definition = param.Definition();
    QWidget* control = nullptr;
    // A missing definition counts as kind 1 and gets a plain edit. Kinds 3, 4 and 5 give a date, a
    // memo capped at 80 px and a combo; every other kind gives an edit.
    switch (definition ? definition->Typpar : 1) {
    case 3: {
        auto* date = new TQDMDateEdit(parent);
        date->Setparams(&param);
        control = date;
        break;
    }
    case 4: {
        auto* memo = new TQdmMemo(parent);
        memo->SetParam(&param);
        memo->setMaximumHeight(80);
        control = memo;
        break;
    }
    case 5: {
        auto* combo = new TQDMComboBox(parent);
        combo->SetParam(&param);
        control = combo;
        break;
    }
    default: {
        auto* edit = new TQDMEdit(parent);
        edit->SetParam(&param);
        control = edit;
        break;
    }
    }
    // The control is named "e" plus the parameter's name, so parameter "price" gives "eprice".
    control->setObjectName(QStringLiteral("e") + param.GetName());
    return control;
}

void TFrmiparamsSheets::FillMainSheet(TQDMParametryItem& record)
{
    // One control per parameter, by its kind, in definition order; a record bound anew (Nahoru,
    // Dolů) gets its own controls.
    delete m_generated;
    m_generated = new QWidget;
    auto* form = new QFormLayout(m_generated);
    TQDMparamsList& params = record.GetParams();
    for (int i = 0; i < params.Count(); ++i) {
        TQDMparamsItem* param = params.GetParam(i);
        const TParamDefinition* definition = param->Definition();
        // The caption is the definition's Cappar, or the parameter's name when there is none. A
        // colon is appended, so "Price" becomes "Price:".
        const QString caption = definition && !definition->Cappar.isEmpty() ? definition->Cappar : param->GetName();
        QWidget* control = NewParamControl(*param, m_generated);
        form->addRow(caption + QLatin1Char(':'), control);
    }
    SetMainSheetWidget(m_generated);
}

void TFrmiparamsSheets::SetMainSheetWidget(QWidget* sheet)
{
    // The scroll area is created on the first call and found again by its name afterwards, so
    // tsMain gets exactly one layout.
    auto* scroll = qobject_cast<QScrollArea*>(tsMain->findChild<QScrollArea*>(QStringLiteral("sbMain")));
    if (!scroll) {
        scroll = new QScrollArea(tsMain);
        scroll->setObjectName(QStringLiteral("sbMain"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* layout = new QVBoxLayout(tsMain);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
    }
    scroll->setWidget(sheet);
}

void TFrmiparamsSheets::FieldChanged(TZelField& field)
{
    TFrmiparams::FieldChanged(field);
    // A change of group alters the rights shown, so the security page is refreshed.
    if (field.Name() == QLatin1String("sysgrp"))
        ShowSecurity();
}

void TFrmiparamsSheets::StoreItem(TSQLItemObject& item)
{
    auto* record = dynamic_cast<TQDMParametryItem*>(&item);
    if (record && !MayStore(*record)) {
        const bool isNew = record->IsNew();
        // Without the right, the edit is cancelled, an error is shown and the base StoreItem is
        // never reached. Items that are not parameter records go straight to the base.
        record->CancelEdit();
        ShowError(isNew ? Tr("caledar_sec_cannot_save_because_not_privileges",
                             "Nedojde k uložení dat jelikož nemáte oprávnění k vytváření nového záznamu!")
                        : Tr("caledar_sec_cannot_change_because_not_privileges",
                             "Nedojde k uložení dat jelikož nemáte oprávnění k úpravám!"));
        return;
    }
    TFrmiparams::StoreItem(item);
}

void TFrmiparamsSheets::ShowSheet(QWidget* sheet)
{
    // The main tab is filled in SetItem, so nothing is refreshed for it here.
    if (sheet == tsFiles)
        ShowFiles();
    else if (sheet == tsUkoly)
        ShowTasks();
    else if (sheet == tsSecurity)
        ShowSecurity();
}

void TFrmiparamsSheets::ShowFiles()
{
    TQDMParametryItem* record = GetItem();
    // The row count is the number of files, or 0 without a record.
    GrdStorag->SetRowLimit(record ? record->GetFiles().Count() : 0);
    GrdStorag->Repaint();
}

TSQLListObject* TFrmiparamsSheets::Tasks()
{
    TQDMParametryItem* record = GetItem();
    // Returns null when there is no record or no task hook. A list the record already holds is
    // reused. Otherwise the hook loads one, and an AbortError is shown and yields null.
    if (!record || !TasksPage().tasks)
        return nullptr;
    if (TSQLListObject* loaded = record->TaskList())
        return loaded;
    TSQLListObject* tasks = nullptr;
    RunShowingError([&] { tasks = &TasksPage().tasks(*record); });
    return tasks;
}

void TFrmiparamsSheets::ShowTasks()
{
    TSQLListObject* tasks = Tasks();
    GrdUkoly->SetRowLimit(tasks ? tasks->Count() : 0);
    GrdUkoly->Repaint();
}

TSQLItemObject* TFrmiparamsSheets::ActiveTask() const
{
    // Reads only the list the record already holds and never calls the hook. Rows start at 1.
    TSQLListObject* tasks = GetItem() ? GetItem()->TaskList() : nullptr;
    const int row = GrdUkoly->ActiveRow();
    if (!tasks || row < 1 || row > tasks->Count())
        return nullptr;
    return tasks->GetItem(row - 1);
}

void TFrmiparamsSheets::actTskAddExecute()
{
    TQDMParametryItem* record = GetItem();
    const auto add = TaskWindows().add;
    if (!record || !add)
        return;
    // Adding needs the right to save the record and an editable dialog.
    if (!MayStore(*record) || ItemReadOnly()) {
        ShowError(kWriteRightRefused);
        return;
    }
    // The hook gets the record, this window's title and the window. The grid is refreshed
    // afterwards even if the hook failed.
    RunShowingError([&] { add(*record, windowTitle(), this); });
    ShowTasks();
}

void TFrmiparamsSheets::actTskEdiExecute()
{
    TQDMParametryItem* record = GetItem();
    TSQLItemObject* task = ActiveTask();
    const auto open = TaskWindows().open;
    if (!record || !task || !open)
        return;
    // Opening an existing task has no rights check here; the refresh follows the hook either way.
    RunShowingError([&] { open(*record, *task, this); });
    ShowTasks();
}

void TFrmiparamsSheets::actTskDelExecute()
{
    TQDMParametryItem* record = GetItem();
    TSQLItemObject* task = ActiveTask();
    if (!record || !task)
        return;
    // The task goes when the record is saved: only from a dialog that may save it.
    if (!MayStore(*record) || ItemReadOnly()) {
        ShowError(kWriteRightRefused);
        return;
    }
    // An AbortError from removing the task is shown in the error box. The grid is refreshed either
    // way.
    RunShowingError([&] { task->Remove(); });
    ShowTasks();
}

bool TFrmiparamsSheets::LoadSecurityLists()
{
    TQDMParametryItem* record = GetItem();
    // Without a connection, or once the lists are loaded, this returns true without loading
    // anything. m_users is set last, so after a failure the lists are loaded again next time.
    if (!record || !record->Connection() || m_users)
        return record != nullptr;
    try {
        auto users = std::make_unique<TQDMusrideList>();
        users->SetModel(record->Connection());
        // All users are loaded in ident order, and each becomes one row of the rights grid.
        users->LoadSQL(QStringLiteral("SELECT * FROM usride ORDER BY ident"));
        m_groups = CodeListValues(CodeList::UserGroups, record->Connection(), m_ownLists);
        m_colours = CodeListValues(CodeList::Colours, record->Connection(), m_ownLists);
        m_users = std::move(users);
    } catch (const AbortError& e) {
        ShowError(e.message());
        return false;
    }
    return true;
}

void TFrmiparamsSheets::ShowSecurity()
{
    TQDMParametryItem* record = GetItem();
    if (!record || !LoadSecurityLists())
        return;
    const auto bind = [](TPelComboBox& combo, TSQLListObject* list, const char* caption, const char* value,
                         TZelField* field) {
        combo.SetListFieldName(QString::fromLatin1(caption));
        combo.SetListFieldValue(QString::fromLatin1(value));
        combo.SetListSource(list);
        combo.SetField(field);
    };
    bind(*eUsride, m_users.get(), "realna", "ident", record->FieldByName(QStringLiteral("usride")));
    bind(*esysgrp, m_groups, "ciscap", "cisval", record->FieldByName(QStringLiteral("sysgrp")));
    bind(*esysclr, m_colours, "ciscap", "cisval", record->FieldByName(QStringLiteral("sysclr")));
    // Owner and group change only by the owner or an administrator; the colour by whoever may
    // write the record.
    const bool handOver = MayHandOver(*record);
    eUsride->setEnabled(handOver);
    esysgrp->setEnabled(handOver);
    bNewGroup->setEnabled(handOver);
    // The button is shown only when a group-rights window hook is installed.
    bEditGroup->setVisible(static_cast<bool>(GroupRightsWindow()));
    // The colour is editable by anyone who may save the record, unlike the owner and the group.
    esysclr->setEnabled(MayStore(*record) && !ItemReadOnly());
    GrdSec->SetRowLimit(m_users ? m_users->Count() : 0);
    GrdSec->Repaint();
}

void TFrmiparamsSheets::actNewGroupExecute()
{
    TQDMParametryItem* record = GetItem();
    if (!record)
        return;
    // Rights are checked before the lists are loaded or a name is asked for.
    if (!MayHandOver(*record)) {
        ShowError(kWriteRightRefused);
        return;
    }
    if (!LoadSecurityLists() || !m_groups || !record->Connection())
        return;
    const std::optional<QString> name =
        Ui().InputText(Tr("new_group_caption", "Nová skupina"), Tr("new_group_users", "Zadejte název skupiny"), QString());
    // A cancelled dialog, or a name of only spaces, makes nothing. The name is stored trimmed.
    if (!name || name->trimmed().isEmpty())
        return;
    // The group is written at once, in a bracket of its own: the record refers to it even when
    // its own edit is cancelled afterwards.
    auto* group = static_cast<TQDMCisvalItem*>(m_groups->NewItem());
    try {
        group->SetModel(record->Connection());
        group->InitNew();
        group->SetNew(true);
        group->BeginEdit();
        group->FieldByName(QStringLiteral("ciscap"))->SetText(name->trimmed());
        group->EndEdit();
        RunInBracket(*record->Connection(), [group] { group->Save(); });
    } catch (const AbortError& e) {
        // A failed save takes the new item out of the group list again before the error is shown.
        m_groups->FreeItem(group);
        ShowError(e.message());
        return;
    }
    // After saving, the group takes the group list's connection again.
    group->SetModel(m_groups->Connection());
    // The client's rights read the groups from their own cache, which other windows may be
    // showing: the new group joins it rather than the cache being dropped under them.
    if (auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext())) {
        TQDMSysgrpList& groups = GetUserGroups(*global);
        // The group joins the global cache only when the cache lacks its value, so no duplicate is
        // added.
        if (!groups.FindGroup(group->Value())) {
            TSQLItemObject* joined = groups.NewItem();
            joined->SetFields(group->GetFields());
            joined->SetIdent(group->Ident());
            groups.AddItem(joined);
        }
    }
    // The record refers to the new group by its value.
    record->FieldByName(QStringLiteral("sysgrp"))->SetAsInteger(group->Value());
    // The source is cleared so that the following ShowSecurity binds the list again, now including
    // the new group.
    esysgrp->SetListSource(nullptr);
    ShowSecurity();
}

void TFrmiparamsSheets::actEditgrpusrExecute()
{
    TQDMParametryItem* record = GetItem();
    // A copy of the hook is taken, so replacing the hook during the call does not affect this run.
    const TGroupRightsWindow window = GroupRightsWindow();
    if (!record || !window)
        return;
    // The group is passed by number, 0 when the record has none. The rights grid is redrawn
    // afterwards.
    window(IntegerOrZero(*record, QStringLiteral("sysgrp")), this);
    ShowSecurity();
}

void TFrmiparamsSheets::actAddStoragExecute()
{
    TQDMParametryItem* record = GetItem();
    AppContext* context = CurrentAppContext();
    if (!record)
        return;
    // The dialog starts in the folder stored in the "filedir" setting. Without a context it gets
    // an empty folder.
    const QString folder = context ? context->GetSetting(QStringLiteral("filedir")) : QString();
    const QStringList paths = Ui().SelectOpenFiles(FilesOf(folder, QStringLiteral("*.*")));
    if (paths.isEmpty())
        return;
    RunShowingError([&] {
        for (const QString& path : paths) {
            if (path.isEmpty())
                continue;
            if (context)
                context->SetSetting(QStringLiteral("filedir"), QFileInfo(path).absolutePath());
            TQDMstoragList& files = record->GetFiles();
            auto* file = static_cast<TQDMstoragItem*>(files.NewItem());
            try {
                file->SetModel(record->Connection());
                file->InitNew();
                file->BeginEdit();
                file->SetNew(true);
                file->LoadFromFile(path);
                // A new item is marked as file type 1.
                file->FieldByName(QStringLiteral("typfil"))->SetAsInteger(1);
            } catch (...) {
                // A file that cannot be read adds no empty row; the files before it stay.
                files.FreeItem(file);
                // Rethrown so that the following files are not loaded. An AbortError is then shown
                // by RunShowingError.
                throw;
            }
            file->EndEdit();
        }
    });
    // The folder of the dialog's file name (its first file).
    if (context)
        context->SetSetting(QStringLiteral("filedir"), QFileInfo(paths.constFirst()).absolutePath());
    ShowFiles();
}

void TFrmiparamsSheets::actAktStoragExecute()
{
    TQDMstoragItem* file = ActiveFile();
    if (!file)
        return;
    AppContext* context = CurrentAppContext();
    const QString folder = context ? context->GetSetting(QStringLiteral("filedir")) : QString();
    const QString path = Ui().SelectOpenFile(FilesOf(folder, QStringLiteral("*.*")));
    if (path.isEmpty())
        return;
    RunShowingError([&] {
        file->BeginEdit();
        try {
            file->LoadFromFile(path);
        } catch (...) {
            // A file that cannot be read cancels the edit, so the stored file stays as it was.
            file->CancelEdit();
            throw;
        }
        file->EndEdit();
    });
    ShowFiles();
}

TQDMstoragItem* TFrmiparamsSheets::ActiveFile() const
{
    TQDMParametryItem* record = GetItem();
    const int row = GrdStorag->ActiveRow();
    // Returns null for no record, unloaded files or a row outside 1 to the file count.
    if (!record || !record->FilesLoaded() || row < 1 || row > record->GetFiles().Count())
        return nullptr;
    return record->GetFiles().GetFile(row - 1);
}

void TFrmiparamsSheets::actOpenStoragExecute()
{
    if (TQDMstoragItem* file = ActiveFile()) {
        RunShowingError([&] { OpenStoredFile(*file); });
    }
}

void TFrmiparamsSheets::actSaveStoragExecute()
{
    if (TQDMstoragItem* file = ActiveFile()) {
        RunShowingError([&] { SaveStoredFileCopy(*file); });
    }
}

void TFrmiparamsSheets::actDetailStoragExecute()
{
    TQDMstoragItem* file = ActiveFile();
    if (!file)
        return;
    // The file's edit is opened before the details dialog gets it. The dialog's result is ignored
    // and the grid is redrawn either way.
    file->BeginEdit();
    TFrmIStorag dialog;
    dialog.SetItem(file);
    // The details dialog takes this dialog's read-only state.
    dialog.SetItemReadOnly(ItemReadOnly());
    ExecModal(dialog, this);
    ShowFiles();
}

void TFrmiparamsSheets::actDelStoragExecute()
{
    TQDMParametryItem* record = GetItem();
    TQDMstoragItem* file = ActiveFile();
    if (!record || !file)
        return;
    // Only a Yes answer removes the file. The question ends with the file's name.
    if (Ui().Ask(Tr("caledar_can_you_delete", "Opravdu odstranit ") + TextOrEmpty(*file, QStringLiteral("filena")),
                 UiButtons::YesNo) != UiAnswer::Yes)
        return;
    file->Remove();
    ShowFiles();
}

} // namespace beacon
