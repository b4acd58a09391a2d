// The client layer against real engines: the embedded engine in this process and, when the
// loopback server runs, the same core cases over TCP.
#include "fbclient.h"
#include "fbtestdb.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace beacon::fb;
using beacon::fbtest::TemplateCharset;
using beacon::fbtest::TestDatabase;

namespace {

// Used where text must come back exactly as it went in, so the equality checks need every
// character of it to be one WIN1250 can hold.
const QString kCzech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy – ŘŠČŽÝÁÍÉŮÚĚŤĎŇ");

enum class Place { Embedded, Server };

// Google Test finds this overload by argument lookup and uses it to print the parameter in failure
// messages.
void PrintTo(Place place, std::ostream* os)
{
    *os << (place == Place::Embedded ? "embedded" : "loopback server");
}

// A fresh WIN1250 database, embedded (a copy of the template) or on the loopback server.
class FreshDatabase
{
public:
    // Embedded databases are a template copy owned by m_local. Server databases are created as
    // client-<pid>-<n>.fdb in the server's folder, for example client-4711-1.fdb for the first
    // one, because s_count is incremented before use. The server branch expects loopbackServer()
    // to have a value; SetUp skips before constructing when it does not.
    explicit FreshDatabase(Place place)
    {
        if (place == Place::Embedded) {
            m_local = std::make_unique<TestDatabase>();
            m_params = m_local->params();
            return;
        }
        const auto server = beacon::fbtest::loopbackServer();
        m_params.database = server->databaseString(
            server->dir + QStringLiteral("/client-%1-%2.fdb").arg(QCoreApplication::applicationPid()).arg(++s_count));
        m_params.user = server->user;
        m_params.password = server->password;
        // The creating attachment is detached at once, so each test opens its own attachment
        // through params().
        Attachment::create(m_params).detach();
        m_server = true;
    }
    // Only server databases are dropped here; an embedded copy goes with m_local's destructor.
    // Errors are swallowed because a destructor must not throw.
    ~FreshDatabase()
    {
        if (m_server) {
            try {
                Attachment::attach(m_params).dropDatabase();
            } catch (const Error&) {
            }
        }
    }
    const ConnectParams& params() const { return m_params; }

private:
    static inline int s_count = 0;
    std::unique_ptr<TestDatabase> m_local;
    ConnectParams m_params;
    bool m_server = false;
};

// Runs one statement in its own committed transaction, so DDL such as CREATE TABLE is committed
// before the test's own transactions start.
void exec(Attachment& att, const QString& sql)
{
    Transaction tr;
    tr.start(att);
    executeImmediate(att, tr, sql);
    tr.commit();
}

// A new read-only transaction per call, so each count sees what was committed before the call.
qint64 countRows(Attachment& att, const QString& table)
{
    Transaction tr;
    tr.start(att, {.readOnly = true});
    Statement s(att, tr, QStringLiteral("SELECT COUNT(*) FROM ") + table);
    Cursor c = s.open(tr);
    // EXPECT rather than ASSERT, because Google Test's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(c.next());
    return c.row().asInt64(0);
}

// Runs every TEST_P once per Place: embedded, and over TCP when the loopback server is configured.
class FbClientCore : public ::testing::TestWithParam<Place>
{
protected:
    void SetUp() override
    {
        // Without the server variables the Server instance is skipped rather than failed.
        if (GetParam() == Place::Server && !beacon::fbtest::loopbackServer())
            GTEST_SKIP() << beacon::fbtest::kNoServerReason;
        m_db = std::make_unique<FreshDatabase>(GetParam());
        m_att = Attachment::attach(m_db->params());
        // One table with a column of each kind the core cases touch, in a fresh database for every
        // test.
        exec(m_att, QStringLiteral("CREATE TABLE item (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(60), "
                                   "amount NUMERIC(15,2), born DATE, stamp TIMESTAMP, memo BLOB SUB_TYPE 1, "
                                   "data BLOB SUB_TYPE 0, small SMALLINT, ratio DOUBLE PRECISION, flag BOOLEAN)"));
    }
    std::unique_ptr<FreshDatabase> m_db;
    Attachment m_att;
};

} // namespace

