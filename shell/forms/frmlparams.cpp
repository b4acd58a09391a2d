/*
 * Builds and drives the list window of parameter records: a TKobParamsGrid and a column of
 * TKobParamButton buttons that all take SrcMain as their source, plus the drop-down action menu
 * under "akce...". SetObject, which SetList also calls, goes through BindList: it hands the list
 * to every button and to the grid, routes the list's progress notifications back to the window and
 * redraws. Most actions end in RefreshGrid, which hands the list to the grid again and arranges
 * its columns. Actions on several records use MarkedOrActive, and failures of the list layer
 * arrive as AbortError and are shown with ShowError.
 */
#include "shell/forms/frmlparams.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/utilities.h"
#include "base/uiservices.h"
#include "definitions/savedqueries.h"
#include "linker/objectlinker.h"
#include "paramrecords/paramrecord.h"
#include "paramrecords/paramservices.h"
#include "records/storedfiles.h"
#include "shell/forms/excelobject.h"
#include "shell/forms/filterdialogs.h"
#include "shell/forms/frmiparams.h"
#include "rights/recordrights.h"
#include "shell/controls/boundcontrols.h"
#include "shell/forms/frmlimport.h"
#include "shell/forms/paramimport.h"
#include "shell/jobs/waitwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace beacon {

TFrmlParams::TFrmlParams(const QString& name, QWidget* parent)
    : TFrmCustomList(name, QSize(470, 326), parent)
    , GrdMain(new TKobParamsGrid(this))
{
    setWindowTitle(QStringLiteral("Parametry"));
    GrdMain->setObjectName(QStringLiteral("GrdMain"));
    GrdMain->setShowGrid(true);
    GrdMain->Saving = true;
    GrdMain->SetSource(&SrcMain);
    // The grid and the buttons share this source, and its active row starts at 1, the first data
    // row.
    SrcMain.SetActiveRow(1);
    // A click on a sortable header reorders the list's records in memory through
    // GrdMainChangeSort, not only the drawn rows.
    GrdMain->OnChangeSort = [this](TTvGrdHdr& header) { GrdMainChangeSort(header); };

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pKobList"));
    panel->setFixedWidth(101);
    auto* buttons = new QVBoxLayout(panel);
    buttons->setContentsMargins(4, 4, 4, 4);
    // Makes one button of the given type on the panel, bound to SrcMain like the grid; BindList
    // hands it the list later.
    const auto button = [this, panel](const char* objectName, TKobButtonType type) {
        auto* b = new TKobParamButton(panel);
        b->setObjectName(QString::fromLatin1(objectName));
        b->SetButtonType(type);
        b->Saving = true;
        b->SetSource(&SrcMain);
        return b;
    };
    bAdd = button("bAdd", btAdd);
    bEdit = button("bEdit", btEdit);
    bDelete = button("bDelete", btDelete);
    bSelect = button("bSelect", btSelect);
    bColor = button("bColor", btColor);
    bAkce = button("bAkce", btOther);
    bAkce->setText(QStringLiteral("akce..."));
    bChoice = button("bChoice", btChoice);
    // The marking button stays hidden until ShowMarkButton swaps it in for bSelect; its choice
    // closes the window with OK, which ShowModal maps to ModalResult::Ok.
    bChoice->hide();
    bChoice->OnChoice = [this] { CloseWindow(TModalResult::Ok); };
    for (QWidget* b : {static_cast<QWidget*>(bAdd), static_cast<QWidget*>(bEdit), static_cast<QWidget*>(bDelete)})
        buttons->addWidget(b);
    buttons->addSpacing(12);
    buttons->addWidget(bSelect);
    buttons->addWidget(bColor);
    // The stretch pushes bAkce and bChoice to the bottom of the panel, below Add, Edit and Delete
    // (then a 12-pixel gap) and Select and Color.
    buttons->addStretch(1);
    buttons->addWidget(bAkce);
    buttons->addWidget(bChoice);

    // ppMain is not a context menu of the grid; it opens as the drop-down of bAkce.
    ppMain = new QMenu(this);
    actReopen = ppMain->addAction(QStringLiteral("Znovu načíst"), this, &TFrmlParams::actReopenExecute);
    ppMain->addSeparator();
    QMenu* exports = ppMain->addMenu(QStringLiteral("Export"));
    actWord = exports->addAction(QStringLiteral("Vytvořit dokument Word z šablony..."), this, &TFrmlParams::actWordExecute);
    actWordMakeTemplate = exports->addAction(QStringLiteral("Vytvořit šablonu dokumentu WORD"), this,
                                             &TFrmlParams::actWordMakeTemplateExecute);
    exports->addSeparator();
    actExportClip = exports->addAction(QStringLiteral("Export do schránky"), this, &TFrmlParams::actExportClipExecute);
    actExportClip->setToolTip(QStringLiteral("Lze zpět vložit do EXCELu"));
    actXLSExport = exports->addAction(QStringLiteral("Export do tabulky EXCELu"), this, &TFrmlParams::actXLSExportExecute);
    QMenu* imports = ppMain->addMenu(QStringLiteral("Import"));
    actWordImport = imports->addAction(QStringLiteral("Importovat data z WORDu"), this, &TFrmlParams::actWordImportExecute);
    actImport = imports->addAction(QStringLiteral("Import z tabulky EXCELu..."), this, &TFrmlParams::actImportExecute);
    ppMain->addSeparator();
    actParval = ppMain->addAction(QStringLiteral("Hromadné nastavení hodnot"), this, &TFrmlParams::actParvalExecute);
    actParval->setObjectName(QStringLiteral("actParval"));
    ppMain->addSeparator()->setObjectName(QStringLiteral("mnRootLine02"));
    bAkce->SetDropDownMenu(ppMain);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(GrdMain, 1);
    layout->addWidget(panel);
}

