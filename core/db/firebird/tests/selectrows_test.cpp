// The rows of a select kept compactly and made when asked for, against embedded Firebird: every
// kind of column answers exactly as a row read whole as it arrives (a select with a row handler
// still reads rows that way), and the list's operations see made and unmade rows alike.
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "base/errors.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/fields.h"
#include "db/firebird/firebirdmodel.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace beacon;

namespace {

// Each test gets a fresh copy of the schema template with table hodnoty made in SetUp; aktivni and
// foto are not in Insert's column list and stay NULL unless a test updates them.
class SelectRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNativeInterbase();
        // Made in SetUp and held by pointer; it is declared before m_model, so the model is
        // destroyed first.
        m_db = std::make_unique<fbtest::TestDatabase>(coretest::SchemaTemplate());
        m_model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), m_db->path(), QString(), QString());
        m_model->ExecScriptText(QStringLiteral(
            "CREATE TABLE hodnoty (id INTEGER NOT NULL PRIMARY KEY, velke BIGINT, pocet SMALLINT,\n"
            "  castka DOUBLE PRECISION, cena NUMERIC(15,2), datum DATE, zmena TIMESTAMP,\n"
            "  nazev VARCHAR(60), poznamka BLOB SUB_TYPE TEXT, aktivni BOOLEAN, foto BLOB SUB_TYPE 0);\n"));
    }

    void Insert(const QString& values)
    {
        // values must give the nine listed columns in order, id first.
        m_model->ExecSQL({QStringLiteral("INSERT INTO hodnoty (id, velke, pocet, castka, cena, datum, zmena, nazev, "
                                         "poznamka) VALUES (%1)")
                              .arg(values)});
    }

    // The rows of the statement: kept in a store, or, with a row handler that keeps every row,
    // read whole as they arrive.
    std::unique_ptr<TZelSelector> Select(const QString& sql, bool whole)
    {
        auto selector = std::make_unique<TZelSelector>(m_model.get());
        selector->SQL << sql;
        // Setting any OnRow handler makes the select read rows whole; this one accepts every row,
        // so both ways hold the same rows.
        if (whole)
            selector->OnRow = [](TZelFields&, bool& accept) { accept = true; };
        selector->Execute();
        // The selector is returned whole, so its Rows stay alive as long as the caller keeps the
        // pointer.
        return selector;
    }

    std::unique_ptr<fbtest::TestDatabase> m_db;
    std::unique_ptr<TZelDBModel> m_model;
};

// What a getter answers, or the failure it gives.
template <typename Get>
QString Outcome(Get&& get)
{
    // Only AbortError is turned into text; std::out_of_range and other exceptions pass through, as
    // the EXPECT_THROW checks need.
    try {
        return get();
    } catch (const AbortError& e) {
        return QStringLiteral("failure: ") + e.message();
    }
}

// Everything a caller can ask of a field, as one text, so that a difference shows where it is.
QString Answers(const TZelField& f)
{
    QStringList out;
    // Texts are bracketed so that blanks and empty texts show, and numbers use 17 significant
    // digits so doubles differing in the last bit do not compare equal; a failing getter gives its
    // message, so two fields that fail alike also compare equal.
    out << f.Name() << QString::number(f.Kind()) << f.KindCaption() << u'[' + f.GetText() + u']'
        << u'[' + f.GetDisplayText() + u']' << u'[' + f.OldText() + u']' << QString::number(f.Modified())
        << QString::number(f.IsEmpty()) << QString::number(f.IsValid()) << f.GetWhereOperator()
        << Outcome([&] { return f.GetSQLValue(); })
        << Outcome([&] { return QString::number(f.GetAsFloat(), 'g', 17); })
        << Outcome([&] { return QString::number(f.GetAsDate(), 'g', 17); })
        << Outcome([&] { return QString::number(f.GetAsDateTime(), 'g', 17); })
        << Outcome([&] { return QString::number(f.GetAsInteger()); });
    return out.join(u'|');
}

// What the list's value readers answer for a field of a row, as one text.
QString ValueAnswers(const TZelRows& rows, int r, int i)
{
    QStringList out;
    // The fields are read through the list by row and field number, in the same order as the field
    // overload below, so the two texts can be compared whole.
    out << QString::number(rows.FieldKind(r, i)) << QString::number(rows.IsEmpty(r, i))
        << Outcome([&] { return u'[' + rows.Text(r, i) + u']'; })
        << Outcome([&] { return QString::number(rows.Float(r, i), 'g', 17); })
        << Outcome([&] { return QString::number(rows.DateTime(r, i), 'g', 17); })
        << Outcome([&] { return QString::number(rows.Integer(r, i)); });
    return out.join(u'|');
}