TEST_P(FbClientCore, NamedParametersBindByNameAndRepeat)
{
    Transaction tr;
    tr.start(m_att);
    Statement ins(m_att, tr,
                  QStringLiteral("INSERT INTO item (id, name, amount, small, ratio, flag) "
                                 "VALUES (:id, :name, :amount, :id, :ratio, :flag)"));
    // Six placeholders for five names: :id fills both id and small, so one set() reaches both, as
    // the read-back of column 3 checks.
    ASSERT_EQ(ins.paramCount(), 6);
    struct Row
    {
        qint64 id;
        QString name;
        Value amount;
        double ratio;
        bool flag;
    };
    // The amounts cover the three ways a Value can carry a number: integer, double and text.
    const Row rows[] = {
        {1, QStringLiteral("one"), Value(qint64(12)), 0.25, true},
        {2, QStringLiteral("two: 'quoted'"), Value(12.345), -1e-300, false},
        {3, QStringLiteral("three"), Value(QStringLiteral("-7.05")), 1e300, true},
    };
    for (const Row& r : rows) {
        ins.set(QStringLiteral("ID"), r.id); // names are case-insensitive
        ins.set(QStringLiteral("name"), r.name);
        ins.set(QStringLiteral("amount"), r.amount);
        ins.set(QStringLiteral("ratio"), r.ratio);
        ins.set(QStringLiteral("flag"), r.flag);
        ins.execute(tr);
        EXPECT_EQ(ins.affectedRows(), 1);
    }
    // An unknown parameter name throws an Error instead of being ignored.
    EXPECT_THROW(ins.set(QStringLiteral("nosuch"), qint64(1)), Error);
    tr.commit();

    tr.start(m_att);
    Statement sel(m_att, tr,
                  QStringLiteral("SELECT id, name, amount, small, ratio, flag, born FROM item "
                                 "WHERE id >= :low AND name <> ':low' ORDER BY id"));
    sel.set(QStringLiteral("low"), qint64(2));
    Cursor c = sel.open(tr);
    const Row* expected[] = {&rows[1], &rows[2]};
    // NUMERIC(15,2) holds scale -2, so 12.345 comes back as the text 12.35 and the text -7.05 as
    // -7.05. Row 1 is left out by :low = 2.
    const char* amounts[] = {"12.35", "-7.05"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(c.next());
        const auto& row = c.row();
        EXPECT_EQ(row.asInt64(0), expected[i]->id);
        EXPECT_EQ(row.asText(1), expected[i]->name);
        EXPECT_EQ(row.asText(2), QString::fromLatin1(amounts[i]));
        EXPECT_EQ(row.asInt64(3), expected[i]->id);
        EXPECT_EQ(row.asDouble(4), expected[i]->ratio);
        EXPECT_EQ(row.asBool(5), expected[i]->flag);
        // born was never set by the insert, so it reads as NULL.
        EXPECT_TRUE(row.isNull(6));
    }
    EXPECT_FALSE(c.next());
    // The checks show that column metadata and indexOf stay readable after next() has returned
    // false. indexOf finds a name given in a different case.
    EXPECT_EQ(c.row().column(2).scale, -2);
    EXPECT_EQ(c.row().indexOf(QStringLiteral("NAME")), 1);
}