void TFrmlParams::Create(TKOBWindow* owner)
{
    TKOBListWindow::Create(owner);
    // m_owner is a QPointer: an owner destroyed before ShowModal, or one that is not a QWidget,
    // leaves it null, and the active window is used instead.
    m_owner = dynamic_cast<QWidget*>(owner);
}

void TFrmlParams::SetList(TSQLListObject* list)
{
    SetObject(list);
    // Columns are made at most once: with no list, no connection, or headers already on the grid
    // (a subclass's own, or an earlier SetList's), the list bound by SetObject is simply shown.
    if (!m_list || !m_list->Connection() || (GrdMain->Header() && GrdMain->Header()->Count() > 0))
        return;
    RunShowingError([this] {
        for (const TParamDefinition& definition : m_list->Services().Definitions(*m_list->Connection(), m_list->ObjectType())) {
            // Definitions of Typpar 2 or 3 get a fixed 110-pixel column; all others get wsSpace
            // with width 0.
            const bool narrow = definition.Typpar == 2 || definition.Typpar == 3;
            TTvGrdHdr* header =
                AddColumn(definition.Nazpar, definition.Cappar.isEmpty() ? definition.Nazpar : definition.Cappar,
                          narrow ? wsFixed : wsSpace, narrow ? 110 : 0, zft_string);
            header->Sorted = true;
        }
    });
    RefreshGrid();
}

int TFrmlParams::ShowModal()
{
    // The window is not freed on close, so a caller can still read it after the modal run; any
    // result other than OK becomes Cancel.
    SetFreesOnClose(false);
    QWidget* over = m_owner ? m_owner.data() : QApplication::activeWindow();
    return ExecModal(*this, over) == TModalResult::Ok ? ModalResult::Ok : ModalResult::Cancel;
}

void TFrmlParams::SetObject(TSQLObject* object)
{
    TFrmCustomList::SetObject(object);
    // dynamic_cast yields null for any object that is not a TQDMParametryList, so the buttons and
    // the grid are then bound to no list.
    BindList(dynamic_cast<TQDMParametryList*>(object));
}

void TFrmlParams::BindList(TQDMParametryList* list)
{
    m_list = list;
    for (TKobParamButton* b : {bAdd, bEdit, bSelect, bColor, bAkce, bDelete, bChoice})
        b->SetParams(list);
    // The grid asks the window for each parameter's text, so a subclass's GetParamText decides
    // what is drawn.
    GrdMain->OnGetParamTxt = [this](TQDMParametryItem* record, const QString& name, QString& text) {
        GetParamText(record, name, text);
    };
    if (list) {
        // The QPointer drops notifications that come after the window is destroyed, since the list
        // may outlive it.
        list->OnNotify = [window = QPointer<TFrmlParams>(this)](const QString& text, int position, int maximum) {
            if (window)
                window->ListNotify(text, position, maximum);
        };
    }
    RefreshGrid();
}

void TFrmlParams::ListNotify(const QString&, int, int)
{
    // Only keeps the window answering; the text and counts are not shown.
    KeepAnswering();
}

void TFrmlParams::GetParamText(TQDMParametryItem*, const QString&, QString&)
{
    // The grid has the parameter's text already; module lists format it here.
}

TTvGrdHdr* TFrmlParams::AddColumn(const QString& fieldName, const QString& caption, TCellWidthStyle style, int width,
                                  int kind)
{
    return GrdMain->AddColumn(fieldName, caption, style, width, kind);
}

