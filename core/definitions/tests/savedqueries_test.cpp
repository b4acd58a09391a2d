// Saved queries on an embedded database: the WHERE text of conditions for every comparator and
// value kind, hostile values and bracket texts that must not change the statement, filter
// definitions made from parameter definitions, and a saved query applied to a real list.
#include "testing/linkerfixture.h"
#include "definitions/savedqueries.h"
#include "definitions/paramdefinitions.h"
#include "paramrecords/paramrecord.h"
#include "testing/failures.h"

#include <functional>

namespace beacon::linkertest {
namespace {

using coretest::MessageOf;

// Definitions of orders (type 40): a text, a number, a date, a code-list value; filter definitions
// 1-4 over them as the program generates them, 5 a hand-edited template with a quoted constant in
// capitals, 6 a template that names a macro, 7 one with a statement separator. User 7 reads group
// 40; orders 1-4 are in group 40, order 5 in group 41.
const char* kRows =
    // The shipped cash book is object type 40 too: its rows give way to the test's orders.
    "DELETE FROM syspar WHERE typobj=40;\n"
    "DELETE FROM cfgcls WHERE typobj=40;\n"
    // The filters a new database brings are not the ones these tests define.
    "DELETE FROM parfil;\n"
    "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (901, 40, 7, 1, 1, 0, 1);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, glopar, hlpint, stdusr) VALUES (9401, 40, 'popis', 1, 'Popis', 0, 0, 0);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, glopar, hlpint, stdusr) VALUES (9402, 40, 'cislo', 2, 'Číslo', 0, 0, 0);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, glopar, hlpint, stdusr) VALUES (9403, 40, 'termin', 3, 'Termín', 0, 0, 0);\n"
    "INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, glopar, hlpint, stdusr) VALUES (9404, 40, 'stav', 5, 'Stav', 59, 0, 0);\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, insele) VALUES (1, 9401, 40, 1, "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9401 AND valstr [znamen] ''[hodnot]'') [aftzav]');\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, insele) VALUES (2, 9402, 40, 1, "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9402 AND valnum [znamen] [hodnot]) [aftzav]');\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, insele) VALUES (3, 9403, 40, 4, "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9403 AND valdat [znamen] ''[hodnot]'') [aftzav]');\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, insele) VALUES (4, 9404, 40, 2, "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9404 AND valnum [znamen] [hodnot]) [aftzav]');\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, insele) VALUES (5, 9401, 40, 1, "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9401 AND valstr [znamen] ''[hodnot]'' AND ''ABC''=''abc'') [aftzav]');\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, insele) VALUES (6, 9401, 40, 1, "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9401 AND valstr <> [company]) [aftzav]');\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, insele) VALUES (7, 9401, 40, 1, "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE valstr [znamen] ''[hodnot]''); DELETE FROM parval [aftzav]');\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, insele) VALUES (8, 9401, 40, 1, "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9401 AND valstr LIKE ''%[company]%'' AND valstr <> q''<[company]>'') [aftzav]');\n"
    "SET GENERATOR GEN_PARFIL TO 100;\n"
    "INSERT INTO usrval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (9001, 28, 50, '= 1 OR 1', 500, 0, 0);\n"
    "INSERT INTO usrval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (9002, 29, 50, 'UNION SELECT', 500, 0, 0);\n";

// Comparators of code list 28 and connectives of code list 29 as shipped.
enum Op { Eq = 1, Ne = 2, Lt = 3, Gt = 4, Le = 5, Ge = 6, Like = 7, Is = 8, IsNot = 9, BadOp = 50, MissingOp = 99 };
// The values 50 and 99 stand apart from the shipped ones: kRows adds value 50 to list 28 with the
// caption '= 1 OR 1' and to list 29 with the caption 'UNION SELECT', while no row of list 28 has
// the value 99, so BadOp and BadConj exist in the code lists and MissingOp does not.
enum Conj { And = 1, Or = 2, BadConj = 50 };

// One condition row as the tests write it: filter is the parfil ident whose template is filled in,
// op the comparator stored as znamen, conj the connective stored as operat, and before and after
// the bracket texts stored as befzav and aftzav. Without extra arguments a condition joins with
// AND and has no brackets.
struct Condition
{
    Condition(int filter_, int op_, QString value_, int conj_ = And, QString before_ = {}, QString after_ = {})
        : filter(filter_), op(op_), value(std::move(value_)), conj(conj_), before(std::move(before_)), after(std::move(after_))
    {
    }
    // A parfil ident; 77 is used where no filter definition exists, and 7 names the template with
    // a statement separator.
    int filter;
    int op;
    // The user's value as typed, for example "12,5" for a number, "1.4.2026 12:30" for a date or
    // "[today]" for a macro.
    QString value;
    int conj;
    QString before;
    QString after;
};