TEST_P(FbClientCore, BlobsOfBothKindsRoundTrip)
{
    // Larger than one segment, Czech text in the memo, every byte value in the stream.
    QString memo;
    // kCzech plus a newline is repeated until the memo reaches at least 200000 characters.
    while (memo.size() < 200000)
        memo += kCzech + u'\n';
    QByteArray bytes;
    // 70000 bytes that cycle through 0 to 255, so every byte value occurs about 273 times.
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i % 256));

    Transaction tr;
    tr.start(m_att);
    Statement ins(m_att, tr, QStringLiteral("INSERT INTO item (id, memo, data) VALUES (:id, :memo, :data)"));
    ins.set(QStringLiteral("id"), qint64(1));
    ins.set(QStringLiteral("memo"), memo);
    ins.set(QStringLiteral("data"), bytes);
    ins.execute(tr);
    ins.set(QStringLiteral("id"), qint64(2));
    // A null QString and a null QByteArray go in too. The second row only checks that both read
    // back as empty values.
    ins.set(QStringLiteral("memo"), QString());
    ins.set(QStringLiteral("data"), QByteArray());
    ins.execute(tr);
    tr.commit();

    tr.start(m_att);
    Statement sel(m_att, tr, QStringLiteral("SELECT memo, data, OCTET_LENGTH(memo) FROM item ORDER BY id"));
    Cursor c = sel.open(tr);
    ASSERT_TRUE(c.next());
    EXPECT_TRUE(c.row().column(0).isTextBlob());
    EXPECT_TRUE(c.row().column(1).isBinaryBlob());
    EXPECT_EQ(c.row().asText(0), memo);
    EXPECT_EQ(c.row().asBytes(1), bytes);
    // One byte per character: the memo is stored in WIN1250, not UTF-8.
    EXPECT_EQ(c.row().asInt64(2), memo.size());
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.row().asText(0), QString());
    EXPECT_EQ(c.row().asBytes(1), QByteArray());
}

TEST_P(FbClientCore, CzechTextIsStoredAsWin1250)
{
    Transaction tr;
    tr.start(m_att);
    Statement ins(m_att, tr, QStringLiteral("INSERT INTO item (id, name) VALUES (1, :name)"));
    ins.set(QStringLiteral("name"), QStringLiteral("Žluťoučký"));
    ins.execute(tr);
    tr.commit();

    tr.start(m_att);
    Statement sel(m_att, tr,
                  QStringLiteral("SELECT name, CAST(name AS VARCHAR(60) CHARACTER SET OCTETS) FROM item "
                                 "WHERE name = 'Žluťoučký'"));
    Cursor c = sel.open(tr);
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.row().asText(0), QStringLiteral("Žluťoučký"));
    // The OCTETS cast returns the stored bytes without conversion, for comparison with the
    // expected byte string.
    EXPECT_EQ(c.row().asBytes(1), QByteArray("\x8El\x75\x9Do\x75\xE8k\xFD"));
}

TEST_P(FbClientCore, SecondAttachmentSeesNothingBeforeCommit)
{
    Attachment other = Attachment::attach(m_db->params());
    Transaction tr;
    tr.start(m_att);
    Statement ins(m_att, tr, QStringLiteral("INSERT INTO item (id, name) VALUES (:id, 'x')"));
    ins.set(QStringLiteral("id"), qint64(1));
    ins.execute(tr);
    // The other attachment's count comes from its own transaction, started after the uncommitted
    // insert, and finds no row.
    EXPECT_EQ(countRows(other, QStringLiteral("item")), 0);

    // No wait: a conflicting update fails at once instead of blocking.
    Transaction otherTr;
    otherTr.start(other);
    // It uses the same key as the uncommitted row, so it collides with the first transaction's
    // insert.
    Statement upd(other, otherTr, QStringLiteral("INSERT INTO item (id, name) VALUES (1, 'y')"));
    try {
        upd.execute(otherTr);
        FAIL() << "the conflicting insert went through";
    } catch (const Error& e) {
        // Only a nonzero SQL code is required; the exact code of the conflict is not fixed here.
        EXPECT_NE(e.sqlCode(), 0) << e.text().toStdString();
    }
    otherTr.rollback();

    tr.commit();
    // After the commit the other attachment sees exactly one row, because the conflicting insert
    // was rolled back.
    EXPECT_EQ(countRows(other, QStringLiteral("item")), 1);
}