void TFrmlParams::RefreshGrid()
{
    GrdMain->SetParams(m_list);
    GrdMain->ArrangeColumns();
}

void TFrmlParams::ShowMarkButton()
{
    bChoice->show();
    bSelect->hide();
}

TQDMParametryItem* TFrmlParams::ActiveRecord() const
{
    return GrdMain->RecordOfRow(GrdMain->ActiveRow());
}

std::vector<TQDMParametryItem*> TFrmlParams::MarkedOrActive() const
{
    std::vector<TQDMParametryItem*> records;
    // Marked records come in list order: with 3 of 10 marked, those 3; with none marked, the
    // active row's record; with no active record either, nothing.
    for (int i = 0; m_list && i < m_list->Count(); ++i) {
        if (m_list->GetParamItem(i)->Selected())
            records.push_back(m_list->GetParamItem(i));
    }
    if (records.empty()) {
        if (TQDMParametryItem* active = ActiveRecord())
            records.push_back(active);
    }
    return records;
}

void TFrmlParams::actReopenExecute()
{
    if (!m_list)
        return;
    RunShowingError([&] { m_list->Reload(); });
    RefreshGrid();
}

QString TFrmlParams::WordFolder() const
{
    const AppContext* context = CurrentAppContext();
    // Without an application context the folder is empty.
    return context ? QDir(context->GetAppDir()).filePath(QStringLiteral("šablony")) : QString();
}

void TFrmlParams::actWordExecute()
{
    if (TQDMParametryItem* record = ActiveRecord())
        WordDocumentFromTemplate(*record, WordFolder(), *this);
}

void TFrmlParams::actWordMakeTemplateExecute()
{
    if (TQDMParametryItem* record = ActiveRecord())
        WordTemplateOfRecord(*record, WordFolder(), *this);
}

void TFrmlParams::actWordImportExecute()
{
    if (!m_list)
        return;
    FileDialogRequest request;
    request.folder = WordFolder();
    request.filterCaption = request.filterMask = QStringLiteral("*.docx");
    const QString file = Ui().SelectOpenFile(request);
    if (file.isEmpty())
        return;
    TKOBLinker* linker = CurrentLinker();
    // Only AbortError is caught below, so this logic_error leaves the action.
    if (!linker)
        throw std::logic_error("records are shown in their windows through the linker");
    TQDMParametryItem* record = nullptr;
    try {
        record = m_list->ImportWordDocument(file);
        // The record's window checks the create right and saves it on OK in one bracket; a record
        // not saved leaves the list again, so the grid shows no record the database lacks.
        if (record && linker->EditRecord(*record, nullptr, true) != ModalResult::Ok) {
            m_list->FreeItem(record);
            record = nullptr;
        }
    } catch (const AbortError& e) {
        // A record still new when the error comes is dropped, so the grid never shows an unsaved
        // import.
        if (record && record->IsNew())
            m_list->FreeItem(record);
        ShowError(e.message());
    }
    RefreshGrid();
}

QString TFrmlParams::ExportText() const
{
    // With no list or no records the text is empty, and the clipboard is then set to an empty
    // text.
    if (!m_list || m_list->Count() == 0)
        return QString();
    // With parameters A and B and one marked record, the result is "A\tB\t\r\n" followed by
    // "a\tb\t\r\n", using each parameter's text.
    const auto line = [](TQDMParametryItem& record, bool names) {
        QString text;
        TQDMparamsList& params = record.GetParams();
        for (int i = 0; i < params.Count(); ++i)
            text += (names ? params.GetParam(i)->GetName() : params.GetParam(i)->GetText()) + QLatin1Char('\t');
        return text + QStringLiteral("\r\n");
    };
    // The names are taken from the list's first record, whether or not it is exported.
    QString text = line(*m_list->GetParamItem(0), true);
    for (TQDMParametryItem* record : MarkedOrActive())
        text += line(*record, false);
    return text;
}

void TFrmlParams::actExportClipExecute()
{
    QApplication::clipboard()->setText(ExportText());
}

void TFrmlParams::actXLSExportExecute()
{
    if (!m_list)
        return;
    AppContext* context = CurrentAppContext();
    const QString folder = context ? context->GetUsrDir() : QString();
    const QString path = SelectSaveFile(folder + FileNameOfText(m_list->GetClassCaption() + QStringLiteral(".xlsx")));
    if (path.isEmpty())
        return;
    TZelExcelObject workbook;
    // A failed export is not opened; the workbook is opened only after a successful write.
    if (!RunShowingError([&] { ExportRecordsToSheet(*m_list, MarkedOrActive(), workbook, path); }))
        return;
    workbook.OpenInShell();
}

