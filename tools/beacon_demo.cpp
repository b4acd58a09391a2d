// beacon-demo: fills an existing database with the demo content of the modules, made through their
// record classes as the program would make it.
//
//   beacon-demo [--user IDENT | --admin LOGIN] DATABASE
//
// DATABASE is a database made by beacon-mkdb (an embedded file path, or host:path for a server).
// The records belong to the user IDENT (default 0: to no user; the groups of their object types
// still grant rights to the group members). --admin makes the administrator LOGIN first (full
// rights level, every right in every group) with the password read from the first line of the
// standard input, never from the command line, and gives him the records; a user of that login
// who exists already is kept as he is. A module whose records are there already is left as it
// is, so running the tool twice adds nothing. Exit code 0 on success.
#include "printline.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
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

#include <QCommandLineParser>
#include <QCoreApplication>

#include <QTextStream>

#include <tuple>

#include <cstdio>

using namespace beacon;

using tools::Print;

namespace {

// The rights level with prices and administration (code list 32).
constexpr int kFullRightsLevel = 2;

// The administrator's ident: the user of that login, made now when there is none.
int EnsureAdministrator(TZelDBModel& model, const QString& login, const QString& password, bool& made)
{
    auto users = NewSQLObject<TQDMusrideList>();
    users->SetModel(&model);
    users->LoadAll();
    const QList<TQDMusrideItem*> found = users->FindByLogin(login);
    made = found.isEmpty();
    if (!made)
        return found.first()->Ident();
    TListCache lists([&model]() -> TZelDBModel& { return model; });
    return AddUserWithAllRights(*users, GetUserGroups(lists), login, QStringLiteral("Správce"), password, kFullRightsLevel)
        .Ident();
}

// A few cards of small assets from the first demo organisations and a week of work reports on
// them (no orders exist yet to carry the reports), once: nothing when there are cards already.
bool AddAssetsAndWorkReports(TZelDBModel& model, int owner)
{
    TZelSelector existing(&model);
    existing.SQL << QStringLiteral("SELECT COUNT(*) FROM evihim");
    existing.Execute();
    if (existing.Rows.GetRow(0)->GetField(0)->GetText().toInt() > 0)
        return false;
    TZelSelector organisations(&model);
    organisations.SQL << QStringLiteral("SELECT ident FROM eviorg WHERE ident>1 ORDER BY ident");
    organisations.Execute();
    std::vector<int> idents;
    for (int i = 0; i < organisations.Rows.Count() && idents.size() < 3; ++i)
        idents.push_back(organisations.Rows.GetRow(i)->GetField(0)->GetText().toInt());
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
        int n = 0;
        for (const Card& c : cards) {
            auto* card = static_cast<TQDMevihimItem*>(cardList.NewItem());
            card->SetModel(&model);
            card->SetNew(true);
            card->InitNew();
            card->BeginEdit();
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
        const QDate monday = QDate::currentDate().addDays(1 - QDate::currentDate().dayOfWeek());
        const char* const works[] = {"Montáž", "Servis", "Revize", "Doprava"};
        for (int day = 0; day < 4; ++day) {
            std::vector<int> linked{idents[day % idents.size()]};
            if (day == 3 && idents.size() > 1)
                linked.push_back(idents[1]);
            auto report = NewWorkReport(model, linked, 70);
            report->FieldByName(QStringLiteral("nazpol"))->SetText(QString::fromUtf8(works[day]));
            report->FieldByName(QStringLiteral("jedpol"))->SetAsInteger(1);
            report->FieldByName(QStringLiteral("platod"))->SetAsDateTime(FormatSettings::FromQDate(monday.addDays(day)) + 8.0 / 24);
            report->FieldByName(QStringLiteral("mnopol"))->SetAsFloat(2 + day);
            report->FieldByName(QStringLiteral("jedcen"))->SetAsFloat(450);
            if (owner > 0)
                report->AddWorker(owner);
            report->EndEdit();
            report->Save();
        }
    });
    return true;
}