// The same asked of the field itself.
QString ValueAnswers(const TZelField& f)
{
    QStringList out;
    out << QString::number(f.Kind()) << QString::number(f.IsEmpty())
        << Outcome([&] { return u'[' + f.GetText() + u']'; })
        << Outcome([&] { return QString::number(f.GetAsFloat(), 'g', 17); })
        << Outcome([&] { return QString::number(f.GetAsDateTime(), 'g', 17); })
        << Outcome([&] { return QString::number(f.GetAsInteger()); });
    return out.join(u'|');
}

// Value readers that answer as the fields of the rows read whole do: the kept rows' (from the
// store while they are not made), the other list's from its fields.
void ExpectSameValues(const TZelRows& kept, const TZelRows& whole)
{
    // Asserted first, since the loop indexes both lists with the same row number.
    ASSERT_EQ(kept.Count(), whole.Count());
    for (int r = 0; r < kept.Count(); ++r) {
        // Only the whole list is asked for its row; the kept list is read through its value
        // readers alone here.
        const TZelFields& b = *whole.GetRow(r);
        ASSERT_EQ(kept.FieldCount(r), b.Count()) << "row " << r;
        ASSERT_EQ(whole.FieldCount(r), b.Count()) << "row " << r;
        for (int i = 0; i < b.Count(); ++i) {
            const std::string expected = ValueAnswers(*b.GetField(i)).toStdString();
            EXPECT_EQ(ValueAnswers(kept, r, i).toStdString(), expected) << "row " << r << " field " << i;
            EXPECT_EQ(ValueAnswers(whole, r, i).toStdString(), expected) << "row " << r << " field " << i;
            // The upper-cased name must find the same field index as the row's own lookup by the
            // name as given, so the list's name lookup ignores case at least for this spelling.
            EXPECT_EQ(kept.FieldIndex(r, b.GetField(i)->Name().toUpper()), b.IndexOf(b.FindField(b.GetField(i)->Name())));
        }
        // An unknown name gives -1, while a field or row number out of range throws
        // std::out_of_range: field Count(), field -1, row Count() and row -1.
        EXPECT_EQ(kept.FieldIndex(r, QStringLiteral("neni")), -1);
        EXPECT_THROW(kept.IsEmpty(r, b.Count()), std::out_of_range);
        EXPECT_THROW(kept.Text(r, -1), std::out_of_range);
    }
    EXPECT_THROW(kept.Text(kept.Count(), 0), std::out_of_range);
    EXPECT_THROW(kept.FieldCount(-1), std::out_of_range);
}

// Rows whose value readers answer alike (the kept rows' before they are made, when they are not
// yet), and whose every field answers alike and sorts alike.
void ExpectSameRows(const TZelRows& kept, const TZelRows& whole)
{
    // Values are checked first, before GetRow below makes the kept rows, so it is the store's
    // readers that get compared.
    ExpectSameValues(kept, whole);
    ASSERT_EQ(kept.Count(), whole.Count());
    for (int r = 0; r < kept.Count(); ++r) {
        const TZelFields& a = *kept.GetRow(r);
        const TZelFields& b = *whole.GetRow(r);
        EXPECT_EQ(a.Modified(), b.Modified()) << "row " << r;
        // Only whether a layout is set is compared, not its id.
        EXPECT_EQ(a.LayoutId() == 0, b.LayoutId() == 0) << "row " << r;
        ASSERT_EQ(a.Count(), b.Count()) << "row " << r;
        for (int i = 0; i < a.Count(); ++i) {
            const TZelField& fa = *a.GetField(i);
            const TZelField& fb = *b.GetField(i);
            EXPECT_EQ(Answers(fa).toStdString(), Answers(fb).toStdString()) << "row " << r << " field " << i;
            // Both ways must make the same field subclass, not merely give the same texts.
            EXPECT_EQ(typeid(fa), typeid(fb)) << "row " << r << " field " << i;
            // A number beyond 32 bits has no sort key of either way: both fail alike.
            const QString sorted = Outcome([&] {
                // Through Outcome, a failing SortKey gives its message instead of two numbers.
                return QString::number(CompareSortKeys(fa.SortKey(), fb.SortKey())) + u'/' + QString::number(fa.Compare(fb));
            });
            // The comma operator calls fb.SortKey() and yields an empty text, so failure is empty
            // when the call succeeds and holds the message when it throws. The check passes when
            // both fields agree (0/0), or when the comparison failed with the same message, as for
            // velke = 1099511627776.
            const QString failure = Outcome([&] { return fb.SortKey(), QString(); });
            EXPECT_TRUE(sorted == QLatin1String("0/0") || sorted == failure)
                << "row " << r << " field " << i << ": " << sorted.toStdString();
        }
    }
}

} // namespace

