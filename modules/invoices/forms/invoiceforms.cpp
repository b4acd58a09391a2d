/*
 * Builds the invoice windows: a window for one invoice line, an invoice window with its lines,
 * totals, VAT breakdown and cash-book payments, a list window of invoices, and a window of
 * follow-up actions for a saved invoice. Each record window binds its controls to the record's
 * named parameters in SetItem, so SetItem must run before the controls show data. Refresh methods
 * then rebuild the derived parts (customer labels, line grid, VAT rows, payment list) from that
 * record. Every button and menu action runs through RunShowingError. The free functions at the end
 * handle payment documents, PDF export and e-mail, and are shared by the three invoice windows.
 */
#include "modules/invoices/forms/invoiceforms.h"

#include "modules/invoices/forms/invoiceprint.h"
#include "modules/invoices/records/cashbook.h"
#include "modules/invoices/records/invoices.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/organisations.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "linker/objectlinker.h"
#include "shell/controls/paramcontrols.h"
#include "shell/forms/formpieces.h"
#include "shell/forms/frmreport.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace beacon {

namespace {

// Makes a named display label that is framed, at least 60 pixels wide, and lets the mouse select
// its text without editing it. The customer labels use it, and code sets their text.
QLabel* ValueLabel(QWidget* parent, const char* name)
{
    auto* label = Named<QLabel>(parent, name);
    label->setFrameShape(QFrame::StyledPanel);
    label->setMinimumWidth(60);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Converts the Latin-1 literal and looks the parameter up by name. Callers hand the result
// straight to a control's SetParam without checking it.
TQDMparamsItem* Param(TQDMParametryItem& record, const char* name)
{
    return record.ParamByName(QString::fromLatin1(name));
}

// Maps a 1-based grid row to the list's 0-based item. Row 0, a negative row, a row past Count, or
// an item that is not a TQDMParametryItem gives nullptr. Example: with 3 lines, row 3 gives item 2
// and row 4 gives nullptr.
TQDMParametryItem* RowRecord(TSQLListObject& list, int row)
{
    return row >= 1 && row <= list.Count() ? dynamic_cast<TQDMParametryItem*>(list.GetItem(row - 1)) : nullptr;
}

// Makes a totals field display-only: it cannot be edited, focus skips it, and it is right-aligned
// like the amount columns.
void ReadOnly(TQDMEdit* edit)
{
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignRight);
}

// A list window of cash-book documents for picking one; the picked document or nullptr.
TQDMpendenItem* PickDocument(TSQLListObject& documents, QWidget* over)
{
    // The picker is a modal list on the stack that shows the documents list; it is destroyed when
    // the function returns.
    TFrmlParams picker(QStringLiteral("FrmlpendenPick"));
    picker.setWindowTitle(QStringLiteral("Peněžní deník"));
    picker.AddColumn(QStringLiteral("datode"), QStringLiteral("datum"), wsFixed, 100, zft_string);
    picker.AddColumn(QStringLiteral("privyd"), QStringLiteral("položka"), wsFixed, 100, zft_string);
    picker.AddColumn(QStringLiteral("zpupla"), QStringLiteral("platba"), wsFixed, 100, zft_string);
    picker.AddColumn(QStringLiteral("castka"), QStringLiteral("částka"), wsFixed, 100, zft_string);
    picker.AddColumn(QStringLiteral("vssymb"), QStringLiteral("VS"), wsFixed, 80, zft_string);
    picker.AddColumn(QStringLiteral("subjec"), QStringLiteral("předmět"), wsSpace, 150, zft_string);
    picker.ShowMarkButton();
    picker.SetObject(&documents);
    Q_UNUSED(over);
    // The picked row comes back through the application setting "select", not from the picker. The
    // setting is reset to -1 first, so a cancelled pick or a pick of nothing cannot return a row
    // left there by an earlier pick.
    if (AppContext* context = CurrentAppContext())
        context->SetSetting(QStringLiteral("select"), QStringLiteral("-1"));
    if (picker.ShowModal() != ModalResult::Ok)
        return nullptr;
    AppContext* context = CurrentAppContext();
    const int chosen = context ? context->GetSetting(QStringLiteral("select")).toInt() : -1;
    // The setting holds a 0-based index. Any value outside 0..Count-1, including the -1 written
    // above, means nothing was picked.
    if (chosen < 0 || chosen >= documents.Count())
        return nullptr;
    // dynamic_cast yields nullptr when the picked item is not a cash-book document, and callers
    // treat that as no choice.
    return dynamic_cast<TQDMpendenItem*>(documents.GetItem(chosen));
}

} // namespace

// --- TFrmifakpol --------------------------------------------------------------------------------

