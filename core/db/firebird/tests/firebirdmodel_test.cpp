// NATIVE-INTERBASE against real Firebird: an embedded database per test (a copy of the template),
// and the core cases once more over the loopback server when it runs. A second model (its own
// attachment) is the independent observer of what was committed.
#include "testing/failures.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "db/firebird/firebirdmodel.h"

#include "testing/eventloop.h"
#include "db/connectiontypes.h"
#include "qstringprint.h"

#include <QCoreApplication>
#include <cmath>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

using namespace beacon;
using coretest::MessageOf;
using beacon::test::ProcessEventsUntil;

namespace {

// The two places each parameterised test runs against: an embedded database file of its own, or a
// database on the loopback server, which is skipped when no server is found.
enum class Place { Embedded, Server };

// Google Test finds this overload by argument-dependent lookup and uses it to print the parameter
// in failure messages, so a failing case reads "embedded" or "loopback server" rather than a raw
// enum value.
void PrintTo(Place place, std::ostream* os)
{
    *os << (place == Place::Embedded ? "embedded" : "loopback server");
}

// Opens the back-end's dataset directly, to read a row into fields of the caller's choosing, and
// runs the statement the model builds from a row's texts, to compare an insert with.
class OpenModelAccess : public TZelNativeInterbase
{
public:
    using TZelNativeInterbase::InsertSQL;
    using TZelNativeInterbase::OpenStatement;
};

// Each test gets a fresh database holding the kontakt table and its GEN_KONTAKT generator, and a
// connected model in m_model; the same test body runs once per Place.
class IbModelTest : public ::testing::TestWithParam<Place>
{
protected:
    // Registration must come before the model is opened by name; the server branch also has to
    // create its database before Open can attach to it.
    void SetUp() override
    {
        RegisterNativeInterbase();
        // The embedded database is a copy of the schema template, so it already holds the shipped
        // tables; m_local keeps the copy alive until the fixture is destroyed.
        if (GetParam() == Place::Embedded) {
            m_local = std::make_unique<fbtest::TestDatabase>(coretest::SchemaTemplate());
            m_database = m_local->path();
        } else {
            // GTEST_SKIP in SetUp skips the test body too; TearDown still runs, but m_dropAtEnd is
            // still false then, so nothing is dropped.
            const auto server = fbtest::loopbackServer();
            if (!server)
                GTEST_SKIP() << fbtest::kNoServerReason;
            m_user = server->user;
            m_password = server->password;
            // The process id is part of the file name, so test processes that run at the same time
            // against one server each get a database of their own.
            m_database = server->databaseString(
                server->dir + QStringLiteral("/model-%1.fdb").arg(QCoreApplication::applicationPid()));
            fb::ConnectParams p;
            p.database = m_database;
            p.user = m_user;
            p.password = m_password;
            // The database is created and the creating attachment is let go at once; the model
            // opens its own attachment in Open below.
            fb::Attachment::create(p).detach();
            // Only the server database is dropped at the end; the embedded copy belongs to m_local
            // and goes with it.
            m_dropAtEnd = true;
        }
        // The columns cover every kind a row can hold: text with a default, text and binary blobs,
        // date, timestamp, double, exact numeric, small integer and boolean. nazev's default 'bez
        // názvu' is what a row gets when its name is left out, and GEN_KONTAKT is the generator
        // named after the table that inserts draw keys from.
        m_model = Open();
        m_model->ExecScriptText(QStringLiteral(
            "CREATE TABLE kontakt (ident INTEGER NOT NULL PRIMARY KEY, nazev VARCHAR(60) DEFAULT 'bez názvu',\n"
            "  poznamka BLOB SUB_TYPE 1, foto BLOB SUB_TYPE 0, datum DATE, zmena TIMESTAMP,\n"
            "  castka DOUBLE PRECISION, cena NUMERIC(15,2), pocet SMALLINT, aktivni BOOLEAN);\n"
            "CREATE GENERATOR GEN_KONTAKT;\n"));
    }

    // The model is released before the drop, so its own attachment is not still open on the
    // database it tries to drop.
    void TearDown() override
    {
        m_model.reset();
        if (m_dropAtEnd) {
            fb::ConnectParams p;
            p.database = m_database;
            p.user = m_user;
            p.password = m_password;
            // A failed drop is swallowed: clean-up must not turn a passed test into a failure or
            // hide the real one.
            try {
                fb::Attachment::attach(p).dropDatabase();
            } catch (const fb::Error&) {
            }
        }
    }

    // Every call opens a separate model with its own attachment; Committed and the tests that need
    // a second connection rely on that.
    std::unique_ptr<TZelDBModel> Open() const
    {
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_database, m_user, m_password);
    }

    // A row as the record code builds it: the key first (kind 5), then the values.
    static std::unique_ptr<TZelFields> Row(int key, const QString& nazev)
    {
        // A key of 0 leaves the key text empty; the key field is of kind zft_autoinc either way,
        // and AKeyFieldAlwaysGetsAFreshGeneratorValue shows that its text is replaced by a
        // generator value on insert.
        auto row = std::make_unique<TZelFields>();
        row->AddField(QStringLiteral("ident"), zft_autoinc, key ? QString::number(key) : QString());
        row->AddField(QStringLiteral("nazev"), zft_string, nazev);
        return row;
    }

    // What another connection sees committed: "ident:nazev" per row, by key.
    QStringList Committed() const
    {
        // A fresh observer connection sees only what was committed, so rows the test model wrote
        // inside an open bracket do not show up here.
        auto observer = Open();
        TZelSelector s(observer.get());
        s.SQL << QStringLiteral("SELECT ident, nazev FROM kontakt ORDER BY ident");
        s.Execute();
        QStringList out;
        for (const auto& row : s.Rows)
            out << row->GetField(0)->GetText() + u':' + row->GetField(1)->GetText();
        return out;
    }

    std::unique_ptr<fbtest::TestDatabase> m_local;
    QString m_database, m_user, m_password;
    bool m_dropAtEnd = false;
    std::unique_ptr<TZelDBModel> m_model;
};

} // namespace

// Nested BeginWork calls join one transaction rather than stacking, and a commit or rollback with
// no bracket open is accepted without error.
TEST_P(IbModelTest, ConnectOpensNoTransactionAndNestedBeginsJoin)
{
    EXPECT_FALSE(m_model->InTransaction());
    m_model->BeginWork();
    m_model->BeginWork(); // joins
    EXPECT_TRUE(m_model->InTransaction());
    m_model->Insert(*Row(0, QStringLiteral("první")), QStringLiteral("kontakt"));
    EXPECT_TRUE(Committed().isEmpty()) << "nothing is visible before the commit";
    // After this one commit InTransaction is already false, so the second BeginWork needs no
    // second commit of its own.
    m_model->CommitWork(); // the first commit ends it for both begins
    EXPECT_FALSE(m_model->InTransaction());
    EXPECT_NO_THROW(m_model->CommitWork());
    EXPECT_NO_THROW(m_model->RollbackWork());
    EXPECT_EQ(Committed(), QStringList{QStringLiteral("1:první")});
}

// With no bracket open, Insert runs in a transaction of its own that is committed at once. The key
// drawn from the generator goes both into LastId and back into the row's key field.
TEST_P(IbModelTest, InsertWithoutBeginCommitsRowAndKey)
{
    auto row = Row(0, QStringLiteral("Žluťoučký kůň"));
    m_model->Insert(*row, QStringLiteral("kontakt"));
    EXPECT_FALSE(m_model->InTransaction());
    EXPECT_EQ(m_model->LastId, 1);
    EXPECT_EQ(row->FindField(QStringLiteral("ident"))->GetAsInteger(), 1);
    EXPECT_EQ(Committed(), QStringList{QStringLiteral("1:Žluťoučký kůň")});
    // The lower-case table name draws from GEN_KONTAKT, which another connection sees advanced.
    auto observer = Open();
    // The first insert took 1 from GEN_KONTAKT, so the observer's NextId gives 2: the generator
    // was advanced where every connection sees it.
    EXPECT_EQ(observer->NextId(QStringLiteral("kontakt")), 2);
}

// The upper-case name draws from the same generator as the lower-case one used by Insert.
TEST_P(IbModelTest, AKeyFieldAlwaysGetsAFreshGeneratorValue)
{
    // Takes 1 from the generator, so the next insert must get 2 no matter what the row's key field
    // holds.
    m_model->NextId(QStringLiteral("KONTAKT")); // 1 is used up elsewhere
    // 999 in the key field is ignored: the insert and the row's field both end up with 2.
    auto row = Row(999, QStringLiteral("a"));
    m_model->Insert(*row, QStringLiteral("kontakt"));
    EXPECT_EQ(m_model->LastId, 2);
    EXPECT_EQ(row->FindField(QStringLiteral("ident"))->GetAsInteger(), 2);
    EXPECT_EQ(Committed(), QStringList{QStringLiteral("2:a")});
}

