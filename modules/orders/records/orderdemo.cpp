/*
 * Seeds a demo database with orders and panels. FillOrderDemo passes FillPartnerDemo a count query
 * on `evizak` and a callback, and the callback runs Fill with the partner idents it receives. Fill
 * works in three passes that must run in this order. It first makes the firm's own orders, then
 * the billboard orders with expense lines, and keeps pointers to both. The third pass makes panels
 * whose links pick orders from those pointers by index. Each record is made with NewDemoRecord for
 * the owner and is saved after its edit ends.
 */
#include "modules/orders/records/orderdemo.h"

#include "calendar/engine/clock.h"
#include "db/dbmodel.h"
#include "modules/orders/records/orders.h"
#include "modules/organizations/records/demo.h"

#include <vector>

namespace beacon {

namespace {

// A record without a parameter of this name is skipped silently, so a misspelt name leaves the
// value unset and raises no error.
void SetNumber(TQDMParametryItem& record, const char* name, double value)
{
    if (TQDMparamsItem* parameter = record.FindParam(QLatin1String(name)))
        parameter->GetValueField()->SetAsFloat(value);
}

void Fill(TZelDBModel& connection, int owner, const std::vector<int>& partners)
{
    const QDate today = CalendarNow().ToDateTime().date();
    // Hands out partners in turn: with two partners, indexes 0, 1 and 2 give partners[0],
    // partners[1] and partners[0]. The vector needs at least one entry.
    const auto partner = [&](std::size_t index) { return partners[index % partners.size()]; };

    TTVMevizakList own;
    own.SetModel(&connection);
    // Pointers to the saved own orders, kept so that the panels can link to them by position;
    // `own` holds the records until Fill returns.
    std::vector<TQDMevizakItem*> firm;
    const struct {
        const char* subject;
        int daysAgo;
        int dueIn;
        double price;
        bool done;
    } firmOrders[] = {
        {"Výroba reklamních plachet pro pekárnu", 30, 5, 18500, false},
        {"Montáž světelného panelu u obchodního centra", 21, 14, 42000, false},
        {"Servis osvětlení billboardů – jaro", 60, -20, 9600, true},
    };
    for (std::size_t i = 0; i < std::size(firmOrders); ++i) {
        const auto& o = firmOrders[i];
        auto& order = NewDemoRecord<TTVMevizakItem>(own, owner);
        order.SetText(QStringLiteral("subjec"), QString::fromUtf8(o.subject));
        // daysAgo counts back from today and dueIn forward, so the finished entry (60, -20)
        // started 60 days ago and was due 20 days ago.
        order.SetDateParam(QStringLiteral("platod"), today.addDays(-o.daysAgo));
        order.SetDateParam(QStringLiteral("termin"), today.addDays(o.dueIn));
        SetNumber(order, "evifir", partner(i));
        SetNumber(order, "dohcen", o.price);
        SetNumber(order, "priori", 2);
        // Only a finished order gets an end date, and it is the same day as its due date.
        if (o.done)
            order.SetDateParam(QStringLiteral("platdo"), today.addDays(o.dueIn));
        // No `ciszak` is set here, so TTVMevizakItem::Save draws the order number from the series
        // of type 4 when the record has that parameter.
        order.EndEdit();
        order.Save();
        firm.push_back(&order);
    }

    TQDMevizakList orders;
    orders.SetModel(&connection);
    const struct {
        const char* number;
        const char* place;
        const char* town;
        std::vector<std::pair<const char*, double>> expenses;
    } billboard[] = {
        {"ZB-101", "Plzeňská 12", "Praha 5", {{"Stavební povolení – poplatek", 1000}, {"Jeřáb na montáž", 4800}}},
        {"ZB-102", "Brněnská 88", "Jihlava", {{"Elektro přípojka", 7600}}},
    };
    std::vector<TQDMevizakItem*> made;
    for (std::size_t i = 0; i < std::size(billboard); ++i) {
        const auto& b = billboard[i];
        auto& order = NewDemoRecord<TQDMevizakItem>(orders, owner);
        order.SetText(QStringLiteral("ciszak"), QLatin1String(b.number));
        order.SetText(QStringLiteral("subjec"), QStringLiteral("Billboard ") + QString::fromUtf8(b.place));
        order.SetText(QStringLiteral("lokadr"), QString::fromUtf8(b.place));
        order.SetText(QStringLiteral("lokmes"), QString::fromUtf8(b.town));
        order.SetDateParam(QStringLiteral("platod"), today.addDays(-10));
        order.SetDateParam(QStringLiteral("termin"), today.addDays(20));
        // Shifted by one so the first billboard order goes to another partner than the first own
        // order.
        SetNumber(order, "evifir", partner(i + 1));
        // The first billboard order gets priority 3 and the others 2.
        SetNumber(order, "priori", i == 0 ? 3 : 2);
        for (const auto& [text, price] : b.expenses) {
            // Each expense becomes one line: quantity 1, one unit, the expense as the unit price,
            // e.g. "Jeřáb na montáž" at 4800.
            auto* line = static_cast<TQDMfakpolItem*>(order.GetLines().NewItem());
            line->SetModel(&connection);
            line->SetNew(true);
            line->InitNew();
            line->BeginEdit();
            line->ParamByName(QStringLiteral("nazpol"))->SetText(QString::fromUtf8(text));
            SetNumber(*line, "mnozst", 1);
            SetNumber(*line, "jedpol", 1);
            SetNumber(*line, "cenjed", price);
            line->EndEdit();
        }
        order.EndEdit();
        order.Save();
        made.push_back(&order);
    }

    // The panels of the billboard orders; the firm's own orders, which the main window lists, work
    // on them too, so a user reaches a panel from "Zakázky".
    TQDMeviproList devices;
    devices.SetModel(&connection);
    const struct {
        const char* number;
        const char* nest;
        std::vector<std::size_t> orders;
        std::vector<std::size_t> firmOrders;
    } panels[] = {{"00001", "hn-00001", {0}, {1}}, {"00002", "hn-00001", {0, 1}, {2}}, {"00003", "hn-00002", {1}, {1}}};
    for (std::size_t i = 0; i < std::size(panels); ++i) {
        const auto& p = panels[i];
        auto& panel = NewDemoRecord<TQDMeviproItem>(devices, owner);
        std::vector<int> linked;
        for (std::size_t index : p.orders)
            linked.push_back(made[index]->Ident());
        for (std::size_t index : p.firmOrders)
            linked.push_back(firm[index]->Ident());
        // Link rows only name the order. The panel's ident is written into them when panel.Save
        // stores its links after the panel row. They are added before Save because
        // TQDMeviproItem::Validate refuses a panel without a linked order.
        for (int order : linked) {
            auto* link = panel.GetOrderLinks().NewItem();
            link->SetModel(&connection);
            link->SetNew(true);
            link->InitNew();
            link->BeginEdit();
            link->FieldByName(QStringLiteral("evizak"))->SetAsInteger(order);
            link->EndEdit();
        }
        SetNumber(panel, "vlapro", partner(i));
        panel.SetText(QStringLiteral("ciskom"), QLatin1String(p.number));
        panel.SetText(QStringLiteral("cishni"), QLatin1String(p.nest));
        panel.SetText(QStringLiteral("rozmer"), QStringLiteral("5,1 x 2,4 m"));
        // The location comes from the first billboard order in the panel's list, so every entry of
        // `panels` needs at least one index in `orders`.
        panel.SetText(QStringLiteral("lokadr"), made[p.orders.front()]->Text(QStringLiteral("lokadr")));
        panel.SetText(QStringLiteral("lokmes"), made[p.orders.front()]->Text(QStringLiteral("lokmes")));
        panel.SetText(QStringLiteral("gpssox"), QStringLiteral("50,0755"));
        panel.SetText(QStringLiteral("gpssoy"), QStringLiteral("14,4378"));
        panel.EndEdit();
        panel.Save();
    }
}

} // namespace

// Returns whatever FillPartnerDemo reports. Fill runs only if that function calls the callback.
bool FillOrderDemo(TZelDBModel& connection, int owner)
{
    return FillPartnerDemo(connection, QStringLiteral("SELECT COUNT(*) AS n FROM evizak"),
                           [&](const std::vector<int>& partners) { Fill(connection, owner, partners); });
}

} // namespace beacon
