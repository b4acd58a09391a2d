#pragma once
// Orders, devices and the links between them.
//
// An order (object type 3, table `evizak`, table code 3) is a job done for a customer (`evifir`):
// its number, subject, dates, invoice and priority are parameters, its expenses are lines with VAT
// totals as an invoice has them (TKobDPHItem), its work reports are linked to it by object type and
// ident. The firm's own orders (object type 4) are numbered "Z<year>-<number>" at their first save
// when no number was typed, move their due and invoicing dates to working days and need a subject.
//
// A device (object type 22 or its list's type, table `evipro`, table code 2) is a numbered
// component at a location with an owner, a land owner and manager and an electrical connection;
// orders and devices are joined by rows of `zakpro`. A device's identification is its owner's
// mark followed by its component number ("X" without an owner); a device cannot be stored without
// an order, and a change of its location rewrites the location of every order linked to it.
//
// A rule that asks the user (a work report when an order's task is done) asks only on the GUI
// thread: a job of the calendar running elsewhere finishes the task without the question.
#include "modules/invoices/records/invoices.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace beacon {

class TQDMeviorgItem;
class TQDMPaymenList;
class TQDMeviproItem;
class TQDMevizakItem;
class TQDMzakproList;

namespace Order {
inline constexpr int ObjectType = 3;
// The firm's own numbered orders.
inline constexpr int OwnType = 4;
inline constexpr int TableCode = 3;
// The list colour of an order with an end date.
inline constexpr int DoneColour = 4;
} // namespace Order

namespace Device {
inline constexpr int ObjectType = 22;
inline constexpr int TableCode = 2;
} // namespace Device

// The number of a numbered order: "Z2009-001", and "Z2009-1005" past 999.
QString OrderNumber(int year, qint64 number);
// A panel's component number from its series: five digits at least ("00012").
QString ComponentNumber(qint64 number);
// A nest number from its series: "hn-00012".
QString NestNumber(qint64 number);

// An organisation a record names by a number parameter, loaded when first asked for and again only
// after the parameter names another one. A failed load keeps an empty organisation (ident -1)
// until the parameter changes.
class TCachedOrganisation
{
public:
    explicit TCachedOrganisation(QString parameter);
    ~TCachedOrganisation();
    const QString& Parameter() const { return m_parameter; }
    TQDMeviorgItem& Get(TQDMParametryItem& record);
    // The parameter changed: the next Get loads the organisation it names.
    void Reset();

private:
    QString m_parameter;
    std::unique_ptr<TQDMeviorgItem> m_organisation;
};

// The question asked when a task of an order is done, and what a Yes does: the work-report window
// installs the report for the order (the records know no windows). Without it nothing is asked.
using TOrderWorkReport = std::function<void(TQDMevizakItem& order)>;
void SetOrderWorkReport(TOrderWorkReport report);

class TQDMevizakItem : public TKobDPHItem
{
public:
    TQDMevizakItem();
    ~TQDMevizakItem() override;

    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("evizak"); }
    // "Zakázka " + the subject.
    QString GetCaption() override;
    // Inherited; `datadd` := today; an order made for a device takes "Z" + its component number
    // and its location.
    void InitNew() override;
    // Inherited; a new invoice number gives the invoicing day (today), an end date the colour 4,
    // a new customer is loaded when next asked for.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // A task made from `termin` moves the end date to the occurrence's end (date only); any other
    // task follows the inherited rule. A free task of the order (no parameter) asks whether to add
    // a work report, on the GUI thread only.
    void TaskDateChanged(TSQLItemObject& task, TSQLItemObject& occurrence) override;
    // The record with lines; the order does not save its device links.
    void Save() override;

    // Made for this device (set before InitNew; not owned).
    void SetCreatingFor(TQDMeviproItem* device) { m_creatingFor = device; }

    TQDMeviorgItem& GetCustomer();
    // The work reports linked to the order (each once), loaded on first use.
    TQDMPaymenList& GetWorkReports();
    // The links to devices, loaded on first use (none for a new order).
    TQDMzakproList& GetDeviceLinks();

    QString Text(const QString& name);
    void SetText(const QString& name, const QString& text);

private:
    TCachedOrganisation m_customer{QStringLiteral("evifir")};
    std::unique_ptr<TQDMPaymenList> m_workReports;
    std::unique_ptr<TQDMzakproList> m_deviceLinks;
    TQDMeviproItem* m_creatingFor = nullptr;
};

class TQDMevizakList : public TQDMParametryList
{
public:
    TQDMevizakList();
};