// Insert and update treat an empty text in opposite ways: the insert leaves the column out, so the
// column default applies, while the update writes NULL into it.
TEST_P(IbModelTest, EmptyTextsAreLeftOutOfInsertAndNullInUpdate)
{
    auto row = Row(0, QString());
    m_model->Insert(*row, QStringLiteral("kontakt")); // nazev left out: the column default applies
    EXPECT_EQ(Committed(), QStringList{QStringLiteral("1:bez názvu")});

    TZelFields set;
    set.AddField(QStringLiteral("nazev"), zft_string, QString());
    set.AddField(QStringLiteral("pocet"), zft_smallint, QStringLiteral("7"));
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("1"));
    // Sets nazev to NULL and pocet to 7 for ident 1; the count below proves both changes in one
    // query.
    m_model->Update(set, &where, QStringLiteral("kontakt"));

    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT COUNT(*) AS n FROM kontakt WHERE nazev IS NULL AND pocet = 7");
    s.Execute();
    ASSERT_EQ(s.Rows.Count(), 1);
    EXPECT_EQ(s.Rows.GetRow(0)->GetField(0)->GetText(), QStringLiteral("1"));
}

// Inside one bracket, keys go from 1 to 6 in the order of the six inserts, whatever the field
// order of each row.
TEST_P(IbModelTest, InsertsOfChangingShapesInOneBracketWriteEachRowsOwnFields)
{
    // A run of inserts reuses its statement while the rows keep their shape; every change of
    // shape (a field left out as empty, one more field, another order) needs its own statement,
    // and so does a row of the old shape after a statement in between dropped the prepared ones.
    m_model->BeginWork();
    m_model->Insert(*Row(0, QStringLiteral("a")), QStringLiteral("kontakt"));
    m_model->Insert(*Row(0, QStringLiteral("b")), QStringLiteral("kontakt"));
    // An empty name changes the shape: the column is left out and row 3 gets the default 'bez
    // názvu'.
    m_model->Insert(*Row(0, QString()), QStringLiteral("kontakt"));
    auto counted = Row(0, QStringLiteral("d"));
    counted->AddField(QStringLiteral("pocet"), zft_smallint, QStringLiteral("4"));
    m_model->Insert(*counted, QStringLiteral("kontakt"));
    TZelFields reordered;
    reordered.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("e"));
    reordered.AddField(QStringLiteral("pocet"), zft_smallint, QStringLiteral("5"));
    reordered.AddField(QStringLiteral("ident"), zft_autoinc);
    // The key field comes last here and still gets key 5, as checked below.
    m_model->Insert(reordered, QStringLiteral("kontakt"));
    // Rows 1 to 3 have no pocet and so become 9; row 6 is inserted after this update, so its pocet
    // stays NULL.
    m_model->ExecSQL({QStringLiteral("UPDATE kontakt SET pocet = 9 WHERE pocet IS NULL")});
    m_model->Insert(*Row(0, QStringLiteral("f")), QStringLiteral("kontakt"));
    m_model->CommitWork();
    EXPECT_EQ(Committed(), QStringList({"1:a", "2:b", "3:bez názvu", "4:d", "5:e", "6:f"}));
    EXPECT_EQ(reordered.FindField(QStringLiteral("ident"))->GetAsInteger(), 5);

    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT ident, pocet FROM kontakt ORDER BY ident");
    s.Execute();
    QStringList counts;
    for (const auto& row : s.Rows)
        counts << row->GetField(1)->GetText();
    // Row by row: 1 to 3 were set by the update, 4 and 5 keep their own counts, and 6 is NULL,
    // which reads as an empty text.
    EXPECT_EQ(counts, QStringList({"9", "9", "9", "4", "5", ""})) << "a NULL integer reads as an empty text";
}

// A run of brackets that keeps its statements (one per imported message): inserts of two shapes
// in turns and a select with a new value each time write and read each bracket's own rows, a
// rolled-back bracket takes its rows back and the next one goes on, and after the run the
// connection's own change of the table's structure goes through.
TEST_P(IbModelTest, KeptStatementsServeLaterBrackets)
{
    // Texts read by the select in each round, collected as "nazev=pocet" of the counted row.
    QStringList read;
    {
        // The kept statements last until the closing brace; the ALTER TABLE after the block shows
        // they no longer hold the table once it is gone.
        const TKeepPrepared keep(*m_model);
        for (int round = 1; round <= 3; ++round) {
            // Each round inserts a plain row and a counted row, then reads the counted row back
            // through a parameter. Round 2 rolls back, yet generator values are not given back, so
            // round 3 gets keys 5 and 6.
            m_model->BeginWork();
            m_model->Insert(*Row(0, QStringLiteral("plain %1").arg(round)), QStringLiteral("kontakt"));
            auto counted = Row(0, QStringLiteral("counted %1").arg(round));
            counted->AddField(QStringLiteral("pocet"), zft_smallint, QString::number(round));
            m_model->Insert(*counted, QStringLiteral("kontakt"));
            TZelSelector s(m_model.get());
            s.SQL << QStringLiteral("SELECT nazev, pocet FROM kontakt WHERE ident=:id");
            // The parameter is set anew each round; marking it modified makes the select use the
            // new value rather than the one from the last round.
            TZelField* id = s.GetParams().AddField(QStringLiteral("id"), zft_integer);
            id->SetAsInteger(counted->FindField(QStringLiteral("ident"))->GetAsInteger());
            id->SetModified(true);
            s.Execute();
            for (const auto& row : s.Rows)
                read << row->GetField(0)->GetText() + u'=' + row->GetField(1)->GetText();
            if (round == 2)
                m_model->RollbackWork();
            else
                m_model->CommitWork();
        }
        // Keys 3 and 4 were used by the rolled-back round 2 and are missing from what was
        // committed.
        EXPECT_EQ(Committed(), QStringList({"1:plain 1", "2:counted 1", "5:plain 3", "6:counted 3"}));
    }
    // Round 2's row is read before its rollback, inside its own bracket, so it still appears among
    // the values read.
    EXPECT_EQ(read, QStringList({"counted 1=1", "counted 2=2", "counted 3=3"}));
    EXPECT_EQ(MessageOf([&] { m_model->ExecSQL({QStringLiteral("ALTER TABLE kontakt DROP pocet")}); }), QString());
}

