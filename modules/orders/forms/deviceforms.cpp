// The device and panel windows.
#include "modules/orders/forms/orderforms.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "base/uiservices.h"
#include "definitions/codelists.h"
#include "records/listcache.h"
#include "calendar/engine/clock.h"
#include "linker/objectlinker.h"
#include "modules/invoices/records/numberseries.h"
#include "modules/orders/forms/formparts.h"
#include "modules/orders/records/orders.h"
#include "modules/organizations/records/organisations.h"
#include "modules/workreports/records/workreports.h"
#include "paramrecords/paramrecord.h"
#include "records/storedfiles.h"
#include "shell/controls/pelcombo.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace beacon {

using namespace orderparts;

namespace {

void AddFields(QFormLayout* form, TQDMParametryItem& record, QWidget* parent,
               std::initializer_list<std::pair<const char*, const char*>> fields)
{
    // Field names are converted as Latin-1 and captions as UTF-8, so Czech captions written in the
    // source keep their diacritics.
    std::vector<std::pair<QString, QString>> named;
    for (const auto& [name, caption] : fields)
        named.emplace_back(QLatin1String(name), QString::fromUtf8(caption));
    orderparts::AddFields(form, record, parent, named);
}

QString Text(TQDMParametryItem& record, const char* name)
{
    return ParamText(record, QLatin1String(name));
}

// The stored file of a kind, or nullptr.
TQDMstoragItem* FileOfKind(TQDMParametryItem& record, int kind)
{
    // Only the first file whose typfil equals the kind is returned. A file without a typfil reads
    // as kind 0.
    TQDMstoragList& files = record.GetFiles();
    for (int i = 0; i < files.Count(); ++i) {
        if (IntegerOrZero(*files.GetFile(i), QStringLiteral("typfil")) == kind)
            return files.GetFile(i);
    }
    return nullptr;
}

// The stored file of the kind reloaded from the path, or a new one of that kind made from it.
void StoreFileOfKind(TQDMParametryItem& record, int kind, const QString& path)
{
    // An existing file of the kind is reloaded in place within an edit bracket. No second file of
    // that kind is added.
    if (TQDMstoragItem* file = FileOfKind(record, kind)) {
        file->BeginEdit();
        file->LoadFromFile(path);
        file->EndEdit();
        return;
    }
    TQDMstoragList& files = record.GetFiles();
    // The new item is already in the list. If any step below throws, the catch frees it so the
    // list does not keep a half-made file, and then rethrows.
    auto* file = static_cast<TQDMstoragItem*>(files.NewItem());
    try {
        file->SetModel(record.Connection());
        file->InitNew();
        file->SetNew(true);
        file->BeginEdit();
        file->FieldByName(QStringLiteral("typfil"))->SetAsInteger(kind);
        file->LoadFromFile(path);
        file->EndEdit();
    } catch (...) {
        files.FreeItem(file);
        throw;
    }
}

QString MapHost()
{
    const AppContext* context = CurrentAppContext();
    // The host is the trimmed mapserver setting. It is empty when there is no application context,
    // and callers treat an empty host as not configured.
    const QString host = context ? context->GetSetting(QStringLiteral("mapserver")).trimmed() : QString();
    return host;
}

} // namespace

bool GpsFromClipboardText(const QString& text, QString& x, QString& y)
{
    // The split is at the first comma only: "50.08, 14.42" gives x "50,08" and y "14,42", and
    // "1,2,3" gives x "1" and y "2,3". Text with no comma returns false and leaves x and y
    // unchanged.
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    // Each half is trimmed and cut to 255 characters, and every dot becomes a decimal comma.
    x = text.left(comma).trimmed().left(255).replace(QLatin1Char('.'), QLatin1Char(','));
    y = text.mid(comma + 1).trimmed().left(255).replace(QLatin1Char('.'), QLatin1Char(','));
    return true;
}

QUrl MapPageUrl(const QString& path, const QList<std::pair<QString, QString>>& query)
{
    // The configured host is the base of the URL. The path replaces any path it had, and the query
    // items replace any query it had.
    QUrl url(MapHost());
    url.setPath(path);
    QUrlQuery items;
    for (const auto& [key, value] : query)
        items.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(items);
    return url;
}

// --- the device ----------------------------------------------------------------------------------

