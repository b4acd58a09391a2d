// The WHERE list as the row filter of XML tables: a table of conditions over four rows with the
// rows each one picks, and a table of conditions the filter refuses instead of guessing.
#include "db/xmltables/xmlfilter.h"

#include "base/errors.h"

#include <gtest/gtest.h>

using namespace beacon;
using namespace beacon::datapacket;

namespace {

// Row 3 holds NULL in every column but id, so the NULL cases pick or skip it; rows 1 and 4 both
// begin with "Alfa", so prefix patterns pick two rows.
DataPacket Rows()
{
    DataPacket packet;
    const auto field = [](const char* name, FieldType type) {
        Field f;
        f.name = QLatin1String(name);
        f.type = type;
        return f;
    };
    // The order of these fields is the column order every row below follows, so row[0] is always
    // id.
    packet.fields = {field("id", FieldType::Integer),   field("nazev", FieldType::String), field("castka", FieldType::Float),
                     field("datum", FieldType::Date),   field("aktivni", FieldType::Boolean),
                     field("kdy", FieldType::DateTime), field("data", FieldType::Blob)};
    // Value() is NULL here; "kdy" and "data" are set only on row 1, which the date-time and blob
    // cases rely on.
    packet.rows = {
        {qint64(1), QStringLiteral("Alfa"), 10.5, QDate(2024, 1, 5), true, QDateTime(QDate(2024, 1, 5), QTime(10, 30), Qt::UTC),
         QByteArray("x")},
        {qint64(2), QStringLiteral("beta"), 20.0, QDate(2024, 2, 1), false, Value(), Value()},
        {qint64(3), Value(), Value(), Value(), Value(), Value(), Value()},
        {qint64(4), QStringLiteral("Alfa s.r.o."), 100.25, QDate(2023, 12, 31), true, Value(), Value()},
    };
    return packet;
}

// One WHERE entry; the defaults ("=", "AND", no brackets) let most cases give only column, kind
// and text.
struct Item
{
    const char* name;
    int kind;
    const char* text;
    const char* op = "=";
    // Joins this item to the next one: in "AND binds closer than OR" the first item's OR gives
    // id=1 OR (id=2 AND castka>100), and row 2's 20.0 fails the second part, so only 1 is picked.
    const char* connective = "AND";
    // Prefix and suffix carry only bracket characters; any other text is refused (see "text in a
    // bracket").
    const char* prefix = "";
    const char* suffix = "";
};

// Adds one field per Item in list order, which is the order the filter reads conditions and
// brackets.
void Fill(TZelFields& where, const std::vector<Item>& items)
{
    for (const Item& item : items) {
        TZelField* field = where.AddField(QLatin1String(item.name), item.kind);
        field->SetText(QString::fromUtf8(item.text));
        field->SetOperator(QLatin1String(item.op));
        field->SetConnective(QLatin1String(item.connective));
        field->SetPrefix(QLatin1String(item.prefix));
        field->SetSuffix(QLatin1String(item.suffix));
    }
}

// Builds fresh rows and a fresh filter on each call and gives the ids of matching rows in row
// order, so every expected list is in ascending id order.
std::vector<qint64> Picked(const std::vector<Item>& items)
{
    const DataPacket packet = Rows();
    TZelFields where;
    Fill(where, items);
    // "firmy" is the table name the filter accepts as a qualifier ("firmy.id") and quotes in its
    // messages.
    const TZelXMLFilter filter(&where, packet, QStringLiteral("firmy"));
    std::vector<qint64> ids;
    for (const Row& row : packet.rows) {
        if (filter.Matches(row))
            ids.push_back(std::get<qint64>(row[0]));
    }
    return ids;
}

} // namespace