// Rows copied from one list share its layout: a run of them writes through one checked statement,
// yet each row still writes its own fields (one with a field left empty, one whose layout was
// changed after copying), and numbers kept beside their texts are written as their texts read.
TEST_P(IbModelTest, CopiesOfOneLayoutWriteTheirOwnFieldsAndNumbersAsTheirTextsRead)
{
    // The layout each row is copied from with Assign: key, text, double, small integer and
    // timestamp.
    TZelFields shape;
    shape.AddField(QStringLiteral("ident"), zft_autoinc);
    shape.AddField(QStringLiteral("nazev"), zft_string);
    shape.AddField(QStringLiteral("castka"), zft_float);
    shape.AddField(QStringLiteral("pocet"), zft_smallint);
    shape.AddField(QStringLiteral("zmena"), zft_datetime);
    // One row to insert: its name, its double (NaN for none), its count, and an optional change to
    // the copied layout.
    struct Case
    {
        const char* nazev;
        double castka; // NaN: left empty
        int pocet;
        std::function<void(TZelFields&)> change;
    };
    const double empty = std::numeric_limits<double>::quiet_NaN();
    // Case e drops pocet after copying, so its pocet is NULL; case f drops nazev and adds
    // poznamka, so its name takes the column default and its memo holds "f".
    const std::vector<Case> cases = {
        {"a", 0.1 + 0.2, 1, {}},
        {"b", 1.0 / 3, -7, {}},
        {"c", empty, 3, {}},
        {"d", 123456789.123456789, 0, {}},
        {"e", -0.0, 5, [](TZelFields& row) { row.RemoveField(QStringLiteral("pocet")); }},
        {"f", 1e300, 6,
         [](TZelFields& row) {
             row.RemoveField(QStringLiteral("nazev"));
             row.AddField(QStringLiteral("poznamka"), zft_memo, QStringLiteral("f"));
         }},
        {"g", 2.5, 7, {}},
    };
    // All 14 inserts share one bracket: the typed rows get keys 1 to 7, and their text twins get 8
    // to 14.
    m_model->BeginWork();
    std::vector<std::unique_ptr<TZelFields>> inserted;
    for (const Case& c : cases) {
        auto owned = std::make_unique<TZelFields>();
        TZelFields& row = *owned;
        // Each row starts as a copy of the layout, so every row shares the layout until a case
        // changes it.
        row.Assign(shape);
        row.FindField(QStringLiteral("nazev"))->SetText(QLatin1String(c.nazev));
        if (!std::isnan(c.castka))
            row.FindField(QStringLiteral("castka"))->SetAsFloat(c.castka);
        row.FindField(QStringLiteral("pocet"))->SetAsInteger(c.pocet);
        row.FindField(QStringLiteral("zmena"))->SetAsDateTime(45306.5);
        if (c.change)
            c.change(row);
        m_model->Insert(row, QStringLiteral("kontakt"));
        inserted.push_back(std::move(owned));
    }
    // The same values again, given as texts only: independent rows to compare with.
    for (const auto& row : inserted) {
        TZelFields texts;
        for (const auto& field : *row) {
            TZelField* copy = texts.AddField(field->Name(), field->Kind());
            // The key field is left without text so the twin draws its own key, 7 more than its
            // original.
            if (field->Kind() != zft_autoinc)
                copy->SetText(field->GetText());
        }
        m_model->Insert(texts, QStringLiteral("kontakt"));
    }
    m_model->CommitWork();

    TZelSelector s(m_model.get());
    // IS NOT DISTINCT FROM counts two NULLs as equal, which case c (no castka) and case e (no
    // pocet) need; zmena is set in every row, so a plain = is enough there.
    s.SQL << QStringLiteral("SELECT a.nazev, a.poznamka, a.pocet,"
                            " CASE WHEN a.castka IS NOT DISTINCT FROM b.castka AND a.pocet IS NOT DISTINCT FROM b.pocet"
                            " AND a.zmena = b.zmena THEN 'same' ELSE 'differ' END"
                            " FROM kontakt a JOIN kontakt b ON b.ident = a.ident + 7 WHERE a.ident <= 7"
                            " ORDER BY a.ident");
    s.Execute();
    QStringList rows;
    for (const auto& r : s.Rows)
        rows << r->GetField(0)->GetText() + u'|' + r->GetField(1)->GetText() + u'|' + r->GetField(2)->GetText() + u'|'
                    + r->GetField(3)->GetText();
    // Each row reads as name|memo|count|comparison: e shows an empty count, f shows the default
    // name with its memo, and every pair is "same".
    EXPECT_EQ(rows, QStringList({"a||1|same", "b||-7|same", "c||3|same", "d||0|same", "e|||same", "bez názvu|f|6|same",
                                 "g||7|same"}));
}

// An insert binds every value straight from its field (numbers and dates as the values they keep,
// texts encoded into the statement's buffer); the statement the model builds from the fields'
// texts is the way it is checked against. Each row of the table goes in both ways in one bracket,
// and a connection of the client library's own reads both back: they must be the same row.
TEST_P(IbModelTest, AnInsertWritesWhatTheStatementBuiltFromTheTextsWrites)
{
    // A second table adds the kinds kontakt lacks: a fixed-length CHAR(4) and a 64-bit BIGINT.
    m_model->ExecScriptText(QStringLiteral(
        "CREATE TABLE hodnoty (ident INTEGER NOT NULL PRIMARY KEY, nazev VARCHAR(40), kod CHAR(4), velke BIGINT,\n"
        "  pocet SMALLINT, castka DOUBLE PRECISION, cena NUMERIC(15,2), datum DATE, zmena TIMESTAMP);\n"
        "CREATE GENERATOR GEN_HODNOTY;\n"));
    using Fill = std::function<void(TZelFields&)>;
    const auto field = [](TZelFields& row, const char* name) { return row.FindField(QLatin1String(name)); };
    // The double after 0.7: times ten it rounds to 7, yet its 15 digits read back as 0.7.
    const double besideSeventenths = std::nextafter(0.7, 1.0);
    // Each case fills the same fields twice: once in a row that Insert binds, once in a row
    // written through InsertSQL. Case k therefore becomes rows 2k and 2k+1 of the result.
    const std::vector<std::pair<const char*, Fill>> cases = {
        {"typed values and Czech texts",
         [&](TZelFields& r) {
             field(r, "nazev")->SetText(QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy"));
             field(r, "kod")->SetText(QStringLiteral("ŘŽ"));
             // The smallest 32-bit integer goes into the BIGINT column; pocet takes the smallest
             // SMALLINT.
             field(r, "velke")->SetAsInteger(std::numeric_limits<int>::min());
             field(r, "pocet")->SetAsInteger(-32768);
             field(r, "castka")->SetAsFloat(0.25);
             field(r, "cena")->SetAsFloat(1234567.5);
             field(r, "datum")->SetAsDate(36526);
             field(r, "zmena")->SetAsDateTime(45306.5);
         }},
        {"numbers their text rounds",
         [&](TZelFields& r) {
             field(r, "castka")->SetAsFloat(0.1 + 0.2);
             // A 15-digit timestamp fraction and a cena with more decimals than NUMERIC(15,2)
             // keeps: both ways must round them alike.
             field(r, "cena")->SetAsFloat(2.675);
             field(r, "zmena")->SetAsDateTime(45306.123456789);
         }},
        {"numbers beside short decimals",
         [&](TZelFields& r) {
             field(r, "castka")->SetAsFloat(besideSeventenths);
             field(r, "cena")->SetAsFloat(-0.07);
             field(r, "pocet")->SetAsInteger(32767);
         }},
        {"a negative zero, a third",
         [&](TZelFields& r) {
             field(r, "castka")->SetAsFloat(-0.0);
             field(r, "cena")->SetAsFloat(1.0 / 3);
             field(r, "velke")->SetAsInteger(0);
         }},
        {"a huge number, a tiny one", [&](TZelFields& r) {
             field(r, "castka")->SetAsFloat(1e300);
             field(r, "cena")->SetAsFloat(1e-20);
         }},
        {"blank and empty values",
         [&](TZelFields& r) {
             // Texts of blanks only count as empty: nazev, kod, velke and pocet all come out NULL,
             // as row 10 checks below.
             field(r, "nazev")->SetAsString(QStringLiteral("   "));
             field(r, "kod")->SetText(QString());
             field(r, "pocet")->SetAsString(QStringLiteral(" "));
         }},
        {"texts with blanks around",
         [&](TZelFields& r) {
             // Blanks around texts and numbers are trimmed, CHAR(4) pads "x" to "x   " again, and
             // the comma is taken as the decimal separator for castka.
             field(r, "nazev")->SetAsString(QStringLiteral("  kraj  "));
             field(r, "kod")->SetAsString(QStringLiteral(" x "));
             field(r, "velke")->SetAsString(QStringLiteral(" 42 "));
             field(r, "castka")->SetAsString(QStringLiteral(" 3,14159265358979323846 "));
         }},
        {"numbers given as texts, a 64-bit one",
         [&](TZelFields& r) {
             // One more than 2 to the 53rd, the first integer a double cannot hold; reading back
             // all its digits shows the text did not pass through a double.
             field(r, "velke")->SetText(QStringLiteral("9007199254740993"));
             field(r, "pocet")->SetText(QStringLiteral("-7"));
             field(r, "cena")->SetText(QStringLiteral("0,1"));
         }},
        {"dates before 1899 and dates as texts",
         [&](TZelFields& r) {
             // Day 0 is 30.12.1899 (SetAsDate(2) is 1.1.1900), so -5.25 is day -5, 25.12.1899,
             // with a quarter day of 06:00, as the last check expects.
             field(r, "datum")->SetText(QStringLiteral("1.1.1850"));
             field(r, "zmena")->SetAsDateTime(-5.25);
         }},
        {"dates as texts", [&](TZelFields& r) {
             field(r, "datum")->SetText(QStringLiteral("29.2.2024"));
             field(r, "zmena")->SetText(QStringLiteral("31.12.1999 23:59:59"));
         }},
    };
    // A row with every column of hodnoty, the key first; empty fields are left out of both kinds
    // of insert.
    const auto newRow = [] {
        auto row = std::make_unique<TZelFields>();
        row->AddField(QStringLiteral("ident"), zft_autoinc);
        row->AddField(QStringLiteral("nazev"), zft_string);
        row->AddField(QStringLiteral("kod"), zft_string);
        row->AddField(QStringLiteral("velke"), zft_integer);
        row->AddField(QStringLiteral("pocet"), zft_smallint);
        row->AddField(QStringLiteral("castka"), zft_float);
        row->AddField(QStringLiteral("cena"), zft_float);
        row->AddField(QStringLiteral("datum"), zft_date);
        row->AddField(QStringLiteral("zmena"), zft_datetime);
        return row;
    };
    // A model opened by setting its fields and calling Connect, so that the test can reach the
    // protected InsertSQL.
    OpenModelAccess model;
    model.Database = m_database;
    model.User = m_user;
    model.Password = m_password;
    model.Connect();
    model.BeginWork();
    // Insert draws its own key; the twin takes the next key from NextId, so each pair sits on two
    // consecutive keys.
    for (const auto& [what, fill] : cases) {
        auto inserted = newRow();
        fill(*inserted);
        model.Insert(*inserted, QStringLiteral("hodnoty"));
        // Insert must write the drawn key into the key field as well as into LastId.
        EXPECT_EQ(inserted->GetField(0)->GetAsInteger(), model.LastId) << what << ": the key field takes the key";
        auto built = newRow();
        fill(*built);
        built->GetField(0)->SetAsInteger(model.NextId(QStringLiteral("hodnoty")));
        model.InsertSQL(*built, QStringLiteral("hodnoty"));
    }
    // Committed and disconnected first, so the raw reader on its own attachment sees every row.
    model.CommitWork();
    model.Disconnect();

    fb::ConnectParams params;
    params.database = m_database;
    params.user = m_user;
    params.password = m_password;
    // A connection made straight through the client library, with nothing of the model between the
    // stored rows and the texts compared.
    fb::Attachment reader = fb::Attachment::attach(params);
    fb::Transaction tr;
    tr.start(reader);
    fb::Statement select(reader, tr, QStringLiteral("SELECT * FROM hodnoty ORDER BY ident"));
    fb::Cursor cursor = select.open(tr);
    std::vector<QStringList> rows;
    while (cursor.next()) {
        const fb::Row& r = cursor.row();
        QStringList cells;
        // Column 0 is ident, which differs within each pair, so the comparison starts at column 1.
        for (int c = 1; c < r.count(); ++c) {
            if (r.isNull(c))
                cells << QStringLiteral("NULL");
            else if (r.column(c).name == QLatin1String("CASTKA")) // every bit of the double
                cells << QString::number(r.asDouble(c), 'g', 17) + (std::signbit(r.asDouble(c)) ? "-" : "");
            else
                cells << r.asText(c);
        }
        rows.push_back(cells);
    }
    cursor.close();
    tr.commit();
    // Both lines together: every case wrote exactly two rows.
    ASSERT_EQ(rows.size(), 2 * cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(rows[2 * i], rows[2 * i + 1]) << cases[i].first;
    // The ways could agree on a wrong value: a few cells as they must read (case k is row 2k).
    EXPECT_EQ(rows[0].mid(0, 3), QStringList({"Příliš žluťoučký kůň úpěl ďábelské ódy", "ŘŽ  ", "-2147483648"}));
    // Case 2 stored besideSeventenths, yet the column holds 0.7 exactly.
    EXPECT_EQ(rows[4][4], QString::number(0.7, 'g', 17)) << "a number goes in as its text reads";
    // Case 3's -0.0 comes out as plain 0, without the sign marker.
    EXPECT_EQ(rows[6][4], QStringLiteral("0")) << "a negative zero's text is 0";
    EXPECT_EQ(rows[8][4], QString::number(1e300, 'g', 17));
    EXPECT_EQ(rows[10].mid(0, 4), QStringList({"NULL", "NULL", "NULL", "NULL"})) << "blank texts are left out";
    EXPECT_EQ(rows[12].mid(0, 5), QStringList({"kraj", "x   ", "42", "NULL", "3.1415926535897931"}));
    EXPECT_EQ(rows[14][2], QStringLiteral("9007199254740993"));
    // Columns 6 and 7 of case 8 are datum and zmena.
    EXPECT_EQ(rows[16].mid(6, 2), QStringList({"1850-01-01", "1899-12-25 06:00:00.000"}))
        << "dates before 1899 are written as they are, never as NULL";
}

// A where list with fields restricts the update or delete to matching rows; an empty where list
// restricts nothing.
TEST_P(IbModelTest, UpdateWithAnEmptyWhereListChangesEveryRow)
{
    for (const char* name : {"a", "b", "c"})
        m_model->Insert(*Row(0, QString::fromLatin1(name)), QStringLiteral("kontakt"));
    TZelFields set;
    set.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("x"));
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("2"));
    m_model->Update(set, &where, QStringLiteral("kontakt"));
    EXPECT_EQ(Committed(), QStringList({"1:a", "2:x", "3:c"}));

    TZelFields none;
    set.GetField(0)->SetText(QStringLiteral("y"));
    // The same set list, now with "y", meets the empty list and so changes all three rows.
    m_model->Update(set, &none, QStringLiteral("kontakt"));
    EXPECT_EQ(Committed(), QStringList({"1:y", "2:y", "3:y"}));

    m_model->Delete(&where, QStringLiteral("kontakt"));
    EXPECT_EQ(Committed(), QStringList({"1:y", "3:y"}));
}

