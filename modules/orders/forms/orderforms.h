#pragma once
// The windows of orders and devices.
//
//   TFrmiparamsSheetsEvipar   a record window with the page "Parametry": the record's extra
//                             parameters (free name and value pairs) with the list buttons
//   TFrmiEviparItem           the window of one extra parameter ("Parametr")
//   TFrmievizak_inh           the order ("Zakázka"): main page with its devices (a double click
//                             opens one), expenses, print and an invoice from the marked expenses
//   TFrmievizak_pan           the billboard order: survey and permit pages
//   TFrmievizak_evifir        the order with the customer's page
//   TFrmiEvizak_tarvesco      the firm's numbered order: subject, price, description
//   TFrmlevizak               the list "Zakázky" with "Vykaz"
//   TFrmlEvizak_tarvesco      the firm's orders with "Vytvořit fakturu" from the work reports
//   TFrmievipro_inh           the device ("Zařízení"): validity, files, orders, work reports
//   TFrmievipro_pan           the panel ("Panel"): location with map and photo, owner, land,
//                             connection, mounting, numbers from their series, new orders
//
// An invoice made from an order's expenses or work reports marks the expenses as invoiced (and
// writes the invoice number into the order) only once the invoice was stored; Storno changes
// nothing. A panel's orders, new or opened from its page "Zakázky", are stored with the panel, so
// the panel's Storno leaves none behind. A "Nový..." organisation is chosen only once it was stored: Storno keeps the previous
// one. Web pages built from record values encode their query.
#include "shell/controls/eventgrid.h"
#include "shell/controls/gridheaders.h"
#include "shell/controls/paramsgrid.h"
#include "shell/forms/frmiparams.h"
#include "shell/forms/frmlparams.h"

#include <QImage>
#include <QUrl>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QComboBox;

namespace beacon {

class TFormReport;
class TKobParamButton;
class TListCache;
class TPelComboBox;
class TQDMEviparItem;
class TQDMeviproItem;
class TQDMevizakItem;
class TQDMevifakItem;

// --- extra parameters ---------------------------------------------------------------------------

class TFrmiparamsSheetsEvipar : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmiparamsSheetsEvipar(const QString& name = QStringLiteral("FrmiparamsSheetsEvipar"),
                                     QSize designSize = QSize(640, 460), QWidget* parent = nullptr);
    ~TFrmiparamsSheetsEvipar() override;
    // The base handling; the page "Parametry" binds its grid and buttons to the extra parameters.
    void ShowSheet(QWidget* sheet) override;
    void ShowParams();

    QWidget* tsParams;
    TKOBSourceParams SrcParams;
    TKobParamsGrid* GrdParams;
    TKobParamButton* bParAdd;
    TKobParamButton* bParEdit;
    TKobParamButton* bParDelete;
    TKobParamButton* bParSelect;
    TKobParamButton* bParColor;
    QPushButton* bParOther;
};

class TFrmiEviparItem : public TFrmiparams
{
    Q_OBJECT
public:
    explicit TFrmiEviparItem(QWidget* parent = nullptr);
    ~TFrmiEviparItem() override;
    void SetItem(TSQLItemObject* item) override;
    // A new group offers its names (the name is emptied); a new name its values.
    void FieldChanged(TZelField& field) override;
    // A typed name not in the catalogue becomes a catalogue row of the owner's type and the
    // current group, stored at once, and the name; an empty one makes nothing. Its row, or nullptr.
    TSQLItemObject* NameTyped(const QString& text);
    // A typed value is the value.
    void ValueTyped(const QString& text);
    TQDMEviparItem* Param() const;

    QWidget* eskupar = nullptr;
    TPelComboBox* enazpar;
    QComboBox* ehodpar;
    QWidget* edescpt = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void BindName(bool empty);
    void FillValues();
};

// --- orders --------------------------------------------------------------------------------------

// A new invoice (type 50) for the order's customer, naming the order (`evizak`), with a line
// copied from each of the order's marked expenses (the active one, row from 1, when none is
// marked), shown in its window and stored on OK; only then do the copied expenses take the colour
// 4 (saved with the order). The invoice's ident (0 when it was not stored). An order not stored
// yet makes none ("Nejprve uložte zakázku.").
int InvoiceFromExpenses(TQDMevizakItem& order, int activeRow, TKOBWindow* parent);
// A new issued invoice dated today for the order's customer with a line per work report of the
// order (its share of the report's price), stored on OK; only then does the order take the
// invoice number, its end and invoicing day today, saved in one bracket with nothing else. The
// invoice's ident (0 when it was not stored).
int InvoiceFromWorkReports(TQDMevizakItem& order, TKOBWindow* parent);
// Fills the order print: the caption, the order with its customer ("t" + parameter), the lines,
// four empty rows (twelve without lines) and the totals.
void FillOrderReport(TFormReport& report, TQDMevizakItem& order);
// The order print in a modal window.
void CreateOrderReport(TQDMevizakItem& order);