void TFrmlParams::actImportExecute()
{
    if (!m_list)
        return;
    TKOBImportItem import(*m_list);
    TFrmLImport window;
    window.SetImport(&import);
    ExecModal(window, this);
    // The saved records were not kept in memory: the list reads them back as its query selects.
    if (window.SavedCount() > 0)
        RunShowingError([this] { m_list->Reload(); });
    RefreshGrid();
}

bool TFrmlParams::SetParamValue(int syspar, const QString& text)
{
    const std::vector<TQDMParametryItem*> records = MarkedOrActive();
    // Nothing to change counts as success.
    if (records.empty() || !m_list)
        return true;
    try {
        // The text must read as the parameter's kind before anything is changed or sent: a refused
        // text leaves every record as it was.
        for (TQDMParametryItem* record : records) {
            if (TQDMparamsItem* param = record->GetParams().FindBySyspar(syspar))
                if (const TZelField* value = param->GetValueField(); value && !TextFitsField(*value, text))
                    throw AbortError(kBadFieldFormat);
        }
        for (TQDMParametryItem* record : records) {
            // A new record needs the Create right, an existing one the Write right.
            if (!record->HasRight(record->IsNew() ? Right::Create : Right::Write))
                throw AbortError(kWriteRightRefused);
        }
        if (!m_list->Connection())
            throw std::logic_error("a list changed by its window needs a connection");
        // Every record is edited and saved inside one bracket on the list's connection; an
        // AbortError raised there ends in the catch below.
        RunInBracket(*m_list->Connection(), [&records, syspar, &text] {
            for (TQDMParametryItem* record : records) {
                record->BeginEdit();
                if (TQDMparamsItem* param = record->GetParams().FindBySyspar(syspar))
                    if (TZelField* value = param->GetValueField())
                        value->SetText(text);
                record->EndEdit();
                record->Save();
            }
        });
    } catch (const AbortError& e) {
        ShowError(e.message());
        // The grid is redrawn on failure too, so it shows what the records hold now.
        RefreshGrid();
        return false;
    }
    RefreshGrid();
    return true;
}

void TFrmlParams::actParvalExecute()
{
    const std::vector<TQDMParametryItem*> records = MarkedOrActive();
    if (!m_list || records.empty())
        return;
    auto row = NewSQLObject<TQDMsetqryItem>();
    row->SetModel(m_list->Connection());
    // The value record takes the list's object type, or the first record's when the list has none.
    row->SetObjectType(m_list->ObjectType() ? m_list->ObjectType() : records.front()->ObjectType());
    row->InitNew();
    row->BeginEdit();
    TFrmiSetParval dialog;
    if (!RunShowingError([&] { dialog.SetItem(row.get()); }))
        return;
    if (ExecModal(dialog, this) != TModalResult::Ok)
        return;
    dialog.SetItem(nullptr);
    // A syspar of 0 or less means no parameter was chosen, so nothing is set; SetParamValue has
    // already shown any failure itself.
    const int syspar = RoundedIntegerOrZero(*row, QStringLiteral("syspar"));
    if (syspar > 0)
        SetParamValue(syspar, TextOrEmpty(*row, QStringLiteral("hodnot")));
}

void TFrmlParams::GrdMainChangeSort(TTvGrdHdr&)
{
    if (!m_list || m_list->Count() == 0)
        return;
    // Sort keys name the parameter by its position among the first record's parameters; the
    // headers sort by the order in which they were marked.
    TQDMparamsList& params = m_list->GetParamItem(0)->GetParams();
    // Each key is named by a parameter's index as a number and carries "1" for a descending
    // header, "-1" otherwise; with parameters A, B, C and headers B then A marked, the keys are
    // "1" then "0". Headers whose field is not a parameter of the first record are skipped.
    TZelFields keys;
    for (const TTvGrdHdr* sorted : GrdMain->SortedHeaders()) {
        const int index = params.IndexOfName(sorted->FieldName());
        if (index >= 0)
            keys.AddField(QString::number(index), zft_integer,
                          sorted->Sort() == csDesc ? QStringLiteral("1") : QStringLiteral("-1"));
    }
    if (keys.Count() > 0)
        m_list->QuickSort(keys, 0, m_list->Count() - 1);
    RefreshGrid();
}

void RegisterParamFormClasses()
{
    RegisterFormClass<TFrmiparamsSheets>(QStringLiteral("TFrmiparamsSheets"));
    RegisterFormClass<TFrmlParams>(QStringLiteral("TFrmlParams"));
}

} // namespace beacon
