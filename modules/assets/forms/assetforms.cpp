/*
 * Builds the windows for small-asset cards. The card window lays out the card's parameters as one
 * form, in a fixed order and with captions. A supplier row follows: a combo bound to the
 * organisation list, buttons to add or edit an organisation, and read-only labels with its
 * details. The revision window is the same card with the purchase fields hidden and the inventory
 * number relabelled. The list window adds columns, shows the supplier's name, and prints a
 * revision report. FillMainSheet creates the widgets that ReloadSuppliers and ShowSupplier fill,
 * and both do nothing for the widgets until it has run. m_suppliers keeps alive the list the combo
 * is bound to.
 */
#include "modules/assets/forms/assetforms.h"

#include "base/appcontext.h"
#include "linker/objectlinker.h"
#include "modules/assets/records/assets.h"
#include "modules/organizations/records/organisations.h"
#include "paramrecords/paramrecord.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmreport.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace beacon {

namespace {

// Name of the card parameter that holds the supplier organisation's reference. It serves as the
// combo's value field, a list column and a report variable, and it is compared case-insensitively.
const QString kSupplier = QStringLiteral("eviorg");

// The card's parameters in the order of the window, with their captions.
const std::pair<const char*, const char*> kFields[] = {
    {"ciskar", "Inventární číslo:"}, {"nazvyr", "Výrobek:"},       {"vyrcis", "Výrobní číslo:"},
    {"stredi", "Středisko:"},        {"cisdok", "Číslo dokladu:"}, {"datpor", "Datum nákupu:"},
    {"cenvyr", "Cena:"},             {"datzar", "Platnost záruky:"}, {"datrev", "Poslední revize provedena:"},
    {"datkon", "Datum další revize:"}, {"datvyr", "Datum vyřazení:"}, {"duvvyr", "Důvod vyřazení:"},
    {"datfak", "Datum fakturace:"},
};

// Gives an empty text when the record has no parameter of that name, so a supplier without an
// address shows blank labels.
QString ParamText(TQDMParametryItem& record, const char* name)
{
    const TQDMparamsItem* parameter = record.FindParam(QLatin1String(name));
    return parameter ? parameter->GetText() : QString();
}

} // namespace

// --- the card ------------------------------------------------------------------------------------

TFrmiEvihimItem::TFrmiEvihimItem(const QString& name, QWidget* parent)
    : TFrmiparamsSheets(name, QSize(604, 520), parent)
{
    setWindowTitle(QStringLiteral("DHIM"));
}

TFrmiEvihimItem::~TFrmiEvihimItem()
{
    // The combo is bound to the list: it goes first.
    delete m_sheet;
}

// Null when the shown item is not an asset card; every caller checks for that.
TQDMevihimItem* TFrmiEvihimItem::Card() const
{
    return dynamic_cast<TQDMevihimItem*>(GetItem());
}

QString TFrmiEvihimItem::CaptionOf(const QString& name) const
{
    // Captions come from kFields. A name not listed there gets itself plus a colon, for example
    // "eviorg" gives "eviorg:".
    for (const auto& [param, caption] : kFields) {
        if (name == QLatin1String(param))
            return QString::fromUtf8(caption);
    }
    return name + QLatin1Char(':');
}