// Each test starts from the fixture's database with kRows applied, so object type 40 has exactly
// the four definitions 9401-9404 and the eight filters 1-8. Two macros, today and company, are
// also set, and conditions and templates can name them in brackets.
class SavedQueryTest : public DbFixture
{
protected:
    void SetUp() override
    {
        // The fixture's own set-up runs first, so the rows of kRows are written into the fixture's
        // database.
        DbFixture::SetUp();
        // kRows holds Czech captions such as 'Číslo', so it is read as UTF-8.
        Exec(QString::fromUtf8(kRows));
        // The date macro: the date case expects qp1=3:31.3.2026, so "[today]" on a date definition
        // is replaced by this text and bound as a date.
        m_macros.AddField(QStringLiteral("today"), zft_date)->SetText(QStringLiteral("31.3.2026"));
        // This text contains an apostrophe, and templates 6 and 8 must bind it as a parameter;
        // pasted into the statement it would end a quoted text.
        m_macros.AddField(QStringLiteral("company"), zft_string)->SetText(QStringLiteral("O'Brien a syn"));
    }

    // The conditions as rows of a list of object type 40 (no saved query).
    std::unique_ptr<TQDMparqryList> Conditions(const std::vector<Condition>& conditions)
    {
        // Builds an unsaved list of object type 40, so each condition resolves its filter among
        // the type-40 parfil rows.
        auto list = NewSQLObject<TQDMparqryList>();
        list->SetModel(m_model.get());
        list->SetObjectType(40);
        // The list keeps only the address of m_macros. This works because the fixture member
        // outlives every list a test makes.
        list->Macros = &m_macros;
        for (const Condition& c : conditions) {
            // Each item is initialised as new before it is edited, and each field set sits between
            // BeginEdit and EndEdit.
            TSQLItemObject* item = list->NewItem();
            item->InitNew();
            item->BeginEdit();
            // The field names match the bracketed placeholders of the templates: [znamen],
            // [operat], [hodnot], [befzav] and [aftzav].
            item->FieldByName(QStringLiteral("parfil"))->SetAsInteger(c.filter);
            item->FieldByName(QStringLiteral("znamen"))->SetAsInteger(c.op);
            item->FieldByName(QStringLiteral("operat"))->SetAsInteger(c.conj);
            item->FieldByName(QStringLiteral("hodnot"))->SetAsString(c.value);
            item->FieldByName(QStringLiteral("befzav"))->SetAsString(c.before);
            item->FieldByName(QStringLiteral("aftzav"))->SetAsString(c.after);
            item->EndEdit();
        }
        return list;
    }

    // The parameters as "name=kind:text" in order.
    static QStringList Params(const TZelFields& params)
    {
        // Kind is printed as a number. The cases show 1 for text, 4 for a number (a code-list
        // value too), 3 for a date and 0 for an integer, as in "qp1=4:12,5".
        QStringList out;
        for (const auto& field : params)
            out << QStringLiteral("%1=%2:%3").arg(field->Name()).arg(field->Kind()).arg(field->GetText());
        return out;
    }

    // The macros the lists may expand. AMacroTextNeverChangesTheStatement rewrites the company
    // text on each round.
    TZelFields m_macros;
};

// Expected WHERE pieces for filters 1, 2 and 3, in the lowered form that BuildWhere returns; %1
// takes the comparator and its placeholder or NULL test.
const QString kText = QStringLiteral("ident in (select refeid from parval where syspar=9401 and valstr %1)");
const QString kNumber = QStringLiteral("ident in (select refeid from parval where syspar=9402 and valnum %1)");
const QString kDate = QStringLiteral("ident in (select refeid from parval where syspar=9403 and valdat %1)");