// RowsAffected is -1 until CountAffectedRows is switched on; after that it reports each update or
// delete, including 0 when nothing matched.
TEST_P(IbModelTest, UpdatesAndDeletesCountTheirRowsWhenAsked)
{
    for (const char* name : {"a", "b", "c"})
        m_model->Insert(*Row(0, QString::fromLatin1(name)), QStringLiteral("kontakt"));
    TZelFields set;
    set.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("x"));
    TZelFields none;
    m_model->Update(set, &none, QStringLiteral("kontakt"));
    EXPECT_EQ(m_model->RowsAffected(), -1) << "not counted unless asked";
    m_model->CountAffectedRows = true;
    m_model->Update(set, &none, QStringLiteral("kontakt"));
    EXPECT_EQ(m_model->RowsAffected(), 3);
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("7"));
    m_model->BeginWork();
    m_model->Update(set, &where, QStringLiteral("kontakt"));
    // ident 7 does not exist, so the update matches no row.
    EXPECT_EQ(m_model->RowsAffected(), 0) << "a compare-and-set that found nothing";
    where.GetField(0)->SetText(QStringLiteral("2"));
    m_model->Delete(&where, QStringLiteral("kontakt"));
    EXPECT_EQ(m_model->RowsAffected(), 1);
    m_model->CommitWork();
}