// The module tool bar of the demo (rows of `appcfg`, group "mButton"): the organisations, the
// correspondence and the calendar. Nothing when the database has such rows already.
bool AddModuleButtons(TZelDBModel& model)
{
    TZelSelector existing(&model);
    existing.SQL << QStringLiteral("SELECT ident FROM appcfg WHERE skupar='mButton'");
    existing.Execute();
    if (existing.Rows.Count() > 0)
        return false;
    RunInBracket(model, [&] {
        for (const auto& [caption, type, order] : {std::tuple{"Organizace", 70, 30}, std::tuple{"Korespondence", 90, 20},
                                                   std::tuple{"Kalendář", 1000, 10}}) {
            model.ExecSQL({QStringLiteral("INSERT INTO appcfg (ident, skupar, nazpar, hodpar, parord) VALUES "
                                          "(GEN_ID(GEN_APPCFG, 1), 'mButton', '%1', '%2', %3)")
                               .arg(QString::fromUtf8(caption)).arg(type).arg(order)});
        }
    });
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("beacon-demo"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fills a database with the demo content of the modules."));
    parser.addHelpOption();
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Owner of the demo records (a user ident)."),
                                        QStringLiteral("ident"), QStringLiteral("0"));
    const QCommandLineOption adminOption(QStringLiteral("admin"),
                                         QStringLiteral("Make this administrator (password from standard input) and give him the records."),
                                         QStringLiteral("login"));
    parser.addOption(userOption);
    parser.addOption(adminOption);
    parser.addPositionalArgument(QStringLiteral("database"), QStringLiteral("The database to fill."));
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        Print(stderr, parser.helpText());
        return 2;
    }
    bool isNumber = false;
    int owner = parser.value(userOption).toInt(&isNumber);
    if (!isNumber || owner < 0) {
        Print(stderr, QStringLiteral("beacon-demo: --user needs a user ident"));
        return 2;
    }
    if (parser.isSet(adminOption) && parser.isSet(userOption)) {
        Print(stderr, QStringLiteral("beacon-demo: --user and --admin exclude each other"));
        return 2;
    }
    QString password;
    if (parser.isSet(adminOption)) {
        password = QTextStream(stdin).readLine();
        if (password.isEmpty()) {
            Print(stderr, QStringLiteral("beacon-demo: --admin needs the password on the standard input"));
            return 2;
        }
    }
    const QString database = parser.positionalArguments().constFirst();
    try {
        RegisterNativeInterbase();
        std::unique_ptr<TZelDBModel> model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), database, QString(), QString());
        if (parser.isSet(adminOption)) {
            bool made = false;
            owner = EnsureAdministrator(*model, parser.value(adminOption), password, made);
            Print(stdout, made ? QStringLiteral("beacon-demo: administrator %1 made").arg(parser.value(adminOption))
                               : QStringLiteral("beacon-demo: administrator %1 is there already").arg(parser.value(adminOption)));
        }
        if (FillOrganizationDemo(*model, owner))
            Print(stdout, QStringLiteral("beacon-demo: organisations, contacts and correspondence added"));
        else
            Print(stdout, QStringLiteral("beacon-demo: organisations are there already, left as they are"));
        if (FillOrgStructureDemo(*model, owner))
            Print(stdout, QStringLiteral("beacon-demo: organisation structure added"));
        if (FillCashBookDemo(*model, owner))
            Print(stdout, QStringLiteral("beacon-demo: cash book documents added"));
        else
            Print(stdout, QStringLiteral("beacon-demo: the cash book has documents already, left as it is"));
        if (FillInvoiceDemo(*model, owner))
            Print(stdout, QStringLiteral("beacon-demo: invoices with their payments added"));
        else
            Print(stdout, QStringLiteral("beacon-demo: invoices are there already, left as they are"));
        if (FillMailConnectorDemo(*model, owner))
            Print(stdout, QStringLiteral("beacon-demo: mail connectors added (switched off, pointing nowhere)"));
        if (FillCalendarDemo(*model, owner, QDate::currentDate()))
            Print(stdout, QStringLiteral("beacon-demo: calendars with a week of items added"));
        if (FillOrderDemo(*model, owner))
            Print(stdout, QStringLiteral("beacon-demo: orders, panels and their links added"));
        if (FillBudgetOrderDemo(*model, owner))
            Print(stdout, QStringLiteral("beacon-demo: orders with a budget added"));
        if (FillInstallationDemo(*model, owner))
            Print(stdout, QStringLiteral("beacon-demo: an installation with its diary added"));
        if (AddAssetsAndWorkReports(*model, owner))
            Print(stdout, QStringLiteral("beacon-demo: small assets and work reports added"));
        if (AddModuleButtons(*model))
            Print(stdout, QStringLiteral("beacon-demo: module tool bar added"));
        model->Disconnect();
    } catch (const AbortError& e) {
        Print(stderr, QStringLiteral("beacon-demo: ") + e.message());
        return 1;
    } catch (const std::exception& e) {
        Print(stderr, QStringLiteral("beacon-demo: ") + QString::fromUtf8(e.what()));
        return 1;
    }
    return 0;
}
