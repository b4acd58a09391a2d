// Fuzz target: the calendar's XML import. The input is an XML document as the user picks it: the
// calendar's own export (an "oBeacon" root, one element per parameter of an item) or an iCalendar
// tree kept as XML; it is imported into a calendar of an embedded database that the process makes
// once from the shipped schema (on the memory file system). Properties:
// - an import that fails leaves the calendar as it was: no item and no occurrence;
// - one that succeeds stores as many items as it says;
// - the own export of those items imports again to the same items.
// The items are removed after each input. Refusals (AbortError) are answers; anything else that
// escapes is a finding.
#include "base/appcontext.h"
#include "base/errors.h"
#include "calendar/exchange/calendarexchange.h"
#include "calendar/records/calendars.h"
#include "calendar/records/registration.h"
#include "calendar/records/recordtasks.h"
#include "calendar/records/reminders.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "fuzzfiles.h"
#include "linker/classregistry.h"
#include "linker/objectlinker.h"
#include "testing/dbtestutil.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QCoreApplication>
#include <ctime>

using namespace beacon;

namespace {

const char* kSeed = R"(
INSERT INTO usride (ident, ncknam, realna) VALUES (7, 'petr', 'Petr Novák');
INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (1, 1000, 7, 1000, 3);
SET GENERATOR GEN_EVICAL TO 100;
)";

struct Database
{
    coretest::TestContext context;
    std::unique_ptr<AppContextScope> scope;
    std::unique_ptr<fbtest::TestDatabase> file;
    std::unique_ptr<TZelDBModel> model;

    std::unique_ptr<TKobEvicalItem> Calendar()
    {
        auto calendar = NewSQLObject<TKobEvicalItem>();
        calendar->SetModel(model.get());
        calendar->LoadById(1);
        return calendar;
    }

    // The calendar's items as stored, in an order that does not depend on their idents.
    QStringList Items()
    {
        return dbtest::QueryRows(model.get(), QStringLiteral(
            "SELECT i_subjec, i_descpt, i_wheris, i_platod, i_platdo, i_reptyp, i_repper, i_repdet, i_repend, i_typpla, "
            "i_stazan FROM calitm WHERE evical=1 ORDER BY i_platod, i_platdo, i_subjec, i_reptyp, i_repper, i_repdet, i_repend"));
    }

    int Occurrences()
    {
        return dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM calpol WHERE evical=1")).value(0).toInt();
    }

    void Empty()
    {
        model->ExecSQL({QStringLiteral("DELETE FROM calmsg WHERE evical=1 AND calitm<>0")});
        model->ExecSQL({QStringLiteral("DELETE FROM calpol WHERE evical=1")});
        model->ExecSQL({QStringLiteral("DELETE FROM calitm WHERE evical=1")});
    }
};

Database& TheDatabase()
{
    static Database* database = [] {
        // The calendar's wall times are those of its users' zone, as in the calendar's tests.
        qputenv("TZ", "Europe/Prague");
        tzset();
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "calendarxml";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        // The database, the engine's lock and scratch files on the memory file system.
        if (qEnvironmentVariableIsEmpty("BEACON_TEST_TMP"))
            qputenv("BEACON_TEST_TMP", scratchFolder().toLocal8Bit());
        fbtest::ensurePrivateEngineEnvironment();
        RegisterNativeInterbase();
        RegisterCoreClasses();
        RegisterCalendarClasses();
        InstallCalendarReminders();
        SetLinker(std::make_unique<TKOBTarvescoLinker>());
        auto* made = new Database;
        made->context.user = 7;
        made->scope = std::make_unique<AppContextScope>(&made->context);
        made->file = std::make_unique<fbtest::TestDatabase>(coretest::SchemaTemplate());
        made->model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), made->file->path(), QString(), QString());
        made->context.connection = made->model.get();
        made->model->ExecScriptText(QString::fromUtf8(coretest::kWithoutShippedCalendars) + QString::fromUtf8(kSeed));
        return made;
    }();
    return *database;
}

// Imports the document into the calendar: the number stored, or -1 for a refusal.
int Import(Database& database, TWRMainXML& document)
{
    auto calendar = database.Calendar();
    try {
        return ImportCalendarTree(*calendar, document);
    } catch (const AbortError&) {
        return -1;
    }
}

} // namespace

// The leak checker's tracer fails in a process that links the database client (it stops on a
// fault of its own at the first check), so this target runs without it; the other targets look
// for leaks.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWRMainXML document;
    document.RefuseExternalEntities();
    try {
        document.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const AbortError&) {
        return 0;
    }
    if (document.DOM().documentElement().isNull())
        return 0;

    Database& database = TheDatabase();
    const int stored = Import(database, document);
    const QStringList items = database.Items();
    if (stored < 0) {
        FUZZ_CHECK(items.isEmpty());
        FUZZ_CHECK(database.Occurrences() == 0);
        return 0;
    }
    FUZZ_CHECK(items.size() == stored);

    if (stored > 0) {
        TWRMainXML own;
        {
            auto calendar = database.Calendar();
            ExportCalendarXML(*calendar, own);
        }
        database.Empty();
        TWRMainXML again;
        again.LoadXML(own.ToText());
        const int restored = Import(database, again);
        if (restored != stored || database.Items() != items) {
            std::fprintf(stderr, "imported:\n%s\nexported:\n%s\nimported again:\n%s\n", qPrintable(items.join(u'\n')),
                         qPrintable(own.ToText()), qPrintable(database.Items().join(u'\n')));
            FUZZ_CHECK(false);
        }
    }
    database.Empty();
    return 0;
}