// One row of every kind goes in; the select reads it back through a parameter, and a second select
// filters rows in OnRow.
TEST_P(IbModelTest, SelectBuildsTheTemplateAndReadsEveryKind)
{
    QByteArray photo;
    // 300 bytes from char(i), which wrap around, so the stream holds every byte value at least
    // once, zero included.
    for (int i = 0; i < 300; ++i)
        photo.append(char(i));
    auto row = Row(0, QStringLiteral("Řeřicha"));
    row->AddField(QStringLiteral("poznamka"), zft_memo, QStringLiteral("Příliš žluťoučký kůň\núpěl ďábelské ódy"));
    auto* foto = static_cast<TZelStreamField*>(row->AddField(QStringLiteral("foto"), zft_stream));
    foto->Stream() = photo;
    row->AddField(QStringLiteral("datum"), zft_date)->SetAsDate(2); // 1.1.1900
    row->AddField(QStringLiteral("zmena"), zft_datetime)->SetAsDateTime(45306.5);
    // Float texts are given with a decimal comma and read back the same way.
    row->AddField(QStringLiteral("castka"), zft_float, QStringLiteral("1234,5"));
    row->AddField(QStringLiteral("cena"), zft_float, QStringLiteral("99,95"));
    row->AddField(QStringLiteral("pocet"), zft_smallint, QStringLiteral("-3"));
    row->AddField(QStringLiteral("aktivni"), zft_boolean, QStringLiteral("1"));
    m_model->Insert(*row, QStringLiteral("kontakt"));
    // This row is excluded by the parameter below, so the select returns only the first row.
    m_model->Insert(*Row(0, QStringLiteral("druhý")), QStringLiteral("kontakt"));

    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT ident, nazev, poznamka, foto, datum, zmena, castka, cena, pocet, aktivni")
          << QStringLiteral("FROM kontakt WHERE nazev <> :jmeno ORDER BY ident");
    s.GetParams().AddField(QStringLiteral("jmeno"), zft_string)->SetText(QStringLiteral("druhý"));
    s.Execute();

    // Boolean columns are left out of a result template; a small integer reads as an integer.
    QStringList kinds;
    // Result field names are compared lower-cased; pocet reads as 0 here, while the table
    // definition read by GetTableFields reports 9 for it.
    for (const auto& f : s.ResultFields)
        kinds << f->Name().toLower() + u'=' + QString::number(f->Kind());
    EXPECT_EQ(kinds, QStringList({"ident=0", "nazev=1", "poznamka=6", "foto=7", "datum=2", "zmena=3", "castka=4",
                                  "cena=4", "pocet=0"}));
    ASSERT_EQ(s.Rows.Count(), 1);
    EXPECT_EQ(s.RecordCount, 1);
    const TZelFields& r = *s.Rows.GetRow(0);
    EXPECT_EQ(r.FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("Řeřicha"));
    EXPECT_EQ(r.FindField(QStringLiteral("poznamka"))->GetText(), QStringLiteral("Příliš žluťoučký kůň\núpěl ďábelské ódy"));
    EXPECT_EQ(static_cast<TZelStreamField*>(r.FindField(QStringLiteral("foto")))->GetStream(), photo);
    EXPECT_EQ(r.FindField(QStringLiteral("datum"))->GetDisplayText(), QStringLiteral("1.1.1900"));
    EXPECT_EQ(r.FindField(QStringLiteral("zmena"))->GetDisplayText(), QStringLiteral("15.1.2024 12:00:00"));
    EXPECT_EQ(r.FindField(QStringLiteral("castka"))->GetText(), QStringLiteral("1234,5"));
    EXPECT_EQ(r.FindField(QStringLiteral("cena"))->GetText(), QStringLiteral("99,95"));
    EXPECT_EQ(r.FindField(QStringLiteral("pocet"))->GetText(), QStringLiteral("-3"));

    TZelSelector filtered(m_model.get());
    filtered.SQL << QStringLiteral("SELECT ident FROM kontakt");
    // OnRow refuses every row but ident 2; RecordCount counts only the accepted row.
    filtered.OnRow = [](TZelFields& row, bool& accept) { accept = row.GetField(0)->GetAsInteger() == 2; };
    filtered.Execute();
    EXPECT_EQ(filtered.Rows.Count(), 1);
    EXPECT_EQ(filtered.RecordCount, 1);
}

// A select whose OnRow keeps no row reads every row into the row it refused before: each row must
// still read as it would into a fresh one, NULLs after values included.
TEST_P(IbModelTest, RowsReadIntoARefusedRowReadAsTheyWouldIntoAFreshOne)
{
    // Rows 2 to 5 each leave different columns NULL, so a row read after a fuller one has to clear
    // every value the earlier row left behind.
    m_model->ExecScriptText(QStringLiteral(
        "INSERT INTO kontakt VALUES (1, 'plný', 'poznámka', x'0102', '2024-01-05', '2024-01-05 10:30:00', 1.5, 2.25, 3, TRUE);\n"
        "INSERT INTO kontakt (ident) VALUES (2);\n"
        "INSERT INTO kontakt (ident, nazev, aktivni) VALUES (3, NULL, FALSE);\n"
        "INSERT INTO kontakt VALUES (4, 'zase', NULL, x'03', NULL, '2023-12-31 23:59:59', NULL, 7, NULL, NULL);\n"
        "INSERT INTO kontakt (ident, nazev) VALUES (5, '');\n"));
    const QString sql = QStringLiteral("SELECT ident, nazev, poznamka, foto, datum, zmena, castka, cena, pocet, aktivni "
                                       "FROM kontakt ORDER BY ident");
    // Each field is shown as name=text/old text, with * when modified and - when not, and a
    // stream's bytes as hex, so any value left over from an earlier row would change the
    // description.
    const auto describe = [](const TZelFields& row) {
        QStringList parts;
        for (const auto& f : row) {
            QString part = f->Name() + u'=' + f->GetText() + u'/' + f->OldText() + (f->Modified() ? u'*' : u'-');
            if (const auto* stream = dynamic_cast<const TZelStreamField*>(f.get()))
                part += u'#' + QString::fromLatin1(stream->GetStream().toHex());
            parts << part;
        }
        return parts.join(u' ');
    };
    // The reference: every row read into a field list of its own.
    TZelSelector kept(m_model.get());
    kept.SQL << sql;
    kept.Execute();
    QStringList fresh;
    for (const auto& row : kept.Rows)
        fresh << describe(*row);
    ASSERT_EQ(fresh.size(), 5);

    // Refused rows are also changed and hooked by the handler: none of it may reach the next row.
    TZelSelector refusing(m_model.get());
    refusing.SQL << sql;
    QStringList seen;
    // Each refused row is described, then overwritten and given a change hook before being
    // refused. If the same list were reused without being reset, the overwritten name or a call of
    // the hook would show up in seen.
    refusing.OnRow = [&](TZelFields& row, bool& accept) {
        seen << describe(row);
        row.GetField(1)->SetText(QStringLiteral("přepsáno"));
        row.SetOnRecordChange([&](TZelField&) { seen << QStringLiteral("a hook of an earlier row"); });
        accept = false;
    };
    refusing.Execute();
    // Every refused row must read exactly as the matching fresh row did.
    EXPECT_EQ(seen, fresh);
    EXPECT_EQ(refusing.Rows.Count(), 0);
}

// The 25 rows are committed before the select, so the background read has exactly 25 rows to
// count.
TEST_P(IbModelTest, BackgroundSelectCountsAllRowsFirstThenDeliversThem)
{
    m_model->BeginWork();
    for (int i = 0; i < 25; ++i)
        m_model->Insert(*Row(0, QStringLiteral("r%1").arg(i)), QStringLiteral("kontakt"));
    m_model->CommitWork();

    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT ident, nazev FROM kontakt ORDER BY ident");
    s.Background = true;
    int counted = -1;
    int done = 0;
    // The count handler is called before Execute returns; rows and OnDone come later, through the
    // event loop.
    s.OnRecordCount = [&](int count) { counted = count; };
    s.OnDone = [&](TZelSelector&) { ++done; };
    s.Execute();
    EXPECT_EQ(counted, 25) << "the count is known when the select returns";
    // Runs the event loop until OnDone has fired once, failing if it never does.
    ASSERT_TRUE(ProcessEventsUntil([&] { return done == 1; }));
    ASSERT_EQ(s.Rows.Count(), 25);
    EXPECT_EQ(s.Rows.GetRow(24)->GetField(1)->GetText(), QStringLiteral("r24"));
    // The model takes statements again, and the short read transaction is gone.
    EXPECT_FALSE(m_model->Fetching());
    EXPECT_FALSE(m_model->InTransaction());
    m_model->ExecSQL({QStringLiteral("DROP TABLE kontakt")});
}

// Each result column gets a field of its own even when names repeat; a repeated name gets a
// numeric suffix that no other column uses.
TEST_P(IbModelTest, ColumnsOfOneNameEachFillAFieldOfTheirOwn)
{
    m_model->Insert(*Row(1, QStringLiteral("a")), QStringLiteral("kontakt"));
    m_model->Insert(*Row(2, QStringLiteral("b")), QStringLiteral("kontakt"));
    struct Case
    {
        const char* sql;
        QStringList fields; // "name=text" of the one row
    } cases[] = {
        {"SELECT 1 AS x, 2 AS x, 3 AS x_2 FROM RDB$DATABASE", {"x=1", "x_3=2", "x_2=3"}},
        {"SELECT a.ident, b.ident, b.nazev FROM kontakt a JOIN kontakt b ON b.ident = a.ident + 1",
         {"ident=1", "ident_2=2", "nazev=b"}},
    };
    for (const Case& c : cases) {
        TZelSelector s(m_model.get());
        s.SQL << QString::fromUtf8(c.sql);
        s.Execute();
        ASSERT_EQ(s.Rows.Count(), 1) << c.sql;
        QStringList got;
        for (const auto& field : *s.Rows.GetRow(0))
            got << field->Name() + u'=' + field->GetText();
        EXPECT_EQ(got, c.fields) << c.sql;
    }
}

