/*
 * Fills an empty cash book with demo documents. FillCashBookDemo first checks the row count of
 * penden. Then, inside one RunInBracket, it adds each DemoDocument through
 * TQDMpendenList::AddDocument, sets its parameters by name, looks up named organisations with
 * OrganisationNamed, and saves it. It then makes a bank-to-cash transfer on the same list and
 * gives the transfer's documents the same owner.
 */
#include "modules/invoices/records/cashbookdemo.h"

#include "modules/invoices/records/cashbook.h"
#include "modules/organizations/records/demo.h"

#include "base/formatsettings.h"
#include "db/dbmodel.h"

namespace beacon {

namespace {

// Finds an organisation ident by its stored name. No match, or more than one, gives 0, and the
// document is then saved without an organisation.
int OrganisationNamed(TZelDBModel& connection, const QString& name)
{
    TZelSelector s(&connection);
    s.SQL << QStringLiteral("SELECT refeid FROM apvorg WHERE valstr = :name");
    s.GetParams().AddField(QStringLiteral("name"), zft_string)->SetAsString(name);
    s.Execute();
    return s.Rows.Count() == 1 ? s.Rows.GetRow(0)->GetField(0)->GetAsInteger() : 0;
}

struct DemoDocument
{
    // Days before today; both the sent date and evirok are taken from that day.
    int daysAgo;
    int direction;
    int payment;
    double amount;
    const char* organisation; // demo name, or empty
    // Written to vssymb as given; empty text for documents without one.
    const char* vs;
    const char* note;
    bool posted;
};

} // namespace

bool FillCashBookDemo(TZelDBModel& connection, int owner)
{
    // Any row in penden stops the fill before anything is written.
    if (DemoNumber(connection, QStringLiteral("SELECT COUNT(*) AS n FROM penden")) > 0)
        return false;
    using namespace CashBook;
    const DemoDocument documents[] = {
        {40, Income, Bank, 50000, "", "", "Počáteční vklad na účet", true},
        {38, Income, Cash, 5000, "", "", "Počáteční stav pokladny", true},
        {30, Expense, Cash, 1250, "Kancelářské potřeby Horák a.s.", "", "Papír a popisovače", true},
        {25, Income, Bank, 36300, "Stavebniny Novák s.r.o.", "20240017", "Úhrada faktury za projekt", true},
        {21, Expense, Bank, 8470, "Kancelářské potřeby Horák a.s.", "20240311", "Toner a kancelářský materiál", true},
        {14, Expense, Cash, 389.5, "", "", "Poštovné", true},
        {7, Income, Bank, 12100, "Stavebniny Novák s.r.o.", "20240021", "Platba z výpisu", false},
        {3, Expense, Bank, 450, "", "", "Poplatek za vedení účtu", false},
    };
    const QDate today = FormatSettings::ToQDate(FormatSettings::Today());
    auto list = NewSQLObject<TQDMpendenList>();
    list->SetModel(&connection);
    list->SetShowAll(true);
    // One bracket for everything, so a failure anywhere, including in the transfer, rolls back
    // every document made so far.
    RunInBracket(connection, [&] {
        for (const DemoDocument& d : documents) {
            TQDMpendenItem& document = list->AddDocument();
            // The owner is written to usride directly, before BeginEdit.
            document.FieldByName(QStringLiteral("usride"))->SetAsInteger(owner);
            document.BeginEdit();
            document.SetNumber(QStringLiteral("privyd"), d.direction);
            document.SetNumber(QStringLiteral("zpupla"), d.payment);
            document.SetNumber(QStringLiteral("castka"), d.amount);
            document.SetDate(QStringLiteral("datode"), today.addDays(-d.daysAgo));
            document.SetNumber(QStringLiteral("evirok"), today.addDays(-d.daysAgo).year());
            // Written after evirok, because the evirok rule in ParamChanged sets zaucto to posted;
            // in the reverse order the two unposted demo payments could end up posted.
            document.SetNumber(QStringLiteral("zaucto"), d.posted ? Posted : NotPosted);
            // An empty name skips the lookup, and a name that is not found leaves evifir unset.
            if (*d.organisation) {
                if (const int organisation = OrganisationNamed(connection, QString::fromUtf8(d.organisation)))
                    document.SetNumber(QStringLiteral("evifir"), organisation);
            }
            document.SetValueText(QStringLiteral("vssymb"), QString::fromUtf8(d.vs));
            document.SetValueText(QStringLiteral("poznam"), QString::fromUtf8(d.note));
            document.EndEdit();
            document.Save();
        }
        // Runs inside the bracket already open, so RunInCallersBracket saves the two transfer
        // documents within it.
        MakeTransfer(*list, TransferDirection::BankToCash, today.addDays(-10), 3000);
        // The transfer's two documents belong to the demo's owner as the others do.
        for (int i = 0; i < list->Count(); ++i) {
            TQDMpendenItem* document = list->GetDocument(i);
            if (IntegerOrZero(document->FieldByName(QStringLiteral("usride"))) != owner) {
                document->FieldByName(QStringLiteral("usride"))->SetAsInteger(owner);
                document->Save();
            }
        }
    });
    return true;
}

} // namespace beacon