class TFrmievizak_inh : public TFrmiparamsSheetsEvipar
{
    Q_OBJECT
public:
    explicit TFrmievizak_inh(const QString& name = QStringLiteral("Frmievizak_inh"), QWidget* parent = nullptr);
    ~TFrmievizak_inh() override;
    TQDMevizakItem* Order() const;
    void SetItem(TSQLItemObject* item) override;
    void ShowSheet(QWidget* sheet) override;
    void RefreshDevices();
    // A double click on a device: the device in its own window, stored on OK.
    void actOpenDeviceExecute();
    void ShowExpenses();
    void actTiskExecute();
    void actInvoiceExecute();

    TTvEventGrid* GrdDevices;
    TTvGrdHdrList HdrDevices;
    QWidget* tsExpenses;
    TKOBSourceParams SrcExpenses;
    TKobParamsGrid* GrdExpenses;
    TKobParamButton* bExpAdd;
    TKobParamButton* bExpEdit;
    TKobParamButton* bExpDelete;
    TKobParamButton* bExpSelect;
    TKobParamButton* bExpColor;
    QPushButton* bExpOther;
    QAction* actTisk;
    QAction* actInvoice;

protected:
    void FillMainSheet(TQDMParametryItem& record) override;
    // The main page's fields (name, caption) in their order.
    virtual std::vector<std::pair<QString, QString>> MainFields() const;
    // The devices grid's columns (name, caption, width; 0 fills the rest).
    virtual std::vector<std::tuple<QString, QString, int>> DeviceColumns() const;
    std::vector<TTvGrdHdrList*> TranslatedGrids() const override;
    QWidget* m_main = nullptr;
};

// The permit proceedings of a billboard order: row captions and parameter prefixes, and the
// column suffixes.
struct TPermitRow
{
    const char* caption;
    const char* prefix;
};
extern const TPermitRow kPermitRows[11];
extern const char* const kPermitColumns[4];

class TFrmievizak_pan : public TFrmievizak_inh
{
    Q_OBJECT
public:
    explicit TFrmievizak_pan(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
    QWidget* tsSurvey;
    QWidget* tsPermits;

protected:
    std::vector<std::tuple<QString, QString, int>> DeviceColumns() const override;

private:
    QWidget* m_survey = nullptr;
    QWidget* m_permits = nullptr;
};

class TFrmievizak_evifir : public TFrmievizak_inh
{
    Q_OBJECT
public:
    explicit TFrmievizak_evifir(const QString& name = QStringLiteral("Frmievizak_evifir"), QWidget* parent = nullptr);
    ~TFrmievizak_evifir() override;
    void SetItem(TSQLItemObject* item) override;
    void FieldChanged(TZelField& field) override;
    void ReloadCustomers();
    void RefreshCustomer();
    // "přidat": a new organisation (kind 1), chosen once stored; "upravit": the chosen one.
    void actAddExecute();
    void actEditExecute();