// nadrizene refers to oddeleni itself, so writing a 0 back would point at a department that does
// not exist and fail.
TEST_P(IbModelTest, NullNumbersReadEmptyAndAnUnchangedRowKeepsThemNull)
{
    m_model->ExecScriptText(QStringLiteral(
        "CREATE TABLE oddeleni (ident INTEGER NOT NULL PRIMARY KEY, nadrizene INTEGER REFERENCES oddeleni (ident),\n"
        "  rozpocet DOUBLE PRECISION, nazev VARCHAR(20));\n"
        "INSERT INTO oddeleni (ident, nazev) VALUES (1, 'ředitelství');\n"));
    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT ident, nadrizene, rozpocet, nazev FROM oddeleni");
    s.Execute();
    ASSERT_EQ(s.Rows.Count(), 1);
    TZelFields& row = *s.Rows.GetRow(0);
    // A NULL integer and a NULL double both read as empty text, while their numeric values read as
    // 0.
    EXPECT_EQ(row.FindField(QStringLiteral("nadrizene"))->GetText(), QString());
    EXPECT_EQ(row.FindField(QStringLiteral("rozpocet"))->GetText(), QString());
    EXPECT_EQ(row.FindField(QStringLiteral("nadrizene"))->GetAsInteger(), 0);
    EXPECT_EQ(row.FindField(QStringLiteral("rozpocet"))->GetAsFloat(), 0.0);

    // Written back as read: the foreign key stays NULL instead of pointing at a department 0.
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("1"));
    // The row read above goes back unchanged; the empty message means the update did not fail.
    EXPECT_EQ(MessageOf([&] { m_model->Update(row, &where, QStringLiteral("oddeleni")); }), QString());
    TZelSelector check(m_model.get());
    check.SQL << QStringLiteral("SELECT COUNT(*) FROM oddeleni WHERE nadrizene IS NULL AND rozpocet IS NULL");
    check.Execute();
    EXPECT_EQ(check.Rows.GetRow(0)->GetField(0)->GetText(), QStringLiteral("1"));
}

// The first row computes 10/(1-2) fine; the second divides by zero while it is fetched, after the
// statement has already opened.
TEST_P(IbModelTest, AFailureFetchingALaterRowNamesTheStatement)
{
    const QString sql = QStringLiteral("SELECT 10/(n-2) AS podil FROM (SELECT 1 AS n FROM RDB$DATABASE "
                                       "UNION ALL SELECT 2 FROM RDB$DATABASE)");
    TZelSelector s(m_model.get());
    s.SQL << sql;
    const QString message = MessageOf([&] { s.Execute(); });
    // The message starts with the SQL itself followed by CR LF, and then the engine's division
    // error.
    EXPECT_TRUE(message.startsWith(sql + QStringLiteral("\r\n"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("divi"), Qt::CaseInsensitive)) << message.toStdString();
}

// A background fetch inside an open bracket blocks its commit until the fetch is done.
TEST_P(IbModelTest, ACommitWaitsForNoBackgroundFetchOfItsBracket)
{
    m_model->BeginWork();
    for (int i = 0; i < 5; ++i)
        m_model->Insert(*Row(0, QStringLiteral("r%1").arg(i)), QStringLiteral("kontakt"));
    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT ident, nazev, poznamka FROM kontakt ORDER BY ident");
    s.Background = true;
    int done = 0;
    s.OnDone = [&](TZelSelector&) { ++done; };
    s.Execute();
    // The commit is refused with a message, and the bracket stays open for a later commit.
    EXPECT_FALSE(MessageOf([&] { m_model->CommitWork(); }).isEmpty()) << "refused while the fetch reads in the bracket";
    EXPECT_TRUE(m_model->InTransaction());
    ASSERT_TRUE(ProcessEventsUntil([&] { return done == 1; }));
    EXPECT_EQ(s.Rows.Count(), 5);
    // The refused commit did not disturb the fetch: all 5 rows arrive and no fetch error is set.
    EXPECT_TRUE(s.FetchError.isEmpty()) << s.FetchError.toStdString();
    m_model->CommitWork();
    EXPECT_EQ(Committed().size(), 5);
}

// 5000000000 needs more than 32 bits; the product -5000000000000000 still fits in 64 bits.
TEST_P(IbModelTest, BigintsKeepTheirDigitsAndFloatsTheDigitsTheirTypeHolds)
{
    m_model->ExecSQL({QStringLiteral("CREATE TABLE velke (ident BIGINT NOT NULL PRIMARY KEY, podil FLOAT)")});
    TZelFields row;
    row.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("5000000000"));
    row.AddField(QStringLiteral("podil"), zft_float, QStringLiteral("0,1"));
    m_model->Insert(row, QStringLiteral("velke"));
    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT ident, podil, CAST(-5000000000 AS BIGINT) * 1000000 AS nejmensi FROM velke");
    s.Execute();
    ASSERT_EQ(s.Rows.Count(), 1);
    EXPECT_EQ(s.Rows.GetRow(0)->GetField(0)->GetText(), QStringLiteral("5000000000"));
    // The FLOAT column reads as 0,1, not as the longer digits its single-precision value would
    // give at double precision.
    EXPECT_EQ(s.Rows.GetRow(0)->GetField(1)->GetText(), QStringLiteral("0,1"));
    EXPECT_EQ(s.Rows.GetRow(0)->GetField(2)->GetText(), QStringLiteral("-5000000000000000"));
    // Such a value is no 32-bit key: asking for one fails instead of wrapping.
    EXPECT_THROW(s.Rows.GetRow(0)->GetField(0)->GetAsInteger(), ConvertError);
}

// Through the protected OpenStatement and ReadRecord, a row is read into fields of the test's own
// choosing.
TEST_P(IbModelTest, ABooleanColumnIsReadThroughItsText)
{
    auto row = Row(0, QStringLiteral("a"));
    row->AddField(QStringLiteral("aktivni"), zft_boolean, QStringLiteral("1"));
    m_model->Insert(*row, QStringLiteral("kontakt"));
    OpenModelAccess access;
    access.Database = m_database;
    access.User = m_user;
    access.Password = m_password;
    access.Connect();
    // The second column is the integer ident under the alias flag, so that an integer is read into
    // a boolean field.
    auto ds = access.OpenStatement(TZelStatement(QStringList{QStringLiteral("SELECT aktivni, ident AS flag FROM kontakt")}));
    ASSERT_FALSE(ds->Eof());
    TZelFields fields;
    fields.AddField(QStringLiteral("aktivni"), zft_boolean);
    fields.AddField(QStringLiteral("flag"), zft_boolean); // an integer 1 reads as true as well
    access.ReadRecord(*ds, fields);
    EXPECT_EQ(fields.GetField(0)->GetText(), QStringLiteral("1"));
    EXPECT_EQ(fields.GetField(1)->GetText(), QStringLiteral("1"));
    // Reading sets each field through SetText, so the field list counts as modified afterwards.
    EXPECT_TRUE(fields.Modified()) << "stored through SetText, which flags the change";
}

// A failing statement is reported with its SQL; outside a bracket its transaction is rolled back,
// and inside one it stays open for the caller.
TEST_P(IbModelTest, FailuresInsideAndOutsideABracket)
{
    m_model->Insert(*Row(0, QStringLiteral("a")), QStringLiteral("kontakt"));
    // Outside a bracket the failing statement's own transaction is rolled back.
    auto bad = Row(0, QString(61, u'x'));
    const QString message = MessageOf([&] { m_model->Insert(*bad, QStringLiteral("kontakt")); });
    // The message starts with the insert the model built, followed by CR LF and the engine's
    // reason.
    EXPECT_TRUE(message.startsWith(QStringLiteral("INSERT INTO kontakt (ident, nazev) VALUES ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\r\n"))) << message.toStdString();
    EXPECT_FALSE(m_model->InTransaction());

    // Inside the caller's bracket the transaction stays open for the caller to roll back.
    m_model->BeginWork();
    m_model->Insert(*Row(0, QStringLiteral("b")), QStringLiteral("kontakt"));
    EXPECT_FALSE(MessageOf([&] { m_model->Insert(*bad, QStringLiteral("kontakt")); }).isEmpty());
    EXPECT_TRUE(m_model->InTransaction());
    m_model->RollbackWork();
    EXPECT_EQ(Committed(), QStringList{QStringLiteral("1:a")});

    // A character WIN1250 cannot hold names the field instead of turning into '?'.
    auto greek = Row(0, QStringLiteral("Ωmega"));
    EXPECT_TRUE(MessageOf([&] { m_model->Insert(*greek, QStringLiteral("kontakt")); }).contains(QStringLiteral("\"nazev\"")));
    EXPECT_EQ(Committed(), QStringList{QStringLiteral("1:a")});

    // A missing generator fails before the statement runs, with the engine's message unchanged.
    m_model->ExecSQL({QStringLiteral("CREATE TABLE bez_gen (ident INTEGER, nazev VARCHAR(10))")});
    const QString keyMessage = MessageOf([&] { m_model->Insert(*Row(0, QStringLiteral("k")), QStringLiteral("bez_gen")); });
    EXPECT_FALSE(keyMessage.startsWith(QStringLiteral("INSERT"))) << keyMessage.toStdString();
    EXPECT_TRUE(keyMessage.contains(QStringLiteral("GEN_BEZ_GEN"))) << keyMessage.toStdString();
    EXPECT_FALSE(m_model->InTransaction());

    // An update whose key condition has no value fails instead of changing every row.
    TZelFields set;
    set.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("everything"));
    TZelFields emptyKey;
    // A key field with empty text; the update is refused, and the committed rows stay as they
    // were.
    emptyKey.AddField(QStringLiteral("ident"), zft_integer, QString());
    EXPECT_FALSE(MessageOf([&] { m_model->Update(set, &emptyKey, QStringLiteral("kontakt")); }).isEmpty());
    EXPECT_EQ(Committed(), QStringList{QStringLiteral("1:a")});

    // Bracket failures carry their prefix.
    m_model->Disconnect();
    EXPECT_TRUE(MessageOf([&] { m_model->BeginWork(); }).startsWith(QStringLiteral("Error begin_work : ")));
}