TFrmievipro_inh::TFrmievipro_inh(const QString& name, QWidget* parent)
    : TFrmiparamsSheets(name, QSize(680, 540), parent)
    , lHeading(Named<QLabel>(nullptr, QStringLiteral("lHeading")))
    , tsOrders(new QWidget)
    , GrdOrders(Named<TTvEventGrid>(tsOrders, QStringLiteral("GrdOrders")))
    , bOpenOrder(Button(tsOrders, QStringLiteral("Otevřít"), "bOpenOrder"))
    , tsReports(new QWidget)
    , GrdReports(Named<TTvEventGrid>(tsReports, QStringLiteral("GrdReports")))
    , lTotalCaption(new QLabel(QStringLiteral("Cena celkem:"), tsReports))
    , lTotal(Named<QLabel>(tsReports, QStringLiteral("lTotal")))
{
    // The orders and reports pages go in right after the files page, in that order.
    setWindowTitle(QStringLiteral("Zařízení"));
    tsOrders->setObjectName(QStringLiteral("tsOrders"));
    tsReports->setObjectName(QStringLiteral("tsReports"));
    PC->setTabText(PC->indexOf(tsMain), QStringLiteral("&Hlavní"));
    PC->insertTab(PC->indexOf(tsFiles) + 1, tsOrders, QStringLiteral("&Zakázky"));
    PC->insertTab(PC->indexOf(tsOrders) + 1, tsReports, QStringLiteral("&Výdaje"));

    HdrOrders.SetReadOnly(true);
    AddGridColumn(HdrOrders, QStringLiteral("termin"), QStringLiteral("termín dok."), zft_string, 90, wsFixed);
    AddGridColumn(HdrOrders, QStringLiteral("ciszak"), QStringLiteral("č. zakázky"), zft_string, 120, wsFixed);
    AddGridColumn(HdrOrders, QStringLiteral("zadcis"), QStringLiteral("č. objednávky"), zft_string, 100, wsSpace);
    GrdOrders->SetHeader(&HdrOrders);
    // The grid asks for each cell's text through this callback. Rows are counted from 1, so grid
    // row n shows order link n-1, and rows outside the link list are left as they are.
    GrdOrders->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
        TQDMeviproItem* device = Device();
        if (!device || row < 1 || row > device->GetOrderLinks().Count())
            return;
        TQDMevizakItem* order = device->GetOrderLinks().Link(row - 1)->GetOrder();
        if (auto* text = dynamic_cast<TTvGrdTextHdr*>(&header))
            text->Value = order ? order->Text(header.FieldName()) : QString();
    };
    GrdOrders->OnDblClick = [this](int) { RunShowingError([this] { actOpenOrderExecute(); }); };
    auto* orders = new QVBoxLayout(tsOrders);
    orders->addWidget(GrdOrders, 1);
    auto* orderButtons = new QHBoxLayout;
    orderButtons->addWidget(bOpenOrder);
    orderButtons->addStretch(1);
    orders->addLayout(orderButtons);
    connect(bOpenOrder, &QPushButton::clicked, this, [this] { RunShowingError([this] { actOpenOrderExecute(); }); });

    HdrReports.SetReadOnly(true);
    AddGridColumn(HdrReports, QStringLiteral("nazpol"), QStringLiteral("položka"), zft_string, 150, wsSpace);
    AddGridColumn(HdrReports, QStringLiteral("usride"), QStringLiteral("zpracováno"), zft_string, 120, wsFixed);
    AddGridColumn(HdrReports, QStringLiteral("mnopol"), QStringLiteral("množství"), zft_string, 60, wsFixed)->Alignment =
        caMiddleRight;
    AddGridColumn(HdrReports, QStringLiteral("jedpol"), QStringLiteral("jed."), zft_string, 40, wsFixed);
    AddGridColumn(HdrReports, QStringLiteral("cenzak"), QStringLiteral("cena/zak."), zft_string, 80, wsFixed)->Alignment =
        caMiddleRight;
    GrdReports->SetHeader(&HdrReports);
    // Reports are matched to rows the same way as orders. usride shows the workers' names, cenzak
    // the price per link with 2 decimals, and jedpol the caption from the units code list. Any
    // other column shows the field's display text.
    GrdReports->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
        TQDMeviproItem* device = Device();
        if (!device || row < 1 || row > device->GetWorkReports().Count())
            return;
        TQDMPaymenItem& report = *device->GetWorkReports().ItemAt(row - 1);
        auto* text = dynamic_cast<TTvGrdTextHdr*>(&header);
        if (!text)
            return;
        const QString& name = header.FieldName();
        if (name == QLatin1String("usride"))
            text->Value = report.WorkerNames();
        else if (name == QLatin1String("cenzak"))
            text->Value = QString::asprintf("%.2f", report.PricePerLink());
        else if (name == QLatin1String("jedpol")) {
            const TQDMCisvalList* units = CodeListValues(CodeList::Units, device->Connection(), m_ownLists);
            // An unknown unit value, or a code list that cannot be loaded, leaves the unit cell
            // empty.
            const TQDMCisvalItem* unit = units ? units->FindValue(IntegerOrZero(report, name)) : nullptr;
            text->Value = unit ? unit->Caption() : QString();
        }
        else
            text->Value = DisplayTextOrEmpty(report, name);
    };
    auto* reports = new QVBoxLayout(tsReports);
    reports->addWidget(GrdReports, 1);
    auto* total = new QHBoxLayout;
    total->addStretch(1);
    total->addWidget(lTotalCaption);
    total->addWidget(lTotal);
    reports->addLayout(total);
}

TFrmievipro_inh::~TFrmievipro_inh()
{
    delete m_main;
}


