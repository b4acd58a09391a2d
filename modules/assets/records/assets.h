#pragma once
// The register of small assets: one card per item (object type 100, table `evihim`, table code 11)
// with its inventory number, product, serial number, cost centre, purchase document, price,
// purchase date, warranty end, the organisation it came from, the last and the next revision and
// the disposal date and reason, all of them parameters.
//
// A new card starts with today's purchase date; the purchase date gives the warranty end 730 days
// later and the last revision on the same day. A card saved without an inventory number takes
// "DHIM-<year>-<number>" from the series of issued invoices of its purchase year (type 50,
// sub-series 0): cards and issued invoices draw on one counter, as stored data expects. The
// next-revision date can follow a calendar task: marking the task's occurrence done moves it, and
// the last revision becomes the day before the new date.
//
// The revision variant (TQDMRevihimItem) is the same card for firms that invoice their revisions:
// a moved revision date also becomes its invoicing date `datfak`.
#include "paramrecords/paramrecord.h"

#include <memory>

namespace beacon {

class TQDMeviorgItem;


namespace Asset {
inline constexpr int ObjectType = 100;
inline constexpr int TableCode = 11;
// The series the cards' numbers come from: that of issued invoices.
inline constexpr int SeriesType = 50;
// Days from the purchase to the end of the warranty.
inline constexpr int WarrantyDays = 730;
} // namespace Asset

class TQDMevihimItem : public TQDMParametryItem
{
public:
    TQDMevihimItem();
    ~TQDMevihimItem() override;

    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("evihim"); }
    // "DHIM: " + the product.
    QString GetCaption() override;
    // Inherited; the purchase date := today.
    void InitNew() override;
    // Inherited, then in this order: no organisation "Nebyl vybrán dodavatel", no purchase date
    // "Nebyl zadán datum nákupu", no product "Nebyl zadán název výrobku".
    void Validate() override;
    // Inherited; a new purchase date gives the warranty end (+730 days) and the last revision.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // Inherited (the followed parameter := the occurrence's end - 1 day); when it follows the
    // next revision, the last revision := the new next revision - 1 day.
    void TaskDateChanged(TSQLItemObject& task, TSQLItemObject& occurrence) override;
    // An empty inventory number is drawn from the series first (the number keeps every digit); then
    // the inherited save. A failed save leaves the number empty again, so that a second attempt
    // draws a number the rolled-back series still has.
    void Save() override;

    // The organisation the card names (`eviorg`), kept and loaded again only when `eviorg`
    // changes; nullptr for none or one that cannot be loaded (not tried again).
    TQDMeviorgItem* GetSupplier();
    // The supplier's name; empty without one.
    QString SupplierName();

protected:
    // The date value of a parameter; 0 for an empty one or a missing definition.
    double DateOf(const QString& name);
    void SetDate(const QString& name, double value, bool withTime = false);

private:
    std::unique_ptr<TQDMeviorgItem> m_supplier;
    int m_supplierIdent = 0;
    bool m_supplierFailed = false;
};

class TQDMevihimList : public TQDMParametryList
{
public:
    TQDMevihimList();
    TQDMevihimItem* Card(int index) const;
};

class TQDMRevihimItem : public TQDMevihimItem
{
public:
    // The card's rule; then, when it follows the next revision, the invoicing date := the new
    // next revision (date and time).
    void TaskDateChanged(TSQLItemObject& task, TSQLItemObject& occurrence) override;
};

class TQDMRevihimList : public TQDMevihimList
{
public:
    TQDMRevihimList();
};

// Sorts the list for the revision print: by the next revision (`datkon`), ascending. A list whose
// first record has no such parameter (its definition is missing) is left as it is: false.
bool SortByNextRevision(TQDMParametryList& list);

// Registers TQDMevihimList, TQDMevihimItem, TQDMRevihimList and TQDMRevihimItem; a second call
// does nothing.
void RegisterAssetClasses();

} // namespace beacon