class TTVMevizakItem : public TQDMevizakItem
{
public:
    void Create(TSQLObject* owner) override;
    // Inherited; `platod` := today.
    void InitNew() override;
    // Inherited; an empty subject: "Zadejte předmět zakázky".
    void Validate() override;
    // Inherited; `termin` and `faktdn` move to the next working day, `platod` and `platdo` lose
    // their time.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // An order without number takes the next one of the year of `platod` (series of type 4); a
    // failed save leaves the number empty again, so that the retry draws again.
    void Save() override;
};

class TTVMevizakList : public TQDMParametryList
{
public:
    TTVMevizakList();
};

class TQDMeviproItem : public TQDMParametryItem
{
public:
    TQDMeviproItem();
    ~TQDMeviproItem() override;

    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("evipro"); }
    // The component number.
    QString GetCaption() override;
    // Inherited; the object type of the owning list, `platod` := today.
    void InitNew() override;
    // The identification, the organisations and the location of the linked orders follow.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // No order linked (deleted links and links that name no order do not count): "Produkt nemá
    // přiřazenou zakázku!"; then the inherited checks; an empty component number: "Není zadáno
    // číslo komponenty".
    void Validate() override;
    // The record, then (when loaded) its order links with the device's ident.
    void Save() override;
    // Inherited; the links and orders held in memory are dropped (read again when next asked for),
    // so a new order of a cancelled edit leaves nothing behind.
    void CancelEdit() override;
    void LoadById(int ident) override;

    TQDMeviorgItem& GetOwnerOrg() { return m_owner.Get(*this); }
    TQDMeviorgItem& GetLandOwner() { return m_landOwner.Get(*this); }
    TQDMeviorgItem& GetLandManager() { return m_landManager.Get(*this); }
    TQDMeviorgItem& GetConnectionOwner() { return m_connectionOwner.Get(*this); }
    TQDMzakproList& GetOrderLinks();
    bool OrderLinksLoaded() const { return m_links != nullptr; }
    // The work reports linked to one of the device's order links under the device's type.
    TQDMPaymenList& GetWorkReports();
    // How many values of this device type's nest number (connection number) have the device's
    // text, this device included; 0 for an empty one. The text is a bound value.
    int CountSameNest();
    int CountSameConnection();

    QString Text(const QString& name);
    void SetText(const QString& name, const QString& text);

private:
    int CountSame(const QString& name);

    TCachedOrganisation m_owner{QStringLiteral("vlapro")};
    TCachedOrganisation m_landOwner{QStringLiteral("majpoz")};
    TCachedOrganisation m_landManager{QStringLiteral("majspr")};
    TCachedOrganisation m_connectionOwner{QStringLiteral("vofirm")};
    std::unique_ptr<TQDMzakproList> m_links;
    std::unique_ptr<TQDMPaymenList> m_workReports;
};

class TQDMeviproList : public TQDMParametryList
{
public:
    TQDMeviproList();
};

// A link of an order to a device.
class TQDMzakproItem : public TSQLItemObject
{
public:
    TQDMzakproItem();
    ~TQDMzakproItem() override;
    QString GetTableName() const override { return QStringLiteral("zakpro"); }

    // The device of the list (a device's links), else the link's own, loaded once; nullptr when
    // it cannot be loaded.
    TQDMeviproItem* GetDevice();
    // The link's own order: the one given, else loaded once; nullptr when it cannot be loaded.
    TQDMevizakItem* GetOrder();
    // Gives the link a new order (saved with the link).
    void SetOrder(std::unique_ptr<TQDMevizakItem> order);
    // The link names a stored order or holds one to be stored with it.
    bool HasOrder() const;
    // A new or changed order and device first, the idents of the order and the device it holds
    // (however they came to be stored), the device ident of the list, then the row.
    void Save() override;

private:
    std::unique_ptr<TQDMeviproItem> m_device;
    std::unique_ptr<TQDMevizakItem> m_order;
};

class TQDMzakproList : public TSQLListObject
{
public:
    TQDMzakproList();
    TQDMzakproItem* Link(int index) const;
    // The device that owns the list and its ident (none for an order's links).
    TQDMeviproItem* Device() const { return m_device; }
    int DeviceIdent() const { return m_deviceIdent; }
    void SetDevice(TQDMeviproItem* device, int ident)
    {
        m_device = device;
        m_deviceIdent = ident;
    }
    // The deletions, then every link in list order.
    void Save() override;

private:
    TQDMeviproItem* m_device = nullptr;
    int m_deviceIdent = 0;
};

// A new link in the device's order links holding a new order made for the device (object type 3,
// numbered "Z" + the component number, at the device's location), both new and in their edits.
// The link joins the device's links when its edit ends; the order is stored with the link.
TQDMzakproItem& NewOrderLink(TQDMeviproItem& device);

// Registers the order, device and link classes; a second call does nothing.
void RegisterOrderClasses();

} // namespace beacon