TQDMeviproItem* TFrmievipro_inh::Device() const
{
    return dynamic_cast<TQDMeviproItem*>(GetItem());
}

std::vector<TTvGrdHdrList*> TFrmievipro_inh::TranslatedGrids() const
{
    auto grids = TFrmiparamsSheets::TranslatedGrids();
    grids.push_back(const_cast<TTvGrdHdrList*>(&HdrOrders));
    grids.push_back(const_cast<TTvGrdHdrList*>(&HdrReports));
    return grids;
}

void TFrmievipro_inh::FillMainSheet(TQDMParametryItem& record)
{
    // lHeading is detached so that deleting the previous main widget on the next line does not
    // also delete it.
    lHeading->setParent(nullptr);
    delete m_main;
    // The main sheet is rebuilt for each record and handed to SetMainSheetWidget. The panel window
    // relies on its layout being a QVBoxLayout that ends with a stretch.
    m_main = new QWidget;
    auto* layout = new QVBoxLayout(m_main);
    auto* heading = new QFormLayout;
    heading->addRow(QStringLiteral("ID:"), Control(record, QStringLiteral("ciskom"), m_main));
    heading->addRow(QStringLiteral("Komponenta:"), Control(record, QStringLiteral("cispid"), m_main));
    layout->addLayout(heading);
    auto* form = new QFormLayout;
    AddFields(form, record, m_main, {{"platod", "Platnost od:"}, {"platdo", "Platnost do:"}});
    layout->addLayout(form);
    layout->addStretch(1);
    SetMainSheetWidget(m_main);
}

void TFrmievipro_inh::SetItem(TSQLItemObject* item)
{
    TFrmiparamsSheets::SetItem(item);
    // Showing the current page again refreshes whichever grid is visible, so it shows the new
    // item's orders or reports.
    ShowSheet(PC->currentWidget());
}

void TFrmievipro_inh::ShowSheet(QWidget* sheet)
{
    TFrmiparamsSheets::ShowSheet(sheet);
    if (sheet == tsOrders)
        RefreshOrders();
    else if (sheet == tsReports)
        RefreshReports();
}

void TFrmievipro_inh::RefreshOrders()
{
    TQDMeviproItem* device = Device();
    // Without a device the row limit is 0 and the grid is emptied.
    GrdOrders->SetRowLimit(device ? device->GetOrderLinks().Count() : 0);
    GrdOrders->Repaint();
}

void TFrmievipro_inh::RefreshReports()
{
    TQDMeviproItem* device = Device();
    if (!device)
        return;
    TQDMPaymenList& reports = device->GetWorkReports();
    GrdReports->SetRowLimit(reports.Count());
    GrdReports->Repaint();
    double sum = 0;
    for (int i = 0; i < reports.Count(); ++i)
        sum += reports.ItemAt(i)->PricePerLink();
    // The sum of the prices per link of all reports. For example, 1234.5 is printed as "1234.50
    // Kč" once the padding from %8.2f is trimmed.
    lTotal->setText(QString::asprintf("%8.2f Kč", sum).trimmed());
    // The total and the price column (index 4, cenzak) are shown only when there is an application
    // context and the user has the prices right.
    const bool prices = CurrentAppContext() && App().HasRight(WorkReport::PricesRight);
    lTotal->setVisible(prices);
    lTotalCaption->setVisible(prices);
    if (HdrReports.Count() > 4)
        GrdReports->setColumnHidden(4, !prices);
}

void TFrmievipro_inh::actOpenOrderExecute()
{
    TQDMeviproItem* device = Device();
    // ActiveRow uses the same 1-based rows as the grid's cell callback.
    const int row = GrdOrders->ActiveRow();
    if (!device || row < 1 || row > device->GetOrderLinks().Count())
        return;
    TQDMevizakItem* order = device->GetOrderLinks().Link(row - 1)->GetOrder();
    // The order is stored with the device's links, so Storno of the device undoes it too.
    if (order && OpenOrder(*order))
        device->SetModified(true);
    RefreshOrders();
}

bool TFrmievipro_inh::OpenOrder(TQDMevizakItem& order)
{
    TFrmievizak_inh window;
    // The base window edits the order in a TFrmievizak_inh. The panel window overrides this to use
    // its own order window.
    return EditHeldOrder(order, window);
}

bool TFrmievipro_inh::EditHeldOrder(TQDMevizakItem& order, TFrmievizak_inh& window)
{
    // The order is put into edit mode before the window gets it. A user without the create right
    // (for a new order) or the write right (otherwise) can look at it but cannot confirm it.
    order.BeginEdit();
    window.SetItem(&order);
    if (!order.HasRight(order.IsNew() ? QStringLiteral("iscrea") : QStringLiteral("iswrit")))
        window.SetOkEnabled(false);
    // Returns true only when the user closes the window with OK.
    return window.ShowModal() == ModalResult::Ok;
}

// --- the panel -----------------------------------------------------------------------------------

