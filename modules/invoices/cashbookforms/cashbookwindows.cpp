/*
 * Builds the cash book's two windows. TFrmipenden edits one document: it lays out controls for the
 * parameters the record has on three tabs, offers organisations and workers in combo boxes, and
 * has actions to pick the paid invoice and print the receipt. TFrmlpenden lists the documents: it
 * sets up the grid columns once, shows organisation names instead of idents, and has menus to
 * import statements, print and record transfers between cash and bank. Every action runs through
 * RunShowingError, so its errors are shown to the user. RegisterCashBookForms registers both
 * window classes under their names.
 */
#include "modules/invoices/cashbookforms/cashbookwindows.h"

#include "modules/invoices/cashbookforms/cashbookprints.h"
#include "modules/invoices/records/bankstatement.h"
#include "modules/invoices/records/cashbook.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "linker/objectlinker.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

namespace beacon {

namespace {

// A control bound to the record's parameter of that name; nullptr when the record's type has no
// such parameter.
QWidget* ParamControl(TQDMParametryItem& record, const QString& name, QWidget* parent)
{
    // Callers skip a row or control when this gives nullptr.
    TQDMparamsItem* param = record.FindParam(name);
    return param ? NewParamControl(*param, parent) : nullptr;
}

// A page of captioned controls in a form layout; rows whose parameter is missing are left out.
QWidget* ParamPage(TQDMParametryItem& record, const std::vector<std::pair<QString, QString>>& rows, QWidget* page)
{
    // The content is a child of the page passed in and holds one form row per parameter the record
    // has.
    auto* content = new QWidget(page);
    auto* form = new QFormLayout(content);
    for (const auto& [name, caption] : rows) {
        if (QWidget* control = ParamControl(record, name, content))
            form->addRow(caption, control);
    }
    return content;
}

void PutOnPage(QWidget* page, QWidget* content)
{
    // The page's layout is made on the first call only. Later rebinds add their new content to the
    // same layout after the old content was deleted.
    if (!page->layout()) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(6, 6, 6, 6);
    }
    page->layout()->addWidget(content);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// TFrmipenden

TFrmipenden::TFrmipenden(QWidget* parent) : TFrmiparamsSheets(QStringLiteral("Frmipenden"), QSize(640, 460), parent)
{
    setWindowTitle(QStringLiteral("Položka peněžního deníku"));
    // Made without a parent; insertTab at positions 1 and 2 reparents them into PC after the first
    // tab.
    tsPodrobnosti = new QWidget;
    tsPodrobnosti->setObjectName(QStringLiteral("tsPodrobnosti"));
    tsPoznamka = new QWidget;
    tsPoznamka->setObjectName(QStringLiteral("tsPoznamka"));
    PC->insertTab(1, tsPodrobnosti, QStringLiteral("Podrobnosti"));
    PC->insertTab(2, tsPoznamka, QStringLiteral("Poznámka"));
    // Stays null until FillMainSheet finds an "evifir" parameter.
    eevifir = nullptr;
    bAkce->setText(QStringLiteral("Akce"));
    bAkce->show();
    actFindfak = pmAkce->addAction(QStringLiteral("Najít fakturu"));
    actFindfak->setObjectName(QStringLiteral("actFindfak"));
    // Errors from the action are shown as messages instead of leaving the slot.
    connect(actFindfak, &QAction::triggered, this, [this] { RunShowingError([this] { actFindfakExecute(); }); });
    actDoklad = pmAkce->addAction(QStringLiteral("Tisk dokladu"));
    actDoklad->setObjectName(QStringLiteral("actDoklad"));
    connect(actDoklad, &QAction::triggered, this, [this] { RunShowingError([this] { actDokladExecute(); }); });
}

TFrmipenden::~TFrmipenden() = default;

// Null when the bound item is not a cash book document.
TQDMpendenItem* TFrmipenden::Document() const
{
    return dynamic_cast<TQDMpendenItem*>(GetItem());
}

void TFrmipenden::FillMainSheet(TQDMParametryItem& record)
{
    // A record bound anew (Nahoru, Dolů) gets its own controls.
    delete m_main;
    delete m_details;
    delete m_note;
    // The firm combo was a child of the deleted m_main, so the pointer must not outlive it.
    eevifir = nullptr;

    m_main = new QWidget(tsMain);
    auto* grid = new QGridLayout(m_main);
    const std::vector<std::pair<QString, QString>> left = {
        {QStringLiteral("privyd"), QStringLiteral("Doklad:")},       {QStringLiteral("cisdok"), QStringLiteral("Číslo dokladu:")},
        {QStringLiteral("castka"), QStringLiteral("Částka:")},       {QStringLiteral("zpupla"), QStringLiteral("Způsob platby:")},
        {QStringLiteral("datode"), QStringLiteral("Datum odeslání:")}, {QStringLiteral("datpri"), QStringLiteral("Datum zaúčtování:")},
        {QStringLiteral("evirok"), QStringLiteral("Zaúčtováno v roce:")}};
    const std::vector<std::pair<QString, QString>> right = {
        {QStringLiteral("vssymb"), QStringLiteral("VS")}, {QStringLiteral("kssymb"), QStringLiteral("KS")},
        {QStringLiteral("sssymb"), QStringLiteral("SS")}, {QStringLiteral("uctcis"), QStringLiteral("Číslo účtu:")},
        {QStringLiteral("uctban"), QStringLiteral("Banka:")}};
    // The left column holds the document's data and the right its payment symbols and account.
    // Rows missing from the record are left out.
    grid->addWidget(ParamPage(record, left, m_main), 0, 0);
    grid->addWidget(ParamPage(record, right, m_main), 0, 1);

    // "Firma:" offers the organisations by name and stores the ident.
    auto* firm = new QWidget(m_main);
    auto* firmForm = new QFormLayout(firm);
    // The combo is built only when the record has "evifir" and a connection to load organisations
    // from.
    if (TQDMparamsItem* organisation = record.FindParam(QStringLiteral("evifir")); organisation && record.Connection()) {
        // The organisations list is loaded once per window and reused when another record is
        // bound. A load error is shown, and the combo is still bound.
        if (!m_organisations) {
            m_organisations = NewSQLObject<TSQLListObject>();
            m_organisations->SetModel(record.Connection());
            RunShowingError([this] { m_organisations->LoadSQL(QStringLiteral("SELECT * FROM apvorg ORDER BY valstr")); });
        }
        eevifir = new TPelComboBox(firm);
        eevifir->setObjectName(QStringLiteral("eevifir"));
        eevifir->UseNull = true;
        eevifir->Rounded = 1;
        // Shows "valstr" and writes the chosen "refeid" into the parameter's value field. UseNull
        // allows an empty choice.
        eevifir->Bind(m_organisations.get(), QStringLiteral("valstr"), QStringLiteral("refeid"), organisation->GetValueField());
        firmForm->addRow(QStringLiteral("Firma:"), eevifir);
    }
    // A worker's document (the money an installation pays out or takes in) needs its worker:
    // "Pracovník:" offers the staff, the contacts of the own organisation.
    if (TQDMparamsItem* worker = record.FindParam(QStringLiteral("evikon"));
        worker && dynamic_cast<TRQMpendenItem*>(&record) && record.Connection()) {
        // Loaded again for every bound record, because the query depends on that record's worker.
        // ":current" keeps the present worker selectable even when outside the staff.
        m_workers = NewSQLObject<TSQLListObject>();
        m_workers->SetModel(record.Connection());
        m_workers->GetParamFields().AddField(QStringLiteral("current"), zft_integer)->SetAsInteger(RoundedIntegerOrZero(worker->GetValueField()));
        RunShowingError([this] {
            m_workers->LoadSQL(QStringLiteral("SELECT * FROM apvkon WHERE eviorg=1 OR refeid=:current ORDER BY valstr"));
        });
        auto* combo = new TPelComboBox(firm);
        combo->setObjectName(QStringLiteral("eevikon"));
        combo->UseNull = true;
        combo->Rounded = 1;
        combo->Bind(m_workers.get(), QStringLiteral("valstr"), QStringLiteral("refeid"), worker->GetValueField());
        firmForm->addRow(QStringLiteral("Pracovník:"), combo);
    }
    // The firm and worker rows span both columns. The stretch on row 2 keeps the content at the
    // top.
    grid->addWidget(firm, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
    PutOnPage(tsMain, m_main);

    m_details = ParamPage(record,
                          {{QStringLiteral("typpri"), QStringLiteral("Typ příjmu:")},
                           {QStringLiteral("typvyd"), QStringLiteral("Typ výdaje:")},
                           {QStringLiteral("operac"), QStringLiteral("Bankovní operace:")},
                           {QStringLiteral("ciszak"), QStringLiteral("Číslo zakázky:")},
                           {QStringLiteral("zaucto"), QStringLiteral("Zaúčtovat:")},
                           {QStringLiteral("cisfak"), QStringLiteral("Číslo faktury:")},
                           {QStringLiteral("subjec"), QStringLiteral("Předmět:")}},
                          tsPodrobnosti);
    PutOnPage(tsPodrobnosti, m_details);

    // The note page has no margins and holds the "poznam" control only when the record has that
    // parameter.
    m_note = new QWidget(tsPoznamka);
    auto* noteLayout = new QVBoxLayout(m_note);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* memo = ParamControl(record, QStringLiteral("poznam"), m_note))
        noteLayout->addWidget(memo);
    PutOnPage(tsPoznamka, m_note);
}

void TFrmipenden::actFindfakExecute()
{
    TQDMpendenItem* document = Document();
    if (!document || !document->Connection())
        return;
    TKOBLinker* linker = CurrentLinker();
    const TClassRef* listClass = nullptr;
    const TClassRef* windowClass = nullptr;
    // A missing linker, or an AbortError from the linker, leaves no list class. The user then gets
    // a message instead of an invoice list.
    try {
        if (linker) {
            listClass = &linker->GetListClass(CashBook::InvoiceObjectType);
            windowClass = &linker->GetListFormClass(CashBook::InvoiceObjectType);
        }
    } catch (const AbortError&) {
        listClass = nullptr;
    }
    if (!listClass || !windowClass) {
        Ui().ShowMessage(QStringLiteral("Faktury nejsou v tomto programu k dispozici."));
        return;
    }
    // The list is owned here and declared before the window, so the window is destroyed first.
    std::unique_ptr<TSQLObject> object = listClass->NewObject(nullptr);
    auto* invoices = dynamic_cast<TSQLListObject*>(object.get());
    if (!invoices)
        throw std::logic_error("the invoices' list class makes no list");
    invoices->SetModel(document->Connection());
    QString sql = QStringLiteral("SELECT * FROM evifak WHERE ");
    // Without an invoice number, the list shows the invoices no document references yet. Otherwise
    // it shows only the invoice whose ident equals the document's "evifak".
    if (document->Text(QStringLiteral("cisfak")).trimmed().isEmpty()) {
        // The invoices no document pays yet.
        sql += QStringLiteral("ident NOT IN (SELECT valnum FROM parval WHERE syspar=%1 AND valnum>0) AND ident>0")
                   .arg(CashBook::SysparInvoice);
    } else {
        sql += QStringLiteral("ident IN (SELECT valnum FROM parval WHERE syspar=%1 AND valnum=:evifak)").arg(CashBook::SysparInvoice);
        invoices->GetParamFields().AddField(QStringLiteral("evifak"), zft_integer)->SetAsInteger(
            static_cast<int>(document->Number(QStringLiteral("evifak"))));
    }
    invoices->LoadSQL(sql);
    std::unique_ptr<TKOBWindow> window = windowClass->NewWindow(this);
    auto* listWindow = dynamic_cast<TKOBListWindow*>(window.get());
    if (!listWindow)
        throw std::logic_error("the invoices' list window class makes no list window");
    listWindow->SetList(invoices);
    if (auto* params = dynamic_cast<TFrmlParams*>(window.get()))
        params->ShowMarkButton();
    // "-1" is stored before the window opens, so a choice left over from an earlier selection
    // cannot be read back.
    App().SetSetting(QStringLiteral("select"), QStringLiteral("-1"));
    if (listWindow->ShowModal() != ModalResult::Ok)
        return;
    bool ok = false;
    const int index = App().GetSetting(QStringLiteral("select")).toInt(&ok);
    // Only an index within the loaded list sets "evifak"; a cancelled window or a bad index leaves
    // it unchanged.
    if (!ok || index < 0 || index >= invoices->Count())
        return;
    document->SetNumber(QStringLiteral("evifak"), invoices->GetItem(index)->Ident());
}

void TFrmipenden::actDokladExecute()
{
    if (TQDMpendenItem* document = Document())
        PrintReceipt(*document, this);
}

// ------------------------------------------------------------------------------------------------
// TFrmlpenden

TFrmlpenden::TFrmlpenden(QWidget* parent) : TFrmlParams(QStringLiteral("Frmlpenden"), parent)
{
    setWindowTitle(QStringLiteral("Peněžní deník"));
    // Each action gets its object name and runs its member slot through RunShowingError.
    auto add = [this](QMenu* menu, const char* name, const QString& caption, void (TFrmlpenden::*slot)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, slot] { RunShowingError([this, slot] { (this->*slot)(); }); });
        return action;
    };
    mBanka = AddMergedMenu(QStringLiteral("mBanka"), QStringLiteral("Banka"));
    QMenu* csob = mBanka->addMenu(QStringLiteral("ČSOB"));
    csob->setObjectName(QStringLiteral("mCSOB"));
    actCSOB = add(csob, "actCSOB", QStringLiteral("ČSOB txt"), &TFrmlpenden::actCSOBExecute);
    actCSOB2 = add(csob, "actCSOB2", QStringLiteral("ČSOB - Interní sestava sestava"), &TFrmlpenden::actCSOB2Execute);
    mTisk = AddMergedMenu(QStringLiteral("mTisk"), QStringLiteral("Tisk"));
    actTiskDoklad = add(mTisk, "actTiskDoklad", QStringLiteral("Příjmový/Výdajový doklad"), &TFrmlpenden::actTiskDokladExecute);
    actSeznam = add(mTisk, "actSeznam", QStringLiteral("Seznam dokladů"), &TFrmlpenden::actSeznamExecute);
    actDenik = add(mTisk, "actDenik", QStringLiteral("Peněžní deník"), &TFrmlpenden::actDenikExecute);
    mPrevody = AddMergedMenu(QStringLiteral("mPrevody"), QStringLiteral("Převody"));
    actPrevodNaBanku = add(mPrevody, "actPrevodNaBanku", QStringLiteral("Hotovost -> Banka"), &TFrmlpenden::actPrevodNaBankuExecute);
    actPrevodNaHotovost =
        add(mPrevody, "actPrevodNaHotovost", QStringLiteral("Banka -> Hotovost"), &TFrmlpenden::actPrevodNaHotovostExecute);
}