// Transaction statements in a script: outside a bracket a COMMIT has nothing left to do (every
// statement commits on its own); inside one, and for ROLLBACK or SET TRANSACTION, they are
// refused, and the model's own transaction is as it was (the engine used to end it under the
// model's handle, which then crashed).
TEST_P(IbModelTest, TransactionStatementsNeverEndTheModelsTransaction)
{
    // Outside a bracket each statement commits by itself, so these COMMITs find nothing to commit
    // and pass.
    m_model->ExecScriptText(QStringLiteral(
        "INSERT INTO kontakt (ident, nazev) VALUES (101, 'a');\nCOMMIT;\n"
        "INSERT INTO kontakt (ident, nazev) VALUES (102, 'b');\ncommit work;\n"));
    EXPECT_EQ(Committed(), (QStringList{QStringLiteral("101:a"), QStringLiteral("102:b")}));
    EXPECT_FALSE(m_model->InTransaction());

    // Which statements a script may not run: ROLLBACK and SET TRANSACTION are refused always, and
    // COMMIT in either form only inside a bracket.
    const struct {
        bool inBracket;
        const char* statement;
    } refused[] = {{false, "ROLLBACK"}, {false, "SET TRANSACTION"}, {true, "COMMIT"}, {true, "ROLLBACK"}, {true, "COMMIT RETAIN"}};
    for (const auto& c : refused) {
        if (c.inBracket) {
            m_model->BeginWork();
            m_model->Insert(*Row(0, QStringLiteral("v závorce")), QStringLiteral("kontakt"));
        }
        const QString message = MessageOf([&] { m_model->ExecScriptText(QString::fromLatin1(c.statement) + u';'); });
        EXPECT_TRUE(message.contains(QStringLiteral("transakce řídí program"))) << c.statement << ": " << message.toStdString();
        // A refused statement leaves the bracket exactly as it found it: still open inside one,
        // still closed outside.
        EXPECT_EQ(m_model->InTransaction(), c.inBracket) << c.statement;
        if (c.inBracket)
            m_model->RollbackWork();
        EXPECT_EQ(Committed(), (QStringList{QStringLiteral("101:a"), QStringLiteral("102:b")})) << c.statement;
    }
}

// Disconnect rolls back the open bracket; the row inserted before the bracket had already
// committed by itself.
TEST_P(IbModelTest, DisconnectRollsAnOpenBracketBack)
{
    m_model->Insert(*Row(0, QStringLiteral("kept")), QStringLiteral("kontakt"));
    m_model->BeginWork();
    m_model->Insert(*Row(0, QStringLiteral("half done")), QStringLiteral("kontakt"));
    m_model->Disconnect();
    EXPECT_FALSE(m_model->InTransaction());
    EXPECT_EQ(Committed(), QStringList{QStringLiteral("1:kept")});
}

// The other connection is opened and reads before the insert, then reads again in a new bracket
// and must see the new row.
TEST_P(IbModelTest, ReadsSeeWhatOthersCommittedMeanwhile)
{
    auto other = Open();
    EXPECT_TRUE(Committed().isEmpty());
    TZelSelector before(other.get());
    before.SQL << QStringLiteral("SELECT ident FROM kontakt");
    before.Execute();
    EXPECT_EQ(before.Rows.Count(), 0);
    m_model->Insert(*Row(0, QStringLiteral("new")), QStringLiteral("kontakt"));
    // The same connection reads again: no snapshot from its connect keeps the row hidden.
    other->BeginWork();
    TZelSelector after(other.get());
    after.SQL << QStringLiteral("SELECT ident FROM kontakt");
    after.Execute();
    EXPECT_EQ(after.Rows.Count(), 1);
    other->CommitWork();
}

// The column list is read once per table and cached; each call returns a separate copy, and the
// table name is matched without regard to case.
TEST_P(IbModelTest, GetTableFieldsReadsOnceAndGivesIndependentLists)
{
    auto first = m_model->GetTableFields(QStringLiteral("kontakt"));
    QStringList kinds;
    for (const auto& f : *first)
        kinds << f->Name().toLower() + u'=' + QString::number(f->Kind());
    // Unlike a select's result template, the table definition keeps pocet as kind 9 and lists the
    // boolean aktivni as kind 8.
    EXPECT_EQ(kinds, QStringList({"ident=0", "nazev=1", "poznamka=6", "foto=7", "datum=2", "zmena=3", "castka=4",
                                  "cena=4", "pocet=9", "aktivni=8"}));
    // The table goes; the cached columns stay (no second read).
    m_model->ExecSQL({QStringLiteral("DROP TABLE kontakt")});
    // Changing and shrinking the first copy must leave the cache alone: the second copy still has
    // all 10 fields and an empty nazev.
    first->GetField(1)->SetText(QStringLiteral("changed"));
    first->RemoveField(QStringLiteral("ident"));
    auto second = m_model->GetTableFields(QStringLiteral("KONTAKT"));
    ASSERT_EQ(second->Count(), 10);
    EXPECT_EQ(second->GetField(1)->GetText(), QString());
    EXPECT_NE(first.get(), second.get());
}

// Table names come back lower-cased and sorted, without views. GetStoredProc gives the same object
// each time, and it runs a procedure by name with parameters matched to the fields.
TEST_P(IbModelTest, TableNamesAndStoredProcedures)
{
    m_model->ExecScriptText(QStringLiteral(
        "CREATE TABLE Adresa (id INTEGER);\n"
        "CREATE VIEW pohled AS SELECT id FROM adresa;\n"
        "CREATE PROCEDURE soucet (a INTEGER, b DOUBLE PRECISION, d DATE) RETURNS (celkem DOUBLE PRECISION, "
        "den DATE, popis VARCHAR(40)) AS BEGIN celkem = a + b; den = d + 1; popis = 'kůň ' || :a; END;\n"));
    m_model->RefreshTableNames();
    // The template database brings the shipped tables too: check ours, lower-cased and sorted,
    // and that the view is not listed as a table.
    const QStringList& names = m_model->TableNames;
    EXPECT_TRUE(names.contains(QStringLiteral("adresa")));
    EXPECT_TRUE(names.contains(QStringLiteral("kontakt")));
    EXPECT_FALSE(names.contains(QStringLiteral("pohled")));
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    for (const QString& n : names)
        EXPECT_EQ(n, n.toLower());

    TTvStoreProc* proc = m_model->GetStoredProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc, m_model->GetStoredProc());
    proc->Fields.AddField(QStringLiteral("a"), zft_string, QStringLiteral("2"));
    // The field named "B" is matched to parameter b and comes back renamed "b", as the expected
    // values show.
    proc->Fields.AddField(QStringLiteral("B"), zft_float, QStringLiteral("0,5"));
    proc->Fields.AddField(QStringLiteral("d"), zft_string, QStringLiteral("31.12.2023"));
    proc->Execute(QStringLiteral("soucet"));
    QStringList values;
    for (const auto& f : proc->Fields) {
        EXPECT_EQ(f->Kind(), zft_string);
        values << f->Name() + u'=' + f->GetText();
    }
    // Every field, outputs included, is a string field: celkem = 2 + 0,5 = 2,5; den = 31.12.2023 +
    // 1 = 1.1.2024; popis joins 'kůň ' with a.
    EXPECT_EQ(values, QStringList({"a=2", "b=0,5", "d=31.12.2023", "celkem=2,5", "den=1.1.2024", "popis=kůň 2"}));

    proc->Fields.Clear();
    // soucet has no parameter of this name, so the call fails.
    proc->Fields.AddField(QStringLiteral("nonsense"), zft_string, QStringLiteral("1"));
    EXPECT_FALSE(MessageOf([&] { proc->Execute(QStringLiteral("soucet")); }).isEmpty());
}