TFrmievipro_pan::TFrmievipro_pan(QWidget* parent)
    : TFrmievipro_inh(QStringLiteral("Frmievipro_pan"), parent)
    , bGenerateId(Button(nullptr, QStringLiteral("Generovat ID"), "bGenerateId"))
    , bGenerateNest(Button(nullptr, QStringLiteral("Generovat č. hnízda"), "bGenerateNest"))
    , bNewOrder(Button(tsOrders, QStringLiteral("Nová zakázka"), "bNewOrder"))
    , bToggle(nullptr)
    , lPicture(nullptr)
    , lNestCount(nullptr)
    , lConnectionCount(nullptr)
    , lOwnerDetails(nullptr)
{
    setWindowTitle(QStringLiteral("Panel"));
    // Index 1 of the orders page layout is the button row that the base constructor built. The
    // new-order button goes after "Otevřít" and before the stretch.
    if (auto* row = qobject_cast<QBoxLayout*>(tsOrders->layout()->itemAt(1)->layout()))
        row->insertWidget(1, bNewOrder);
    connect(bNewOrder, &QPushButton::clicked, this, [this] { RunShowingError([this] { actNewOrderExecute(); }); });
    // Both generate buttons are made without a parent. FillMainSheet places them on the pages it
    // builds, so they last across page rebuilds.
    connect(bGenerateId, &QPushButton::clicked, this, [this] { RunShowingError([this] { actGenerateIdExecute(); }); });
    connect(bGenerateNest, &QPushButton::clicked, this, [this] { RunShowingError([this] { actGenerateNestExecute(); }); });
}

TFrmievipro_pan::~TFrmievipro_pan()
{
    // The two buttons move between pages: they leave first. The combos are bound to the list of
    // organisations: their pages go before it.
    bGenerateId->setParent(nullptr);
    bGenerateNest->setParent(nullptr);
    for (QWidget* page : m_panelPages)
        delete page;
    delete m_pages;
    m_pages = nullptr;
    delete bGenerateId;
    delete bGenerateNest;
}

QWidget* TFrmievipro_pan::OrgRow(QWidget* parent, const QString& parameter, int kind)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The combo is named "e" plus the parameter. Its null value "0" is shown as a blank, so the
    // parameter can be left without an organisation.
    auto* combo = Named<TPelComboBox>(row, QStringLiteral("e") + parameter);
    combo->UseNull = true;
    combo->NullValue = QStringLiteral("0");
    combo->NullCaption = QStringLiteral(" ");
    auto* add = Button(row, QStringLiteral("Nový..."), "bNew");
    add->setObjectName(QStringLiteral("bNew_") + parameter);
    auto* details = Button(row, QStringLiteral("Podrobnosti..."), "bDetails");
    details->setObjectName(QStringLiteral("bDetails_") + parameter);
    layout->addWidget(combo, 1);
    layout->addWidget(add);
    layout->addWidget(details);
    connect(add, &QPushButton::clicked, this,
            [this, parameter, kind] { RunShowingError([&] { NewOrganisation(parameter, kind); }); });
    connect(details, &QPushButton::clicked, this, [this, parameter] { RunShowingError([&] { EditOrganisation(parameter); }); });
    // Each row is recorded with its parameter, so ReloadOrganisations can bind the combo to that
    // parameter's value field.
    m_orgCombos.emplace_back(parameter, combo);
    return row;
}