TFrmlpenden::~TFrmlpenden() = default;

// Null when the window's list is not a cash book list.
TQDMpendenList* TFrmlpenden::Documents() const
{
    return dynamic_cast<TQDMpendenList*>(GetList());
}

void TFrmlpenden::SetList(TSQLListObject* list)
{
    // Columns are added only while the header is empty, so a repeated SetList does not add them
    // twice. A width of 0 lets the column share the free space.
    if (!GrdMain->Header() || GrdMain->Header()->Count() == 0) {
        const struct
        {
            const char* name;
            const char* caption;
            int width; // 0: free space
        } columns[] = {{"cisdok", "číslo", 85},      {"cisfak", "faktura", 80},        {"privyd", "doklad", 70},
                       {"zpupla", "platba", 70},     {"castka", "částka", 80},         {"datpri", "datum zaúčt.", 95},
                       {"zaucto", "zaúčtovat", 95},  {"evirok", "rok", 45},            {"evifir", "firma", 0},
                       {"poznam", "poznámka", 0}};
        for (const auto& c : columns) {
            TTvGrdHdr* header = AddColumn(QLatin1String(c.name), QString::fromUtf8(c.caption), c.width ? wsFixed : wsSpace,
                                          c.width, zft_string);
            header->Sorted = true;
        }
    }
    // Cached organisation names are dropped before a new list is bound, so names from a previous
    // list are not reused.
    m_names.Forget();
    TFrmlParams::SetList(list);
}

