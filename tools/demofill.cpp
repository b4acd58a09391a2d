/*
 * Fills a demo database by running each module's own fill step in turn, each answering whether it
 * added anything, and turning that answer into a line passed to the report callback. The asset
 * cards and work reports are added here instead, through their record classes, only when the
 * database has no cards yet. EnsureDemoAdministrator looks the login up among all users and makes
 * a full-rights administrator only when none has it, so its ident can then be handed to
 * FillDemoDatabase as the owner.
 */
#include "demofill.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "db/dbmodel.h"
#include "modules/assets/records/assets.h"
#include "modules/invoices/records/cashbookdemo.h"
#include "modules/invoices/records/invoicedemo.h"
#include "modules/mail/records/maildemo.h"
#include "calendar/records/demo.h"
#include "modules/orders/records/budgetorders.h"
#include "modules/orders/records/installations.h"
#include "modules/orders/records/orderdemo.h"
#include "modules/organizations/records/demo.h"
#include "modules/organizations/records/orgstructuredemo.h"
#include "modules/workreports/records/workreports.h"
#include "records/listcache.h"
#include "records/recordbase.h"
#include "rights/recordrights.h"
#include "rights/users.h"

namespace beacon {

namespace {

// The rights level with prices and administration (code list 32).
constexpr int kFullRightsLevel = 2;

// A few cards of small assets from the first demo organisations and a week of work reports on
// them (no orders exist yet to carry the reports), once: nothing when there are cards already.
bool AddAssetsAndWorkReports(TZelDBModel& model, int owner)
{
    // The count of cards makes this step run once: with any card already there, nothing is added
    // and false tells the caller to report nothing.
    TZelSelector existing(&model);
    existing.SQL << QStringLiteral("SELECT COUNT(*) FROM evihim");
    existing.Execute();
    if (existing.Rows.GetRow(0)->GetField(0)->GetText().toInt() > 0)
        return false;
    TZelSelector organisations(&model);
    // Only organisations with an ident above 1 are taken, in ident order, and at most the first
    // three of them are used.
    organisations.SQL << QStringLiteral("SELECT ident FROM eviorg WHERE ident>1 ORDER BY ident");
    organisations.Execute();
    std::vector<int> idents;
    for (int i = 0; i < organisations.Rows.Count() && idents.size() < 3; ++i)
        idents.push_back(organisations.Rows.GetRow(i)->GetField(0)->GetText().toInt());
    // Without any such organisation no card or report could be linked, so the step adds nothing.
    if (idents.empty())
        return false;
    RunInBracket(model, [&] {
        struct Card {
            const char* product;
            const char* serial;
            int year, month, day;
            const char* price;
        };
        const Card cards[] = {{"Vrtačka stojanová", "VS-2291", 2024, 2, 14, "18990"},
                              {"Kopírka A3", "KX-77102", 2023, 9, 1, "42500"},
                              {"Svářečka invertorová", "SV-5521", 2024, 11, 20, "23400"}};
        TQDMevihimList cardList;
        cardList.SetModel(&model);
        // n cycles the cards through the idents: with two idents, the three cards go to idents[0],
        // idents[1] and idents[0].
        int n = 0;
        for (const Card& c : cards) {
            auto* card = static_cast<TQDMevihimItem*>(cardList.NewItem());
            card->SetModel(&model);
            card->SetNew(true);
            card->InitNew();
            card->BeginEdit();
            // The date value counts days, so datkon is 365 days after the purchase: bought on 14
            // Feb 2024 gives 13 Feb 2025, since 2024 is a leap year.
            const double bought = FormatSettings::FromQDate(QDate(c.year, c.month, c.day));
            card->ParamByName(QStringLiteral("nazvyr"))->SetText(QString::fromUtf8(c.product));
            card->ParamByName(QStringLiteral("vyrcis"))->SetText(QString::fromUtf8(c.serial));
            card->ParamByName(QStringLiteral("datpor"))->GetValueField()->SetAsDate(bought);
            card->ParamByName(QStringLiteral("cenvyr"))->SetText(QLatin1String(c.price));
            card->ParamByName(QStringLiteral("eviorg"))->GetValueField()->SetAsInteger(idents[n % idents.size()]);
            card->ParamByName(QStringLiteral("datkon"))->GetValueField()->SetAsDate(bought + 365);
            card->FieldByName(QStringLiteral("usride"))->SetAsInteger(owner);
            card->EndEdit();
            card->Save();
            ++n;
        }
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so on a Wednesday (3) this goes back 2
        // days, and on a Sunday it goes back 6 days to the Monday of the same week.
        const QDate monday = QDate::currentDate().addDays(1 - QDate::currentDate().dayOfWeek());
        const char* const works[] = {"Montáž", "Servis", "Revize", "Doprava"};
        for (int day = 0; day < 4; ++day) {
            std::vector<int> linked{idents[day % idents.size()]};
            // The fourth report also links the second organisation when there is one; with a
            // single organisation, every report links only that one.
            if (day == 3 && idents.size() > 1)
                linked.push_back(idents[1]);
            auto report = NewWorkReport(model, linked, 70);
            report->FieldByName(QStringLiteral("nazpol"))->SetText(QString::fromUtf8(works[day]));
            report->FieldByName(QStringLiteral("jedpol"))->SetAsInteger(1);
            // Adding 8/24 of a day starts each report at 8:00, and the quantity grows from 2 on
            // Monday to 5 on Thursday.
            report->FieldByName(QStringLiteral("platod"))->SetAsDateTime(FormatSettings::FromQDate(monday.addDays(day)) + 8.0 / 24);
            report->FieldByName(QStringLiteral("mnopol"))->SetAsFloat(2 + day);
            report->FieldByName(QStringLiteral("jedcen"))->SetAsFloat(450);
            // Owner 0 stands for no user, so no worker is added then.
            if (owner > 0)
                report->AddWorker(owner);
            report->EndEdit();
            report->Save();
        }
    });
    return true;
}

} // namespace

int EnsureDemoAdministrator(TZelDBModel& model, const QString& login, const QString& password, bool& made)
{
    auto users = NewSQLObject<TQDMusrideList>();
    users->SetModel(&model);
    users->LoadAll();
    const QList<TQDMusrideItem*> found = users->FindByLogin(login);
    // An existing user of the login is returned as he is; the password given is neither checked
    // nor set on him.
    made = found.isEmpty();
    if (!made)
        return found.first()->Ident();
    TListCache lists([&model]() -> TZelDBModel& { return model; });
    return AddUserWithAllRights(*users, GetUserGroups(lists), login, QStringLiteral("Správce"), password, kFullRightsLevel)
        .Ident();
}


void FillDemoDatabase(TZelDBModel& model, int owner, const std::function<void(const QString&)>& report)
{
    // The organisations, cash book and invoice steps report either way; the other steps report
    // only when they added something.
    if (FillOrganizationDemo(model, owner))
        report(QStringLiteral("organisations, contacts and correspondence added"));
    else
        report(QStringLiteral("organisations are there already, left as they are"));
    if (FillOrgStructureDemo(model, owner))
        report(QStringLiteral("organisation structure added"));
    if (FillCashBookDemo(model, owner))
        report(QStringLiteral("cash book documents added"));
    else
        report(QStringLiteral("the cash book has documents already, left as it is"));
    if (FillInvoiceDemo(model, owner))
        report(QStringLiteral("invoices with their payments added"));
    else
        report(QStringLiteral("invoices are there already, left as they are"));
    if (FillMailConnectorDemo(model, owner))
        report(QStringLiteral("mail connectors added (switched off, pointing nowhere)"));
    if (FillCalendarDemo(model, owner, QDate::currentDate()))
        report(QStringLiteral("calendars with a week of items added"));
    if (FillOrderDemo(model, owner))
        report(QStringLiteral("orders, panels and their links added"));
    if (FillBudgetOrderDemo(model, owner))
        report(QStringLiteral("orders with a budget added"));
    if (FillInstallationDemo(model, owner))
        report(QStringLiteral("an installation with its diary added"));
    if (AddAssetsAndWorkReports(model, owner))
        report(QStringLiteral("small assets and work reports added"));
}

} // namespace beacon