TEST(XmlFilter, PicksTheRowsItsWhereClauseNames)
{
    using Ids = std::vector<qint64>;
    // Each case pairs a trace name with its WHERE items and the ids expected to pass. "brackets"
    // reads (id=1 OR id=2) AND castka>15: row 1's 10.5 fails, row 2's 20.0 passes, giving {2}.
    // "nested brackets" reads ((aktivni=1 AND id=4) OR id=2), giving {2, 4}.
    const struct
    {
        const char* name;
        std::vector<Item> items;
        Ids ids;
    } cases[] = {
        {"no items", {}, {1, 2, 3, 4}},
        {"integer equal", {{"id", zft_integer, "2"}}, {2}},
        {"integer not equal", {{"id", zft_integer, "2", "<>"}}, {1, 3, 4}},
        {"qualified name", {{"firmy.id", zft_integer, "3"}}, {3}},
        {"float greater", {{"castka", zft_float, "15"}}, {}},
        {"float greater than", {{"castka", zft_float, "15", ">"}}, {2, 4}},
        {"float with decimal comma", {{"castka", zft_float, "10,5", "<="}}, {1}},
        {"text exact", {{"nazev", zft_string, "Alfa"}}, {1}},
        {"text is case-sensitive", {{"nazev", zft_string, "alfa"}}, {}},
        {"LIKE", {{"nazev", zft_string, "Alfa%", "LIKE"}}, {1, 4}},
        {"LIKE one character", {{"nazev", zft_string, "_eta", "like"}}, {2}},
        {"NOT LIKE counts NULL as empty", {{"nazev", zft_string, "Alfa%", "NOT LIKE"}}, {2, 3}},
        {"CONTAINING ignores case", {{"nazev", zft_string, "ALFA", "CONTAINING"}}, {1, 4}},
        {"STARTING WITH", {{"nazev", zft_string, "Al", "STARTING WITH"}}, {1, 4}},
        {"empty text", {{"nazev", zft_string, ""}}, {3}},
        {"IS NULL", {{"nazev", zft_string, "", "IS"}}, {3}},
        {"IS NOT NULL", {{"castka", zft_float, "", "is not"}}, {1, 2, 4}},
        {"date", {{"datum", zft_date, "5.1.2024"}}, {1}},
        {"date before", {{"datum", zft_date, "1.2.2024", "<"}}, {1, 4}},
        {"date as text", {{"datum", zft_string, "31.12.2023"}}, {4}},
        {"empty date is NULL", {{"datum", zft_date, ""}}, {3}},
        {"empty date not equal is NOT NULL", {{"datum", zft_date, "", "<>"}}, {1, 2, 4}},
        {"boolean true", {{"aktivni", zft_boolean, "1"}}, {1, 4}},
        {"boolean false", {{"aktivni", zft_boolean, "0"}}, {2}},
        {"date-time", {{"kdy", zft_datetime, "5.1.2024 10:00", ">="}}, {1}},
        {"AND binds closer than OR", {{"id", zft_integer, "1", "=", "OR"}, {"id", zft_integer, "2"}, {"castka", zft_float, "100", ">"}}, {1}},
        {"brackets",
         {{"id", zft_integer, "1", "=", "OR", "("}, {"id", zft_integer, "2", "=", "AND", "", ")"}, {"castka", zft_float, "15", ">"}},
         {2}},
        {"nested brackets",
         {{"aktivni", zft_boolean, "1", "=", "AND", "(("}, {"id", zft_integer, "4", "=", "OR", "", ")"},
          {"id", zft_integer, "2", "=", "AND", "", ")"}},
         {2, 4}},
        {"NULL number fails every comparison", {{"castka", zft_float, "0", ">="}}, {1, 2, 4}},
        {"blob only by NULL test", {{"data", zft_stream, "", "IS NOT"}}, {1}},
    };
    // SCOPED_TRACE tags any failure with the case name, and EXPECT_EQ lets the loop go on, so one
    // run reports every failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Picked(c.items), c.ids);
    }
}