TEST_P(FbClientCore, TimestampsKeepTheMillisecond)
{
    struct Case
    {
        QDateTime wall;
        const char* engineText;
    };
    // The engine text carries four fractional digits, so 1 ms prints as .0010 and 345 ms as .3450.
    // The cases include dates long before the present, down to year 1.
    const Case cases[] = {
        {QDateTime(QDate(2024, 1, 15), QTime(10, 30, 0, 1), Qt::UTC), "2024-01-15 10:30:00.0010"},
        {QDateTime(QDate(1850, 6, 1), QTime(13, 45, 12, 345), Qt::UTC), "1850-06-01 13:45:12.3450"},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC), "1899-12-29 06:00:00.0000"},
        {QDateTime(QDate(1, 1, 1), QTime(23, 59, 59, 999), Qt::UTC), "0001-01-01 23:59:59.9990"},
    };
    Transaction tr;
    tr.start(m_att);
    Statement ins(m_att, tr, QStringLiteral("INSERT INTO item (id, stamp, born) VALUES (:id, :stamp, :stamp)"));
    int id = 0;
    for (const Case& c : cases) {
        ins.set(QStringLiteral("id"), qint64(++id));
        // Alternate the two ways a caller hands in a date-time.
        if (id % 2)
            ins.set(QStringLiteral("stamp"), DateTimeNum{dateTimeNumFromQDateTime(c.wall)});
        else
            ins.set(QStringLiteral("stamp"), c.wall);
        ins.execute(tr);
    }
    tr.commit();

    tr.start(m_att);
    Statement sel(m_att, tr, QStringLiteral("SELECT stamp, CAST(stamp AS VARCHAR(30)), born FROM item ORDER BY id"));
    Cursor cur = sel.open(tr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engineText);
        ASSERT_TRUE(cur.next());
        EXPECT_EQ(cur.row().asText(1), QString::fromLatin1(c.engineText));
        EXPECT_EQ(cur.row().asDateTime(0), c.wall);
        EXPECT_EQ(qdatetimeFromDateTimeNum(cur.row().asDateTimeNum(0)), c.wall);
        // born reads back as the date of the wall time at midnight UTC.
        EXPECT_EQ(cur.row().asDateTime(2), QDateTime(c.wall.date(), QTime(0, 0), Qt::UTC));
    }
}

TEST_P(FbClientCore, StoredProcedureWithParameterMetadata)
{
    Transaction tr;
    tr.start(m_att);
    // The body's ":total" belongs to the engine, so this statement is sent without rewriting.
    Statement ddl(m_att, tr,
                  QStringLiteral("CREATE PROCEDURE add_up (a INTEGER, b VARCHAR(20)) RETURNS (total INTEGER, "
                                 "label VARCHAR(40)) AS BEGIN total = a + 1; label = b || ' ' || a; "
                                 "total = :total * 2; END"),
                  false);
    ddl.execute(tr);
    tr.commit();

    tr.start(m_att);
    // Names come back in upper case and in declaration order: inputs A, B and outputs TOTAL,
    // LABEL.
    const ProcedureParams params = procedureParams(m_att, tr, QStringLiteral("add_up"));
    EXPECT_EQ(params.inputs, QStringList({"A", "B"}));
    EXPECT_EQ(params.outputs, QStringList({"TOTAL", "LABEL"}));
    EXPECT_THROW(procedureParams(m_att, tr, QStringLiteral("no_such_proc")), Error);

    Statement call(m_att, tr, QStringLiteral("EXECUTE PROCEDURE add_up(:a, :b)"));
    // The text "20" is bound to the INTEGER input a. The body gives total = 20 + 1 = 21, then 21 *
    // 2 = 42, and label = 'kůň' || ' ' || 20.
    call.set(QStringLiteral("a"), QStringLiteral("20"));
    call.set(QStringLiteral("b"), QStringLiteral("kůň"));
    call.execute(tr);
    ASSERT_EQ(call.row().count(), 2);
    EXPECT_EQ(call.row().column(0).alias, QStringLiteral("TOTAL"));
    EXPECT_EQ(call.row().asInt64(0), 42);
    EXPECT_EQ(call.row().asText(1), QStringLiteral("kůň 20"));
}