void TFrmievipro_pan::FillMainSheet(TQDMParametryItem& record)
{
    // Teardown of the previous record's pages comes first. The generate buttons are detached so
    // that deleting the pages does not also delete them.
    bGenerateId->setParent(nullptr);
    bGenerateNest->setParent(nullptr);
    for (QWidget* page : m_panelPages)
        delete page;
    m_panelPages.clear();
    delete m_pages;
    m_pages = nullptr;
    // The combos died with their pages, so their entries are dropped before OrgRow registers new
    // ones.
    m_orgCombos.clear();
    TFrmievipro_inh::FillMainSheet(record);
    auto* main = qobject_cast<QVBoxLayout*>(m_main->layout());
    auto* idRow = new QHBoxLayout;
    idRow->addStretch(1);
    bGenerateId->setParent(m_main);
    idRow->addWidget(bGenerateId);
    // Index 1 puts the ID button row right after the heading form that the base FillMainSheet
    // built.
    main->insertLayout(1, idRow);
    auto* form = new QFormLayout;
    AddFields(form, record, m_main, {{"koddod", "Kód dodavatele:"}, {"loktxt", "Popis:"}});
    form->addRow(QStringLiteral("Vlastník:"), OrgRow(m_main, QStringLiteral("vlapro"), 1));
    lOwnerDetails = Named<QLabel>(m_main, QStringLiteral("lOwnerDetails"));
    lOwnerDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString(), lOwnerDetails);
    // count() - 1 places the form before the trailing stretch of the base main sheet.
    main->insertLayout(main->count() - 1, form);

    // The pages of the panel's own data, made with the record: one widget holds them.
    m_pages = new QWidget;
    tsLocation = new QWidget(m_pages);
    tsLocation->setObjectName(QStringLiteral("tsLocation"));
    auto* location = new QHBoxLayout(tsLocation);
    auto* locationForm = new QFormLayout;
    AddFields(locationForm, record, tsLocation,
              {{"lokadr", "Adresa:"}, {"lokcst", "Městská část:"}, {"lokpsc", "PSČ:"}, {"lokmes", "Město:"}, {"lokkrj", "Kraj:"},
               {"lokokr", "Okres:"}, {"gpssox", "GPS X:"}, {"gpssoy", "GPS Y:"}, {"gpsnnm", "Výška n. m.:"}});
    auto* gpsButtons = new QHBoxLayout;
    // Each GPS button is a caption, an object name and the action member that it runs through
    // RunShowingError.
    for (auto [text, name, run] : {std::tuple{"Lokalizovat na mapě", "bLocate", &TFrmievipro_pan::actLocateExecute},
                                   {"ze schránky", "bClipboard", &TFrmievipro_pan::actFromClipboardExecute},
                                   {"Ukázat", "bShow", &TFrmievipro_pan::actShowExecute}}) {
        QPushButton* button = Button(tsLocation, QString::fromUtf8(text), name);
        connect(button, &QPushButton::clicked, this, [this, run] { RunShowingError([&] { (this->*run)(); }); });
        gpsButtons->addWidget(button);
    }
    locationForm->addRow(gpsButtons);
    location->addLayout(locationForm, 1);
    auto* pictureColumn = new QVBoxLayout;
    lPicture = Named<QLabel>(tsLocation, QStringLiteral("lPicture"));
    lPicture->setFixedSize(220, 165);
    lPicture->setFrameShape(QFrame::StyledPanel);
    lPicture->setAlignment(Qt::AlignCenter);
    pictureColumn->addWidget(lPicture);
    auto* pictureButtons = new QHBoxLayout;
    bToggle = Button(tsLocation, QStringLiteral("Foto"), "bToggle");
    QPushButton* change = Button(tsLocation, QStringLiteral("Změnit"), "bChange");
    pictureButtons->addWidget(bToggle);
    pictureButtons->addWidget(change);
    pictureColumn->addLayout(pictureButtons);
    pictureColumn->addStretch(1);
    location->addLayout(pictureColumn);
    connect(bToggle, &QPushButton::clicked, this, [this] { RunShowingError([this] { actTogglePictureExecute(); }); });
    connect(change, &QPushButton::clicked, this, [this] { RunShowingError([this] { actChangePictureExecute(); }); });

    auto* owner = new QWidget(m_pages);
    owner->setObjectName(QStringLiteral("tsOwner"));
    auto* ownerLayout = new QVBoxLayout(owner);
    auto* land = new QGroupBox(QStringLiteral("  Majitel pozemku"), owner);
    auto* landForm = new QFormLayout(land);
    // The number passed to OrgRow becomes the typfir of an organisation created from that row.
    landForm->addRow(OrgRow(land, QStringLiteral("majpoz"), 5));
    AddFields(landForm, record, land,
              {{"mpsouh", "Souhlas s osvětlením:"}, {"mpsoel", "Možnost napojení na el.:"}, {"mpsmza", "Smlouva zaslána dne:"},
               {"mpsmpo", "Sml. podepsána dne:"}, {"cispar", "Číslo parcely:"}});
    auto* documentRow = new QHBoxLayout;
    QPushButton* storeDocument = Button(land, QStringLiteral("Uložit"), "bStoreContract");
    QPushButton* showDocument = Button(land, QStringLiteral("Ukaž"), "bShowContract");
    documentRow->addWidget(storeDocument);
    documentRow->addWidget(showDocument);
    documentRow->addStretch(1);
    landForm->addRow(documentRow);
    connect(storeDocument, &QPushButton::clicked, this, [this] {
        RunShowingError([this] {
            FileDialogRequest request;
            request.filterCaption = request.filterMask = QStringLiteral("*.doc");
            const QString path = Ui().SelectOpenFile(request);
            // The file of kind 4 is stored only when a file was chosen and the window has a
            // device. StoreFileOfKind keeps one file of that kind, replacing its contents.
            if (!path.isEmpty() && Device())
                StoreFileOfKind(*Device(), 4, path);
        });
    });
    connect(showDocument, &QPushButton::clicked, this, [this] {
        RunShowingError([this] {
            // When the device has no file of kind 4, nothing is opened. Otherwise a local copy of
            // the file is opened.
            if (TQDMstoragItem* file = Device() ? FileOfKind(*Device(), 4) : nullptr)
                Ui().OpenPath(file->SaveToLocalCopy());
        });
    });
    auto* manager = new QGroupBox(QStringLiteral("  Správce pozemku"), owner);
    (new QFormLayout(manager))->addRow(OrgRow(manager, QStringLiteral("majspr"), 6));
    ownerLayout->addWidget(land);
    ownerLayout->addWidget(manager);
    ownerLayout->addStretch(1);

    auto* connection = new QWidget(m_pages);
    connection->setObjectName(QStringLiteral("tsConnection"));
    auto* connectionLayout = new QVBoxLayout(connection);
    auto* light = new QGroupBox(QStringLiteral("  Veřejné osvětlení"), connection);
    auto* lightForm = new QFormLayout(light);
    AddFields(lightForm, record, light, {{"volbvo", "Možnost napojení:"}});
    lightForm->addRow(QStringLiteral("Vlastník přípojky:"), OrgRow(light, QStringLiteral("vofirm"), 3));
    auto* connectionRow = new QHBoxLayout;
    connectionRow->addWidget(Control(record, QStringLiteral("cispri"), light), 1);
    lConnectionCount = Named<QLabel>(light, QStringLiteral("lConnectionCount"));
    connectionRow->addWidget(lConnectionCount);
    lightForm->addRow(QStringLiteral("Číslo el. přípojky:"), connectionRow);
    auto* landConnection = new QGroupBox(QStringLiteral("  Majitel pozemku"), connection);
    AddFields(new QFormLayout(landConnection), record, landConnection,
              {{"volbmp", "Možnost napojení:"}, {"mppome", "Podružné měření:"}, {"mpdesc", "Poznámka:"}});
    auto* otherConnection = new QGroupBox(QStringLiteral("  Jinak"), connection);
    AddFields(new QFormLayout(otherConnection), record, otherConnection,
              {{"volbji", "Možnost napojení:"}, {"jidesc", "Poznámka:"}});
    connectionLayout->addWidget(light);
    connectionLayout->addWidget(landConnection);
    connectionLayout->addWidget(otherConnection);
    connectionLayout->addStretch(1);

    auto* mounting = new QWidget(m_pages);
    mounting->setObjectName(QStringLiteral("tsMounting"));
    auto* mountingForm = new QFormLayout(mounting);
    AddFields(mountingForm, record, mounting,
              {{"moplos", "Plošina:"}, {"gpsvys", "Výška n. terénem (m):"}, {"rozmer", "Rozměr:"}, {"moatyp", "ATYP:"}});
    auto* nestRow = new QHBoxLayout;
    nestRow->addWidget(Control(record, QStringLiteral("cishni"), mounting), 1);
    lNestCount = Named<QLabel>(mounting, QStringLiteral("lNestCount"));
    nestRow->addWidget(lNestCount);
    // bGenerateNest is placed on the mounting page. The next FillMainSheet, or the destructor,
    // detaches it again before this page is deleted.
    bGenerateNest->setParent(mounting);
    nestRow->addWidget(bGenerateNest);
    mountingForm->addRow(QStringLiteral("Číslo hnízda:"), nestRow);
    AddFields(mountingForm, record, mounting, {{"modesc", "Poznámka:"}});

    // The pages go into the window's tabs after the main page.
    const int at = PC->indexOf(tsMain) + 1;
    PC->insertTab(at, tsLocation, QStringLiteral("&Lokalizace"));
    PC->insertTab(at + 1, owner, QStringLiteral("&Majitel"));
    PC->insertTab(at + 2, connection, QStringLiteral("&Přípojka"));
    PC->insertTab(at + 3, mounting, QStringLiteral("Montáž"));
    m_panelPages = {tsLocation, owner, connection, mounting};
    // The combos are bound only after every OrgRow exists. The owner text and the counts fill the
    // labels that were just created.
    ReloadOrganisations();
    RefreshOwner();
    RefreshCounts();
}