void TFrmlpenden::GetParamText(TQDMParametryItem* record, const QString& name, QString& text)
{
    // Only "evifir" is replaced; every other parameter keeps the text it came with.
    if (name != QLatin1String("evifir") || !record)
        return;
    const int ident = static_cast<int>(static_cast<TQDMpendenItem*>(record)->Number(name));
    // An ident of 0 or less shows as empty without a lookup.
    if (ident <= 0) {
        text.clear();
        return;
    }
    text = m_names.Name(record->Connection(), ident);
}

void TFrmlpenden::Import(int format)
{
    TQDMpendenList* list = Documents();
    if (!list)
        return;
    FileDialogRequest request;
    request.filterCaption = QStringLiteral("*.txt");
    request.filterMask = QStringLiteral("*.txt");
    // The sample statements shipped with the program, for a first try.
    if (const QString samples = App().GetAppDir() + QStringLiteral("vypisy"); QFileInfo(samples).isDir())
        request.folder = samples;
    const QString path = Ui().SelectOpenFile(request);
    if (path.isEmpty())
        return;
    try {
        // Format 0 imports the text statement and any other value the internal report.
        ImportStatementFile(*list, format == 0 ? StatementFormat::CsobText : StatementFormat::CsobInternal, path);
    } catch (...) {
        // The grid is refreshed on failure too, so rows the import added before the error are
        // shown.
        RefreshGrid();
        throw;
    }
    RefreshGrid();
}