TEST_P(IbModelTest, AKeyAnotherTransactionHoldsIsAWriteConflictOtherFailuresAreNot)
{
    // Callers that draw unique values retry on a write conflict and on nothing else, so the kind
    // must survive every path a write takes: the one-statement insert, a built update and ExecSQL.
    m_model->ExecScriptText(QStringLiteral("CREATE UNIQUE INDEX kontakt_nazev ON kontakt (nazev);"));
    // The other connection holds an uncommitted 'a' under the unique index on nazev, so inserting
    // 'a' here runs into that key.
    auto other = Open();
    other->BeginWork();
    other->Insert(*Row(0, QStringLiteral("a")), QStringLiteral("kontakt"));
    // Sorts each write's failure into a write conflict, some other abort, or no failure at all.
    const auto kindOf = [](const std::function<void()>& write) -> std::string {
        try {
            write();
        } catch (const WriteConflictError&) {
            return "conflict";
        } catch (const AbortError&) {
            return "other";
        }
        return "none";
    };
    const auto insertA = [&] { m_model->Insert(*Row(0, QStringLiteral("a")), QStringLiteral("kontakt")); };
    EXPECT_EQ(kindOf(insertA), "conflict") << "held by a transaction that has not ended";
    m_model->BeginWork();
    EXPECT_EQ(kindOf(insertA), "conflict") << "inside a bracket too";
    EXPECT_NO_THROW(m_model->Insert(*Row(0, QStringLiteral("b")), QStringLiteral("kontakt")))
        << "the bracket goes on after the refused statement";
    m_model->CommitWork();
    other->CommitWork();
    // Once the holder has committed, a duplicate 'a' still counts as a conflict and not as another
    // kind of failure.
    EXPECT_EQ(kindOf(insertA), "conflict") << "committed";

    TZelFields set;
    set.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("a"));
    TZelFields where;
    where.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("b"));
    EXPECT_EQ(kindOf([&] { m_model->Update(set, &where, QStringLiteral("kontakt")); }), "conflict");
    EXPECT_EQ(kindOf([&] { m_model->ExecSQL({QStringLiteral("UPDATE kontakt SET nazev = 'a'")}); }), "conflict");
    // A missing table and a text that cannot go into a number are failures of other kinds.
    EXPECT_EQ(kindOf([&] { m_model->ExecSQL({QStringLiteral("INSERT INTO nikde (x) VALUES (1)")}); }), "other");
    EXPECT_EQ(kindOf([&] { m_model->ExecSQL({QStringLiteral("UPDATE kontakt SET pocet = 'x'")}); }), "other");
    QStringList names;
    for (const QString& row : Committed())
        names << row.section(u':', 1);
    // The conflicting writes changed nothing: only the other connection's 'a' and this model's 'b'
    // were committed.
    EXPECT_EQ(names, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

// Names each instance Embedded or Server in the test names instead of a number.
INSTANTIATE_TEST_SUITE_P(Places, IbModelTest, ::testing::Values(Place::Embedded, Place::Server),
                         [](const auto& info) {
                             return std::string(info.param == Place::Embedded ? "Embedded" : "Server");
                         });

// The registry finds the model by a name in any case. A failed connect names the database path but
// never the password.
TEST(IbModel, RegistryAndConnectFailures)
{
    RegisterNativeInterbase();
    auto model = CreateModel(QStringLiteral("native-interbase"));
    ASSERT_TRUE(dynamic_cast<TZelNativeInterbase*>(model.get()));
    fbtest::ensurePrivateEngineEnvironment();
    // A file that does not exist, so the connect fails while opening the database.
    const QString missing = fbtest::scratchPath(QStringLiteral("missing.fdb"));
    const QString message =
        MessageOf([&] { OpenModel(QStringLiteral("NATIVE-INTERBASE"), missing, QStringLiteral("u"), QStringLiteral("tajne")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot open database ") + missing)) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("tajne")));
}

// The database charset is NONE, so the column stores the bytes the connection sends, and the test
// reads them back as octets.
TEST(IbModel, ColumnsWithoutCharsetKeepCzechText)
{
    RegisterNativeInterbase();
    fbtest::TestDatabase db(fbtest::TemplateCharset::None);
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    model->ExecSQL({QStringLiteral("CREATE TABLE stary (id INTEGER, text VARCHAR(40))")});
    TZelFields row;
    row.AddField(QStringLiteral("id"), zft_integer, QStringLiteral("1"));
    row.AddField(QStringLiteral("text"), zft_string, QStringLiteral("Úřední věstník"));
    model->Insert(row, QStringLiteral("stary"));
    TZelSelector s(model.get());
    s.SQL << QStringLiteral("SELECT text, OCTET_LENGTH(text) AS bytes,")
          << QStringLiteral("  ASCII_VAL(CAST(text AS VARCHAR(40) CHARACTER SET OCTETS)) AS b1,")
          << QStringLiteral("  ASCII_VAL(SUBSTRING(CAST(text AS VARCHAR(40) CHARACTER SET OCTETS) FROM 2)) AS b2 FROM stary");
    s.Execute();
    ASSERT_EQ(s.Rows.Count(), 1);
    EXPECT_EQ(s.Rows.GetRow(0)->GetField(0)->GetText(), QStringLiteral("Úřední věstník"));
    // Stored as WIN1250 bytes, one per letter, as the old clients wrote them ("Ú" = 0xDA, "ř" = 0xF8).
    EXPECT_EQ(s.Rows.GetRow(0)->GetField(1)->GetText(), QStringLiteral("14"));
    EXPECT_EQ(s.Rows.GetRow(0)->GetField(2)->GetText(), QStringLiteral("218"));
    EXPECT_EQ(s.Rows.GetRow(0)->GetField(3)->GetText(), QStringLiteral("248"));
}

// The charset is the fifth argument to OpenModel; without it the connection is WIN1250.
TEST(IbModel, TheConnectionCharsetIsASettingAUtf8DatabaseNeeds)
{
    RegisterNativeInterbase();
    fbtest::TestDatabase db;
    const QString foreign = QStringLiteral("文件 – Žluťoučký €");
    {
        auto utf8 = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString(), QStringLiteral("UTF8"));
        utf8->ExecSQL({QStringLiteral("CREATE TABLE cizi (id INTEGER, text VARCHAR(40) CHARACTER SET UTF8)")});
        TZelFields row;
        row.AddField(QStringLiteral("id"), zft_integer, QStringLiteral("1"));
        row.AddField(QStringLiteral("text"), zft_string, foreign);
        utf8->Insert(row, QStringLiteral("cizi"));
        TZelSelector s(utf8.get());
        s.SQL << QStringLiteral("SELECT id, text FROM cizi");
        s.Execute();
        ASSERT_EQ(s.Rows.Count(), 1);
        // The text, Chinese letters and the euro sign included, comes back unchanged over a UTF8
        // connection.
        EXPECT_EQ(s.Rows.GetRow(0)->GetField(1)->GetText(), foreign);
    }
    // The default WIN1250 cannot carry the Chinese letters: an AbortError naming the statement.
    auto win1250 = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    TZelSelector s(win1250.get());
    s.SQL << QStringLiteral("SELECT id, text FROM cizi");
    const QString message = MessageOf([&] { s.Execute(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("SELECT id, text FROM cizi\r\n"))) << message.toStdString();
}

TEST(IbModel, WithoutItsClientLibraryTheModelSaysSo)
{
    // The library is loaded once per process; ctest runs every test in a process of its own.
    if (fb::ClientLoaded())
        GTEST_SKIP() << "an earlier test of this process loaded the client library";
    // A library name that cannot be loaded, set before anything loads the client.
    fb::SetClientLibrary(QStringLiteral("libfbclient-not-installed.so.9"));
    RegisterNativeInterbase();
    // Creating the model fails with exactly this message, typos and all.
    EXPECT_EQ(MessageOf([] { CreateModel(QStringLiteral("NATIVE-INTERBASE")); }),
              QStringLiteral("Cannot open database\r\nCannot find interbase server! Pleace reinstall (Interbase 6.0 or "
                             "latter | Firebird)"));
    // Once a load has been tried, the library can no longer be changed in this process.
    EXPECT_THROW(fb::SetClientLibrary(QStringLiteral("libfbclient.so.2")), std::logic_error);
}