void TFrmievipro_pan::ReloadOrganisations()
{
    TQDMeviproItem* device = Device();
    if (!device)
        return;
    auto list = NewSQLObject<TSQLListObject>();
    list->SetTableName(QStringLiteral("apvorg"));
    list->SetModel(device->Connection());
    // If the organisation list fails to load, the error is shown and the combos keep their
    // previous binding.
    if (!RunShowingError([&] { list->LoadSQL(QStringLiteral("SELECT * FROM apvorg ORDER BY valstr")); }))
        return;
    // Each combo shows valstr, stores refeid in the device parameter's value field, and is bound
    // only when the device has that parameter.
    for (const auto& [parameter, combo] : m_orgCombos) {
        if (TQDMparamsItem* value = device->FindParam(parameter))
            combo->Bind(list.get(), QStringLiteral("valstr"), QStringLiteral("refeid"), value->GetValueField());
    }
    // The new list replaces the old one only after the combos have been bound to it, and is kept
    // alive for as long as they use it.
    m_organisations = std::move(list);
}

void TFrmievipro_pan::NewOrganisation(const QString& parameter, int kind)
{
    TQDMeviproItem* device = Device();
    TQDMparamsItem* value = device ? device->FindParam(parameter) : nullptr;
    if (!value)
        return;
    std::unique_ptr<TQDMParametryItem> organisation = Linker().NewItemInList(Organisation::ObjectType);
    // The new organisation's typfir is preset to the kind of the row whose "Nový..." button was
    // pressed.
    if (TQDMparamsItem* type = organisation->FindParam(QStringLiteral("typfir")))
        type->GetValueField()->SetAsInteger(kind);
    // Only a stored organisation is chosen: Storno keeps the one chosen before.
    if (Linker().EditRecord(*organisation, this, true) == ModalResult::Ok && !organisation->IsNew() &&
        organisation->Ident() > 0)
        value->GetValueField()->SetAsInteger(organisation->Ident());
    // The combos are reloaded so a newly stored organisation appears in their lists.
    ReloadOrganisations();
}