TEST_P(FbClientCore, FailuresCarryTheEngineMessageAndCode)
{
    Transaction tr;
    tr.start(m_att);
    try {
        Statement bad(m_att, tr, QStringLiteral("SELEKT 1 FROM RDB$DATABASE"));
        FAIL() << "a syntax error was accepted";
    } catch (const Error& e) {
        // -104 is the engine's SQL code for a syntax error, and the message quotes the token it
        // stopped at.
        EXPECT_EQ(e.sqlCode(), -104);
        EXPECT_TRUE(e.text().contains(QStringLiteral("SELEKT"))) << e.text().toStdString();
    }
    try {
        Statement missing(m_att, tr, QStringLiteral("SELECT * FROM no_such_table"));
        FAIL() << "an unknown table was accepted";
    } catch (const Error& e) {
        // -204 is the code for an unknown name. The unquoted table name appears in upper case in
        // the message.
        EXPECT_EQ(e.sqlCode(), -204);
        EXPECT_TRUE(e.text().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.text().toStdString();
    }
}

// The name generator labels the instances Embedded and Server instead of 0 and 1, so a test filter
// can pick one place.
INSTANTIATE_TEST_SUITE_P(Places, FbClientCore, ::testing::Values(Place::Embedded, Place::Server),
                         [](const auto& info) {
                             return std::string(info.param == Place::Embedded ? "Embedded" : "Server");
                         });

// ---------------------------------------------------------------------------------------------
// Embedded only

TEST(FbClientEmbedded, CreateThenAttachWithTheDefaultCharacterSet)
{
    // This test has no TestDatabase, whose constructor would set up the engine folders, so it sets
    // them up itself before creating databases.
    beacon::fbtest::ensurePrivateEngineEnvironment();
    for (const char* charset : {"WIN1250", "NONE"}) {
        SCOPED_TRACE(charset);
        ConnectParams p;
        p.database = beacon::fbtest::scratchPath(QStringLiteral("created.fdb"));
        CreateParams create;
        create.defaultCharset = QString::fromLatin1(charset);
        Attachment::create(p, create).detach();
        Attachment att = Attachment::attach(p);
        Transaction tr;
        tr.start(att);
        Statement s(att, tr, QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"));
        Cursor c = s.open(tr);
        ASSERT_TRUE(c.next());
        // The TRIM removes the padding of the fixed-width system column before the comparison.
        EXPECT_EQ(c.row().asText(0), QString::fromLatin1(charset));
        c.close();
        tr.commit();
        // dropDatabase removes the file itself, as the next check confirms.
        att.dropDatabase();
        EXPECT_FALSE(QFile::exists(p.database));
    }
    ConnectParams missing;
    missing.database = beacon::fbtest::scratchPath(QStringLiteral("missing.fdb"));
    // scratchPath removed any file at that path, so the attach meets a missing database and must
    // throw.
    EXPECT_THROW(Attachment::attach(missing), Error);
}

TEST(FbClientEmbedded, ColumnsWithoutCharsetPassBytesUnchanged)
{
    // A database whose default character set is NONE, so its columns carry no character set of
    // their own.
    TestDatabase db(TemplateCharset::None);
    Attachment att = Attachment::attach(db.params());
    exec(att, QStringLiteral("CREATE TABLE legacy (id INTEGER, name VARCHAR(80), memo BLOB SUB_TYPE 1)"));

    // Text from this system goes in as WIN1250 bytes; bytes an old client left there come back
    // unchanged, including those WIN1250 leaves undefined.
    const QByteArray oldClientBytes("\x8A\xE8\x81\x98 \xFF", 6);
    Transaction tr;
    tr.start(att);
    Statement ins(att, tr, QStringLiteral("INSERT INTO legacy (id, name, memo) VALUES (:id, :name, :memo)"));
    ins.set(QStringLiteral("id"), qint64(1));
    ins.set(QStringLiteral("name"), kCzech);
    ins.set(QStringLiteral("memo"), kCzech);
    ins.execute(tr);
    ins.set(QStringLiteral("id"), qint64(2));
    ins.set(QStringLiteral("name"), oldClientBytes);
    ins.set(QStringLiteral("memo"), oldClientBytes);
    ins.execute(tr);
    tr.commit();

    tr.start(att);
    Statement sel(att, tr,
                  QStringLiteral("SELECT name, memo, CAST(name AS VARCHAR(80) CHARACTER SET OCTETS) FROM legacy "
                                 "ORDER BY id"));
    Cursor c = sel.open(tr);
    ASSERT_TRUE(c.next());
    // The column reports kCharsetNone, yet asText still returns the Czech text, decoded from the
    // WIN1250 bytes it was stored as.
    EXPECT_EQ(c.row().column(0).charset, kCharsetNone);
    EXPECT_EQ(c.row().asText(0), kCzech);
    EXPECT_EQ(c.row().asText(1), kCzech);
    // "Příliš" in WIN1250.
    EXPECT_TRUE(c.row().asBytes(2).startsWith(QByteArray("P\xF8\xED\x6C\x69\x9A")));
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.row().asBytes(0), oldClientBytes);
    EXPECT_EQ(c.row().asBytes(1), oldClientBytes);
    // Bytes bound as a QByteArray pass through unconverted into both the VARCHAR and the text
    // memo, and come back byte for byte.
    EXPECT_EQ(c.row().asBytes(2), oldClientBytes);
}

TEST(FbClientEmbedded, TextOutsideTheCharsetFailsNamingTheField)
{
    TestDatabase db;
    Attachment att = Attachment::attach(db.params());
    exec(att, QStringLiteral("CREATE TABLE note (nazev VARCHAR(10), memo BLOB SUB_TYPE 1)"));
    Transaction tr;
    tr.start(att);
    Statement ins(att, tr, QStringLiteral("INSERT INTO note (nazev, memo) VALUES (:nazev, :poznamka)"));
    struct Case
    {
        QString nazev;
        QString poznamka;
        // Each error case expects the message to name, in double quotes, the parameter that was
        // bound (poznamka, not the column memo) and to contain the fragment.
        const char* field; // nullptr: accepted
        const char* fragment;
    };
    const Case cases[] = {
        {QStringLiteral("€ čšž"), QStringLiteral("„uvozovky“"), nullptr, ""}, // all of these are in WIN1250
        {QStringLiteral("Ωmega"), QStringLiteral("ok"), "nazev", "Ω"},
        {QStringLiteral("ok"), QStringLiteral("日本"), "poznamka", "日"},
        {QStringLiteral("příliš dlouhý"), QStringLiteral("ok"), "nazev", "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nazev.toStdString());
        ins.set(QStringLiteral("nazev"), c.nazev);
        ins.set(QStringLiteral("poznamka"), c.poznamka);
        if (!c.field) {
            // The first case must go through; the three that follow must each throw.
            EXPECT_NO_THROW(ins.execute(tr));
            continue;
        }
        try {
            ins.execute(tr);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.field)))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.fragment))) << e.text().toStdString();
        }
    }
    // Failed executes do not spoil the transaction: the commit keeps the one accepted row, and the
    // select finds only it.
    tr.commit();
    // Only the valid row arrived, unchanged (no '?' stand-ins).
    tr.start(att);
    Statement sel(att, tr, QStringLiteral("SELECT nazev, memo FROM note"));
    Cursor c = sel.open(tr);
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.row().asText(0), QStringLiteral("€ čšž"));
    EXPECT_EQ(c.row().asText(1), QStringLiteral("„uvozovky“"));
    EXPECT_FALSE(c.next());
}