TEST_F(SelectRowsTest, EveryKindOfColumnAnswersAsARowReadWholeWould)
{
    // It is far longer than any VARCHAR column here, goes into the BLOB text column poznamka, and
    // ends in a blank.
    const QString longText = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy. ").repeated(500);
    struct Case
    {
        const char* what;
        QString values;
    };
    const Case cases[] = {
        {"ordinary values, Czech text", QStringLiteral("1, 12, 3, 2.5, 1234.56, DATE '2024-03-01', "
                                                       "TIMESTAMP '2024-03-01 14:30:15', 'Žluťoučký kůň', "
                                                       "'Úpěl ďábelské ódy'")},
        {"every value NULL", QStringLiteral("2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL")},
        {"beyond 32 bits, negatives, midnight, before 1899, beyond Latin-1",
         QStringLiteral("3, 1099511627776, -7, -0.1, -0.05, DATE '1850-06-15', TIMESTAMP '2024-03-01 00:00:00', "
                        "'Cena 5 € — „Žluťák“', '%1'")
             .arg(longText)},
        {"zeros, empty texts, blanks around a text",
         QStringLiteral("4, 0, 0, 0, 0, DATE '1899-12-30', TIMESTAMP '1800-01-01 12:30:00', '', '  mezery  '")},
        {"Latin-1 beyond ASCII, the largest numbers",
         QStringLiteral("5, -9223372036854775807, 32767, 1e300, 9999999999999.99, DATE '9999-12-31', "
                        "TIMESTAMP '1899-12-29 23:59:59', 'café ü × ©', 'x'")},
        {"floats of 17 digits, which read back as their 15, a blank text",
         QStringLiteral("6, 1, 1, 1e0 / 3e0, 0.1, DATE '2000-02-29', NULL, '   ', '  '")},
    };
    // Rows get ids 1 to 6, and ORDER BY id keeps row r matching cases[r], which SCOPED_TRACE below
    // relies on.
    for (const Case& c : cases)
        Insert(c.values);

    const QString sql = QStringLiteral("SELECT id, velke, pocet, castka, cena, datum, zmena, nazev, poznamka "
                                       "FROM hodnoty ORDER BY id");
    const auto kept = Select(sql, false);
    const auto whole = Select(sql, true);
    // The plain select keeps a store, and the one with a handler does not.
    ASSERT_TRUE(kept->Rows.HasStore()) << "a plain select keeps its rows compactly";
    ASSERT_FALSE(whole->Rows.HasStore()) << "a select with a row handler reads rows whole";
    // Asserted so that cases[r] below stays in range.
    ASSERT_EQ(kept->Rows.Count(), int(std::size(cases)));
    EXPECT_EQ(kept->RecordCount, whole->RecordCount);
    // No kept row is made before this, so these values come from the store.
    ExpectSameValues(kept->Rows, whole->Rows);
    for (int r = 0; r < kept->Rows.Count(); ++r) {
        SCOPED_TRACE(cases[r].what);
        const TZelFields& a = *kept->Rows.GetRow(r);
        const TZelFields& b = *whole->Rows.GetRow(r);
        ASSERT_EQ(a.Count(), b.Count());
        for (int i = 0; i < a.Count(); ++i)
            EXPECT_EQ(Answers(*a.GetField(i)).toStdString(), Answers(*b.GetField(i)).toStdString());
    }
    ExpectSameRows(kept->Rows, whole->Rows);
    // The texts themselves, so that both ways being wrong alike shows too.
    EXPECT_EQ(kept->Rows.GetRow(2)->FindField(QStringLiteral("velke"))->GetText(), QStringLiteral("1099511627776"));
    EXPECT_EQ(kept->Rows.GetRow(2)->FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("Cena 5 € — „Žluťák“"));
    // A memo keeps its text as stored, its trailing blank too.
    EXPECT_EQ(kept->Rows.GetRow(2)->FindField(QStringLiteral("poznamka"))->GetText(), longText);
    EXPECT_EQ(kept->Rows.GetRow(4)->FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("café ü × ©"));
    // A NULL reads as an empty text.
    EXPECT_EQ(kept->Rows.GetRow(1)->FindField(QStringLiteral("velke"))->GetText(), QString());
}