void TFrmievipro_pan::EditOrganisation(const QString& parameter)
{
    TQDMeviproItem* device = Device();
    if (!device)
        return;
    TQDMeviorgItem* organisation = nullptr;
    // vlapro, majpoz and majspr map to their own organisations. Any other parameter, in practice
    // vofirm, edits the connection owner.
    if (parameter == QLatin1String("vlapro"))
        organisation = &device->GetOwnerOrg();
    else if (parameter == QLatin1String("majpoz"))
        organisation = &device->GetLandOwner();
    else if (parameter == QLatin1String("majspr"))
        organisation = &device->GetLandManager();
    else
        organisation = &device->GetConnectionOwner();
    // An Ident of 0 or less means no organisation is chosen, so there is nothing to edit.
    if (organisation->Ident() <= 0)
        return;
    organisation->BeginEdit();
    Linker().EditRecord(*organisation, this, true);
    ReloadOrganisations();
    RefreshOwner();
}

void TFrmievipro_pan::SetItem(TSQLItemObject* item)
{
    // The picture kind is reset before the base SetItem, because that call shows the current page
    // and may draw the picture with this kind.
    m_pictureKind = 3;
    TFrmievipro_inh::SetItem(item);
}

void TFrmievipro_pan::FieldChanged(TZelField& field)
{
    TFrmievipro_inh::FieldChanged(field);
    const QString& name = field.Name();
    // Field names are compared without regard to case. Connection or nest changes update the
    // counts, and an owner change updates the owner details.
    if (name.compare(QStringLiteral("cispri"), Qt::CaseInsensitive) == 0 ||
        name.compare(QStringLiteral("cishni"), Qt::CaseInsensitive) == 0)
        RefreshCounts();
    else if (name.compare(QStringLiteral("vlapro"), Qt::CaseInsensitive) == 0)
        RefreshOwner();
}

void TFrmievipro_pan::ShowSheet(QWidget* sheet)
{
    TFrmievipro_inh::ShowSheet(sheet);
    if (sheet && sheet == tsLocation) {
        // The old picture is cleared first. If the new device has no picture, or one that cannot
        // be shown, the label is left empty.
        lPicture->clear();
        ShowPicture();
    }
}

void TFrmievipro_pan::RefreshCounts()
{
    TQDMeviproItem* device = Device();
    // The labels exist only after FillMainSheet has built the pages, so an earlier call does
    // nothing.
    if (!device || !lNestCount)
        return;
    // Each count is shown in brackets, for example "(3)".
    lNestCount->setText(QStringLiteral("(%1)").arg(device->CountSameNest()));
    lConnectionCount->setText(QStringLiteral("(%1)").arg(device->CountSameConnection()));
}

void TFrmievipro_pan::RefreshOwner()
{
    TQDMeviproItem* device = Device();
    if (!device || !lOwnerDetails)
        return;
    TQDMeviorgItem& owner = device->GetOwnerOrg();
    if (owner.Ident() <= 0) {
        lOwnerDetails->clear();
        return;
    }
    lOwnerDetails->setText(QStringLiteral("Adresa: %1\nPSČ: %2   Město: %3\nIČO: %4   DIČ: %5")
                               .arg(Text(owner, "adresa"), Text(owner, "adrpsc"), Text(owner, "adrmes"),
                                    Text(owner, "firico"), Text(owner, "firdic")));
}

void TFrmievipro_pan::actGenerateIdExecute()
{
    TQDMeviproItem* device = Device();
    if (!device)
        return;
    const TQDMparamsItem* start = device->FindParam(QStringLiteral("platod"));
    const TZelField* value = start ? start->GetValueField() : nullptr;
    // The year comes from the platod field when it has a value, and otherwise from the calendar's
    // current date.
    const int year = value && !value->IsEmpty() ? FormatSettings::ToQDate(value->GetAsDateTime()).year()
                                                : CalendarNow().ToDateTime().date().year();
    auto series = NewSQLObject<TQDMcisporItem>();
    series->SetModel(device->Connection());
    int number = 0;
    // The next number is fetched inside RunInBracket on the device's connection. The result is
    // formatted by ComponentNumber into ciskom.
    RunInBracket(*device->Connection(), [&] { number = series->NextNumber(year, 0, device->ObjectType()); });
    device->SetText(QStringLiteral("ciskom"), ComponentNumber(number));
}