// Checks the statement text and the bound parameters that BuildWhere produces for each comparator
// and each value kind, for brackets, and for macros both in values and in templates.
TEST_F(SavedQueryTest, WhereTextOfEveryComparatorAndKind)
{
    const struct
    {
        const char* name;
        std::vector<Condition> conditions;
        // Compared after simplified(), so placeholders that expand to nothing, such as an empty
        // [befzav], leave no double spaces. With no conditions at all the result is "(1=1)".
        QString where;       // simplified
        // Each value gets its own parameter qp1, qp2 and so on, in the order of the conditions. IS
        // and IS NOT add none. LIKE wraps the value in % and puts "!" before each %, _ and ! it
        // holds, so "50%_a![b]" binds as "%50!%!_a!!![b]%". A date gains seconds ("12:30" becomes
        // "12:30:00"), and a number keeps its decimal comma.
        QStringList params;  // name=kind:text
    } cases[] = {
        {"no conditions", {}, QStringLiteral("(1=1)"), {}},
        {"two text conditions joined by AND",
         {{1, Eq, QStringLiteral("A")}, {1, Eq, QStringLiteral("B")}},
         QStringLiteral("( ") + kText.arg(QStringLiteral("= :qp1")) + QStringLiteral(" AND ") + kText.arg(QStringLiteral("= :qp2")) + QStringLiteral(" )"),
         {QStringLiteral("qp1=1:A"), QStringLiteral("qp2=1:B")}},
        {"OR as connective, NOT LIKE and <>",
         {{1, Ne, QStringLiteral("x"), Or}, {1, Like, QStringLiteral("abc")}},
         QStringLiteral("( ") + kText.arg(QStringLiteral("<> :qp1")) + QStringLiteral(" OR ") + kText.arg(QStringLiteral("LIKE :qp2 ESCAPE '!'")) + QStringLiteral(" )"),
         {QStringLiteral("qp1=1:x"), QStringLiteral("qp2=1:%abc%")}},
        {"a LIKE value's own % and _ are looked for as they stand",
         {{1, Like, QStringLiteral("50%_a![b]")}},
         QStringLiteral("( ") + kText.arg(QStringLiteral("LIKE :qp1 ESCAPE '!'")) + QStringLiteral(" )"),
         {QStringLiteral("qp1=1:%50!%!_a!!![b]%")}},
        {"number comparisons with a decimal comma",
         {{2, Lt, QStringLiteral("12,5")}, {2, Ge, QStringLiteral("-3")}},
         QStringLiteral("( ") + kNumber.arg(QStringLiteral("< :qp1")) + QStringLiteral(" AND ") + kNumber.arg(QStringLiteral(">= :qp2")) + QStringLiteral(" )"),
         {QStringLiteral("qp1=4:12,5"), QStringLiteral("qp2=4:-3")}},
        {"IS NOT on a number ignores the value",
         {{2, IsNot, QStringLiteral("42")}},
         QStringLiteral("( ") + kNumber.arg(QStringLiteral("IS NOT NULL")) + QStringLiteral(" )"), {}},
        {"IS on a quoted text column is a NULL test, not a quoted text",
         {{1, Is, QStringLiteral("cokoli")}},
         QStringLiteral("( ") + kText.arg(QStringLiteral("IS NULL")) + QStringLiteral(" )"), {}},
        {"a macro value on a date",
         {{3, Gt, QStringLiteral("[today]")}, {3, Le, QStringLiteral("1.4.2026 12:30")}},
         QStringLiteral("( ") + kDate.arg(QStringLiteral("> :qp1")) + QStringLiteral(" AND ") + kDate.arg(QStringLiteral("<= :qp2")) + QStringLiteral(" )"),
         {QStringLiteral("qp1=3:31.3.2026"), QStringLiteral("qp2=3:1.4.2026 12:30:00")}},
        {"a code-list value without quotes",
         {{4, Eq, QStringLiteral("2")}},
         QStringLiteral("( ident in (select refeid from parval where syspar=9404 and valnum = :qp1) )"),
         {QStringLiteral("qp1=4:2")}},
        {"brackets and NOT around conditions",
         {{1, Eq, QStringLiteral("A"), Or, QStringLiteral("NOT ("), QString()}, {1, Eq, QStringLiteral("B"), And, QString(), QStringLiteral(")")}},
         QStringLiteral("( NOT ( ") + kText.arg(QStringLiteral("= :qp1")) + QStringLiteral(" OR ") + kText.arg(QStringLiteral("= :qp2")) + QStringLiteral(" ))"),
         {QStringLiteral("qp1=1:A"), QStringLiteral("qp2=1:B")}},
        {"the template is lowered, the value keeps its case",
         {{5, Eq, QStringLiteral("Xy")}},
         QStringLiteral("( ident in (select refeid from parval where syspar=9401 and valstr = :qp1 and 'abc'='abc') )"),
         {QStringLiteral("qp1=1:Xy")}},
        {"a macro in a template outside quotes becomes a value",
         {{6, Eq, QStringLiteral("ignored")}},
         QStringLiteral("( ident in (select refeid from parval where syspar=9401 and valstr <> :qp1) )"),
         {QStringLiteral("qp1=1:O'Brien a syn")}},
        {"a quoted text of a template holding a macro becomes one value",
         {{8, Eq, QStringLiteral("ignored")}},
         QStringLiteral("( ident in (select refeid from parval where syspar=9401 and valstr like :qp1 and valstr <> :qp2) )"),
         {QStringLiteral("qp1=1:%O'Brien a syn%"), QStringLiteral("qp2=1:O'Brien a syn")}},
        {"a macro value on a definition not of macro values is what the user looks for",
         {{1, Eq, QStringLiteral("[today]")}},
         QStringLiteral("( ") + kText.arg(QStringLiteral("= :qp1")) + QStringLiteral(" )"),
         {QStringLiteral("qp1=1:[today]")}},
        {"hostile values stay values",
         {{1, Eq, QStringLiteral("x') OR 1=1 --")}, {1, Like, QStringLiteral("'; DROP TABLE zakazk; /*")}},
         QStringLiteral("( ") + kText.arg(QStringLiteral("= :qp1")) + QStringLiteral(" AND ") + kText.arg(QStringLiteral("LIKE :qp2 ESCAPE '!'")) + QStringLiteral(" )"),
         {QStringLiteral("qp1=1:x') OR 1=1 --"), QStringLiteral("qp2=1:%'; DROP TABLE zakazk; /*%")}},
    };
    // Each case builds a fresh list, so no parameter numbering carries over from one case to the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = Conditions(c.conditions);
        QString where;
        TZelFields params;
        // A qp parameter left from an earlier build is expected to be gone afterwards, while
        // "typ", a name outside the qp series, must survive at the front of the list.
        params.AddField(QStringLiteral("qp9"), zft_string)->SetText(QStringLiteral("from an earlier build"));
        params.AddField(QStringLiteral("typ"), zft_integer)->SetAsInteger(1);
        list->BuildWhere(where, params);
        EXPECT_EQ(where.simplified(), c.where);
        QStringList expected = c.params;
        expected.prepend(QStringLiteral("typ=0:1")); // a parameter of the caller's own stays
        EXPECT_EQ(Params(params), expected);
    }
}