void TFrmlpenden::actCSOBExecute()
{
    Import(0);
}

void TFrmlpenden::actCSOB2Execute()
{
    Import(1);
}

void TFrmlpenden::actTiskDokladExecute()
{
    if (auto* document = dynamic_cast<TQDMpendenItem*>(ActiveRecord()))
        PrintReceipt(*document, this);
}

void TFrmlpenden::actSeznamExecute()
{
    if (TQDMpendenList* list = Documents())
        PrintCashBookList(*list, this);
}

void TFrmlpenden::actDenikExecute()
{
    if (TQDMpendenList* list = Documents())
        PrintCashBookStatement(*list, this);
}

void TFrmlpenden::Transfer(int direction)
{
    TQDMpendenList* list = Documents();
    if (!list)
        return;
    // Asks for the day (today by default) and then the amount. Cancelling either dialog records
    // nothing.
    const std::optional<QString> day =
        Ui().InputText(QStringLiteral("Převod"), QStringLiteral("datum prevodu"), DateToStr(FormatSettings::Today()));
    if (!day)
        return;
    const std::optional<QString> amount = Ui().InputText(QStringLiteral("Převod"), QStringLiteral("castka"), QStringLiteral("0"));
    if (!amount)
        return;
    double date = 0;
    // The date is checked before the transfer is made, so an invalid date records nothing.
    if (!Fmt().TryStrToDate(day->trimmed(), date))
        throw AbortError(QStringLiteral("Datum převodu \"%1\" není platné datum.").arg(*day));
    // Direction 0 moves cash to the bank and any other value moves the bank to cash.
    MakeTransfer(*list, direction == 0 ? TransferDirection::CashToBank : TransferDirection::BankToCash,
                 FormatSettings::ToQDate(date), ParseTransferAmount(*amount));
    RefreshGrid();
}

void TFrmlpenden::actPrevodNaBankuExecute()
{
    Transfer(0);
}

void TFrmlpenden::actPrevodNaHotovostExecute()
{
    Transfer(1);
}

void RegisterCashBookForms()
{
    // A second call finds "TFrmipenden" already registered and registers neither class again.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TFrmipenden")))
        return;
    RegisterFormClass<TFrmipenden>(QStringLiteral("TFrmipenden"));
    RegisterFormClass<TFrmlpenden>(QStringLiteral("TFrmlpenden"));
}

} // namespace beacon