void TFrmievipro_pan::actGenerateNestExecute()
{
    TQDMeviproItem* device = Device();
    if (!device)
        return;
    auto series = NewSQLObject<TQDMcisporItem>();
    series->SetModel(device->Connection());
    int number = 0;
    // The arguments differ from the ID generator's, and the result is formatted by NestNumber into
    // cishni.
    RunInBracket(*device->Connection(), [&] { number = series->NextNumber(1, 2, device->ObjectType()); });
    device->SetText(QStringLiteral("cishni"), NestNumber(number));
}

void TFrmievipro_pan::actLocateExecute()
{
    // Without a configured map host an AbortError is thrown, which RunShowingError shows as a
    // message.
    if (MapHost().isEmpty())
        throw AbortError(QStringLiteral("Není nastaven server map (nastavení mapserver)"));
    Ui().OpenUrl(MapPageUrl(QStringLiteral("/tarvesco/get_gps.asp"), {}).toString(QUrl::FullyEncoded));
}

void TFrmievipro_pan::actShowExecute()
{
    TQDMeviproItem* device = Device();
    if (!device)
        return;
    if (MapHost().isEmpty())
        throw AbortError(QStringLiteral("Není nastaven server map (nastavení mapserver)"));
    // The description joins the ID, address and city with single spaces. Empty parts leave extra
    // spaces in the text.
    const QString description = Text(*device, "ciskom") + QLatin1Char(' ') + Text(*device, "lokadr") + QLatin1Char(' ') +
                                Text(*device, "lokmes");
    Ui().OpenUrl(MapPageUrl(QStringLiteral("/tarvesco/show_gps.asp"),
                            {{QStringLiteral("x"), Text(*device, "gpssox")},
                             {QStringLiteral("y"), Text(*device, "gpssoy")},
                             {QStringLiteral("description"), description}})
                     .toString(QUrl::FullyEncoded));
}

void TFrmievipro_pan::actFromClipboardExecute()
{
    TQDMeviproItem* device = Device();
    QString x;
    QString y;
    // Nothing changes without a device, or when the clipboard text has no comma.
    if (!device || !GpsFromClipboardText(QApplication::clipboard()->text(), x, y))
        return;
    device->SetText(QStringLiteral("gpssox"), x);
    device->SetText(QStringLiteral("gpssoy"), y);
}

void TFrmievipro_pan::actTogglePictureExecute()
{
    // Switches between picture kinds 2 and 3. The button caption and the picture follow in
    // ShowPicture.
    m_pictureKind = m_pictureKind == 2 ? 3 : 2;
    ShowPicture();
}

void TFrmievipro_pan::ShowPicture()
{
    if (bToggle)
        bToggle->setText(m_pictureKind == 2 ? QStringLiteral("Mapa") : QStringLiteral("Foto"));
    TQDMeviproItem* device = Device();
    TQDMstoragItem* file = device ? FileOfKind(*device, m_pictureKind) : nullptr;
    if (!file || !lPicture)
        return;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        // The file contents are written into memory. An AbortError while reading leaves the label
        // unchanged.
        file->WriteContentsTo(buffer);
    } catch (const AbortError&) {
        return;
    }
    QImage image;
    if (!image.loadFromData(buffer.data(), "JPG"))
        return; // a picture that cannot be shown leaves the old one
    // The image is scaled to the label's fixed size, keeping its aspect ratio.
    lPicture->setPixmap(QPixmap::fromImage(image.scaled(lPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TFrmievipro_pan::actChangePictureExecute()
{
    TQDMeviproItem* device = Device();
    if (!device)
        return;
    FileDialogRequest request;
    request.filterCaption = request.filterMask = QStringLiteral("*.jpg");
    const QString path = Ui().SelectOpenFile(request);
    if (path.isEmpty())
        return;
    // The chosen file is stored under the kind that is showing, so the toggle decides which
    // picture is replaced.
    StoreFileOfKind(*device, m_pictureKind, path);
    ShowPicture();
}

void TFrmievipro_pan::actNewOrderExecute()
{
    TQDMeviproItem* device = Device();
    if (!device)
        return;
    TQDMzakproItem& link = NewOrderLink(*device);
    // The link is ended and the device is marked as changed only when the order window closes with
    // OK. Otherwise the new link is freed, so it never reaches the device.
    if (Linker().EditRecord(*link.GetOrder(), this, false) == ModalResult::Ok) {
        link.EndEdit();
        device->SetModified(true);
    } else {
        device->GetOrderLinks().FreeItem(&link);
    }
    RefreshOrders();
}

bool TFrmievipro_pan::OpenOrder(TQDMevizakItem& order)
{
    // The panel's orders are opened in the panel order window, with the same rights check as in
    // EditHeldOrder.
    TFrmievizak_pan window;
    return EditHeldOrder(order, window);
}

} // namespace beacon