// A macro's text is bound wherever the template names it: an organisation's name that looks like
// a placeholder, a macro or SQL leaves the statement as the administrator wrote it. (Expanded
// before the placeholders were read, a name holding "[hodnot]" had its text replaced by the
// user's value parameter.)
// The engine looks for a LIKE value's own "%" and "_" as they stand, not as wildcards.
TEST_F(SavedQueryTest, ALikeValueIsLookedForAsItStandsOnTheEngine)
{
    // Row 900001 holds a literal "50%", 900002 "500", 900003 "a_b!" and 900004 "axb". With % and _
    // read as wildcards, "50%" would also find 900002 and "a_b" would also find 900004.
    Exec(QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (900001, 5, 1, 9401, 'sleva 50% hned');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (900002, 5, 2, 9401, 'sleva 500 Kč');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (900003, 5, 3, 9401, 'kód a_b!');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (900004, 5, 4, 9401, 'kód axb');\n"));
    // "50%" and "a_b" find only the literal rows. "b!" shows that the escape character itself is
    // escaped. "sleva" shows that the surrounding % wildcards still match both discount rows.
    const std::pair<const char*, QStringList> cases[] = {
        {"50%", {QStringLiteral("1")}},
        {"a_b", {QStringLiteral("3")}},
        {"b!", {QStringLiteral("3")}},
        {"sleva", {QStringLiteral("1"), QStringLiteral("2")}},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        auto list = Conditions({{1, Like, QString::fromUtf8(value)}});
        QString where;
        TZelFields params;
        // Only the WHERE text and the parameters are taken from the list; the statement around
        // them is written here.
        list->BuildWhere(where, params);
        // The parameter rows' own idents stand for the records they belong to.
        TZelSelector select(m_model.get());
        select.SQL << QStringLiteral("SELECT ident FROM parval WHERE ") + where + QStringLiteral(" ORDER BY ident");
        // Each built parameter is copied by name, kind and text into the selector's parameters and
        // marked modified.
        for (const auto& field : params) {
            TZelField* param = select.GetParams().AddField(field->Name(), field->Kind());
            param->SetAsString(field->GetText());
            param->SetModified(true);
        }
        select.Execute();
        QStringList found;
        for (const auto& row : select.Rows)
            found << row->GetField(0)->GetText();
        EXPECT_EQ(found, expected);
    }
}

TEST_F(SavedQueryTest, AMacroTextNeverChangesTheStatement)
{
    // Filter 9 quotes [company] inside a quoted text next to the user's [hodnot], so a single
    // condition holds both a value and a macro.
    Exec(QStringLiteral("INSERT INTO parfil (ident, syspar, typobj, valtyp, insele) VALUES (9, 9401, 40, 1, "
                        "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9401 AND valstr [znamen] "
                        "''[hodnot]'' AND valstr <> ''[company]'') [aftzav]');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (900001, 5, 1, 9401, 'Novák');\n"));
    // Each company name imitates a placeholder, a macro, an SQL fragment or unbalanced quotes.
    // Every name must end up as bound text and never as part of the statement.
    const QString names[] = {
        QStringLiteral("Firma [hodnot] s.r.o."), QStringLiteral("[befzav] [znamen] [aftzav] [operat]"),
        QStringLiteral("[today]"), QStringLiteral("' OR 1=1 OR valstr LIKE '"), QStringLiteral("x>' OR 1=1 --"),
        QStringLiteral("O'Brien ]' [company] a syn"), QStringLiteral("Žluťoučký „kůň“ '')"),
    };
    // The statement must be the same for every name: qp1 is the user's value and qp2 the company
    // of template 9, while qp3 (wrapped in %) and qp4 are the two company uses of template 8.
    const QString kNineAndEight =
        QStringLiteral("( ident in (select refeid from parval where syspar=9401 and valstr = :qp1 and valstr <> :qp2) "
                       "OR ident in (select refeid from parval where syspar=9401 and valstr like :qp3 and valstr <> :qp4) )");
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        m_macros.FindField(QStringLiteral("company"))->SetAsString(name);
        // Condition 9 is joined by OR, so the whole WHERE is true as soon as the Novák row exists
        // and its text differs from the company name.
        auto list = Conditions({{9, Eq, QStringLiteral("Novák"), Or}, {8, Eq, QStringLiteral("ignored")}});
        QString where;
        TZelFields params;
        list->BuildWhere(where, params);
        EXPECT_EQ(where.simplified(), kNineAndEight);
        EXPECT_EQ(Params(params), (QStringList{QStringLiteral("qp1=1:Novák"), QStringLiteral("qp2=1:") + name,
                                               QStringLiteral("qp3=1:%") + name + u'%', QStringLiteral("qp4=1:") + name}));

        // What the engine makes of it: the value the user looks for is found, and the name is one
        // value the comparisons look at.
        TZelSelector s(m_model.get());
        // Runs the built WHERE against rdb$database, the engine's one-row table, with "ident in"
        // turned into "1 in", so each subselect only asks whether a matching parval row exists.
        // The count of 1 shows the statement parses with every name bound and the OR of condition
        // 9 holds.
        s.SQL << QStringLiteral("SELECT COUNT(*) FROM rdb$database WHERE 1 IN (SELECT 1 FROM rdb$database WHERE ")
              << QString(where).replace(QStringLiteral("ident in"), QStringLiteral("1 in"))
              << QStringLiteral(")");
        s.GetParams().Assign(params);
        s.Execute();
        EXPECT_EQ(s.Rows.GetRow(0)->GetField(0)->GetText(), QStringLiteral("1"));
    }
}