TEST(FbClientEmbedded, AUtf8ConnectionStillStoresWin1250)
{
    // The connection character set is a setting: with UTF8 the engine converts to the columns'
    // WIN1250, for plain text and for memos alike.
    TestDatabase db;
    ConnectParams p = db.params();
    // The value is bound with a UTF8 connection, and a second attachment with the default
    // parameters reads it back.
    p.charset = QStringLiteral("UTF8");
    Attachment att = Attachment::attach(p);
    exec(att, QStringLiteral("CREATE TABLE note (nazev VARCHAR(20), memo BLOB SUB_TYPE 1)"));
    Transaction tr;
    tr.start(att);
    Statement ins(att, tr, QStringLiteral("INSERT INTO note VALUES (:t, :t)"));
    ins.set(QStringLiteral("t"), QStringLiteral("Žluťoučký"));
    ins.execute(tr);
    tr.commit();

    Attachment win = Attachment::attach(db.params());
    tr.start(win);
    Statement sel(win, tr,
                  QStringLiteral("SELECT nazev, memo, CAST(nazev AS VARCHAR(20) CHARACTER SET OCTETS), "
                                 "OCTET_LENGTH(memo) FROM note"));
    Cursor c = sel.open(tr);
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.row().asText(0), QStringLiteral("Žluťoučký"));
    EXPECT_EQ(c.row().asText(1), QStringLiteral("Žluťoučký"));
    EXPECT_EQ(c.row().asBytes(2), QByteArray("\x8El\x75\x9Do\x75\xE8k\xFD"));
    // An OCTET_LENGTH of 9 for the 9 characters of Žluťoučký shows one byte per character in the
    // memo, so it is stored as WIN1250.
    EXPECT_EQ(c.row().asInt64(3), 9);
}

