#include "dataupgrades.h"

#include "calendar/records/calendars.h"
#include "calendar/records/reminders.h"
#include "modules/invoices/records/cashbook.h"

#include "base/appcontext.h"
#include "db/dbmodel.h"
#include "global/clientglobal.h"

#include <QFileInfo>

namespace beacon {

namespace {

// The lead-time code and kind of the calendars' default reminder.
constexpr int kReminderLead = 5;
constexpr int kReminderKind = 2;

// The first calendar of that name, or 0.
int CalendarNamed(TZelDBModel& connection, const QString& name)
{
    TZelSelector s(&connection);
    s.SQL << QStringLiteral("SELECT p.refeid FROM parval p JOIN syspar d ON d.ident = p.syspar "
                            "WHERE d.typobj = %1 AND d.nazpar = 'nazkal' AND p.valstr = :name ORDER BY p.refeid")
                 .arg(TKobEvicalList::kObjectType);
    s.GetParams().AddField(QStringLiteral("name"), zft_string)->SetAsString(name);
    s.Execute();
    return s.Rows.Count() == 0 ? 0 : s.Rows.GetRow(0)->GetField(0)->GetAsInteger();
}

// Whether the calendar has a default reminder (one of the calendar itself) for the user.
bool RemindsUser(TZelDBModel& connection, int calendar, int user)
{
    TZelSelector s(&connection);
    s.SQL << QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE evical = :calendar AND usride = :usr "
                            "AND COALESCE(calitm, 0) = 0 AND COALESCE(calpol, 0) = 0");
    s.GetParams().AddField(QStringLiteral("calendar"), zft_integer)->SetAsInteger(calendar);
    s.GetParams().AddField(QStringLiteral("usr"), zft_integer)->SetAsInteger(user);
    s.Execute();
    return s.Rows.GetRow(0)->GetField(0)->GetAsInteger() > 0;
}

// The definition 187 reminds in the orders' calendar.
void OrdersCalendarForReminders(TZelDBModel& connection)
{
    const int calendar = CalendarNamed(connection, QStringLiteral("Zakázky"));
    if (calendar == 0)
        return;
    connection.ExecScriptText(QStringLiteral("UPDATE syspar SET stdusr=%1 WHERE ident=187").arg(calendar));
}

// The cash book's invoice links follow the numbers.
void RelinkCashBookInvoices(TZelDBModel& connection)
{
    auto documents = NewSQLObject<TQDMpendenList>();
    documents->SetModel(&connection);
    documents->LoadSQL(QStringLiteral("SELECT * FROM penden WHERE 1=1"));
    for (int i = 0; i < documents->Count(); ++i) {
        TQDMpendenItem* document = documents->GetDocument(i);
        TQDMparamsItem* number = document ? document->FindParam(QStringLiteral("cisfak")) : nullptr;
        const QString text = number ? number->GetText() : QString();
        if (text.isEmpty())
            continue;
        number->SetText(QString());
        try {
            number->SetText(text);
        } catch (const AbortError& e) {
            WriteLog(QStringLiteral("Číslo faktury dokladu %1 nelze obnovit: %2").arg(document->Ident()).arg(e.message()));
        }
    }
    SaveInBracket(connection, *documents);
}

// The default calendars. A calendar of the name that is there already (the update scripts ship
// both) is the one meant: it is not made twice, only given the user's default reminder unless it
// reminds the user already (the upgrade runs again after a failure of a later step).
void AddCalendar(TZelDBModel& connection, TKobEvicalList& calendars, int user, const QString& name,
                 const QString& description, int placeholder)
{
    auto* calendar = static_cast<TKobEvicalItem*>(calendars.NewItem());
    bool reminded = false;
    calendar->SetModel(&connection);
    if (const int existing = CalendarNamed(connection, name); existing > 0) {
        calendar->LoadById(existing);
        calendar->BeginEdit();
        if (RemindsUser(connection, existing, user))
            reminded = true;
    } else {
        calendar->InitNew();
        calendar->SetNew(true);
        calendar->BeginEdit();
        calendar->ParamByName(QStringLiteral("nazkal"))->SetText(name);
        calendar->ParamByName(QStringLiteral("descpt"))->SetText(description);
    }
    if (!reminded)
        calendar->GetAlertList().AddAlert(kReminderLead, user, kReminderKind);
    calendar->EndEdit();
    RunInBracket(connection, [&] {
        calendar->Save();
        connection.ExecScriptText(
            QStringLiteral("UPDATE syspar SET stdusr=%1 WHERE stdusr=%2").arg(calendar->Ident()).arg(placeholder));
    });
}

void AddDefaultCalendars(TZelDBModel& connection, int user)
{
    auto calendars = NewSQLObject<TKobEvicalList>();
    calendars->SetModel(&connection);
    AddCalendar(connection, *calendars, user, QStringLiteral("Zakázky"),
                QStringLiteral("Zakázkový kalendář pro úkoly související s výrobou.\r\nUživatelé mající přístup k zakázkám "
                               "zde naleznou důležité termíny."),
                10);
    AddCalendar(connection, *calendars, user, QStringLiteral("Účtárna"),
                QStringLiteral("Kalendář účtárny a sekretariátu.\r\nZde naleznete důležité termíny pro účtárnu jako jsou "
                               "např. data splatnosti faktur."),
                11);
    // The client's cached calendars are read again with the new ones.
    ForgetCreatableCalendars();
}

} // namespace

void UpgradeDataStep(TZelDBModel& connection, int user, const QString& settingsFile, TDataUpgradeStep step)
{
    const QString log = QStringLiteral("Upgrade data: build %1, %2").arg(kDataUpgradesBuild);
    switch (step) {
    case TDataUpgradeStep::DefaultCalendars:
        if (QFileInfo(settingsFile).fileName().toLower() == QLatin1String("calendar.ini"))
            return;
        WriteLog(log.arg(QStringLiteral("calendars")));
        AddDefaultCalendars(connection, user);
        break;
    case TDataUpgradeStep::CashBookInvoiceLinks:
        WriteLog(log.arg(QStringLiteral("cash book's invoice links")));
        RelinkCashBookInvoices(connection);
        break;
    case TDataUpgradeStep::OrdersReminderCalendar:
        WriteLog(log.arg(QStringLiteral("orders' reminder calendar")));
        OrdersCalendarForReminders(connection);
        break;
    }
}

void UpgradeData(TZelDBModel& connection, int user, const QString& settingsFile, int build)
{
    if (build != kDataUpgradesBuild)
        return;
    // The calendars first: the definition's reminder calendar is one of them.
    for (const TDataUpgradeStep step : {TDataUpgradeStep::DefaultCalendars, TDataUpgradeStep::CashBookInvoiceLinks,
                                        TDataUpgradeStep::OrdersReminderCalendar})
        UpgradeDataStep(connection, user, settingsFile, step);
}

void UpgradeData(TLNVGlobal& global, int build)
{
    UpgradeData(global.GetConnection(), global.CurrentUserIdent(), global.SettingsFileName(), build);
}

} // namespace beacon