TEST_F(SelectRowsTest, OnlyPlainSelectsKeepTheirRowsCompactlyAndEveryWayReadsTheSame)
{
    // There are two rows: id 1 with values and id 2 all NULL.
    Insert(QStringLiteral("1, 5, 1, 1.5, 2.25, DATE '2020-01-31', TIMESTAMP '2020-01-31 08:00:00', 'a', 'b'"));
    Insert(QStringLiteral("2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL"));
    // For row 1 only, aktivni gets the truth of id = 1 and foto gets three bytes; row 2 keeps NULL
    // in both.
    m_model->ExecSQL({QStringLiteral("UPDATE hodnoty SET aktivni = (id = 1), foto = x'00FF10' WHERE id = 1")});
    struct Case
    {
        const char* what;
        const char* sql;
        bool store;
    };
    // store says whether the plain select keeps its rows compactly: a boolean column still does,
    // while a binary blob and an empty result do not.
    const Case cases[] = {
        {"numbers and texts", "SELECT id, nazev, cena FROM hodnoty ORDER BY id", true},
        {"a column named twice", "SELECT id, nazev, nazev, id FROM hodnoty ORDER BY 1", true},
        {"a boolean column, which rows leave out", "SELECT id, aktivni FROM hodnoty ORDER BY id", true},
        {"a binary blob", "SELECT id, foto FROM hodnoty ORDER BY id", false},
        {"no row", "SELECT id, nazev FROM hodnoty WHERE id < 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto kept = Select(QString::fromUtf8(c.sql), false);
        const auto whole = Select(QString::fromUtf8(c.sql), true);
        EXPECT_EQ(kept->Rows.HasStore(), c.store);
        // Each case compares a plain select with one read whole, whichever way the plain one
        // chose.
        ExpectSameRows(kept->Rows, whole->Rows);
    }
}

TEST_F(SelectRowsTest, AMadeRowKeepsItsChangesThroughFindAssignIterationAndTakeAll)
{
    // arg(id) fills every %1 and arg(id * 10) fills %2, so for id 4 the values are 4, 40, …, DATE
    // '2021-05-04', …, 'řádek 4'.
    for (int id = 1; id <= 5; ++id)
        Insert(QStringLiteral("%1, %2, 0, 0.5, 1.25, DATE '2021-05-0%1', NULL, 'řádek %1', NULL").arg(id).arg(id * 10));
    TZelSelector s(m_model.get());
    s.SQL << QStringLiteral("SELECT id, velke, nazev, datum FROM hodnoty ORDER BY id");
    s.Execute();
    ASSERT_TRUE(s.Rows.HasStore());

    // Found before any row is made, by a text and by a number's text.
    EXPECT_EQ(s.Rows.Find(QStringLiteral("nazev"), QStringLiteral("řádek 4")), 3);
    EXPECT_EQ(s.Rows.Find(QStringLiteral("VELKE"), QStringLiteral("20")), 1);
    EXPECT_EQ(s.Rows.Find(QStringLiteral("nazev"), QStringLiteral("jiný")), -1);
    EXPECT_EQ(s.Rows.Find(QStringLiteral("neni"), QStringLiteral("1")), -1);

    // GetRow makes row 2, and the list keeps it, so later calls return the same object and the
    // changes stay.
    TZelFields* third = s.Rows.GetRow(2);
    third->FindField(QStringLiteral("nazev"))->SetText(QStringLiteral("změněný"));
    third->FindField(QStringLiteral("velke"))->SetAsInteger(-1);
    EXPECT_EQ(s.Rows.GetRow(2), third) << "a made row is kept";
    // The value readers see the made row's changes, and the unmade rows' kept values.
    EXPECT_EQ(s.Rows.Text(2, s.Rows.FieldIndex(2, QStringLiteral("nazev"))), QStringLiteral("změněný"));
    EXPECT_EQ(s.Rows.Integer(2, s.Rows.FieldIndex(2, QStringLiteral("velke"))), -1);
    EXPECT_EQ(s.Rows.Text(3, s.Rows.FieldIndex(3, QStringLiteral("nazev"))), QStringLiteral("řádek 4"));
    EXPECT_EQ(s.Rows.Integer(3, s.Rows.FieldIndex(3, QStringLiteral("velke"))), 40);
    EXPECT_EQ(s.Rows.Find(QStringLiteral("nazev"), QStringLiteral("změněný")), 2);
    EXPECT_EQ(s.Rows.Find(QStringLiteral("nazev"), QStringLiteral("řádek 3")), -1);

    QStringList seen;
    // Iteration gives the rows as owning pointers in order, the made row included with its
    // changes.
    for (const auto& row : s.Rows)
        seen << row->FindField(QStringLiteral("nazev"))->GetText() + u'/' + row->FindField(QStringLiteral("velke"))->GetText();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("řádek 1/10"), QStringLiteral("řádek 2/20"), QStringLiteral("změněný/-1"),
                                 QStringLiteral("řádek 4/40"), QStringLiteral("řádek 5/50")}));
    EXPECT_EQ(s.Rows.begin()->get(), s.Rows.GetRow(0)) << "iteration keeps the rows it made";

    TZelRows copy;
    // Assign makes copies: the made row's change is carried over, but the copy's rows are other
    // objects.
    copy.Assign(s.Rows);
    ASSERT_EQ(copy.Count(), 5);
    EXPECT_EQ(copy.GetRow(2)->FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("změněný"));
    // The date shows as day.month.year without leading zeros.
    EXPECT_EQ(copy.GetRow(4)->FindField(QStringLiteral("datum"))->GetDisplayText(), QStringLiteral("5.5.2021"));
    EXPECT_NE(copy.GetRow(2), s.Rows.GetRow(2));

    // TakeAll hands over every row, made or not, and leaves the list empty with no store.
    TZelRows::Items taken = s.Rows.TakeAll();
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(taken[2].get(), third) << "the made row itself is handed over";
    EXPECT_EQ(taken[4]->FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("řádek 5"));
    EXPECT_EQ(s.Rows.Count(), 0);
    EXPECT_FALSE(s.Rows.HasStore());

    // The list takes rows again after it was emptied, and clears a store it holds.
    s.Execute();
    EXPECT_EQ(s.Rows.Count(), 5);
    EXPECT_EQ(s.Rows.GetRow(2)->FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("řádek 3"));
    // Clear empties the list and drops its store; a row added by hand afterwards is found like any
    // other.
    s.Rows.Clear();
    EXPECT_EQ(s.Rows.Count(), 0);
    EXPECT_FALSE(s.Rows.HasStore());
    s.Rows.Add(std::move(taken[0]));
    EXPECT_EQ(s.Rows.Find(QStringLiteral("id"), QStringLiteral("1")), 0);
}