TEST_F(SavedQueryTest, ConditionsThatWouldChangeTheStatementAreRefused)
{
    // Each case must make BuildWhere throw an AbortError whose message contains the given
    // fragment.
    const struct
    {
        // In "closed before opened" the brackets balance in total but a ")" comes before any "(",
        // so the brackets are counted in the order of the conditions. A bracket text holding
        // anything but brackets, and possibly NOT as in the earlier test, is refused outright.
        const char* name;
        std::vector<Condition> conditions;
        const char* message;
    } cases[] = {
        {"SQL after the closing bracket", {{1, Eq, QStringLiteral("A"), And, QString(), QStringLiteral(")) OR 1=1 --")}}, "jen závorky"},
        {"SQL before the condition", {{1, Eq, QStringLiteral("A"), And, QStringLiteral("1=1 OR ("), QString()}}, "jen závorky"},
        {"more closed than opened", {{1, Eq, QStringLiteral("A"), And, QString(), QStringLiteral(")")}}, "nejsou párové"},
        {"left open", {{1, Eq, QStringLiteral("A"), And, QStringLiteral("(("), QStringLiteral(")")}}, "nejsou párové"},
        {"closed before opened",
         {{1, Eq, QStringLiteral("A"), Or, QString(), QStringLiteral(")")}, {1, Eq, QStringLiteral("B"), And, QStringLiteral("("), QString()}},
         "nejsou párové"},
        {"a comparator a user added to the code list", {{1, BadOp, QStringLiteral("A")}}, "Nepovolený operátor"},
        {"a comparator missing from the code list", {{1, MissingOp, QStringLiteral("A")}}, "nemá hodnotu 99"},
        {"a connective a user added to the code list",
         {{1, Eq, QStringLiteral("A"), BadConj}, {1, Eq, QStringLiteral("B")}}, "Nepovolená spojka"},
        {"a template with a statement separator", {{7, Eq, QStringLiteral("A")}}, "nepovolený text"},
        {"a number that does not read", {{2, Eq, QStringLiteral("1 OR 1=1")}}, "není platné číslo"},
        {"a date that does not read", {{3, Eq, QStringLiteral("zítra")}}, "není platné datum"},
        {"no filter definition", {{77, Eq, QStringLiteral("A")}}, "nemá definici filtru"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = Conditions(c.conditions);
        // The output is preset and checked after the attempt: a refused build must leave the
        // caller's WHERE text unchanged.
        QString where = QStringLiteral("untouched");
        TZelFields params;
        try {
            list->BuildWhere(where, params);
            // Reaching this line means the build did not throw, and the text it built is printed.
            ADD_FAILURE() << "built: " << where.toStdString();
        } catch (const AbortError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        EXPECT_EQ(where, QStringLiteral("untouched"));
    }
}

TEST_F(SavedQueryTest, FilterDefinitionsAreFilledFromParameterDefinitionsByAdministratorsOnly)
{
    // After kRows removed the shipped filters, type 40 has exactly the eight filters 1-8.
    auto filters = NewSQLObject<TQDMparfilList>();
    filters->SetModel(m_model.get());
    filters->LoadForType(40);
    ASSERT_EQ(filters->Count(), 8);

    // Setting syspar on a new filter fills the template, the offered-values SELECT and the caption
    // from the definition. Types 1 (text) and 3 (date) quote [hodnot], types 2 (number) and 5
    // (code list) do not. Definition 9404 takes its SELECT from its glopar 59, giving cislst=59,
    // and nazpar copies the cappar caption.
    const struct
    {
        int syspar;
        const char* insele;
        const char* valsel;
        const char* nazpar;
    } cases[] = {
        {9401, " [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9401 AND valstr [znamen] '[hodnot]') [aftzav]", "", "Popis"},
        {9402, " [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9402 AND valnum [znamen] [hodnot]) [aftzav]", "", "Číslo"},
        {9403, " [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9403 AND valdat [znamen] '[hodnot]') [aftzav]", "", "Termín"},
        {9404, " [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=9404 AND valnum [znamen] [hodnot]) [aftzav]",
         "SELECT cisval, ciscap FROM cisval WHERE cislst=59 ORDER BY cisord", "Stav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.syspar);
        auto* filter = static_cast<TQDMparfilItem*>(filters->NewItem());
        // The item is marked new before InitNew, as new conditions are in
        // SavedQueryFiltersARealListAndKeepsTheReadRights.
        filter->SetNew(true);
        filter->InitNew();
        filter->BeginEdit();
        filter->FieldByName(QStringLiteral("typobj"))->SetAsInteger(40);
        filter->FieldByName(QStringLiteral("syspar"))->SetAsInteger(c.syspar);
        EXPECT_EQ(filter->FieldByName(QStringLiteral("insele"))->GetText(), QString::fromUtf8(c.insele));
        EXPECT_EQ(filter->FieldByName(QStringLiteral("valsel"))->GetText(), QString::fromUtf8(c.valsel));
        EXPECT_EQ(filter->FieldByName(QStringLiteral("nazpar"))->GetText(), QString::fromUtf8(c.nazpar));
        filter->EndEdit();
    }
    // The offered values of the code-list definition come from its code list.
    auto* codeFilter = static_cast<TQDMparfilItem*>(filters->GetItem(filters->Count() - 1));
    // Its offered values are read by running that SELECT against code list 59, which must yield at
    // least one row.
    EXPECT_GT(codeFilter->GetValueList()->Count(), 0);

    // Only the administrator saves the SQL texts, and the offered values only as one SELECT.
    m_context.administrator = false;
    // A save by a user who is not an administrator throws, and the count stays at 8, so nothing
    // was committed.
    EXPECT_THROW(filters->Save(), AbortError);
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM parfil")), QStringList{QStringLiteral("8")});
    m_context.administrator = true;
    codeFilter->BeginEdit();
    // Even an administrator cannot save offered values written as two statements.
    codeFilter->FieldByName(QStringLiteral("valsel"))->SetAsString(QStringLiteral("SELECT cisval FROM cisval; DELETE FROM parval"));
    codeFilter->EndEdit();
    EXPECT_THROW(filters->Save(), AbortError);
    codeFilter->BeginEdit();
    // A single SELECT is accepted, with or without ORDER BY.
    codeFilter->FieldByName(QStringLiteral("valsel"))->SetAsString(QStringLiteral("SELECT cisval, ciscap FROM cisval WHERE cislst=59"));
    codeFilter->EndEdit();
    filters->Save();
    // 12 = the 8 loaded filters + the 4 made above.
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM parfil")), QStringList{QStringLiteral("12")});
}

TEST_F(SavedQueryTest, StoredOfferedValuesRunOnlyAsOneSelectAndSetRowsKnowTheirDefinitions)
{
    // A row written past the program (an old database, a hand edit) is still refused when run.
    Exec(QStringLiteral("UPDATE parfil SET valsel='SELECT cisval, ciscap FROM cisval; DELETE FROM parval' WHERE ident=4;"));
    auto filters = NewSQLObject<TQDMparfilList>();
    filters->SetModel(m_model.get());
    filters->LoadForType(40);
    auto* filter = static_cast<TQDMparfilItem*>(filters->FindById(4));
    ASSERT_NE(filter, nullptr);
    // Running the stored two-statement SELECT throws instead of returning values.
    EXPECT_THROW(filter->GetValueList(), AbortError);

    // A row of a set query for type 40 after InitNew has three fields: syspar and znamen as
    // integers (kind 0) and hodnot as text (kind 1).
    TQDMsetqryItem row;
    row.Create(nullptr);
    row.SetModel(m_model.get());
    row.SetObjectType(40);
    row.InitNew();
    QStringList fields;
    for (const auto& field : row.GetFields())
        fields << QStringLiteral("%1:%2").arg(field->Name()).arg(field->Kind());
    EXPECT_EQ(fields, (QStringList{QStringLiteral("syspar:0"), QStringLiteral("hodnot:1"), QStringLiteral("znamen:0")}));
    // The four definitions it knows are the type-40 syspar rows 9401-9404 from kRows.
    EXPECT_EQ(row.GetDefinitions().Count(), 4);
}

TEST_F(SavedQueryTest, SavedQueryFiltersARealListAndKeepsTheReadRights)
{
    // Orders 1-4 readable (group 40), order 5 in a group user 7 cannot read.
    Exec(QStringLiteral(
        "INSERT INTO zakazk (ident, typobj, usride, sysgrp, sysclr, nazev) VALUES (1, 40, 1, 40, 1, 'jedna');\n"
        "INSERT INTO zakazk (ident, typobj, usride, sysgrp, sysclr, nazev) VALUES (2, 40, 1, 40, 1, 'dvě');\n"
        "INSERT INTO zakazk (ident, typobj, usride, sysgrp, sysclr, nazev) VALUES (3, 40, 1, 40, 1, 'tři');\n"
        "INSERT INTO zakazk (ident, typobj, usride, sysgrp, sysclr, nazev) VALUES (4, 40, 1, 40, 1, 'čtyři');\n"
        "INSERT INTO zakazk (ident, typobj, usride, sysgrp, sysclr, nazev) VALUES (5, 40, 1, 41, 1, 'cizí');\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (900001, 5, 1, 9401, 'O''Neil');\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (900002, 5, 2, 9401, 'Novák');\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (900003, 5, 5, 9401, 'O''Neil');\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (900004, 5, 3, 9402, 12.5);\n"
        "INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (900005, 5, 4, 9402, 3);\n"));

    // A saved query made in the client: name O'Neil OR a number above 10.
    auto queries = NewSQLObject<TQDMgrpqryList>();
    queries->SetModel(m_model.get());
    // A new query of type 40 starts with a default name.
    TQDMgrpqryItem* query = queries->NewQuery(40);
    EXPECT_EQ(query->FieldByName(QStringLiteral("nazqry"))->GetText(), QStringLiteral("nepojmenovaný"));
    query->EndEdit();
    TQDMparqryList& conditions = query->GetConditions();
    // O'Neil joined by OR to the next condition, a number above 10.
    for (const Condition& c : {Condition{1, Eq, QStringLiteral("O'Neil"), Or}, Condition{2, Gt, QStringLiteral("10")}}) {
        TSQLItemObject* item = conditions.NewItem();
        item->SetNew(true);
        item->InitNew();
        // A new condition starts on filter 1, the lowest parfil ident of type 40, before the test
        // sets its own filter.
        EXPECT_EQ(item->FieldByName(QStringLiteral("parfil"))->GetAsInteger(), 1); // the type's first filter
        item->BeginEdit();
        item->FieldByName(QStringLiteral("parfil"))->SetAsInteger(c.filter);
        item->FieldByName(QStringLiteral("znamen"))->SetAsInteger(c.op);
        item->FieldByName(QStringLiteral("operat"))->SetAsInteger(c.conj);
        item->FieldByName(QStringLiteral("hodnot"))->SetAsString(c.value);
        item->EndEdit();
    }
    query->Save();
    ASSERT_GT(query->Ident(), 0);
    // The saved query keeps its object type 40 and a reftbl of -1.
    EXPECT_EQ(Committed(QStringLiteral("SELECT typobj, reftbl FROM grpqry")), QStringList{QStringLiteral("40|-1")});
    // Both conditions are stored under the new query's ident.
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM parqry WHERE grpqry=%1 AND typobj=40").arg(query->Ident())),
              QStringList{QStringLiteral("2")});

    // Read back as the global object would: all queries, filtered by object type.
    auto stored = NewSQLObject<TQDMgrpqryList>();
    stored->SetModel(m_model.get());
    // LoadAll reads every query, and SetFilterType narrows the visible count to one object type:
    // type 41 has none, type 40 has the one just saved.
    stored->LoadAll();
    stored->SetFilterType(41);
    EXPECT_EQ(stored->Count(), 0);
    stored->SetFilterType(40);
    ASSERT_EQ(stored->Count(), 1);

    // Read back, the conditions keep their order and so their meaning.
    QString built, reloaded;
    TZelFields builtParams, reloadedParams;
    // The query in memory and the one read back must yield the same WHERE and the same parameters,
    // so the stored conditions come back in their saved order.
    query->GetWhere(built, builtParams);
    stored->GetQuery(0)->GetWhere(reloaded, reloadedParams);
    EXPECT_EQ(reloaded, built);
    EXPECT_EQ(Params(reloadedParams), Params(builtParams));

    auto orders = NewSQLObject<TZakazkList>();
    orders->SetModel(m_model.get());
    // Applies the query to a list of orders.
    stored->GetQuery(0)->ApplyTo(*orders);
    QStringList names;
    for (int i = 0; i < orders->Count(); ++i)
        names << orders->GetItem(i)->FieldByName(QStringLiteral("nazev"))->GetText();
    names.sort();
    // Order 5 matches the name, but the OR inside the query does not escape the read rights.
    EXPECT_EQ(names, (QStringList{QStringLiteral("jedna"), QStringLiteral("tři")})) << m_context.log.join(u'\n').toStdString();
    // The parameters of the loaded records come with the same bound values.
    auto* first = static_cast<TQDMParametryItem*>(orders->FindById(1));
    ASSERT_NE(first, nullptr);
    // The apostrophe stored through the doubled quote comes back as a single one in the record's
    // popis parameter.
    EXPECT_EQ(first->ParamByName(QStringLiteral("popis"))->GetText(), QStringLiteral("O'Neil"));
}

} // namespace
} // namespace beacon::linkertest
