#pragma once
// Work reports: one piece of work, what was done (`nazpol`), how much (`mnopol`) in which unit
// (`jedpol`, code list 25, 1 = hours), when (`platod` to `platdo`), at what price per unit
// (`jedcen`) and in total (`celcen`), for which records and by which workers.
//
// A report is a plain row of table `paymen` (no object type, no parameters, no rights). It owns two
// child lists, each loaded on first use and saved after the report's row: its links to any
// parameter record by object type and ident (`payzak`) and its workers, users of the system
// (`payusr`). Removing a link or a worker takes effect when the report is saved.
//
// Derived values follow the fields: a new report starts at the beginning of the current half hour;
// the quantity in hours gives the end from the start; quantity times unit price gives the total.
// A report linked to several records bills each of them a share of its total (PricePerLink): the
// total divided by the number of links less one once that is above 1, so a report on one or two
// records bills each the whole total, one on three orders half of it, one on four a third.
#include "records/recordbase.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

namespace beacon {

class TQDMParametryItem;
class TQDMusrideItem;
class TQDMPayzakList;
class TQDMPayusrList;

namespace WorkReport {
// `jedpol` of a quantity in hours.
inline constexpr int UnitHours = 1;
// The right that shows prices.
inline constexpr int PricesRight = 3;
// The code lists of units and of the times of the day offered in the window.
inline constexpr int UnitsCodeList = 25;
inline constexpr int TimesCodeList = 31;
} // namespace WorkReport

// The start of a new report made at that moment: the day at 2 × hour + 1 half hours when the
// minute is above 30, else at the full hour (10:31 gives 10:30, 10:30 gives 10:00).
double WorkReportStart(const QDateTime& now);
// The share of a total billed to each of `links` linked records: the total divided by links - 1
// when that is above 1, otherwise the whole total (1000 over two records is 1000 each, over three
// 500 each).
double PricePerLink(double total, int links);

class TQDMPaymenItem : public TSQLItemObject
{
public:
    TQDMPaymenItem();
    ~TQDMPaymenItem() override;

    QString GetTableName() const override { return QStringLiteral("paymen"); }
    // The columns, then `platod` := WorkReportStart of now.
    void InitNew() override;
    // After the base rule: a new quantity or start gives the end (start + quantity hours when the
    // unit is hours, else the start); a new quantity or unit price gives the total.
    void FieldChanged(TZelField& field) override;
    // The base checks; a report without a link: "nebyla přidána žádná zakázka".
    void Validate() override;
    // The row, then the loaded links and workers (removed rows deleted, the others saved with this
    // report's ident).
    void Save() override;
    // The links and workers first (they cannot outlive their report), then the row.
    void Delete() override;
    // Drops the loaded child lists (they belong to the previous ident), then the inherited load.
    void LoadById(int ident) override;

    // The links in the order of their idents, loaded on first use (nothing is read for a new report).
    TQDMPayzakList& GetLinks();
    bool LinksLoaded() const { return m_links != nullptr; }
    // The workers in the order of their idents, loaded on first use.
    TQDMPayusrList& GetWorkers();
    bool WorkersLoaded() const { return m_workers != nullptr; }
    // Takes a worker list read elsewhere (LoadWorkersOfList) as the loaded one.
    void SetWorkers(std::unique_ptr<TQDMPayusrList> workers);

    // A new link to the record of that type and ident, appended to the links. The same record
    // linked twice would bill it twice: AbortError "Tento záznam je již k výkazu připojen".
    void AddLink(int objectType, int ident);
    // A new worker row for the user, appended to the workers.
    void AddWorker(int user);

    double PricePerLink();
    // The numbers of the linked records (LinkNumber) in link order, joined by ", ".
    QString LinkedNumbers();
    // The real names of the workers in list order, joined by ", ".
    QString WorkerNames();

private:
    void UpdateEnd();
    void UpdateTotal();

    std::unique_ptr<TQDMPayzakList> m_links;
    std::unique_ptr<TQDMPayusrList> m_workers;
    bool m_deriving = false;
};

class TQDMPaymenList : public TSQLListObject
{
public:
    TQDMPaymenList();
    // The report at that index, or nullptr when the index is not below the count.
    TQDMPaymenItem* ItemAt(int index) const;
};

// One link of a report to a parameter record.
class TQDMPayzakItem : public TSQLItemObject
{
public:
    TQDMPayzakItem();
    ~TQDMPayzakItem() override;