TEST(FbClientEmbedded, UnsupportedConnectionCharsetIsRefused)
{
    TestDatabase db;
    ConnectParams p = db.params();
    p.charset = QStringLiteral("KOI8R");
    // The unsupported connection character set makes attach itself throw, before any statement
    // runs.
    EXPECT_THROW(Attachment::attach(p), Error);
}

// The typed setters write a value into the message at once; the row stored and the failure
// reported must be those of the same value set as a Value and converted by execute, for every
// column type and for values the column cannot take.
TEST(FbClientEmbedded, TypedSettersStoreWhatExecuteMakesOfTheSameValue)
{
    TestDatabase db;
    Attachment att = Attachment::attach(db.params());
    exec(att, QStringLiteral("CREATE TABLE typed (k INTEGER NOT NULL, s SMALLINT, i INTEGER, b BIGINT, "
                             "n NUMERIC(15,2), m NUMERIC(4,1), d DOUBLE PRECISION, f FLOAT, dt DATE, tm TIME, "
                             "ts TIMESTAMP, v VARCHAR(10), c CHAR(4), x BLOB SUB_TYPE 1, o BOOLEAN)"));
    // 14 columns, one per column type, each inserted on its own so that a failure names that
    // column alone.
    const QString columns[] = {QStringLiteral("s"),  QStringLiteral("i"),  QStringLiteral("b"), QStringLiteral("n"),
                               QStringLiteral("m"),  QStringLiteral("d"),  QStringLiteral("f"), QStringLiteral("dt"),
                               QStringLiteral("tm"), QStringLiteral("ts"), QStringLiteral("v"), QStringLiteral("c"),
                               QStringLiteral("x"),  QStringLiteral("o")};
    // 19 values. Among them are an overflow for SMALLINT (32768), one for INTEGER (3000000000),
    // NaN, 1e300, texts that are or are not numbers, a text too long for CHAR(4), a character
    // outside WIN1250 (Ω) and a date as text.
    const Value values[] = {qint64(0),
                            qint64(-7),
                            qint64(32768),
                            qint64(3000000000LL),
                            qint64(-9000),
                            0.5,
                            -1234.565,
                            1e300,
                            std::nan(""),
                            45000.75,
                            -1.25,
                            DateTimeNum{45000.5},
                            DateTimeNum{-700000.0},
                            QString(),
                            QStringLiteral("  12  "),
                            QStringLiteral("čaj"),
                            QStringLiteral("příliš dlouhý"),
                            QStringLiteral("Ωmega"),
                            QStringLiteral("2024-02-29 10:20:30")};
    // Picks the typed setter that matches the Value's alternative. Anything that is not an
    // integer, double or DateTimeNum is taken as a QString, which is all the values array holds.
    const auto typedSet = [](Statement& st, int index, const Value& value) {
        if (const auto* i = std::get_if<qint64>(&value))
            st.setInt64(index, *i);
        else if (const auto* d = std::get_if<double>(&value))
            st.setDouble(index, *d);
        else if (const auto* t = std::get_if<DateTimeNum>(&value))
            st.setDateTime(index, *t);
        else
            st.setText(index, std::get<QString>(value));
    };
    Transaction tr;
    tr.start(att);
    int key = 0;
    for (const QString& column : columns) {
        Statement ins(att, tr, QStringLiteral("INSERT INTO typed (k, %1) VALUES (:k, :v)").arg(column));
        Statement sel(att, tr, QStringLiteral("SELECT %1 FROM typed WHERE k = :k").arg(column));
        // Reuses one prepared select, binding k by position. It returns "no row" when the insert
        // failed, "NULL" for a null column, and otherwise the column as text.
        const auto storedAt = [&](int k) {
            sel.set(0, qint64(k));
            Cursor c = sel.open(tr);
            return !c.next() ? QStringLiteral("no row") : c.row().isNull(0) ? QStringLiteral("NULL") : c.row().asText(0);
        };
        // Only values both routes stored are kept, together with their stored text, for the NULL
        // and persistence checks that follow.
        std::vector<std::pair<const Value*, QString>> accepted; // each value the column takes, as stored
        for (const Value& value : values) {
            // Two fresh keys per value: the first value of the first column uses keys 1 and 2, the
            // next value 3 and 4. The keys never repeat across columns because key keeps counting.
            const int asValue = ++key;
            const int typed = ++key;
            SCOPED_TRACE(QStringLiteral("column %1, case %2").arg(column).arg(typed).toStdString());
            QString failures[2];
            // Route 0 binds the Value and lets execute convert it; route 1 writes it through the
            // typed setter. Every other step is the same.
            for (int route = 0; route < 2; ++route) {
                ins.set(0, qint64(route == 0 ? asValue : typed));
                if (route == 0)
                    ins.set(1, value);
                else
                    typedSet(ins, 1, value);
                try {
                    ins.execute(tr);
                } catch (const Error& e) {
                    failures[route] = e.text();
                }
            }
            // Both routes must give the same error text, or both none.
            EXPECT_EQ(failures[1], failures[0]);
            // A day number beyond what the engine counts would wrap into some other date.
            const auto* number = std::get_if<double>(&value);
            const bool dateColumn = column == u"dt" || column == u"tm" || column == u"ts";
            // !(fabs(x) < 1e9) is also true for NaN, so both 1e300 and NaN must be refused on the
            // date and time columns with a message containing "na datum".
            if (dateColumn && number && !(std::fabs(*number) < 1e9)) {
                EXPECT_TRUE(failures[0].contains(QStringLiteral("na datum"))) << failures[0].toStdString();
            }
            const QString stored = storedAt(asValue);
            // Whatever one route stored, or the "no row" of a refusal, the other must match.
            EXPECT_EQ(storedAt(typed), stored);
            if (failures[0].isEmpty())
                accepted.emplace_back(&value, stored);
        }
        // A value written into the message replaces a NULL and stays for the next execute; set()
        // and clearParams() take the parameter back.
        ASSERT_FALSE(accepted.empty());
        // For each accepted value: set(Value()) gives NULL. A typed write then replaces that NULL,
        // and an execute without any new set stores the same value again.
        for (const auto& [value, text] : accepted) {
            ins.set(0, qint64(++key));
            ins.set(1, Value());
            ins.execute(tr);
            EXPECT_EQ(storedAt(key), QStringLiteral("NULL"));
            ins.set(0, qint64(++key));
            typedSet(ins, 1, *value);
            ins.execute(tr);
            ins.set(0, qint64(++key));
            ins.execute(tr);
            EXPECT_EQ(storedAt(key - 1), text);
            EXPECT_EQ(storedAt(key), text);
        }
        // A typed value is written and then clearParams is called. Only the key is set again, and
        // the row must come out NULL.
        typedSet(ins, 1, *accepted.front().first);
        ins.clearParams();
        ins.set(0, qint64(++key));
        ins.execute(tr);
        EXPECT_EQ(storedAt(key), QStringLiteral("NULL"));
    }
    // Nothing inserted is needed afterwards, so the transaction is rolled back; the database copy
    // is removed with db anyway.
    tr.rollback();
}
