#pragma once
// Installation and complaint orders. Both are orders (table `evizak`) for a customer with a diary
// of the work done (rows of `evimon`: who, when, how many hours) and with cash-book entries:
// advances paid out to the fitters (`privyd` 2) and the settlement received (`privyd` 1), which
// name the order in their parameter `evizak`. Installations (type 220) are numbered
// "Z<year>-<number>" from a series of their own at their first save; complaints (type 230) are
// never numbered. Diary rows and entries stay in memory under their order until its save.
//
// The totals compare the stored kind of an entry (1 or 2), never its caption, and the settlement
// adds the hours of the diary at the hourly rate, the other costs and the materials received.
#include "modules/invoices/records/cashbook.h"
#include "modules/orders/records/orders.h"
#include "modules/organizations/records/contacts.h"

#include <memory>

namespace beacon {

class TRQMEvimonList;

namespace Installation {
inline constexpr int ObjectType = 220;
inline constexpr int ComplaintType = 230;
inline constexpr int DiaryType = 240;
inline constexpr int DiaryTableCode = 17;
// The kinds of a cash entry.
inline constexpr int Received = 1;
inline constexpr int PaidOut = 2;
} // namespace Installation

class TKOBEvizakBlankItem : public TQDMParametryItem
{
public:
    TKOBEvizakBlankItem();
    ~TKOBEvizakBlankItem() override;
    QString GetTableName() const override { return QStringLiteral("evizak"); }
    // The organisation of `evifir`, loaded when first asked for and again after `evifir` changes.
    TQDMeviorgItem& GetCustomer();
    void ParamChanged(TQDMparamsItem& parameter) override;

    double Number(const QString& name);
    void SetNumber(const QString& name, double value);
    QString Text(const QString& name);
    void SetText(const QString& name, const QString& text);

private:
    TCachedOrganisation m_customer{QStringLiteral("evifir")};
};

class TKOBEvizakBlankList : public TQDMParametryList
{
public:
    TKOBEvizakBlankList();
};

class TRQMEvizakDenikItem : public TKOBEvizakBlankItem
{
public:
    TRQMEvizakDenikItem();
    ~TRQMEvizakDenikItem() override;
    // The diary rows, read on first use (none for a new order).
    TRQMEvimonList& GetDiary();
    // The cash entries that name the order, read on first use (none for a new order).
    TRQMpendenList& GetCashEntries();
    bool CashEntriesLoaded() const { return m_cash != nullptr; }
    // `celpri` := the amounts received, `celvyd` := the amounts paid out.
    void UpdateTotals();
    // The order, its diary when read, and its entries when read, each entry naming the order.
    void Save() override;

private:
    std::unique_ptr<TRQMEvimonList> m_diary;
    std::unique_ptr<TRQMpendenList> m_cash;
};

class TRQMEvizakMontazItem : public TRQMEvizakDenikItem
{
public:
    void Create(TSQLObject* owner) override;
    // Inherited; `platod` := today.
    void InitNew() override;
    // Without a number: the next of the installations' series for the year of `platod` (given
    // back when the save fails); then the inherited save.
    void Save() override;
};

class TRQMEvizakMontazList : public TKOBEvizakBlankList
{
public:
    TRQMEvizakMontazList();
};

class TRQMEvizakReklamaceItem : public TRQMEvizakDenikItem
{
public:
    void Create(TSQLObject* owner) override;
    // The inherited preparation (owner, group, colour), then `platod` := today.
    void InitNew() override;
};

class TRQMEvizakReklamaceList : public TKOBEvizakBlankList
{
public:
    TRQMEvizakReklamaceList();
};

class TRQMEvimonItem : public TQDMParametryItem
{
public:
    TRQMEvimonItem();
    ~TRQMEvimonItem() override;
    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("evimon"); }
    // Inherited; in an order's diary `platod` := the order's start.
    void InitNew() override;
    // Inherited; no worker: "Nebyl zadán pracovník".
    void Validate() override;
    // In an order's diary `evizak` := the order's ident; then the row and values.
    void Save() override;
    void ParamChanged(TQDMparamsItem& parameter) override;

    TRQMEvizakDenikItem* GetOrder() const;
    // The contact of `evikon` (ident -1 when it cannot be read).
    TQDMevikonItem& GetWorker();

private:
    std::unique_ptr<TQDMevikonItem> m_worker;
};

class TRQMEvimonList : public TQDMParametryList
{
public:
    TRQMEvimonList();
    TRQMEvimonItem* GetRow(int index) const;
};

// A contact (a fitter) with the cash entries that name it in their `evikon`, newest first.
class TRQMevikonItem : public TQDMevikonItem
{
public:
    TRQMevikonItem();
    ~TRQMevikonItem() override;
    // The entries, read on first use (none for a new contact) and sorted by `datode`, the latest
    // day first (entries of one day keep the order they were read in).
    TRQMpendenList& GetCashEntries();
    bool CashEntriesLoaded() const { return m_cash != nullptr; }
    // The inherited save, then the entries when read, each naming the contact.
    void Save() override;

private:
    std::unique_ptr<TRQMpendenList> m_cash;
};

class TRQMevikonList : public TQDMevikonList
{
public:
    TRQMevikonList();
};

// What the settlement of an installation adds up.
struct TSettlement
{
    double hours = 0;     // of the diary
    double materials = 0; // the amounts received
    double labour = 0;    // hours × `sazhod`
    double total = 0;     // `sazost` + materials + labour
};
TSettlement ComputeSettlement(TRQMEvizakDenikItem& order);

// The values a new cash entry of an installation takes: an advance paid out to a fitter, or the
// settlement received. Name and value texts (code-list values as numbers), in the order set.
std::vector<std::pair<QString, QString>> CashEntryPrefill(TRQMEvizakDenikItem& order, bool advance, const QDate& today);
// A new cash entry of the order filled so (in its entries, in its edit; not saved).
TRQMpendenItem& NewCashEntry(TRQMEvizakDenikItem& order, bool advance, const QDate& today);

// A demo installation for the first customer with diary rows of the own staff (its cash entries
// are left to the cash book's demo); false, writing nothing, when installations exist already.
bool FillInstallationDemo(TZelDBModel& connection, int owner);

// Registers the classes of installations, complaints, diary rows and fitters; a second call does nothing.
void RegisterInstallationClasses();

} // namespace beacon