void TFrmiEvihimItem::FillMainSheet(TQDMParametryItem& record)
{
    // Rebuilding drops the previous sheet and, with it, every child widget, including the combo,
    // buttons and labels; the member pointers to them are all set again below.
    delete m_sheet;
    m_sheet = new QWidget;
    auto* form = new QFormLayout(m_sheet);
    const QStringList hidden = HiddenParams();
    for (const auto& [name, caption] : kFields) {
        TQDMparamsItem* param = record.FindParam(QLatin1String(name));
        // Parameters the record lacks or the window hides get no row, so the form keeps the
        // kFields order with gaps closed.
        if (!param || hidden.contains(QLatin1String(name)))
            continue;
        QWidget* control = NewParamControl(*param, m_sheet);
        // Control names are "e" plus the parameter name, for example "eciskar", matching "eeviorg"
        // below.
        control->setObjectName(QStringLiteral("e") + QLatin1String(name));
        // The price gets a currency label beside it. The margin-free row widget then takes the
        // control's place in the form.
        if (QLatin1String(name) == QLatin1String("cenvyr")) {
            auto* row = new QWidget(m_sheet);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(control);
            layout->addWidget(new QLabel(QStringLiteral("Kč"), row));
            control = row;
        }
        form->addRow(CaptionOf(QLatin1String(name)), control);
    }

    // The organisation the item came from, with its details.
    auto* supplierRow = new QWidget(m_sheet);
    auto* supplierLayout = new QHBoxLayout(supplierRow);
    supplierLayout->setContentsMargins(0, 0, 0, 0);
    eeviorg = new TPelComboBox(supplierRow);
    eeviorg->setObjectName(QStringLiteral("eeviorg"));
    // An empty supplier is offered as a blank entry whose stored value is "0".
    eeviorg->UseNull = true;
    eeviorg->NullValue = QStringLiteral("0");
    eeviorg->NullCaption = QStringLiteral(" ");
    bAddSupplier = new QPushButton(QStringLiteral("přidat..."), supplierRow);
    bAddSupplier->setObjectName(QStringLiteral("bAddSupplier"));
    bEditSupplier = new QPushButton(QStringLiteral("upravit..."), supplierRow);
    bEditSupplier->setObjectName(QStringLiteral("bEditSupplier"));
    supplierLayout->addWidget(eeviorg, 1);
    supplierLayout->addWidget(bAddSupplier);
    supplierLayout->addWidget(bEditSupplier);
    form->addRow(QStringLiteral("Zákazník:"), supplierRow);
    // Each detail label is selectable, so an address or IČO can be copied, and its object name is
    // the given name.
    const auto detail = [&](const char* name, const char* caption) {
        auto* label = new QLabel(m_sheet);
        label->setObjectName(QLatin1String(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(caption), label);
        return label;
    };
    lAdresa = detail("lAdresa", "Adresa:");
    lPsc = detail("lPsc", "PSČ:");
    lMesto = detail("lMesto", "Město:");
    lIco = detail("lIco", "IČO:");
    lDic = detail("lDic", "DIČ:");
    connect(bAddSupplier, &QPushButton::clicked, this, [this] { actAddSupplierExecute(); });
    connect(bEditSupplier, &QPushButton::clicked, this, [this] { actEditSupplierExecute(); });
    // The combo is bound first, then the details are shown for the supplier the card currently
    // holds.
    ReloadSuppliers();
    ShowSupplier();

    SetMainSheetWidget(m_sheet);
}

void TFrmiEvihimItem::ReloadSuppliers()
{
    TQDMevihimItem* card = Card();
    TQDMparamsItem* supplier = card ? card->FindParam(kSupplier) : nullptr;
    // Before the sheet is built, or for a card without the supplier parameter, nothing is bound
    // and m_suppliers keeps its previous list.
    if (!card || !supplier || !eeviorg)
        return;
    auto list = NewSQLObject<TSQLListObject>();
    list->SetTableName(QStringLiteral("apvorg"));
    list->SetModel(card->Connection());
    // If loading fails the error is shown and the combo keeps whatever binding it had.
    if (!RunShowingError([&] { list->LoadSQL(QStringLiteral("SELECT * FROM apvorg ORDER BY valstr")); }))
        return;
    // Shows valstr and stores refeid in the card's supplier field. Moving the owning pointer
    // afterwards keeps the bound list object where it is.
    eeviorg->Bind(list.get(), QStringLiteral("valstr"), QStringLiteral("refeid"), supplier->GetValueField());
    m_suppliers = std::move(list);
}

void TFrmiEvihimItem::ShowSupplier()
{
    TQDMevihimItem* card = Card();
    TQDMeviorgItem* supplier = card ? card->GetSupplier() : nullptr;
    // Only a stored organisation (identifier above zero) fills the labels and enables editing;
    // otherwise the labels are cleared and the edit button is disabled.
    const bool shown = supplier && supplier->Ident() > 0;
    const auto text = [&](const char* name) { return shown ? ParamText(*supplier, name) : QString(); };
    // All five labels are created together, so checking one covers them all.
    if (lAdresa) {
        lAdresa->setText(text("adresa"));
        lPsc->setText(text("adrpsc"));
        lMesto->setText(text("adrmes"));
        lIco->setText(text("firico"));
        lDic->setText(text("firdic"));
    }
    if (bEditSupplier)
        bEditSupplier->setEnabled(shown);
}

void TFrmiEvihimItem::FieldChanged(TZelField& field)
{
    TFrmiparamsSheets::FieldChanged(field);
    // The base handling runs first; a change of the supplier field, for example a pick in the
    // combo, then refreshes the details.
    if (field.Name().compare(kSupplier, Qt::CaseInsensitive) == 0)
        ShowSupplier();
}

void TFrmiEvihimItem::actAddSupplierExecute()
{
    TQDMevihimItem* card = Card();
    TQDMparamsItem* supplier = card ? card->FindParam(kSupplier) : nullptr;
    if (!supplier)
        return;
    RunShowingError([&] {
        // A new organisation is given kind 7 before its window opens.
        std::unique_ptr<TQDMParametryItem> organisation = Linker().NewItemInList(Organisation::ObjectType);
        if (TQDMparamsItem* kind = organisation->FindParam(QStringLiteral("typfir")))
            kind->GetValueField()->SetAsInteger(7);
        std::unique_ptr<TKOBWindow> window;
        try {
            window = Linker().GetItemFormClass(Organisation::ObjectType).NewWindow(this);
        } catch (const AbortError&) {
            // Without a window of its own the organisation is edited in the generic dialog.
            window = TMyClasses::Instance().GetClass(QStringLiteral("TFrmiparamsSheets")).NewWindow(this);
        }
        auto* itemWindow = dynamic_cast<TKOBItemWindow*>(window.get());
        // If the window is not an item window, nothing is edited and the choice stays as it was.
        if (!itemWindow)
            return;
        // Only an organisation that was stored is chosen: Storno or a failed save keep the choice.
        if (Linker().ShowItemForm(*organisation, *itemWindow) == ModalResult::Ok && organisation->Ident() > 0
            && !organisation->IsNew())
            supplier->GetValueField()->SetAsInteger(organisation->Ident());
        // The combo is reloaded so a newly stored organisation appears in it, then the details
        // follow the current choice.
        ReloadSuppliers();
        ShowSupplier();
    });
}

void TFrmiEvihimItem::actEditSupplierExecute()
{
    TQDMevihimItem* card = Card();
    TQDMeviorgItem* supplier = card ? card->GetSupplier() : nullptr;
    if (!supplier)
        return;
    RunShowingError([&] {
        // After editing, the combo is reloaded so a changed name shows.
        Linker().EditRecord(*supplier, this, true);
        ReloadSuppliers();
        ShowSupplier();
    });
}

// --- the revision window ---------------------------------------------------------------------------

TFrmiQDMEvihimItem::TFrmiQDMEvihimItem(QWidget* parent) : TFrmiEvihimItem(QStringLiteral("FrmiQDMEvihimItem"), parent)
{
    setWindowTitle(QStringLiteral("Revize"));
}

QStringList TFrmiQDMEvihimItem::HiddenParams() const
{
    // The revision window leaves out the purchase and warranty parameters.
    return {QStringLiteral("datpor"), QStringLiteral("nazvyr"), QStringLiteral("cisdok"),
            QStringLiteral("cenvyr"), QStringLiteral("datzar"), QStringLiteral("vyrcis")};
}

QString TFrmiQDMEvihimItem::CaptionOf(const QString& name) const
{
    if (name == QLatin1String("ciskar"))
        return QStringLiteral("Číslo panelu:");
    return TFrmiEvihimItem::CaptionOf(name);
}

// --- the list ------------------------------------------------------------------------------------

TFrmlEvihimList::TFrmlEvihimList(QWidget* parent) : TFrmlParams(QStringLiteral("FrmlEvihimList"), parent)
{
    setWindowTitle(QStringLiteral("Drobný hmotný investiční majetek"));
    QMenu* print = AddMergedMenu(QStringLiteral("mTisk"), QStringLiteral("Tisk"));
    actPrintRevisions = print->addAction(QStringLiteral("Revize"));
    actPrintRevisions->setObjectName(QStringLiteral("actPrintRevisions"));
    connect(actPrintRevisions, &QAction::triggered, this, [this] { actPrintRevisionsExecute(); });
}

void TFrmlEvihimList::BindList(TQDMParametryList* list)
{
    // The columns are added only on the first bind; later binds reuse them.
    if (!m_columnsMade) {
        m_columnsMade = true;
        AddColumn(QStringLiteral("ciskar"), QStringLiteral("DHIM"), wsFixed, 110, zft_string)->Sorted = true;
        AddColumn(QStringLiteral("nazvyr"), QStringLiteral("výrobek"), wsSpace, 0, zft_string)->Sorted = true;
        AddColumn(kSupplier, QStringLiteral("dodavatel"), wsSpace, 0, zft_string)->Sorted = true;
        AddColumn(QStringLiteral("datkon"), QStringLiteral("dat. revize"), wsFixed, 70, zft_date)->Sorted = true;
        AddColumn(QStringLiteral("vyrcis"), QStringLiteral("v. č."), wsFixed, 70, zft_string)->Sorted = true;
    }
    TFrmlParams::BindList(list);
}

void TFrmlEvihimList::GetParamText(TQDMParametryItem* record, const QString& name, QString& text)
{
    // Only the supplier column's text is replaced, by the organisation's name rather than its
    // reference; other columns keep the text they were given.
    if (name.compare(kSupplier, Qt::CaseInsensitive) != 0)
        return;
    if (auto* card = dynamic_cast<TQDMevihimItem*>(record))
        text = card->SupplierName();
}

void TFrmlEvihimList::actPrintRevisionsExecute()
{
    TQDMParametryList* list = GetList();
    if (!list)
        return;
    auto report = std::make_unique<TFormReport>();
    // On failure the half-filled report is deleted by the unique_ptr; on success it is released
    // and shown.
    if (RunShowingError([&] { FillRevisionReport(*report, *list); })) {
        report.release()->ShowReport();
        // Filling sorts the list itself, so the grid is repainted to show the new order.
        GrdMain->viewport()->update();
    }
}

void FillRevisionReport(TFormReport& report, TQDMParametryList& list)
{
    // The order of the bands is caption, header, then one row per card; each row's variables are
    // set before its band is added.
    SortByNextRevision(list);
    report.ResetReport();
    report.LoadTemplate(QStringLiteral("DHIM-revize.ar"));
    report.SetTitle(QStringLiteral("Revize"));
    report.SetVariable(QStringLiteral("poznam"), QStringLiteral("Seznam zařízení na revizi"));
    report.AddBand(QStringLiteral("caption"));
    report.AddBand(QStringLiteral("header"));
    for (int i = 0; i < list.Count(); ++i) {
        auto* card = dynamic_cast<TQDMevihimItem*>(list.GetItem(i));
        // Items that are not asset cards get no row.
        if (!card)
            continue;
        report.AddRecordVariables(QString(), *card);
        report.SetVariable(kSupplier, card->SupplierName());
        report.AddBand(QStringLiteral("row"));
    }
}

void RegisterAssetFormClasses()
{
    // Calling this again finds the card class already there and registers nothing twice.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TFrmiEvihimItem")))
        return;
    RegisterFormClass<TFrmiEvihimItem>(QStringLiteral("TFrmiEvihimItem"));
    RegisterFormClass<TFrmiQDMEvihimItem>(QStringLiteral("TFrmiQDMEvihimItem"));
    RegisterFormClass<TFrmlEvihimList>(QStringLiteral("TFrmlEvihimList"));
}

} // namespace beacon
