#pragma once
// Demo content of organisations, contacts and correspondence for a new database: the own firm
// (organisation 1) with two members of staff, three business partners with their people, and a few
// letters and e-mails, one of them a reply made the way the correspondence window makes it. Every
// record is made and saved through the record classes, so the demo shows what the program itself
// writes.
#include "records/recordbase.h"

#include <QString>
#include <functional>
#include <vector>

namespace beacon {

class TZelDBModel;

// Fills the database in one bracket and returns true; returns false and writes nothing when it
// holds organisations already (the demo belongs to a new database, where the own firm becomes
// organisation 1). The records belong to the user `owner` (0: to no user; the groups of their
// object types still grant rights to the members). AbortError when anything fails (rolled back).
bool FillOrganizationDemo(TZelDBModel& connection, int owner);

// What the demo fillers of every module share.
// The whole number in column "n" of the query's first row (a COUNT, a MIN); 0 without rows.
int DemoNumber(TZelDBModel& connection, const QString& sql);
// The business partners of the demo: every organisation but the own firm, by ident.
std::vector<int> DemoPartners(TZelDBModel& connection);
// Runs `fill` on the business partners in one bracket and returns true, once: returns false and
// writes nothing when `countSql` (a COUNT AS n) finds rows already (the demo or the firm's own
// records are there) or when there is no partner to fill it for.
bool FillPartnerDemo(TZelDBModel& connection, const QString& countSql,
                     const std::function<void(const std::vector<int>& partners)>& fill);
// A new record of the list made the way a window makes one, owned by the demo's user, in its edit.
template <class Item>
Item& NewDemoRecord(TSQLListObject& list, int owner)
{
    auto* record = static_cast<Item*>(list.NewItem());
    record->SetModel(list.Connection());
    record->SetNew(true);
    record->InitNew();
    record->FieldByName(QStringLiteral("usride"))->SetAsInteger(owner);
    record->BeginEdit();
    return *record;
}

} // namespace beacon