TEST_F(SelectRowsTest, ASelectThatFailsPartWayKeepsTheRowsReadBeforeEitherWay)
{
    for (int id = 1; id <= 4; ++id)
        Insert(QStringLiteral("%1, NULL, NULL, NULL, NULL, NULL, NULL, 'r%1', NULL").arg(id));
    // The third row divides by zero while it is fetched.
    const QString sql = QStringLiteral("SELECT id, nazev, 10 / (3 - id) AS podil FROM hodnoty ORDER BY id");
    // Indexed by the bool: [0] for the kept way and [1] for the whole way, with -1 until set.
    int counts[2] = {-1, -1};
    for (const bool whole : {false, true}) {
        TZelSelector s(m_model.get());
        s.SQL << sql;
        if (whole)
            s.OnRow = [](TZelFields&, bool& accept) { accept = true; };
        // The failure comes out of Execute after the earlier rows were taken in.
        EXPECT_THROW(s.Execute(), AbortError);
        counts[whole] = s.Rows.Count();
        // Whatever rows were kept are the first ones in order, r1, r2 and so on.
        for (int r = 0; r < s.Rows.Count(); ++r)
            EXPECT_EQ(s.Rows.GetRow(r)->FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("r%1").arg(r + 1));
    }
    // Both ways keep the same number of rows read before the failure.
    EXPECT_EQ(counts[0], counts[1]);
}