TFrmifakpol::TFrmifakpol(QWidget* parent)
    : TFrmiparamsSheets(QStringLiteral("Frmifakpol"), QSize(460, 330), parent)
    , enazpol(Named<TQdmMemo>(tsMain, "enazpol"))
    , emnozst(Named<TQDMEdit>(tsMain, "emnozst"))
    , ejedpol(Named<TQDMComboBox>(tsMain, "ejedpol"))
    , ecenjed(Named<TQDMEdit>(tsMain, "ecenjed"))
    , eprodph(Named<TQDMComboBox>(tsMain, "eprodph"))
    , ecenbez(Named<TQDMEdit>(tsMain, "ecenbez"))
    , ehoddph(Named<TQDMEdit>(tsMain, "ehoddph"))
    , ecendph(Named<TQDMEdit>(tsMain, "ecendph"))
    , lprodph(new QLabel(QStringLiteral("DPH:"), tsMain))
    , lpercent(new QLabel(QStringLiteral("%"), tsMain))
    , lcenbez(new QLabel(QStringLiteral("Celkem bez DPH:"), tsMain))
    , lhoddph(new QLabel(QStringLiteral("DPH:"), tsMain))
{
    setWindowTitle(QStringLiteral("Položka faktury"));
    // The line text spans the top row. Below it come the amount with its unit, the unit price, the
    // VAT rate with "%", the net and VAT totals, and the grand total. Column 3 and row 7 take the
    // spare space, so the fields stay compact at the top left.
    auto* form = new QGridLayout(tsMain);
    enazpol->setMinimumHeight(60);
    form->addWidget(enazpol, 0, 0, 1, 4);
    form->addWidget(new QLabel(QStringLiteral("Množství:"), tsMain), 1, 0);
    form->addWidget(emnozst, 1, 1);
    form->addWidget(ejedpol, 1, 2, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Jednotková cena bez DPH:"), tsMain), 2, 0);
    form->addWidget(ecenjed, 2, 1);
    // These rows use member labels rather than local ones, so SetItem can hide them together with
    // their fields.
    form->addWidget(lprodph, 3, 0);
    form->addWidget(eprodph, 3, 1);
    form->addWidget(lpercent, 3, 2);
    form->addWidget(lcenbez, 4, 0);
    form->addWidget(ecenbez, 4, 1);
    form->addWidget(lhoddph, 5, 0);
    form->addWidget(ehoddph, 5, 1);
    form->addWidget(new QLabel(QStringLiteral("Celkem s DPH:"), tsMain), 6, 0);
    form->addWidget(ecendph, 6, 1);
    form->setColumnStretch(3, 1);
    form->setRowStretch(7, 1);
    // The VAT amount is shown but cannot be typed into.
    ehoddph->setReadOnly(true);
    // The base sheet window's files, security and tasks pages are hidden here, and SetItem hides
    // them again after the base SetItem has run.
    for (QWidget* page : {tsFiles, tsSecurity, tsUkoly})
        PC->setTabVisible(PC->indexOf(page), false);
    // A line is written with its invoice: moving to the next line would store this one alone.
    for (QAction* move : {actUp, actDown}) {
        // The action is both disabled and hidden, so neither the menu nor a shortcut can trigger
        // it.
        move->setEnabled(false);
        move->setVisible(false);
    }
    // The buttons that perform the same moves are hidden as well.
    bUp->hide();
    bDown->hide();
}

void TFrmifakpol::SetItem(TSQLItemObject* item)
{
    // The base class binds the item first, because GetItem is dereferenced right below and must
    // already return the record.
    TFrmiparamsSheets::SetItem(item);
    for (QWidget* page : {tsFiles, tsSecurity, tsUkoly})
        PC->setTabVisible(PC->indexOf(page), false);
    TQDMParametryItem& record = *GetItem();
    // Each control is bound to the parameter of the same name on the record.
    enazpol->SetParam(Param(record, "nazpol"));
    emnozst->SetParam(Param(record, "mnozst"));
    ejedpol->SetParam(Param(record, "jedpol"));
    ecenjed->SetParam(Param(record, "cenjed"));
    eprodph->SetParam(Param(record, "prodph"));
    ecenbez->SetParam(Param(record, "cenbez"));
    ehoddph->SetParam(Param(record, "hoddph"));
    ecendph->SetParam(Param(record, "cendph"));
    auto* line = dynamic_cast<TQDMfakpolItem*>(&record);
    // A record that is not an invoice line keeps the VAT controls visible. An invoice line shows
    // them only when its owning invoice uses VAT. Example: for a line of an invoice whose
    // OwnerUsesVat is false, the seven controls below are hidden, leaving amount, unit, unit price
    // and the total with VAT.
    const bool vat = !line || line->OwnerUsesVat();
    // The list is spelled std::initializer_list<QWidget*> because the braced list mixes combo,
    // label and edit pointer types, which a plain braced range-for cannot deduce as one element
    // type.
    for (QWidget* control : std::initializer_list<QWidget*>{eprodph, lprodph, lpercent, ecenbez, lcenbez, ehoddph, lhoddph})
        control->setVisible(vat);
    setWindowTitle(QStringLiteral("Položka faktury"));
    // Typing starts in the line text.
    enazpol->setFocus();
}

// --- TFrmievifak --------------------------------------------------------------------------------

TFrmievifak::TFrmievifak(QWidget* parent)
    : TFrmiparamsSheets(QStringLiteral("Frmievifak"), QSize(700, 470), parent)
    , eodbeid(Named<TQDMApplsComboBox>(tsMain, "eodbeid"))
    , bAddOdbe(NamedButton(tsMain, QStringLiteral("přidat..."), "bAddOdbe"))
    , bEditOdbe(NamedButton(tsMain, QStringLiteral("upravit..."), "bEditOdbe"))
    , ladresa(ValueLabel(tsMain, "ladresa"))
    , ladrpsc(ValueLabel(tsMain, "ladrpsc"))
    , ladrmes(ValueLabel(tsMain, "ladrmes"))
    , lfirico(ValueLabel(tsMain, "lfirico"))
    , lfirdic(ValueLabel(tsMain, "lfirdic"))
    , ecisfak(Named<TQDMEdit>(tsMain, "ecisfak"))
    , ekonsym(Named<TQDMEdit>(tsMain, "ekonsym"))
    , evarsym(Named<TQDMEdit>(tsMain, "evarsym"))
    , edanpln(Named<TQDMDateEdit>(tsMain, "edanpln"))
    , edatvys(Named<TQDMDateEdit>(tsMain, "edatvys"))
    , edatspl(Named<TQDMDateEdit>(tsMain, "edatspl"))
    , euhrada(Named<TQDMComboBox>(tsMain, "euhrada"))
    , edrufak(Named<TQDMComboBox>(tsMain, "edrufak"))
    , tsPolozky(new QWidget)
    , GrdFakpol(Named<TTvEventGrid>(tsPolozky, "GrdFakpol"))
    , ecenbez(Named<TQDMEdit>(tsPolozky, "ecenbez"))
    , ecencel(Named<TQDMEdit>(tsPolozky, "ecencel"))
    , pnlRozpis(Named<QWidget>(tsPolozky, "pnlRozpis"))
    , eusedph(Named<TQDMComboBox>(tsPolozky, "eusedph"))
    , tsPenden(new QWidget)
{
    setWindowTitle(QStringLiteral("Faktura"));
    // Both pages are created without a parent and get one when they are inserted into the tab
    // widget below. Their object names let code find them by name.
    tsPolozky->setObjectName(QStringLiteral("tsPolozky"));
    tsPenden->setObjectName(QStringLiteral("tsPenden"));

    // Main page: the customer with its address, then the number, symbols, dates and kinds.
    auto* main = new QGridLayout(tsMain);
    main->addWidget(new QLabel(QStringLiteral("Zákazník:"), tsMain), 0, 0);
    // The customer combo spans three columns, and its add and edit buttons share column 4.
    main->addWidget(eodbeid, 0, 1, 1, 3);
    auto* customerButtons = new QHBoxLayout;
    customerButtons->addWidget(bAddOdbe);
    customerButtons->addWidget(bEditOdbe);
    main->addLayout(customerButtons, 0, 4);
    main->addWidget(new QLabel(QStringLiteral("Adresa:"), tsMain), 1, 0);
    main->addWidget(ladresa, 1, 1, 1, 4);
    main->addWidget(new QLabel(QStringLiteral("PSČ:"), tsMain), 2, 0);
    main->addWidget(ladrpsc, 2, 1);
    main->addWidget(new QLabel(QStringLiteral("Město:"), tsMain), 2, 2);
    main->addWidget(ladrmes, 2, 3, 1, 2);
    main->addWidget(new QLabel(QStringLiteral("IČO:"), tsMain), 3, 0);
    main->addWidget(lfirico, 3, 1);
    main->addWidget(new QLabel(QStringLiteral("DIČ:"), tsMain), 3, 2);
    main->addWidget(lfirdic, 3, 3, 1, 2);
    // A horizontal rule separates the customer block from the invoice's own fields.
    auto* line = new QFrame(tsMain);
    line->setFrameShape(QFrame::HLine);
    main->addWidget(line, 4, 0, 1, 5);
    main->addWidget(new QLabel(QStringLiteral("Číslo faktury:"), tsMain), 5, 0);
    main->addWidget(ecisfak, 5, 1);
    main->addWidget(new QLabel(QStringLiteral("Datum zdan. plnění:"), tsMain), 5, 2);
    main->addWidget(edanpln, 5, 3);
    main->addWidget(new QLabel(QStringLiteral("Konstantní symbol:"), tsMain), 6, 0);
    main->addWidget(ekonsym, 6, 1);
    main->addWidget(new QLabel(QStringLiteral("Datum vystavení:"), tsMain), 6, 2);
    main->addWidget(edatvys, 6, 3);
    main->addWidget(new QLabel(QStringLiteral("Variabilní symbol:"), tsMain), 7, 0);
    main->addWidget(evarsym, 7, 1);
    main->addWidget(new QLabel(QStringLiteral("Datum splatnosti:"), tsMain), 7, 2);
    main->addWidget(edatspl, 7, 3);
    main->addWidget(new QLabel(QStringLiteral("Forma úhrady:"), tsMain), 8, 0);
    main->addWidget(euhrada, 8, 1);
    main->addWidget(new QLabel(QStringLiteral("Druh faktury:"), tsMain), 8, 2);
    main->addWidget(edrufak, 8, 3);
    // Columns 1 and 3, which hold the fields, share the spare width, and row 9 takes the spare
    // height, so the rows stay at the top.
    main->setColumnStretch(1, 1);
    main->setColumnStretch(3, 1);
    main->setRowStretch(9, 1);
    // The customer buttons go through RunShowingError like every other action of this window.
    connect(bAddOdbe, &QPushButton::clicked, this, [this] { RunShowingError([this] { actAddOdbeExecute(); }); });
    connect(bEditOdbe, &QPushButton::clicked, this, [this] { RunShowingError([this] { actEditOdbeExecute(); }); });

    // Lines with the totals.
    HdrFakpol.SetReadOnly(true);
    // With the header read-only, lines change only through the line window opened by the buttons
    // or a double click. The text column takes the spare width; the numeric columns are fixed and
    // right-aligned.
    AddGridColumn(HdrFakpol, QStringLiteral("nazpol"), QStringLiteral("položka"), zft_string, 100, wsSpace);
    AddGridColumn(HdrFakpol, QStringLiteral("cenjed"), QStringLiteral("jed. cena"), zft_string, 70, wsFixed)->Alignment = caMiddleRight;
    AddGridColumn(HdrFakpol, QStringLiteral("mnozst"), QStringLiteral("mn."), zft_string, 40, wsFixed)->Alignment = caMiddleRight;
    AddGridColumn(HdrFakpol, QStringLiteral("prodph"), QStringLiteral("dph"), zft_string, 40, wsFixed)->Alignment = caMiddleRight;
    AddGridColumn(HdrFakpol, QStringLiteral("cendph"), QStringLiteral("celkem"), zft_string, 80, wsFixed)->Alignment = caMiddleRight;
    GrdFakpol->SetHeader(&HdrFakpol);
    QPushButton* addLine = NamedButton(tsPolozky, QStringLiteral("přidat..."), "bAddFakpol");
    QPushButton* editLine = NamedButton(tsPolozky, QStringLiteral("upravit..."), "bEditFakpol");
    QPushButton* delLine = NamedButton(tsPolozky, QStringLiteral("odstranit"), "bDelFakpol");
    connect(addLine, &QPushButton::clicked, this, [this] { RunShowingError([this] { actAddFakpolExecute(); }); });
    connect(editLine, &QPushButton::clicked, this, [this] { RunShowingError([this] { actEditFakpolExecute(); }); });
    connect(delLine, &QPushButton::clicked, this, [this] { RunShowingError([this] { actDelFakpolExecute(); }); });
    // A double click on the grid edits the active row, the same as the edit button.
    GrdFakpol->OnDblClick = [this](int) { RunShowingError([this] { actEditFakpolExecute(); }); };
    // The grid asks for each cell's text as it paints. Text is read only when the invoice's lines
    // are already loaded, so painting never calls GetLines on an invoice whose lines are not
    // loaded.
    GrdFakpol->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
        if (TQDMevifakItem* invoice = Invoice(); invoice && invoice->LinesLoaded())
            CellText(invoice->GetLines(), row, header);
    };
    // GridPage puts the grid and the three buttons on the items page and returns the vertical
    // layout, and the totals block is added beneath it below.
    QVBoxLayout* lines = GridPage(tsPolozky, GrdFakpol, {addLine, editLine, delLine});
    auto* totals = new QGridLayout;
    // The helper places a caption at (row, column), the read-only field at column + 1, and an
    // optional unit at column + 2. Example: the call for ecencel puts its caption at (1,0), the
    // field at (1,1) and "Kč" at (1,2).
    const auto total = [&](int row, int column, const QString& caption, TQDMEdit* edit, const QString& unit = QString()) {
        totals->addWidget(new QLabel(caption, tsPolozky), row, column);
        ReadOnly(edit);
        totals->addWidget(edit, row, column + 1);
        if (!unit.isEmpty())
            totals->addWidget(new QLabel(unit, tsPolozky), row, column + 2);
    };
    total(0, 0, QStringLiteral("bez DPH:"), ecenbez);
    total(1, 0, QStringLiteral("k fakturaci:"), ecencel, QStringLiteral("Kč"));
    // The combo that chooses whether to use the VAT breakdown sits in row 2 under the two totals.
    totals->addWidget(new QLabel(QStringLiteral("Použít rozpis DPH:"), tsPolozky), 2, 0);
    totals->addWidget(eusedph, 2, 1);
    // Rows for the rates the lines carry, whatever rates the code list holds (RefreshVatBreakdown).
    new QGridLayout(pnlRozpis);
    // The breakdown panel spans rows 0–3 of column 3, top-aligned, and column 3 takes the spare
    // width.
    totals->addWidget(pnlRozpis, 0, 3, 4, 1, Qt::AlignTop);
    totals->setColumnStretch(3, 1);
    // The amount to invoice is shown bold. The bold font is copied from the field's own font, so
    // only the weight changes.
    QFont bold = ecencel->font();
    bold.setBold(true);
    ecencel->setFont(bold);
    lines->addLayout(totals);

    // Payments: the cash-book documents in the list of parameter records, with its buttons.
    Payments = new TFrmlParams(QStringLiteral("FrmlpendenInvoice"), tsPenden);
    // The payment list is embedded in the payments page. It is bound to the invoice's payments
    // only in RefreshPayments, when that page is shown.
    Payments->setObjectName(QStringLiteral("Payments"));
    Payments->AddColumn(QStringLiteral("datode"), QStringLiteral("datum"), wsFixed, 100, zft_string);
    Payments->AddColumn(QStringLiteral("evirok"), QStringLiteral("rok"), wsFixed, 50, zft_string);
    Payments->AddColumn(QStringLiteral("privyd"), QStringLiteral("položka"), wsFixed, 100, zft_string);
    Payments->AddColumn(QStringLiteral("zpupla"), QStringLiteral("platba"), wsFixed, 100, zft_string);
    Payments->AddColumn(QStringLiteral("castka"), QStringLiteral("částka"), wsFixed, 100, zft_string)->Alignment = caMiddleRight;
    Payments->AddColumn(QStringLiteral("zaucto"), QStringLiteral("účto."), wsFixed, 50, zft_string);
    Payments->AddColumn(QStringLiteral("subjec"), QStringLiteral("předmět"), wsSpace, 150, zft_string);
    // The list's own action button gets a new caption.
    Payments->bAkce->setText(QStringLiteral("další..."));
    // "přidat" prefills the document from the invoice; the new document (or, when nothing came
    // of it, the invoice) is handed back so the button's plain add does not run as well.
    Payments->bAdd->OnButtonClick = [this](TQDMParametryItem*& record, TKobButtonType type) {
        // Only the add button type is handled here. For any other type, record is left as it came.
        if (type != btAdd)
            return;
        record = Invoice();
        // actAddPaymentExecute creates, edits and selects the new document itself.
        RunShowingError([this] { actAddPaymentExecute(); });
    };
    // The page's layout has no margins, so the list fills the whole page.
    auto* paymentsPage = new QVBoxLayout(tsPenden);
    paymentsPage->setContentsMargins(0, 0, 0, 0);
    paymentsPage->addWidget(Payments);

    // The items and payments pages go right after the main page. ShowSheet recognises them by
    // pointer, not by tab index.
    PC->insertTab(1, tsPolozky, QStringLiteral("&Položky"));
    PC->insertTab(2, tsPenden, QStringLiteral("P&eněžní deník"));

    // "Další funkce...".
    bAkce->setText(QStringLiteral("Další funkce..."));
    // The base window's action button is shown and its menu emptied first, so the menu holds only
    // the actions added below.
    bAkce->show();
    pmAkce->clear();
    // The helper adds a named menu action that calls a member function through a pointer, inside
    // RunShowingError. The object name lets the action be found by name.
    const auto action = [this](const char* name, const QString& text, void (TFrmievifak::*run)()) {
        QAction* made = pmAkce->addAction(text, this, [this, run] { RunShowingError([this, run] { (this->*run)(); }); });
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    actPendenAddEdit = action("actPendenAddEdit", QStringLiteral("ukázat doklad peněžního deníku/přidat"),
                              &TFrmievifak::actPendenAddEditExecute);
    actPenden = action("actPenden", QStringLiteral("Platby"), &TFrmievifak::actPendenExecute);
    actPenden2 = action("actPenden2", QStringLiteral("Vyhledat doklad..."), &TFrmievifak::actPenden2Execute);
    // The separator divides the payment actions from the print actions.
    pmAkce->addSeparator();
    actTiskFaktura = action("actTiskFaktura", QStringLiteral("Tisk faktury"), &TFrmievifak::actTiskFakturaExecute);
    actTiskFakturaPDF = action("actTiskFakturaPDF", QStringLiteral("Uložit fakturu do formátu PDF"),
                               &TFrmievifak::actTiskFakturaPDFExecute);
}

TFrmievifak::~TFrmievifak() = default;

std::vector<TTvGrdHdrList*> TFrmievifak::TranslatedGrids() const
{
    // Extends the base class's grid headers with this window's lines header and the payment list's
    // header. const_cast is needed because the method is const while the result holds non-const
    // pointers.
    std::vector<TTvGrdHdrList*> grids = TFrmiparamsSheets::TranslatedGrids();
    grids.push_back(const_cast<TTvGrdHdrList*>(&HdrFakpol));
    grids.push_back(Payments->GrdMain->Header());
    return grids;
}

TQDMevifakItem* TFrmievifak::Invoice() const
{
    // Gives nullptr when no item is set or the item is not an invoice, and every caller checks for
    // that.
    return dynamic_cast<TQDMevifakItem*>(GetItem());
}

void TFrmievifak::SetItem(TSQLItemObject* item)
{
    // The payments shown are those of the invoice shown: bound again when their page is shown.
    Payments->SetObject(nullptr);
    // The payment list was unbound just above, before the base class switches the record, so it
    // never shows payments of the previous invoice.
    TFrmiparamsSheets::SetItem(item);
    TQDMParametryItem& record = *GetItem();
    // The customer list is created once per window, on the first SetItem, with that record's
    // connection, and later records reuse it. Without a connection the list stays empty. The query
    // loads organisations with a positive ident, in ident order; RefreshCustomer likewise treats
    // an ident of 0 or less as no customer.
    if (!m_customers) {
        m_customers = NewSQLObject<TQDMeviorgList>();
        m_customers->SetModel(record.Connection());
        if (record.Connection())
            m_customers->LoadSQL(QStringLiteral("SELECT * FROM eviorg WHERE ident > 0 ORDER BY ident"));
    }
    // The combo lists customers by their nazfir field and is bound to the invoice's odbeid
    // parameter.
    eodbeid->SetListFieldName(QStringLiteral("nazfir"));
    eodbeid->SetParametry(m_customers.get());
    eodbeid->SetParam(Param(record, "odbeid"));
    ecisfak->SetParam(Param(record, "cisfak"));
    ekonsym->SetParam(Param(record, "konsym"));
    evarsym->SetParam(Param(record, "varsym"));
    // The date controls are bound through Setparams, not SetParam.
    edanpln->Setparams(Param(record, "danpln"));
    edatvys->Setparams(Param(record, "datvys"));
    edatspl->Setparams(Param(record, "datspl"));
    euhrada->SetParam(Param(record, "uhrada"));
    edrufak->SetParam(Param(record, "drufak"));
    ecenbez->SetParam(Param(record, "cenbez"));
    ecencel->SetParam(Param(record, "cencel"));
    eusedph->SetParam(Param(record, "usedph"));
    // A new record gets the plain title; a stored one gets its caption.
    setWindowTitle(record.IsNew() ? QStringLiteral("Faktura") : record.GetCaption());
    // The customer labels and the line grid are rebuilt from the newly bound record. The payments
    // are bound only when their page is shown.
    RefreshCustomer();
    RefreshLines();
    // A new invoice opens on the main page; a stored one stays on the page that was current.
    if (record.IsNew())
        PC->setCurrentWidget(tsMain);
}

void TFrmievifak::FieldChanged(TZelField& field)
{
    // The changed field is not inspected, so every field change refreshes both the customer labels
    // and the VAT rows.
    TFrmiparamsSheets::FieldChanged(field);
    RefreshCustomer();
    RefreshVatBreakdown();
}

void TFrmievifak::ShowSheet(QWidget* sheet)
{
    // The lines and payments are refreshed lazily, only when their page is shown.
    TFrmiparamsSheets::ShowSheet(sheet);
    if (sheet == tsPolozky)
        RefreshLines();
    else if (sheet == tsPenden)
        RefreshPayments();
}

void TFrmievifak::RefreshCustomer()
{
    TQDMevifakItem* invoice = Invoice();
    if (!invoice)
        return;
    TQDMeviorgItem& customer = invoice->GetCustomer();
    // Each label is empty when the customer has no positive ident or lacks the parameter.
    // FindParam may return nullptr, and that case gives empty text too.
    const auto text = [&customer](const char* name) {
        if (customer.Ident() <= 0)
            return QString();
        TQDMparamsItem* param = customer.FindParam(QString::fromLatin1(name));
        return param ? param->GetText() : QString();
    };
    ladresa->setText(text("adresa"));
    ladrpsc->setText(text("adrpsc"));
    ladrmes->setText(text("adrmes"));
    lfirico->setText(text("firico"));
    lfirdic->setText(text("firdic"));
    // Only an existing customer can be edited.
    bEditOdbe->setEnabled(customer.Ident() > 0);
}

void TFrmievifak::actAddOdbeExecute()
{
    TQDMevifakItem* invoice = Invoice();
    if (!invoice || !m_customers)
        return;
    // The new organisation is created inside the customer list, so after saving, the combo can
    // offer it once it is refilled.
    TQDMParametryItem* organisation = Linker().NewItemInList(Organisation::ObjectType, *m_customers);
    Param(*organisation, "typfir")->GetValueField()->SetAsInteger(7);
    // If editing is cancelled and the organisation did not end up in the list, it is freed here.
    // If it did end up in the list, it is left there.
    if (Linker().EditRecord(*organisation, this, true) != ModalResult::Ok) {
        if (m_customers->IndexOf(organisation) < 0)
            m_customers->FreeItem(organisation);
        return;
    }
    // The combo is refilled before the invoice's odbeid is set to the new organisation's ident, so
    // the combo already lists it.
    eodbeid->Refill();
    Param(*invoice, "odbeid")->GetValueField()->SetAsInteger(organisation->Ident());
    RefreshCustomer();
}

void TFrmievifak::actEditOdbeExecute()
{
    TQDMevifakItem* invoice = Invoice();
    if (!invoice)
        return;
    TQDMeviorgItem& customer = invoice->GetCustomer();
    if (customer.Ident() <= 0)
        return;
    // BeginEdit comes before the editor opens. The result of EditRecord is ignored: the combo and
    // the labels are refreshed whether the edit was saved or cancelled.
    customer.BeginEdit();
    Linker().EditRecord(customer, this, true);
    eodbeid->Refill();
    RefreshCustomer();
}

void TFrmievifak::RefreshLines()
{
    TQDMevifakItem* invoice = Invoice();
    // The grid's row count is the number of lines, or 0 without an invoice. The repaint makes the
    // grid ask OnGetCellData for every cell again.
    GrdFakpol->SetRowLimit(invoice ? invoice->GetLines().Count() : 0);
    GrdFakpol->Repaint();
    RefreshVatBreakdown();
}

void TFrmievifak::RefreshVatBreakdown()
{
    // static_cast is used because the panel's layout is the QGridLayout created in the
    // constructor.
    auto* grid = static_cast<QGridLayout*>(pnlRozpis->layout());
    // Every old label is deleted together with its layout item, so rows for rates no longer
    // present disappear. takeAt(0) returns nullptr once the grid is empty, which ends the loop.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    TQDMevifakItem* invoice = Invoice();
    // Without an invoice, or for an invoice that does not use VAT, the panel stays hidden and
    // empty.
    if (!invoice || !invoice->UsesVat()) {
        pnlRozpis->hide();
        return;
    }
    // The helper right-aligns every cell except those in the first column and gives them at least
    // 80 pixels, so the amounts line up.
    const auto cell = [&](int row, int column, const QString& text, const QString& name = QString()) {
        auto* label = new QLabel(text, pnlRozpis);
        label->setObjectName(name);
        if (column > 0) {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setMinimumWidth(80);
        }
        grid->addWidget(label, row, column);
    };
    cell(0, 0, QStringLiteral("Sazba DPH"));
    cell(0, 1, QStringLiteral("Základ"));
    cell(0, 2, QStringLiteral("DPH"));
    // The rows the totals were counted from, one per rate the lines carry, as the print has them.
    int row = 1;
    // One row is added per rate in LineTotals, numbered from 1 after the header row. Example: with
    // two rates, the rows carry labels named lZaklad1/lDph1 and lZaklad2/lDph2, and the first
    // column shows FloatToStr of the rate followed by " %:".
    for (const VatRateRow& rate : invoice->LineTotals().rates) {
        const QString percent = FloatToStr(rate.rate) + QStringLiteral(" %");
        cell(row, 0, percent + u':');
        cell(row, 1, MoneyText(rate.base), QStringLiteral("lZaklad%1").arg(row));
        cell(row, 2, MoneyText(rate.vat), QStringLiteral("lDph%1").arg(row));
        ++row;
    }
    pnlRozpis->show();
}

void TFrmievifak::actAddFakpolExecute()
{
    // The new line is created in the invoice's own lines list through the line window. The grid is
    // refreshed afterwards whether the line was saved or not.
    if (TQDMevifakItem* invoice = Invoice())
        Linker().NewRecord(invoice->GetLines(), InvoiceLine::ObjectType, this, false);
    RefreshLines();
}

void TFrmievifak::actEditFakpolExecute()
{
    TQDMevifakItem* invoice = Invoice();
    if (!invoice)
        return;
    // The grid's 1-based active row is mapped to a line. With no row or a row out of range,
    // nothing is edited, but the grid is still refreshed.
    if (TQDMParametryItem* line = RowRecord(invoice->GetLines(), GrdFakpol->ActiveRow())) {
        line->BeginEdit();
        Linker().EditRecord(*line, this, false);
    }
    RefreshLines();
}

void TFrmievifak::actDelFakpolExecute()
{
    TQDMevifakItem* invoice = Invoice();
    if (!invoice)
        return;
    // Only invoice lines are removed, and the removal goes through the invoice rather than through
    // the lines list directly.
    if (auto* line = dynamic_cast<TQDMfakpolItem*>(RowRecord(invoice->GetLines(), GrdFakpol->ActiveRow())))
        invoice->RemoveLine(*line);
    RefreshLines();
}

void TFrmievifak::RefreshPayments()
{
    TQDMevifakItem* invoice = Invoice();
    // The list is bound to the invoice's payments, or unbound when there is no invoice.
    Payments->SetObject(invoice ? &invoice->GetPayments() : nullptr);
}

void TFrmievifak::actAddPaymentExecute()
{
    TQDMevifakItem* invoice = Invoice();
    if (!invoice)
        return;
    // After the list is bound again, the new document is selected. IndexOf is 0-based and the grid
    // is 1-based, so index 0 becomes active row 1. A cancelled add gives nullptr and -1, which
    // leaves the selection as it was.
    TQDMpendenItem* document = AddPaymentDocument(*invoice, PaymentPrefill::FromPayments, this);
    RefreshPayments();
    const int row = document ? invoice->GetPayments().IndexOf(document) : -1;
    if (row >= 0) {
        Payments->SrcMain.SetActiveRow(row + 1);
        Payments->RefreshGrid();
    }
}

void TFrmievifak::actPendenAddEditExecute()
{
    TQDMevifakItem* invoice = Invoice();
    if (!invoice)
        return;
    TQDMpendenList& payments = invoice->GetPayments();
    // With at least one payment, the first document is opened for editing. Otherwise the user is
    // asked, and a yes adds a new document through EditInvoicePayment with FromWindow, which
    // always adds.
    if (payments.Count() > 0) {
        auto& document = *payments.GetDocument(0);
        document.BeginEdit();
        Linker().EditRecord(document, this, true);
    } else if (Ui().Ask(QStringLiteral("Doklad neexistuje!\r\nPřejete si přidat nový?")) == UiAnswer::Yes) {
        EditInvoicePayment(*invoice, PaymentPrefill::FromWindow, this);
    }
    RefreshPayments();
}

void TFrmievifak::LinkChosenPayment(TSQLListObject& documents)
{
    TQDMevifakItem* invoice = Invoice();
    if (!invoice)
        return;
    TQDMpendenItem* chosen = PickDocument(documents, this);
    if (!chosen)
        return;
    // The chosen document can be an item of the invoice's own payments list (actPendenExecute). It
    // is therefore linked and saved before that list is unbound and dropped; RefreshPayments then
    // binds the payments again.
    LinkPayment(*chosen, *invoice);
    SaveInBracket(*chosen->Connection(), *chosen);
    Payments->SetObject(nullptr);
    invoice->DropPayments();
    RefreshPayments();
}

void TFrmievifak::actPendenExecute()
{
    // The choice is made among the invoice's current payments.
    if (TQDMevifakItem* invoice = Invoice())
        LinkChosenPayment(invoice->GetPayments());
}

void TFrmievifak::actPenden2Execute()
{
    if (TQDMevifakItem* invoice = Invoice()) {
        // The candidate list is owned here and freed when this block ends, after the link has been
        // saved.
        std::unique_ptr<TQDMpendenList> candidates = FindPaymentCandidates(*invoice);
        LinkChosenPayment(*candidates);
    }
}

void TFrmievifak::actTiskFakturaExecute()
{
    if (TQDMevifakItem* invoice = Invoice()) {
        // A new report is built for each call and destroyed when the block ends.
        std::unique_ptr<TFormReport> report = MakeInvoiceReport(*invoice);
        report->Preview();
    }
}

void TFrmievifak::actTiskFakturaPDFExecute()
{
    TQDMevifakItem* invoice = Invoice();
    if (!invoice)
        return;
    // The save dialog offers a PDF name from InvoicePdfName and asks before overwriting. An empty
    // path means the dialog was cancelled, and then no report is built.
    FileDialogRequest request;
    request.filterCaption = QStringLiteral("PDF");
    request.filterMask = QStringLiteral("*.pdf");
    request.fileName = InvoicePdfName(*invoice);
    request.confirmOverwrite = true;
    const QString path = Ui().SelectSaveFile(request);
    if (path.isEmpty())
        return;
    // SaveInvoicePdf exports the report and attaches the file to the invoice; the saved file is
    // then opened.
    std::unique_ptr<TFormReport> report = MakeInvoiceReport(*invoice);
    SaveInvoicePdf(*invoice, *report, path);
    Ui().OpenPath(path);
}

// --- TFrmlevifak --------------------------------------------------------------------------------

TFrmlevifak::TFrmlevifak(QWidget* parent) : TFrmlParams(QStringLiteral("Frmlevifak"), parent)
{
    setWindowTitle(QStringLiteral("Fakturace"));
    // Every column of the list is sortable.
    AddColumn(QStringLiteral("cisfak"), QStringLiteral("číslo"), wsFixed, 100, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("drufak"), QStringLiteral("doklad"), wsFixed, 80, zft_string)->Sorted = true;
    // The two date columns share their width, sorting and right alignment, so a loop adds them.
    for (auto [name, caption] : {std::pair{"danpln", "dat.zdn.pln."}, std::pair{"datspl", "splatnost"}}) {
        TTvGrdHdr* column = AddColumn(QString::fromLatin1(name), QString::fromUtf8(caption), wsFixed, 80, zft_string);
        column->Sorted = true;
        column->Alignment = caMiddleRight;
    }
    TTvGrdHdr* amount = AddColumn(QStringLiteral("cencel"), QStringLiteral("celkem"), wsFixed, 90, zft_string);
    amount->Sorted = true;
    amount->Alignment = caMiddleRight;
    // This column's text is replaced with the customer's name in GetParamText.
    AddColumn(QStringLiteral("odbeid"), QStringLiteral("odběratel"), wsSpace, 100, zft_string)->Sorted = true;
    // The separator divides the base list menu from the invoice actions added below.
    ppMain->addSeparator();
    // Same helper as in the invoice window, but it adds to the list's popup menu.
    const auto action = [this](const char* name, const QString& text, void (TFrmlevifak::*run)()) {
        QAction* made = ppMain->addAction(text, this, [this, run] { RunShowingError([this, run] { (this->*run)(); }); });
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    actAddpenden = action("actAddpenden", QStringLiteral("Přidat doklad peněžního deníku"), &TFrmlevifak::actAddpendenExecute);
    actFaktura = action("ActFaktura", QStringLiteral("Faktura"), &TFrmlevifak::ActFakturaExecute);
    actOtherActions = action("actOtherActions", QStringLiteral("Další úkoly"), &TFrmlevifak::actOtherActionsExecute);
}

void TFrmlevifak::BindList(TQDMParametryList* list)
{
    // The customer-name cache is emptied before a new list is bound, so names looked up for an
    // earlier list are not reused.
    m_customerNames.Forget();
    TFrmlParams::BindList(list);
}

void TFrmlevifak::GetParamText(TQDMParametryItem* record, const QString& name, QString& text)
{
    // Only two columns are changed; any other column's text passes through unchanged.
    if (!record)
        return;
    if (name == QLatin1String("cencel")) {
        // A non-empty amount gets the currency suffix, so a text X becomes "X Kč". An empty amount
        // stays empty.
        if (!text.isEmpty())
            text += QStringLiteral(" Kč");
    } else if (name == QLatin1String("odbeid")) {
        auto* invoice = dynamic_cast<TQDMevifakItem*>(record);
        // The ident is read from the numeric parameter and truncated to int. A record that is not
        // an invoice counts as ident 0.
        const int ident = invoice ? static_cast<int>(invoice->NumParam(QStringLiteral("odbeid"))) : 0;
        if (ident <= 0) {
            text.clear();
            return;
        }
        // The name is looked up through the cache by connection and ident.
        text = m_customerNames.Name(invoice->Connection(), ident);
    }
}

TQDMevifakItem* TFrmlevifak::ActiveInvoice() const
{
    // Gives nullptr when no row is active or the row is not an invoice; the list actions then do
    // nothing.
    return dynamic_cast<TQDMevifakItem*>(ActiveRecord());
}

void TFrmlevifak::actAddpendenExecute()
{
    // With FromList, the invoice's first payment is opened if there is one; otherwise a new
    // document is added.
    if (TQDMevifakItem* invoice = ActiveInvoice())
        EditInvoicePayment(*invoice, PaymentPrefill::FromList, this);
}

void TFrmlevifak::ActFakturaExecute()
{
    if (TQDMevifakItem* invoice = ActiveInvoice())
        MakeInvoiceReport(*invoice).release()->ShowReport();
}

void TFrmlevifak::actOtherActionsExecute()
{
    if (TQDMevifakItem* invoice = ActiveInvoice()) {
        // The window lives on the stack for the modal run, bound to the invoice by the second
        // constructor.
        TFrmIDoEvifak window(*invoice, this);
        ExecModal(window, this);
    }
}

// --- TFrmIDoEvifak ------------------------------------------------------------------------------

TFrmIDoEvifak::TFrmIDoEvifak(QWidget* parent)
    : TFrmCustom(QStringLiteral("FrmIDoEvifak"), QSize(460, 360), parent)
{
    setWindowTitle(QStringLiteral("Pokračování na faktuře"));
    auto* layout = new QGridLayout(this);
    lHeading = Named<QLabel>(this, "lHeading");
    layout->addWidget(lHeading, 0, 0, 1, 2);
    int row = 1;
    // Each call adds one row: a button at least 170 pixels wide and a word-wrapped explanation
    // beside it. It then advances row and wires the click to the member function inside
    // RunShowingError.
    const auto add = [&](const char* name, const QString& caption, const QString& explanation, void (TFrmIDoEvifak::*run)()) {
        QPushButton* button = NamedButton(this, caption, name);
        button->setMinimumWidth(170);
        auto* text = new QLabel(explanation, this);
        text->setWordWrap(true);
        layout->addWidget(button, row, 0);
        layout->addWidget(text, row, 1);
        ++row;
        connect(button, &QPushButton::clicked, this, [this, run] { RunShowingError([this, run] { (this->*run)(); }); });
        return button;
    };
    bPreview = add("bPreview", QStringLiteral("Náhled na fakturu"), QStringLiteral("Zobrazí fakturu tak, jak bude vytištěna."),
                   &TFrmIDoEvifak::actPreviewExecute);
    bPrint = add("bPrint", QStringLiteral("Tisknout"), QStringLiteral("Vytiskne fakturu na tiskárně."),
                 &TFrmIDoEvifak::actPrintExecute);
    bPdf = add("bPdf", QStringLiteral("Uložit do PDF"),
               QStringLiteral("Uloží fakturu jako PDF, připojí ji k faktuře mezi soubory a otevře ji."), &TFrmIDoEvifak::actPdfExecute);
    bEmail = add("bEmail", QStringLiteral("Poslat emailem"),
                 QStringLiteral("Připraví e-mail odběrateli s fakturou v PDF; odešle jej poštovní služba."),
                 &TFrmIDoEvifak::actEmailExecute);
    bPayment = add("bPayment", QStringLiteral("Doklad peněžního deníku"),
                   QStringLiteral("Ukáže platbu faktury v peněžním deníku, nebo připraví novou."), &TFrmIDoEvifak::actPaymentExecute);
    // The close button is added outside the helper and ends the window with TModalResult::Ok. The
    // stretch row above it pushes it to the bottom right.
    bClose = NamedButton(this, QStringLiteral("Zavřít"), "bClose");
    connect(bClose, &QPushButton::clicked, this, [this] { CloseWindow(TModalResult::Ok); });
    layout->setRowStretch(row, 1);
    layout->addWidget(bClose, row + 1, 1, Qt::AlignRight);
    layout->setColumnStretch(1, 1);
}

TFrmIDoEvifak::TFrmIDoEvifak(TQDMevifakItem& invoice, QWidget* parent) : TFrmIDoEvifak(parent)
{
    // Delegating to the first constructor builds lHeading before SetItem writes the heading, so
    // this order is required.
    SetItem(&invoice);
}

TFrmIDoEvifak::~TFrmIDoEvifak() = default;

void TFrmIDoEvifak::Create(TKOBWindow* owner)
{
    TKOBItemWindow::Create(owner);
    // owner is kept only when it is a QWidget. ShowModal shows the window over it, or over the
    // active window when it is null.
    m_owner = dynamic_cast<QWidget*>(owner);
}

void TFrmIDoEvifak::SetItem(TSQLItemObject* item)
{
    auto* invoice = dynamic_cast<TQDMevifakItem*>(item);
    // Only an invoice is accepted; any other item throws std::logic_error.
    if (!invoice)
        throw std::logic_error("the after-save actions are those of an invoice");
    m_invoice = invoice;
    // The cached report belongs to the previous invoice, so it is dropped and built again on first
    // use.
    m_report.reset();
    // The number is HTML-escaped because the heading is rich text with <b>, so a "<" in the number
    // shows as text.
    lHeading->setText(QStringLiteral("<b>Faktura %1</b> byla uložena. Co s ní dále?")
                          .arg(invoice->TextParam(QStringLiteral("cisfak")).toHtmlEscaped()));
}

int TFrmIDoEvifak::ShowModal()
{
    QWidget* over = m_owner ? m_owner.data() : QApplication::activeWindow();
    // TModalResult::Ok maps to ModalResult::Ok, and every other result maps to Cancel.
    return ExecModal(*this, over) == TModalResult::Ok ? ModalResult::Ok : ModalResult::Cancel;
}

TQDMevifakItem& TFrmIDoEvifak::Invoice() const
{
    // Throws when the window was built without SetItem, as the first constructor alone leaves it.
    if (!m_invoice)
        throw std::logic_error("the after-save actions have no invoice");
    return *m_invoice;
}

TFormReport& TFrmIDoEvifak::Report()
{
    // The report is built on first use and then reused by preview, print, PDF and e-mail until
    // SetItem changes the invoice.
    if (!m_report)
        m_report = MakeInvoiceReport(Invoice());
    return *m_report;
}

void TFrmIDoEvifak::actPreviewExecute()
{
    Report().Preview();
}

void TFrmIDoEvifak::actPrintExecute()
{
    Report().actprintExecute();
}

void TFrmIDoEvifak::actPdfExecute()
{
    FileDialogRequest request;
    request.filterCaption = QStringLiteral("PDF");
    request.filterMask = QStringLiteral("*.pdf");
    // Works like the invoice window's PDF action, but reuses the cached report.
    request.fileName = InvoicePdfName(Invoice());
    request.confirmOverwrite = true;
    const QString path = Ui().SelectSaveFile(request);
    if (path.isEmpty())
        return;
    SaveInvoicePdf(Invoice(), Report(), path);
    Ui().OpenPath(path);
}

void TFrmIDoEvifak::actEmailExecute()
{
    // The e-mail is shown to the user before it is stored, and the returned ident is not used
    // here.
    SendInvoiceByEmail(Invoice(), Report(), true);
}

void TFrmIDoEvifak::actPaymentExecute()
{
    EditInvoicePayment(Invoice(), PaymentPrefill::FromList, this);
}

// --- shared actions -----------------------------------------------------------------------------

void EditInvoicePayment(TQDMevifakItem& invoice, PaymentPrefill variant, TKOBWindow* parent)
{
    TQDMpendenList& payments = invoice.GetPayments();
    // With FromList or FromPayments, an existing first payment is opened for editing. FromWindow
    // always adds a new document. Example: for an invoice with two payments, FromList opens
    // document 0, while FromWindow adds a third.
    if (variant != PaymentPrefill::FromWindow && payments.Count() > 0) {
        auto& document = *payments.GetDocument(0);
        document.BeginEdit();
        Linker().EditRecord(document, parent, true);
        return;
    }
    AddPaymentDocument(invoice, variant, parent);
}

TQDMpendenItem* AddPaymentDocument(TQDMevifakItem& invoice, PaymentPrefill variant, TKOBWindow* parent)
{
    TQDMpendenList& payments = invoice.GetPayments();
    // The document is created in the invoice's payments list through the linker for the cash-book
    // type, which is why the static_cast to TQDMpendenItem is used.
    auto* document = static_cast<TQDMpendenItem*>(Linker().NewItemInList(CashBook::ObjectType, payments));
    // The document is prefilled from the invoice, according to the variant, before its editor
    // opens.
    FillPaymentDocument(*document, invoice, variant);
    // Cancelled and not in the list: the document is freed and nullptr is returned. Cancelled but
    // already in the list: it stays and is returned, as is a saved document.
    if (Linker().EditRecord(*document, parent, true) != ModalResult::Ok && payments.IndexOf(document) < 0) {
        payments.FreeItem(document);
        return nullptr;
    }
    return document;
}

void SaveInvoicePdf(TQDMevifakItem& invoice, TFormReport& report, const QString& path)
{
    // The file is attached only after the export has written it.
    report.ExportPDF(path);
    AttachInvoicePdf(invoice, path);
}

int SendInvoiceByEmail(TQDMevifakItem& invoice, TFormReport& report, bool showWindow)
{
    // A folder of this run only, under a name made safe: a typed number may hold "/" or "..".
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("beacon-faktura-XXXXXX")));
    // isValid is false when the folder could not be created. The reason is reported through
    // AbortError, and nothing else happens.
    if (!folder.isValid())
        throw AbortError(QStringLiteral("Nelze vytvořit dočasnou složku: %1").arg(folder.errorString()));
    // The PDF is written inside the temporary folder, under the invoice's PDF name.
    const QString pdf = folder.filePath(InvoicePdfName(invoice));
    SaveInvoicePdf(invoice, report, pdf);
    // A fresh e-mail list on the invoice's connection holds the new letter.
    auto letters = NewSQLObject<TQDMeviposList>();
    letters->SetModel(invoice.Connection());
    TQDMeviposItem& letter = NewInvoiceEmail(invoice, pdf, *letters);
    // Shown, the e-mail is stored (and so sent) only when the user sends it. Its file may be read
    // when it is stored: the folder stays until then.
    if (!showWindow)
        SaveInBracket(*invoice.Connection(), letter);
    else if (Linker().EditRecord(letter, nullptr, true) != ModalResult::Ok)
        return 0;
    // Returns the stored letter's ident, or 0 when the letter is still new. On return,
    // QTemporaryDir removes the folder together with the PDF.
    return letter.IsNew() ? 0 : letter.Ident();
}

void RegisterInvoiceForms()
{
    // Each of the four form classes is registered under its own class name.
    RegisterFormClass<TFrmievifak>(QStringLiteral("TFrmievifak"));
    RegisterFormClass<TFrmifakpol>(QStringLiteral("TFrmifakpol"));
    RegisterFormClass<TFrmlevifak>(QStringLiteral("TFrmlevifak"));
    RegisterFormClass<TFrmIDoEvifak>(QStringLiteral("TFrmIDoEvifak"));
}

} // namespace beacon