    QString GetTableName() const override { return QStringLiteral("payzak"); }
    // `paymen` := the owning report's ident, then the row.
    void Save() override;

    int ObjectType() const;
    int RecordIdent() const;
    // The linked record, of the class the object linker gives for the link's object type, loaded
    // by ident on first use and again only when the link points elsewhere. nullptr when it cannot
    // be had (the record is gone, the type has no record class, no linker): the failure is kept,
    // so a link to a deleted record costs one attempt, not one per look.
    TQDMParametryItem* GetRecord();
    // The linked record's caption; empty when it cannot be had.
    QString RecordCaption();
    // The text of the linked record's parameter of that name; empty when there is none.
    QString RecordParamText(const QString& name);
    // The linked record's number (`ciszak`); for a record of a type without numbers its caption.
    QString LinkNumber();

private:
    std::unique_ptr<TQDMParametryItem> m_record;
    int m_loadedType = 0;
    int m_loadedIdent = 0;
    bool m_failed = false;
};

class TQDMPayzakList : public TSQLListObject
{
public:
    TQDMPayzakList();
    TQDMPayzakItem* Link(int index) const;
    // The link to that record, or nullptr.
    TQDMPayzakItem* FindLink(int objectType, int ident) const;
};

// One worker of a report.
class TQDMPayusrItem : public TSQLItemObject
{
public:
    TQDMPayusrItem();
    ~TQDMPayusrItem() override;

    QString GetTableName() const override { return QStringLiteral("payusr"); }
    // `paymen` := the owning report's ident, then the row.
    void Save() override;
    // Workers of one report must be paid in one unit: every other worker's user must have this
    // worker's `payjed`, else "nelze míchat hrušky s jablkama :)"; then the report's unit price
    // := the sum of the workers' rates (`paycen`). Adding a worker in the window does not run it.
    void Validate() override;

    int UserIdent() const;
    // The worker's user, loaded on first use and again when `usride` changes; nullptr when there
    // is no such user.
    TQDMusrideItem* GetUser();
    // Takes a copy of the worker's user read elsewhere (nullptr: there is no such user).
    void SetUser(TQDMusrideItem* user);

private:
    std::unique_ptr<TQDMusrideItem> m_user;
    int m_loadedUser = 0;
    bool m_failed = false;
};

class TQDMPayusrList : public TSQLListObject
{
public:
    TQDMPayusrList();
    TQDMPayusrItem* Worker(int index) const;
};

// The reports a filter chooses: those of the worker (every worker for 0) that end from the first
// day to the last day inclusive (a report ending at 23:00 on the last day is among them). Values
// are bound, never pasted into the statement.
void LoadWorkReports(TQDMPaymenList& list, int worker, const QDate& from, const QDate& to);

// Reads the workers of every report of the list that has not read them, and their users, with two
// statements for the whole list (a list window shows every report's workers).
void LoadWorkersOfList(TQDMPaymenList& list);

// How a number typed in the report window finds the order to link: by the order's number (its
// parameter `ciszak`), or by a product number, any parameter value of a device, which finds an
// order the device is joined to.
enum class TWorkReportSearch { OrderNumber, ProductNumber };
// Links the report to the first order (by ident) the typed number finds, by its object type and
// ident. The number is trimmed and bound, never pasted into the statement. False, with nothing
// added, when nothing is found (an empty number finds nothing); an order the report already has:
// AddLink's AbortError.
bool AddOrderByNumber(TQDMPaymenItem& report, TWorkReportSearch search, const QString& number);

// A new report for records of one object type (the caller owns it): InitNew, marked new, in its
// edit, with a link to each record in order.
std::unique_ptr<TQDMPaymenItem> NewWorkReport(TZelDBModel& connection, const std::vector<int>& idents, int objectType);

// Registers TQDMPaymenList, TQDMPaymenItem, TQDMPayzakList, TQDMPayzakItem, TQDMPayusrList and
// TQDMPayusrItem in the class registry; a second call does nothing.
void RegisterWorkReportClasses();

} // namespace beacon