    QWidget* tsCustomer;
    TPelComboBox* eevifir;
    QPushButton* bAddCustomer;
    QPushButton* bEditCustomer;
    QLabel* ladresa;
    QLabel* ladrpsc;
    QLabel* ladrmes;
    QLabel* lfirico;
    QLabel* lfirdic;

private:
    std::unique_ptr<TSQLListObject> m_customers;
};

class TFrmiEvizak_tarvesco : public TFrmievizak_evifir
{
    Q_OBJECT
public:
    explicit TFrmiEvizak_tarvesco(QWidget* parent = nullptr);
    // The inherited binding; an order without number announces in a balloon that it gets one.
    void SetItem(TSQLItemObject* item) override;
    QWidget* tsPopis;

protected:
    std::vector<std::pair<QString, QString>> MainFields() const override;

private:
    QWidget* m_description = nullptr;
};

class TFrmlevizak : public TFrmlParams
{
    Q_OBJECT
public:
    explicit TFrmlevizak(const QString& name = QStringLiteral("Frmlevizak"), QWidget* parent = nullptr);
    void BindList(TQDMParametryList* list) override;
    // `katzak`: the caption of the record's object type.
    void GetParamText(TQDMParametryItem* record, const QString& name, QString& text) override;
    // A work report for the marked orders (or the active one).
    void actVykazExecute();
    QAction* actVykaz;

protected:
    virtual void MakeColumns();
    bool m_columnsMade = false;
};

class TFrmlEvizak_tarvesco : public TFrmlevizak
{
    Q_OBJECT
public:
    explicit TFrmlEvizak_tarvesco(QWidget* parent = nullptr);
    // The customer's name for `evifir`.
    void GetParamText(TQDMParametryItem* record, const QString& name, QString& text) override;
    void actInvoiceExecute();
    QAction* actFaktura;

protected:
    void MakeColumns() override;
};

// --- devices -------------------------------------------------------------------------------------

// GPS co-ordinates from clipboard text "50.0875, 14.4213": the texts before and after the first
// comma with decimal commas; nothing without a comma.
bool GpsFromClipboardText(const QString& text, QString& x, QString& y);
// The address of a location page of the map host (the setting "mapserver"): the path with the
// query encoded.
QUrl MapPageUrl(const QString& path, const QList<std::pair<QString, QString>>& query);

class TFrmievipro_inh : public TFrmiparamsSheets
{
    Q_OBJECT
public:
    explicit TFrmievipro_inh(const QString& name = QStringLiteral("Frmievipro_inh"), QWidget* parent = nullptr);
    ~TFrmievipro_inh() override;
    TQDMeviproItem* Device() const;
    void SetItem(TSQLItemObject* item) override;
    void ShowSheet(QWidget* sheet) override;
    void RefreshOrders();
    void RefreshReports();
    // The active link's order in its window, not stored there: OK keeps the changes for the
    // device's save (which stores its links' orders), Storno of the device drops them. The grid
    // follows.
    void actOpenOrderExecute();

    QLabel* lHeading;
    QWidget* tsOrders;
    TTvEventGrid* GrdOrders;
    TTvGrdHdrList HdrOrders;
    QPushButton* bOpenOrder;
    QWidget* tsReports;
    TTvEventGrid* GrdReports;
    TTvGrdHdrList HdrReports;
    QLabel* lTotalCaption;
    QLabel* lTotal;

protected:
    void FillMainSheet(TQDMParametryItem& record) override;
    std::vector<TTvGrdHdrList*> TranslatedGrids() const override;
    // Opens an order in the window of this device window's kind; true on OK.
    virtual bool OpenOrder(TQDMevizakItem& order);
    // The order in the window, OK enabled only with the right to store it; true on OK.
    static bool EditHeldOrder(TQDMevizakItem& order, TFrmievizak_inh& window);
    QWidget* m_main = nullptr;
    std::unique_ptr<TListCache> m_ownLists;
};

class TFrmievipro_pan : public TFrmievipro_inh
{
    Q_OBJECT
public:
    explicit TFrmievipro_pan(QWidget* parent = nullptr);
    ~TFrmievipro_pan() override;
    void SetItem(TSQLItemObject* item) override;
    void FieldChanged(TZelField& field) override;
    void ShowSheet(QWidget* sheet) override;

    void actGenerateIdExecute();
    void actGenerateNestExecute();
    void actLocateExecute();
    void actShowExecute();
    void actFromClipboardExecute();
    void actTogglePictureExecute();
    void actChangePictureExecute();
    void actNewOrderExecute();
    // The picture of the current kind (2 map, 3 photo).
    void ShowPicture();
    void RefreshCounts();
    void RefreshOwner();
    int PictureKind() const { return m_pictureKind; }

    QPushButton* bGenerateId;
    QPushButton* bGenerateNest;
    QPushButton* bNewOrder;
    QPushButton* bToggle;
    QLabel* lPicture;
    QLabel* lNestCount;
    QLabel* lConnectionCount;
    QLabel* lOwnerDetails;

protected:
    void FillMainSheet(TQDMParametryItem& record) override;
    bool OpenOrder(TQDMevizakItem& order) override;

private:
    struct OrgCombo;
    QWidget* OrgRow(QWidget* parent, const QString& parameter, int kind);
    void ReloadOrganisations();
    void NewOrganisation(const QString& parameter, int kind);
    void EditOrganisation(const QString& parameter);
    std::unique_ptr<TSQLListObject> m_organisations;
    std::vector<std::pair<QString, TPelComboBox*>> m_orgCombos;
    std::vector<QWidget*> m_panelPages;
    QWidget* m_pages = nullptr;
    QWidget* tsLocation = nullptr;
    int m_pictureKind = 3;
};

// The windows above under their class names for the object linker; the order's question after a
// done task opens the work-report window.
void RegisterOrderForms();

} // namespace beacon