// The zft_none item is skipped whatever its text, leaving only id=4: row 1 is rejected and row 4
// accepted.
TEST(XmlFilter, KindTenItemsAreLeftOutAsTheClauseLeavesThem)
{
    const DataPacket packet = Rows();
    TZelFields where;
    where.AddField(QStringLiteral("anything"), zft_none, QStringLiteral("ignored"));
    where.AddField(QStringLiteral("id"), zft_integer, QStringLiteral("4"));
    const TZelXMLFilter filter(&where, packet, QStringLiteral("firmy"));
    EXPECT_FALSE(filter.Matches(packet.rows[0]));
    EXPECT_TRUE(filter.Matches(packet.rows[3]));
}

// Every case must make the filter's constructor throw AbortError, so a bad WHERE list fails before
// any row is tested.
TEST(XmlFilter, RefusesWhatItDoesNotKnow)
{
    const struct
    {
        const char* name;
        std::vector<Item> items;
        const char* message;
    } cases[] = {
        {"unknown operator", {{"id", zft_integer, "1", "=~"}}, "neznámé porovnání „=~“"},
        {"unknown connective", {{"id", zft_integer, "1", "=", "XOR"}, {"id", zft_integer, "2"}}, "neznámou spojku „XOR“"},
        {"text in a bracket", {{"id", zft_integer, "1", "=", "AND", "(SELECT "}}, "neplatný text závorek"},
        {"unclosed bracket", {{"id", zft_integer, "1", "=", "AND", "("}}, "nemá správně uzavřené závorky"},
        {"extra closing bracket", {{"id", zft_integer, "1", "=", "AND", "", ")"}}, "nemá správně uzavřené závorky"},
        {"closing before opening", {{"id", zft_integer, "1", "=", "OR", "", ")"}, {"id", zft_integer, "2", "=", "AND", "("}},
         "nemá správně uzavřené závorky"},
        {"missing column", {{"neni", zft_integer, "1"}}, "Tabulka firmy nemá sloupec neni."},
        {"not a number", {{"id", zft_string, "1 OR 1=1"}}, "Hodnotu „1 OR 1=1“ nelze porovnat se sloupcem id"},
        {"number without value", {{"id", zft_integer, ""}}, "Podmínka na id nemá hodnotu."},
        {"boolean word", {{"aktivni", zft_string, "ano"}}, "nelze porovnat se sloupcem aktivni"},
        {"IS with a value", {{"id", zft_integer, "1", "IS"}}, "jen bez hodnoty"},
        {"LIKE on a number", {{"id", zft_integer, "1", "LIKE"}}, "nelze porovnat se sloupcem id"},
        {"blob by value", {{"data", zft_string, "x"}}, "nelze porovnat se sloupcem data"},
    };
    const DataPacket packet = Rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZelFields where;
        Fill(where, c.items);
        try {
            TZelXMLFilter filter(&where, packet, QStringLiteral("firmy"));
            // Reached only when construction did not throw, which counts as a failure of that
            // case.
            ADD_FAILURE() << "accepted";
        } catch (const AbortError& e) {
            // Only the distinctive part of the message is checked by containment, and the full
            // message is printed on a mismatch.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
}

// "%" matches any run of characters, including none, "_" matches exactly one, and the match is
// case-sensitive, so "" fails "_" and "abc" fails "ABC".
TEST(XmlFilter, LikePatterns)
{
    const struct
    {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "abc", true},   {"abc", "a%", true},    {"abc", "%c", true},     {"abc", "%b%", true},
        {"abc", "a_c", true},   {"abc", "a_", false},   {"abc", "%", true},      {"", "%", true},
        {"", "_", false},       {"abc", "ABC", false},  {"aXbXc", "a%b%c", true}, {"ab", "a%b%c", false},
        {"mississippi", "%iss%ppi", true},
    };
    // "ab" against "a%b%c" fails because no "c" follows, while "mississippi" against "%iss%ppi"
    // needs the leading "%" to try more than one start.
    for (const auto& c : cases)
        EXPECT_EQ(MatchesLikePattern(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)), c.match) << c.text << " " << c.pattern;
}
