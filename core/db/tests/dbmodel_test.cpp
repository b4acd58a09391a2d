// The database model base: connection-type registry, bracket rules, scripts, statement forms,
// selectors and row lists.
#include "testing/failures.h"
#include "db/dbmodel.h"

#include "base/formatsettings.h"
#include "db/tests/memorymodel.h"

#include "qstringprint.h"
#include "db/connectiontypes.h"

#include <gtest/gtest.h>

using namespace beacon;
using coretest::MessageOf;
using namespace beacon::test;

namespace {

// ------------------------------------------------------------------------------------------------
// Registry

TEST(ModelRegistry, HoldsTheNineConnectionTypesInOrder)
{
    // One expected registry row: connection-type name, database kind, dialect class, caption and
    // model class.
    struct Row
    {
        const char* name;
        const char* kind;
        const char* properties;
        const char* caption;
        const char* modelClass;
    };
    // The order is part of the contract: ModelCaptions must give exactly these rows in exactly
    // this order, compared field by field.
    const Row expected[] = {
        {"BDE", "BDE", "TZelDefaultProperties", "Standart connection (BDE)", "TZelBdeModel"},
        {"BDE-PDX", "DIR", "TZelParadoxProperties", "Paradox tables (BDE)", "TZelBdePdxModel"},
        {"ADO", "ADO", "TZelDefaultProperties", "Active Data Object", "TZelAdoModel"},
        {"ADO-MSSQL", "ADO-MSSQL", "TZelDefaultProperties", "Active Data Object", "TZelAdoMSSQLModel"},
        {"ADO-MSACCESS", "ADO-MSACCESS", "TZelDefaultProperties", "Active Data Object", "TZelAdoMSAccessModel"},
        {"NATIVE-INTERBASE", "*.gdb", "TZelInterbaseProperties", "Native Interbase Driver not BDE",
         "TZelNativeInterbase"},
        {"NATIVE-DBF", "DIR", "TZelDBFProperties", "Native DBase/ForPro drivers", "TZelDBFModel"},
        {"NATIVE-TXT", "DIR", "TZelTXTProperties", "Text files", "TZelTXTModel"},
        {"NATIVE-XML", "DIR", "TZelXMLProperties", "XML files", "TZelXMLModel"},
    };
    const std::vector<TZelModelCaption> rows = ModelCaptions();
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of expected when the
    // sizes differ.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Name, QLatin1String(expected[i].name));
        EXPECT_EQ(rows[i].DatabaseKind, QLatin1String(expected[i].kind)) << expected[i].name;
        EXPECT_EQ(rows[i].PropertiesClass, QLatin1String(expected[i].properties)) << expected[i].name;
        EXPECT_EQ(rows[i].Caption, QLatin1String(expected[i].caption)) << expected[i].name;
        EXPECT_EQ(rows[i].ModelClass, QLatin1String(expected[i].modelClass)) << expected[i].name;
    }
}

TEST(ModelRegistry, UnknownAndUnavailableTypesFailWithTheirMessages)
{
    struct Case
    {
        const char* type;
        QString message;
    };
    // A name not in the registry gives "Can not exists ... model!" with the name exactly as
    // passed, trailing blank included; a registered name whose back-end has no factory gives
    // "Cannot open database", CR LF and a line naming the type upper-cased.
    const Case cases[] = {
        // The name is shown as passed.
        {"Oracle", QStringLiteral("Can not exists Oracle model!")},
        {"native-interbase ", QStringLiteral("Can not exists native-interbase  model!")},
        // Registered names whose back-end this test program has not registered.
        {"native-dbf",
         QStringLiteral("Cannot open database\r\nThe connection type NATIVE-DBF is not available in this build")},
        {"BDE", QStringLiteral("Cannot open database\r\nThe connection type BDE is not available in this build")},
    };
    for (const Case& c : cases) {
        // CreateModel and OpenModel must fail with the identical message for each case.
        EXPECT_EQ(MessageOf([&] { CreateModel(QLatin1String(c.type)); }), c.message) << c.type;
        EXPECT_EQ(MessageOf([&] { OpenModel(QLatin1String(c.type), QStringLiteral("db"), QString(), QString()); }),
                  c.message)
            << c.type;
    }
    // RegisterModelFactory refuses a name that the registry does not list, with the same message
    // as an unknown type.
    EXPECT_EQ(MessageOf([] { RegisterModelFactory(QStringLiteral("MYSQL"), [] { return std::make_unique<MemoryModel>(); }); }),
              QStringLiteral("Can not exists MYSQL model!"));
}

TEST(ModelRegistry, CreateModelFindsARegisteredBackEndWhateverTheCase)
{
    // The factory is registered under a lower-case name and found under mixed case; ConnectionType
    // then holds the registry's upper-case spelling.
    RegisterModelFactory(QStringLiteral("native-txt"), [] { return std::make_unique<MemoryModel>(); });
    std::unique_ptr<TZelDBModel> model = CreateModel(QStringLiteral("Native-Txt"));
    ASSERT_TRUE(model);
    auto* memory = dynamic_cast<MemoryModel*>(model.get());
    ASSERT_TRUE(memory);
    // created true and connected false: CreateModel runs the model's Create step but does not
    // connect.
    EXPECT_TRUE(memory->created) << "the set-up after construction runs";
    EXPECT_FALSE(memory->connected);
    EXPECT_EQ(model->ConnectionType, QStringLiteral("NATIVE-TXT"));
    EXPECT_EQ(model->LastId, 0);
    EXPECT_FALSE(model->InBracket());
}

// A model whose Create step fails, to show how CreateModel reports a set-up failure.
class FailingSetUpModel : public MemoryModel
{
public:
    void Create() override { throw AbortError(QStringLiteral("client library missing")); }
};

TEST(ModelRegistry, AFailingSetUpBecomesCannotOpenDatabase)
{
    // Each test here registers a different type name, and none registers BDE or NATIVE-DBF, which
    // the test above expects to be unavailable.
    RegisterModelFactory(QStringLiteral("BDE-PDX"), [] { return std::make_unique<FailingSetUpModel>(); });
    // The AbortError thrown by Create becomes "Cannot open database", CR LF and its own message.
    EXPECT_EQ(MessageOf([] { CreateModel(QStringLiteral("bde-pdx")); }),
              QStringLiteral("Cannot open database\r\nclient library missing"));
}

TEST(ModelRegistry, OpenModelConnectsAndStoresTheLogin)
{
    RegisterModelFactory(QStringLiteral("ADO-MSSQL"), [] { return std::make_unique<MemoryModel>(); });
    // OpenModel takes type, database, user and password; the type matches in any case, is stored
    // upper-cased, and the other three are stored as given.
    std::unique_ptr<TZelDBModel> model =
        OpenModel(QStringLiteral("ado-mssql"), QStringLiteral("srv:db"), QStringLiteral("novak"), QStringLiteral("x1"));
    auto* memory = dynamic_cast<MemoryModel*>(model.get());
    ASSERT_TRUE(memory);
    EXPECT_TRUE(memory->connected);
    EXPECT_EQ(model->Database, QStringLiteral("srv:db"));
    EXPECT_EQ(model->GetDatabase(), QStringLiteral("srv:db"));
    EXPECT_EQ(model->ConnectionType, QStringLiteral("ADO-MSSQL"));
    EXPECT_EQ(model->User, QStringLiteral("novak"));
    EXPECT_EQ(model->Password, QStringLiteral("x1"));
}

TEST(ModelRegistry, AFailedConnectNeverShowsThePassword)
{
    // The counter is static so the local class's destructor can reach it without a capture; it is
    // reset just before the call.
    static int destroyed = 0;
    class CountingModel : public MemoryModel
    {
    public:
        ~CountingModel() override { ++destroyed; }
    };
    // The factory's model fails to connect with a driver message that repeats the password.
    RegisterModelFactory(QStringLiteral("ADO"), [] {
        auto model = std::make_unique<CountingModel>();
        model->connectFailure = QStringLiteral("Login failed for sa using Se;cret9");
        return model;
    });
    destroyed = 0;
    const QString message = MessageOf([] {
        // The password appears twice: braced, with a semicolon inside, in the connection string,
        // and as the separate password argument.
        OpenModel(QStringLiteral("ADO"), QStringLiteral("Provider=SQLOLEDB;Data Source=srv;User ID=sa;Password={Se;cret9};"),
                  QStringLiteral("sa"), QStringLiteral("Se;cret9"));
    });
    // The message is "Cannot open database", the masked connection string, ". " and the masked
    // driver message; the whole braced value and the secret in the driver text are both replaced
    // by ****.
    EXPECT_EQ(message, QStringLiteral("Cannot open database Provider=SQLOLEDB;Data Source=srv;User ID=sa;Password=****;. "
                                      "Login failed for sa using ****"));
    EXPECT_FALSE(message.contains(QStringLiteral("cret9")));
    // Exactly one model was destroyed, so OpenModel frees the model it created when connecting
    // fails instead of returning or leaking it.
    EXPECT_EQ(destroyed, 1) << "the model is freed when connecting fails";
}

TEST(ModelRegistry, PropertiesClassIsLookedUpByTheExactName)
{
    // GetPropertiesClass compares names exactly: the lower-case spelling gives an empty string
    // just as an unknown name does.
    EXPECT_EQ(GetPropertiesClass(QStringLiteral("NATIVE-INTERBASE")), QStringLiteral("TZelInterbaseProperties"));
    EXPECT_EQ(GetPropertiesClass(QStringLiteral("BDE-PDX")), QStringLiteral("TZelParadoxProperties"));
    EXPECT_EQ(GetPropertiesClass(QStringLiteral("native-interbase")), QString());
    EXPECT_EQ(GetPropertiesClass(QStringLiteral("ORACLE")), QString());
}

TEST(MaskPasswords, HidesPasswordValuesAndTheGivenSecret)
{
    struct Case
    {
        QString text;
        QString secret;
        QString expected;
    };
    // Values of keys such as PWD, Password, Pwd and usrpwd, in any case and with blanks around
    // "=", become ****, whether plain, braced or quoted, the quotes or braces going too; the
    // secret argument is masked only as a word of its own, never inside a path, host name or
    // longer word.
    const Case cases[] = {
        {QStringLiteral("DSN=firma;UID=sa;PWD=abc;"), {}, QStringLiteral("DSN=firma;UID=sa;PWD=****;")},
        {QStringLiteral("User ID=sa;password = tajne"), {}, QStringLiteral("User ID=sa;password = ****")},
        {QStringLiteral("Driver={x};Pwd={a;b};Server=s"), {}, QStringLiteral("Driver={x};Pwd=****;Server=s")},
        {QStringLiteral("Password=\"a;b\";X=1"), {}, QStringLiteral("Password=****;X=1")},
        // A field dump of a user row.
        {QStringLiteral("usrnam=novak;usrpwd=heslo1;"), {}, QStringLiteral("usrnam=novak;usrpwd=****;")},
        {QStringLiteral("srv:/data/firma.fdb"), QStringLiteral("masterkey"), QStringLiteral("srv:/data/firma.fdb")},
        {QStringLiteral("bad login masterkey for SYSDBA"), QStringLiteral("masterkey"),
         QStringLiteral("bad login **** for SYSDBA")},
        {QStringLiteral("no secrets here"), {}, QStringLiteral("no secrets here")},
        // The password's letters inside a path, a server's name or a word stay what they are.
        {QStringLiteral("Cannot open database localhost:/nonexistent/db/beacon.fdb"), QStringLiteral("x"),
         QStringLiteral("Cannot open database localhost:/nonexistent/db/beacon.fdb")},
        {QStringLiteral("I/O error for file \"/data/db/firma.fdb\""), QStringLiteral("db"),
         QStringLiteral("I/O error for file \"/data/db/firma.fdb\"")},
        {QStringLiteral("server localhost:/x.fdb"), QStringLiteral("localhost"), QStringLiteral("server localhost:/x.fdb")},
        {QStringLiteral("Password=x;Database=/nonexistent/x.fdb"), QStringLiteral("x"),
         QStringLiteral("Password=****;Database=/nonexistent/x.fdb")},
        // As a word of its own, quoted or ending a sentence, it is hidden; a regular-expression
        // character in it is taken as it stands.
        {QStringLiteral("heslo \"a.b*\" odmítnuto, ne a.bc"), QStringLiteral("a.b*"),
         QStringLiteral("heslo \"****\" odmítnuto, ne a.bc")},
        {QStringLiteral("bad login (masterkey)."), QStringLiteral("masterkey"), QStringLiteral("bad login (****).")},
        {QStringLiteral("a blank password changes nothing"), QStringLiteral(" "),
         QStringLiteral("a blank password changes nothing")},
    };
    // An empty secret leaves only the key=value masking; a blank secret changes nothing.
    for (const Case& c : cases)
        EXPECT_EQ(MaskPasswords(c.text, c.secret), c.expected) << c.text.toStdString();
}

TEST(Model, OperationsABackEndLacksFailNamingTheConnectionType)
{
    // Each operation the model does not provide fails with "<operation> is not supported by
    // <ConnectionType>", the type being the one set here.
    MemoryModel model;
    model.ConnectionType = QStringLiteral("NATIVE-TXT");
    EXPECT_EQ(MessageOf([&] { model.DropTable(QStringLiteral("t")); }),
              QStringLiteral("DropTable is not supported by NATIVE-TXT"));
    EXPECT_EQ(MessageOf([&] { model.NextId(QStringLiteral("t")); }),
              QStringLiteral("NextId is not supported by NATIVE-TXT"));
    EXPECT_EQ(MessageOf([&] { model.GetTableFields(QStringLiteral("t")); }),
              QStringLiteral("GetTableFields is not supported by NATIVE-TXT"));
    EXPECT_EQ(MessageOf([&] { model.RefreshTableNames(); }),
              QStringLiteral("RefreshTableNames is not supported by NATIVE-TXT"));
    EXPECT_EQ(MessageOf([&] { model.GetStoredProc(); }),
              QStringLiteral("GetStoredProc is not supported by NATIVE-TXT"));
    // The base query gives an empty row list.
    EXPECT_EQ(model.Query(QStringLiteral("select 1"))->Count(), 0);
}

// ------------------------------------------------------------------------------------------------
// Bracket

TEST(ModelBracket, BaseRules)
{
    // steps is a string of B, C and R run in order; messages holds the error text of each step,
    // empty when the step succeeded.
    struct Case
    {
        const char* steps; // B begin, C commit, R roll back
        std::vector<QString> messages;
        bool inBracketAfter;
        int rollbackCalls;
    };
    // ok is the empty text MessageOf gives when nothing was thrown.
    const QString ok;
    const QString again = QStringLiteral("Dalsi BEGINWORK");
    const QString commitWithout = QStringLiteral("COMMITWORK bez transakce");
    const QString rollbackWithout = QStringLiteral("ROLLBACKWORK bez transakce");
    // BB: the second BeginWork rolls the open bracket back and then fails, so one rollback is
    // counted and the bracket ends closed; R alone still calls the back-end rollback once while
    // reporting an error; BCB shows a bracket may be reopened after a commit.
    const Case cases[] = {
        {"B", {ok}, true, 0},
        {"BC", {ok, ok}, false, 0},
        {"BR", {ok, ok}, false, 1},
        // A second begin rolls back first and leaves the bracket closed.
        {"BB", {ok, again}, false, 1},
        {"BBC", {ok, again, commitWithout}, false, 1},
        {"C", {commitWithout}, false, 0},
        {"R", {rollbackWithout}, false, 1},
        {"BCC", {ok, ok, commitWithout}, false, 0},
        {"BCB", {ok, ok, ok}, true, 0},
    };
    for (const Case& c : cases) {
        MemoryModel model;
        std::vector<QString> messages;
        // Each step runs inside its own MessageOf, so a failing step does not stop the steps after
        // it.
        for (const char* step = c.steps; *step; ++step) {
            messages.push_back(MessageOf([&] {
                switch (*step) {
                case 'B':
                    model.BeginWork();
                    break;
                case 'C':
                    model.CommitWork();
                    break;
                default:
                    model.RollbackWork();
                    break;
                }
            }));
        }
        EXPECT_EQ(messages, c.messages) << c.steps;
        // InTransaction and InBracket must agree after every sequence.
        EXPECT_EQ(model.InTransaction(), c.inBracketAfter) << c.steps;
        EXPECT_EQ(model.InBracket(), c.inBracketAfter) << c.steps;
        // rollbackCalls counts the rollbacks the model passed on to the back-end.
        EXPECT_EQ(model.rollbackCalls, c.rollbackCalls) << c.steps;
    }
}

// ------------------------------------------------------------------------------------------------
// Scripts

TEST(ModelScript, RunsEachStatementOnce)
{
    struct Case
    {
        const char* name;
        QString script;
        std::vector<QStringList> expected;
    };
    // ExecScriptText ends a statement at a semicolon that ends a line, drops // comments outside
    // quotes and blank or comment-only lines, trims each line, and runs each statement as its list
    // of lines; a last statement without a semicolon still runs, and a semicolon inside a line
    // splits nothing.
    const Case cases[] = {
        {"two statements", QStringLiteral("create table a (x integer);\r\ncreate table b (y integer);\r\n"),
         {{QStringLiteral("create table a (x integer)")}, {QStringLiteral("create table b (y integer)")}}},
        {"last without semicolon", QStringLiteral("delete from a;\r\ndelete from b"),
         {{QStringLiteral("delete from a")}, {QStringLiteral("delete from b")}}},
        {"statement over lines", QStringLiteral("create table a (\r\n  x integer,\r\n  y integer\r\n);"),
         {{QStringLiteral("create table a ("), QStringLiteral("x integer,"), QStringLiteral("y integer"),
           QStringLiteral(")")}}},
        {"comment inside quotes stays", QStringLiteral("insert into a values ('http://x');  // why"),
         {{QStringLiteral("insert into a values ('http://x')")}}},
        {"comment-only and blank lines skipped", QStringLiteral("// set-up\r\n\r\n   \r\nupdate a set x = 1;\r\n// end"),
         {{QStringLiteral("update a set x = 1")}}},
        {"line breaks of a Linux text", QStringLiteral("delete from a; // first\ndelete from b;\n"),
         {{QStringLiteral("delete from a")}, {QStringLiteral("delete from b")}}},
        {"semicolon must end the line", QStringLiteral("select 1; select 2"),
         {{QStringLiteral("select 1; select 2")}}},
        {"nothing to run", QStringLiteral("// only a comment"), {}},
    };
    // A fresh model for each case, so executedSQL holds only that script's statements.
    for (const Case& c : cases) {
        MemoryModel model;
        model.ExecScriptText(c.script);
        EXPECT_EQ(model.executedSQL, c.expected) << c.name;
    }
}

TEST(ModelScript, AFailingSecondStatementReportsItsTextAndTheFirstHasRun)
{
    MemoryModel model;
    // failAt 1 makes the second statement run fail with failMessage.
    model.failAt = 1;
    model.failMessage = QStringLiteral("Table unknown B");
    const QString message = MessageOf([&] {
        // ExecScript takes the script as lines: the second statement spans two of them, and the
        // third statement must never run.
        model.ExecScript({QStringLiteral("insert into a values (1);"), QStringLiteral("insert into b"),
                          QStringLiteral("values (2);"), QStringLiteral("insert into c values (3);")});
    });
    // The message holds the failing statement's lines joined by CR LF with the semicolon dropped,
    // then CR LF and the driver text.
    EXPECT_EQ(message, QStringLiteral("insert into b\r\nvalues (2)\r\nTable unknown B"));
    // Only the first statement reached the model before the failure stopped the script.
    ASSERT_EQ(model.executedSQL.size(), 1u);
    EXPECT_EQ(model.executedSQL[0], QStringList{QStringLiteral("insert into a values (1)")});
}

// ------------------------------------------------------------------------------------------------
// Statement forms

QStringList ParamsOf(const TZelStatement& statement)
{
    // Renders each parameter as name=kind:text, so a whole parameter list compares as one string
    // list.
    QStringList result;
    for (const auto& param : *statement.Params)
        result << QStringLiteral("%1=%2:%3").arg(param->Name()).arg(param->Kind()).arg(param->GetText());
    return result;
}

TEST(StatementForms, InsertWritesNonEmptyColumnsAsParameters)
{
    TZelFields fields;
    // The value carries SQL text, yet it only ever becomes a parameter value.
    fields.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("O'Brien'); DROP TABLE kontakt; --"));
    fields.AddField(QStringLiteral("ident"), zft_autoinc, QStringLiteral("41"));
    // The empty memo poznamka and skryto, of kind zft_none, are left out of the column list; the
    // empty stream priloha is still listed.
    fields.AddField(QStringLiteral("poznamka"), zft_memo, QString());
    fields.AddField(QStringLiteral("cena"), zft_float, QStringLiteral("12,5"));
    fields.AddField(QStringLiteral("datum"), zft_date)->SetAsDate(FormatSettings::EncodeDate(2024, 1, 5));
    fields.AddField(QStringLiteral("skryto"), zft_none, QStringLiteral("x"));
    fields.AddField(QStringLiteral("priloha"), zft_stream);

    const TZelStatement statement = MakeInsertStatement(fields, QStringLiteral("kontakt"));
    // ident comes first although it was added second: the autoinc column leads the list.
    EXPECT_EQ(statement.Lines, (QStringList{QStringLiteral("INSERT INTO kontakt"),
                                            QStringLiteral("(ident, nazev, cena, datum, priloha) VALUES "),
                                            QStringLiteral("(:ident, :nazev, :cena, :datum, :priloha)")}));
    EXPECT_EQ(statement.Text(), QStringLiteral("INSERT INTO kontakt (ident, nazev, cena, datum, priloha) VALUES "
                                               " (:ident, :nazev, :cena, :datum, :priloha) "));
    // The key binds as an integer; the value text never reaches the statement.
    EXPECT_EQ(ParamsOf(statement),
              (QStringList{QStringLiteral("ident=0:41"), QStringLiteral("nazev=1:O'Brien'); DROP TABLE kontakt; --"),
                           QStringLiteral("cena=4:12,5"), QStringLiteral("datum=2:5.1.2024"),
                           QStringLiteral("priloha=7:")}));
    // The date parameter carries the encoded date value itself, not only its display text.
    EXPECT_DOUBLE_EQ(statement.Params->FindField(QStringLiteral("datum"))->GetAsDate(),
                     FormatSettings::EncodeDate(2024, 1, 5));
}

TEST(StatementForms, UpdateAssignsEveryColumnButTheKey)
{
    TZelFields fields;
    // The autoinc key ident and pomocne, of kind zft_none, stay out of SET, while the empty pocet
    // stays in.
    fields.AddField(QStringLiteral("ident"), zft_autoinc, QStringLiteral("5"));
    fields.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("Nový"));
    fields.AddField(QStringLiteral("pocet"), zft_integer, QString());
    fields.AddField(QStringLiteral("pomocne"), zft_none, QStringLiteral("x"));
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("5"));

    const TZelStatement statement = MakeUpdateStatement(fields, &where, QStringLiteral("kontakt"));
    // Three lines: the SET head, all assignments on one line, and the WHERE line whose value is
    // bound as w1.
    EXPECT_EQ(statement.Lines, (QStringList{QStringLiteral("UPDATE kontakt SET "),
                                            QStringLiteral("nazev= :nazev, pocet= :pocet"),
                                            QStringLiteral("WHERE ident = :w1")}));
    EXPECT_EQ(statement.Text(), QStringLiteral("UPDATE kontakt SET nazev= :nazev, pocet= :pocet WHERE ident = :w1"));
    // An empty value sets NULL.
    EXPECT_EQ(ParamsOf(statement),
              (QStringList{QStringLiteral("nazev=1:Nový"), QStringLiteral("pocet=0:"), QStringLiteral("w1=0:5")}));

    // With the fourth argument true each assignment gets its own line, every one but the last
    // ending in ", ".
    const TZelStatement perLine = MakeUpdateStatement(fields, &where, QStringLiteral("kontakt"), true);
    EXPECT_EQ(perLine.Lines, (QStringList{QStringLiteral("UPDATE kontakt SET "), QStringLiteral("nazev= :nazev, "),
                                          QStringLiteral("pocet= :pocet"), QStringLiteral("WHERE ident = :w1")}));

    // Without WHERE items every row is updated, as the contract says.
    EXPECT_EQ(MakeUpdateStatement(fields, nullptr, QStringLiteral("kontakt")).Lines.last(),
              QStringLiteral("WHERE  1=1"));
}

TEST(StatementForms, UpdateWhereParametersNeverClashWithColumns)
{
    TZelFields fields;
    // A column named w1 already takes the parameter name w1, so the WHERE parameter moves on to
    // w2.
    fields.AddField(QStringLiteral("w1"), zft_string, QStringLiteral("a"));
    TZelFields where;
    where.AddField(QStringLiteral("w1"), zft_string, QStringLiteral("b"));
    const TZelStatement statement = MakeUpdateStatement(fields, &where, QStringLiteral("t"));
    EXPECT_EQ(statement.Lines.last(), QStringLiteral("WHERE w1 = :w2"));
    EXPECT_EQ(ParamsOf(statement), (QStringList{QStringLiteral("w1=1:a"), QStringLiteral("w2=1:b")}));
}

TEST(StatementForms, AnInsertWithEveryFieldEmptyTakesTheDefaults)
{
    TZelFields fields;
    fields.AddField(QStringLiteral("ident"), zft_autoinc, QString());
    fields.AddField(QStringLiteral("nazev"), zft_string, QString());
    // With every field empty there is no column to insert, so the statement becomes DEFAULT VALUES
    // with no parameters.
    const TZelStatement statement = MakeInsertStatement(fields, QStringLiteral("kontakt"));
    EXPECT_EQ(statement.Lines, (QStringList{QStringLiteral("INSERT INTO kontakt"), QStringLiteral("DEFAULT VALUES")}));
    EXPECT_EQ(statement.Params->Count(), 0);
}

// Names that are not plain identifiers are refused by default, and quoted whole for an engine
// whose tables bring such names (their values then travel under names of their own).
TEST(StatementForms, OtherNamesAreQuotedWhereTheEngineAsks)
{
    TZelFields fields;
    fields.AddField(QStringLiteral("cena celkem"), zft_integer, QStringLiteral("5"));
    fields.AddField(QStringLiteral("a\"b"), zft_string, QStringLiteral("x"));
    // By default a column name that is not a plain identifier is an AbortError.
    EXPECT_THROW(MakeInsertStatement(fields, QStringLiteral("t")), AbortError);
    // With SqlNames::QuoteOthers such a name is wrapped in double quotes, an inner quote doubled,
    // and its parameter is named c1, c2 in column order instead of after the column.
    const TZelStatement insert = MakeInsertStatement(fields, QStringLiteral("t"), SqlNames::QuoteOthers);
    EXPECT_EQ(insert.Text(), QStringLiteral("INSERT INTO t (\"cena celkem\", \"a\"\"b\") VALUES  (:c1, :c2) "));
    TZelFields where;
    where.AddField(QStringLiteral("množství"), zft_integer, QStringLiteral("3"));
    // The same quoting applies in SET and WHERE, and the WHERE parameter keeps its own w
    // numbering.
    const TZelStatement update = MakeUpdateStatement(fields, &where, QStringLiteral("t"), false, SqlNames::QuoteOthers);
    EXPECT_EQ(update.Text(), QStringLiteral("UPDATE t SET \"cena celkem\"= :c1, \"a\"\"b\"= :c2 WHERE \"množství\" = :w1"));
    EXPECT_EQ(ParamsOf(update), (QStringList{QStringLiteral("c1=0:5"), QStringLiteral("c2=1:x"), QStringLiteral("w1=0:3")}));
    // Delete refuses the non-plain WHERE name too, unless QuoteOthers is passed as its fourth
    // argument.
    EXPECT_THROW(MakeDeleteStatement(&where, QStringLiteral("t")), AbortError);
    EXPECT_EQ(MakeDeleteStatement(&where, QStringLiteral("t"), false, SqlNames::QuoteOthers).Text(),
              QStringLiteral("DELETE FROM t WHERE \"množství\" = :w1"));
    EXPECT_THROW(MakeInsertStatement(fields, QStringLiteral("t t"), SqlNames::QuoteOthers), AbortError) << "tables stay plain";
}

TEST(StatementForms, DeleteHasAWhereLineOnlyWithItems)
{
    TZelFields empty;
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("9"));
    // Without a WHERE list, or with an empty one, the delete has only its head line.
    EXPECT_EQ(MakeDeleteStatement(nullptr, QStringLiteral("kontakt")).Lines,
              QStringList{QStringLiteral("DELETE FROM kontakt")});
    EXPECT_EQ(MakeDeleteStatement(&empty, QStringLiteral("kontakt")).Lines,
              QStringList{QStringLiteral("DELETE FROM kontakt")});
    const TZelStatement statement = MakeDeleteStatement(&where, QStringLiteral("kontakt"));
    EXPECT_EQ(statement.Text(), QStringLiteral("DELETE FROM kontakt WHERE ident = :w1"));
    EXPECT_EQ(ParamsOf(statement), QStringList{QStringLiteral("w1=0:9")});
    // The third argument true gives the head in lower case.
    EXPECT_EQ(MakeDeleteStatement(&where, QStringLiteral("kontakt"), true).Lines.first(),
              QStringLiteral("delete from kontakt"));
}

TEST(StatementForms, WhereClauseLayoutWithBoundValues)
{
    // One WHERE item: field name, kind, text (empty meaning no value), operator, opening prefix,
    // closing suffix and the connective to the next item.
    struct Item
    {
        const char* name;
        int kind;
        QString text;
        const char* op;
        const char* prefix;
        const char* suffix;
        const char* connective;
    };
    struct Case
    {
        const char* label;
        std::vector<Item> items;
        QString clause;
        QStringList params;
    };
    // With no usable item the clause is " 1=1"; zft_none items are skipped and take their
    // connective with them; an empty date or datetime becomes IS NULL, or IS NOT NULL for "<>",
    // with no parameter; an empty text compares to ''; "is not" on an empty number gives IS NOT
    // NULL; values bind as w1, w2 in order.
    const Case cases[] = {
        {"none", {}, QStringLiteral(" 1=1"), {}},
        {"only skipped items", {{"x", zft_none, QStringLiteral("1"), "=", "", "", "AND"}}, QStringLiteral(" 1=1"), {}},
        {"one", {{"ident", zft_integer, QStringLiteral("7"), "=", "", "", "AND"}}, QStringLiteral("ident = :w1"),
         {QStringLiteral("w1=0:7")}},
        {"brackets and connective",
         {{"a", zft_integer, QStringLiteral("1"), "=", "(", "", "OR"},
          {"b", zft_string, QStringLiteral("x%"), "LIKE", "", ")", "AND"}},
         QStringLiteral(" (a = :w1 OR b LIKE :w2)"), {QStringLiteral("w1=0:1"), QStringLiteral("w2=1:x%")}},
        {"skipped last item leaves no connective",
         {{"a", zft_integer, QStringLiteral("1"), "=", "", "", "AND"}, {"x", zft_none, QString(), "=", "", "", "AND"}},
         QStringLiteral("a = :w1"), {QStringLiteral("w1=0:1")}},
        {"empty date", {{"datum", zft_date, QString(), "=", "", "", "AND"}}, QStringLiteral("datum IS NULL"), {}},
        {"empty date unequal", {{"datum", zft_datetime, QString(), "<>", "", "", "AND"}},
         QStringLiteral("datum IS NOT NULL"), {}},
        {"empty text", {{"nazev", zft_string, QString(), "=", "", "", "AND"}}, QStringLiteral("nazev = ''"), {}},
        {"IS NOT on a number", {{"vlastnik", zft_integer, QString(), "is not", "", "", "AND"}},
         QStringLiteral("vlastnik IS NOT NULL"), {}},
        {"qualified name", {{"k.ident", zft_integer, QStringLiteral("3"), ">=", "", "", "AND"}},
         QStringLiteral("k.ident >= :w1"), {QStringLiteral("w1=0:3")}},
    };
    for (const Case& c : cases) {
        TZelFields where;
        for (const Item& item : c.items) {
            TZelField* field = where.AddField(QLatin1String(item.name), item.kind, QString());
            if (!item.text.isEmpty())
                field->SetText(item.text);
            field->SetOperator(QLatin1String(item.op));
            field->SetPrefix(QLatin1String(item.prefix));
            field->SetSuffix(QLatin1String(item.suffix));
            field->SetConnective(QLatin1String(item.connective));
        }
        // A fresh parameter list for each case, so its parameter names start at w1.
        TZelFields params;
        EXPECT_EQ(MakeWhereClause(where, params), c.clause) << c.label;
        QStringList got;
        for (const auto& param : params)
            got << QStringLiteral("%1=%2:%3").arg(param->Name()).arg(param->Kind()).arg(param->GetText());
        EXPECT_EQ(got, c.params) << c.label;
    }
}

TEST(StatementForms, AnEmptyDateConditionKeepsItsOperator)
{
    TZelFields where;
    TZelField* datum = where.AddField(QStringLiteral("datum"), zft_date);
    TZelFields params;
    // An empty date gives IS NULL while its operator stays "=", so a date set later gives an
    // ordinary comparison again.
    EXPECT_EQ(MakeWhereClause(where, params), QStringLiteral("datum IS NULL"));
    EXPECT_EQ(datum->Operator(), QStringLiteral("="));
    datum->SetText(QStringLiteral("5.1.2024"));
    EXPECT_EQ(MakeWhereClause(where, params), QStringLiteral("datum = :w1"));
}

TEST(StatementForms, AConditionWithoutANumberNeverWidensTheStatement)
{
    // An integer condition that has no value.
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QString());
    TZelFields fields;
    fields.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("x"));
    // Update and delete both refuse it with a message naming the column, instead of dropping the
    // condition and reaching more rows.
    EXPECT_EQ(MessageOf([&] { MakeUpdateStatement(fields, &where, QStringLiteral("kontakt")); }),
              QStringLiteral("The condition on ident has no value"));
    EXPECT_EQ(MessageOf([&] { MakeDeleteStatement(&where, QStringLiteral("kontakt")); }),
              QStringLiteral("The condition on ident has no value"));
}

TEST(StatementForms, NamesAndConditionPartsThatAreNotPlainAreRefused)
{
    struct Case
    {
        const char* label;
        std::function<void()> build;
    };
    // Builds a WHERE of a = 1 and b = 2, lets the case alter item a, and runs MakeWhereClause;
    // whatever it throws becomes the text MessageOf returns.
    auto whereWith = [](const std::function<void(TZelField&)>& set) {
        return [set] {
            TZelFields where;
            TZelField* a = where.AddField(QStringLiteral("a"), zft_integer, QStringLiteral("1"));
            where.AddField(QStringLiteral("b"), zft_integer, QStringLiteral("2"));
            set(*a);
            TZelFields params;
            MakeWhereClause(where, params);
        };
    };
    // Each case puts SQL text where only a name or a fixed keyword belongs: a table name with a
    // semicolon or a blank, an empty table name, column names that are not identifiers, and
    // operator, prefix, suffix or connective values outside the forms accepted.
    const Case cases[] = {
        {"table", [] { TZelFields f; MakeInsertStatement(f, QStringLiteral("kontakt;drop table usride")); }},
        {"table with blank", [] { MakeDeleteStatement(nullptr, QStringLiteral("kontakt k")); }},
        {"empty table", [] { MakeDeleteStatement(nullptr, QString()); }},
        {"insert column",
         [] {
             TZelFields f;
             f.AddField(QStringLiteral("nazev) values ('x'); --"), zft_string, QStringLiteral("y"));
             MakeInsertStatement(f, QStringLiteral("t"));
         }},
        {"update column",
         [] {
             TZelFields f;
             f.AddField(QStringLiteral("1nazev"), zft_string, QStringLiteral("y"));
             MakeUpdateStatement(f, nullptr, QStringLiteral("t"));
         }},
        {"operator", whereWith([](TZelField& f) { f.SetOperator(QStringLiteral("= 1 OR 1=1 --")); })},
        {"prefix", whereWith([](TZelField& f) { f.SetPrefix(QStringLiteral("1=1 OR (")); })},
        {"suffix", whereWith([](TZelField& f) { f.SetSuffix(QStringLiteral(") OR (1=1")); })},
        {"connective", whereWith([](TZelField& f) { f.SetConnective(QStringLiteral("OR 1=1 OR")); })},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(MessageOf(c.build).isEmpty()) << c.label;
    // The unaltered condition must pass, so each refusal above comes from the altered part alone.
    EXPECT_TRUE(MessageOf(whereWith([](TZelField&) {})).isEmpty()) << "a plain condition is accepted";
}

TEST(StatementForms, FieldListSelect)
{
    TZelSelector selector(nullptr);
    selector.SelectFields.AddField(QStringLiteral("ident"), zft_integer);
    selector.SelectFields.AddField(QStringLiteral("nazev"), zft_string);
    // count(*) is accepted as a select item although it is not an identifier.
    selector.SelectFields.AddField(QStringLiteral("count(*)"), zft_integer);
    selector.FromTables.AddField(QStringLiteral("kontakt"), zft_table);
    selector.WhereFields.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("A%"))->SetOperator(QStringLiteral("LIKE"));
    selector.GroupFields.AddField(QStringLiteral("ident"), zft_field);
    selector.GroupFields.AddField(QStringLiteral("nazev"), zft_field);
    // Order fields take their direction from their text: 1 gives DESC, 0 ascending.
    selector.OrderFields.AddField(QStringLiteral("nazev"), zft_integer, QStringLiteral("1"));
    selector.OrderFields.AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("0"));

    const TZelStatement statement = MakeSelectStatement(selector);
    // Each list becomes one line whose items each get a leading blank and are joined by a comma;
    // the WHERE value is bound as w1.
    EXPECT_EQ(statement.Lines, (QStringList{QStringLiteral("SELECT  ident,  nazev,  count(*)"),
                                            QStringLiteral("FROM  kontakt"), QStringLiteral("WHERE nazev LIKE :w1"),
                                            QStringLiteral("GROUP BY  ident,  nazev"),
                                            QStringLiteral("ORDER BY  nazev DESC,  ident")}));
    EXPECT_EQ(ParamsOf(statement), QStringList{QStringLiteral("w1=1:A%")});

    // Lists without fields leave their lines out; order fields without a value render nothing.
    TZelSelector plain(nullptr);
    plain.SelectFields.AddField(QStringLiteral("k.*"), zft_string);
    plain.FromTables.AddField(QStringLiteral("kontakt"), zft_table);
    plain.OrderFields.AddField(QStringLiteral("nazev"), zft_integer);
    EXPECT_EQ(MakeSelectStatement(plain).Lines,
              (QStringList{QStringLiteral("SELECT  k.*"), QStringLiteral("FROM  kontakt")}));

    TZelSelector hostile(nullptr);
    // A select item carrying a FROM clause and a comment is refused, so MakeSelectStatement
    // throws.
    hostile.SelectFields.AddField(QStringLiteral("usrpwd from usride --"), zft_string);
    hostile.FromTables.AddField(QStringLiteral("kontakt"), zft_table);
    EXPECT_FALSE(MessageOf([&] { MakeSelectStatement(hostile); }).isEmpty());
}

TEST(StatementForms, OwnSQLPassesTheModifiedParametersOnly)
{
    TZelSelector selector(nullptr);
    // Own SQL passes through line for line; it refers to the parameters :od and :typ.
    selector.SQL << QStringLiteral("SELECT * FROM kontakt") << QStringLiteral("WHERE datum >= :od AND typ = :typ");
    // pomocny is left out of the statement although SetText was called on it.
    selector.GetParams().AddField(QStringLiteral("pomocny"), zft_none)->SetText(QStringLiteral("x"));
    selector.GetParams().AddField(QStringLiteral("od"), zft_date)->SetAsDate(FormatSettings::EncodeDate(2024, 3, 1));
    // Stored raw after the others were set: never flagged modified, so it does not take part.
    selector.GetParams().AddField(QStringLiteral("typ"), zft_integer, QStringLiteral("3"));
    ASSERT_FALSE(selector.GetParams().FindField(QStringLiteral("typ"))->Modified());

    const TZelStatement statement = MakeSelectStatement(selector);
    EXPECT_EQ(statement.Lines, selector.SQL);
    // Only od takes part, as a date parameter of kind 2 shown as 1.3.2024.
    EXPECT_EQ(ParamsOf(statement), QStringList{QStringLiteral("od=2:1.3.2024")});
}

// ------------------------------------------------------------------------------------------------
// Running statements on a model

TEST(ModelStatements, FailuresCarryTheStatementTextAndTheDriverMessage)
{
    MemoryModel model;
    // failAt 0 makes the first statement fail.
    model.failAt = 0;
    model.failMessage = QStringLiteral("violation of PRIMARY or UNIQUE KEY");
    TZelFields fields;
    fields.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("x"));
    // The message is the statement text, CR LF and the driver message.
    EXPECT_EQ(MessageOf([&] { model.Insert(fields, QStringLiteral("kontakt")); }),
              QStringLiteral("INSERT INTO kontakt (nazev) VALUES  (:nazev) \r\nviolation of PRIMARY or UNIQUE KEY"));

    // The model stays usable after a failed statement.
    model.Delete(nullptr, QStringLiteral("kontakt"));
    // statements records both attempts, the failed insert first, so the delete is at index 1.
    ASSERT_EQ(model.statements.size(), 2u);
    EXPECT_EQ(model.statements[1].text, QStringLiteral("DELETE FROM kontakt"));
}

// ------------------------------------------------------------------------------------------------
// Selectors

std::unique_ptr<MemoryDataSet> ContactRows()
{
    // Three contact rows with upper-case column names and an RDB$X column of kind zft_none, which
    // the selector's template leaves out.
    return std::make_unique<MemoryDataSet>(
        std::vector<MemoryColumn>{{QStringLiteral("IDENT"), zft_integer},
                                  {QStringLiteral("NAZEV"), zft_string},
                                  {QStringLiteral("RDB$X"), zft_none}},
        std::vector<std::vector<QVariant>>{{1, QStringLiteral("Alfa"), 0},
                                           {2, QStringLiteral("Beta"), 0},
                                           {3, QStringLiteral("Gama"), 0}});
}

TEST(Selector, OwnSQLRebuildsTheTemplateAndOnRowDecides)
{
    MemoryModel model;
    model.nextResult = ContactRows();
    TZelSelector selector(&model);
    // The // comment is cut from the own SQL line before it runs, which leaves a trailing blank.
    selector.SQL << QStringLiteral("select * from kontakt // all of them");
    QStringList templateNames;
    int fieldsReady = 0;
    // OnFieldsReady receives the template built from the result's columns, with lower-cased names.
    selector.OnFieldsReady = [&](TZelFields& fields) {
        ++fieldsReady;
        templateNames.clear();
        for (const auto& field : fields)
            templateNames << field->Name();
    };
    std::vector<int> counts;
    selector.OnRecordCount = [&](int count) { counts.push_back(count); };
    int done = 0;
    selector.OnDone = [&](TZelSelector&) { ++done; };
    // ident 2 is refused, so two of the three rows remain.
    selector.OnRow = [](TZelFields& row, bool& accept) {
        accept = row.FindField(QStringLiteral("ident"))->GetAsInteger() != 2;
    };

    selector.Execute();

    EXPECT_EQ(model.statements.at(0).lines, QStringList{QStringLiteral("select * from kontakt ")});
    EXPECT_EQ(fieldsReady, 1);
    EXPECT_EQ(templateNames, (QStringList{QStringLiteral("ident"), QStringLiteral("nazev")}))
        << "columns of kinds outside the type table are left out";
    ASSERT_EQ(selector.Rows.Count(), 2);
    EXPECT_EQ(selector.Rows.GetRow(0)->FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("Alfa"));
    EXPECT_EQ(selector.Rows.GetRow(1)->FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("Gama"));
    EXPECT_EQ(selector.RecordCount, 2) << "the count after reading is the number of rows kept";
    // OnRecordCount is called once, with the number of rows kept.
    EXPECT_EQ(counts, std::vector<int>{2});
    // With MemoryModel's default rules OnDone is not called; the FromQueryThenOnDone rule of the
    // next test is what brings it.
    EXPECT_EQ(done, 0);
    // The model keeps the selector it last executed as its current selector.
    EXPECT_EQ(model.CurrentSelector(), &selector);
}

TEST(Selector, FieldListQueryKeepsItsTemplateAndCountsFromTheQuery)
{
    MemoryModel model;
    // OwnSQLOnly: the template is rebuilt only for own SQL, so this field-list query keeps its
    // single nazev field.
    model.templateRule = MemoryModel::TemplateRule::OwnSQLOnly;
    // FromQueryThenOnDone: RecordCount comes from the query and OnDone runs once the rows are
    // read.
    model.countRule = MemoryModel::CountRule::FromQueryThenOnDone;
    model.nextResult = ContactRows();
    TZelSelector selector(&model);
    selector.SelectFields.AddField(QStringLiteral("nazev"), zft_string);
    selector.FromTables.AddField(QStringLiteral("kontakt"), zft_table);
    int fieldsReady = 0;
    selector.OnFieldsReady = [&](TZelFields& fields) {
        ++fieldsReady;
        EXPECT_EQ(fields.Count(), 1);
    };
    int done = 0;
    int rowsAtDone = -1;
    selector.OnDone = [&](TZelSelector& s) {
        ++done;
        rowsAtDone = s.Rows.Count();
    };

    selector.Execute();

    EXPECT_EQ(fieldsReady, 1);
    EXPECT_EQ(done, 1);
    // OnDone already sees all three rows in Rows.
    EXPECT_EQ(rowsAtDone, 3);
    EXPECT_EQ(selector.RecordCount, 3);
    ASSERT_EQ(selector.Rows.Count(), 3);
    EXPECT_EQ(selector.Rows.GetRow(2)->Count(), 1);
    // Each row holds only the template's field, filled from the NAZEV column.
    EXPECT_EQ(selector.Rows.GetRow(2)->GetField(0)->GetText(), QStringLiteral("Gama"));
}

TEST(Selector, OnRowRefusingEveryRowEndsWithNoRows)
{
    MemoryModel model;
    model.nextResult = ContactRows();
    TZelSelector selector(&model);
    selector.SQL << QStringLiteral("select * from kontakt");
    int asked = 0;
    selector.OnRow = [&](TZelFields&, bool& accept) {
        ++asked;
        accept = false;
    };
    selector.Execute();
    // OnRow is asked once for each of the three rows; with none accepted, Rows and RecordCount are
    // both 0.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(selector.Rows.Count(), 0);
    EXPECT_EQ(selector.RecordCount, 0);
}

TEST(Selector, ExecuteClearsTheRowsOfTheLastRun)
{
    MemoryModel model;
    TZelSelector selector(&model);
    selector.SQL << QStringLiteral("select * from kontakt");
    model.nextResult = ContactRows();
    selector.Execute();
    model.nextResult = ContactRows();
    // The second run starts from empty Rows, giving 3 rows, not 6.
    selector.Execute();
    EXPECT_EQ(selector.Rows.Count(), 3);
}

TEST(Selector, AFailingOpenReportsTheStatement)
{
    MemoryModel model;
    model.failAt = 0;
    model.failMessage = QStringLiteral("Column unknown X");
    TZelSelector selector(&model);
    selector.SQL << QStringLiteral("select x") << QStringLiteral("from kontakt");
    // The two SQL lines are joined by a blank in the message, followed by CR LF and the driver
    // text.
    EXPECT_EQ(MessageOf([&] { selector.Execute(); }), QStringLiteral("select x from kontakt\r\nColumn unknown X"));
}

TEST(Selector, RecordCountIsNeverNegative)
{
    TZelSelector selector(nullptr);
    std::vector<int> seen;
    selector.OnRecordCount = [&](int count) { seen.push_back(count); };
    // OnRecordCount receives the value as passed, -1, while RecordCount is clamped to 0.
    selector.SetRecordCount(-1);
    EXPECT_EQ(selector.RecordCount, 0);
    selector.SetRecordCount(12);
    EXPECT_EQ(selector.RecordCount, 12);
    EXPECT_EQ(seen, (std::vector<int>{-1, 12}));
}

TEST(Selector, ClearEmptiesRowsAndLists)
{
    MemoryModel model;
    model.nextResult = ContactRows();
    TZelSelector selector(&model);
    selector.SQL << QStringLiteral("select * from kontakt");
    selector.Execute();
    selector.WhereFields.AddField(QStringLiteral("a"), zft_integer, QStringLiteral("1"));
    selector.SelectFields.AddField(QStringLiteral("a"), zft_integer);
    selector.Clear();
    EXPECT_EQ(selector.Rows.Count(), 0);
    EXPECT_EQ(selector.WhereFields.Count(), 0);
    EXPECT_EQ(selector.SelectFields.Count(), 0);
}

TEST(ReadRecord, CopiesEachKindFromItsColumn)
{
    // A date plus 10:30:00, held as one double.
    const double when = FormatSettings::EncodeDate(2024, 1, 5) + FormatSettings::EncodeTime(10, 30, 0, 0);
    MemoryDataSet dataset(
        {{QStringLiteral("pocet"), zft_integer}, {QStringLiteral("nazev"), zft_string},
         {QStringLiteral("datum"), zft_datetime}, {QStringLiteral("prazdne"), zft_date},
         {QStringLiteral("cena"), zft_float}, {QStringLiteral("data"), zft_stream},
         {QStringLiteral("ano"), zft_boolean}, {QStringLiteral("nic"), zft_boolean}},
        {{42, QStringLiteral("Žluťoučký"), when, QVariant(), 12.5, QByteArray("\x00\x01", 2), true, QVariant()}});
    MemoryModel model;
    TZelFields row;
    row.AddField(QStringLiteral("pocet"), zft_integer);
    row.AddField(QStringLiteral("nazev"), zft_string);
    row.AddField(QStringLiteral("datum"), zft_datetime);
    row.AddField(QStringLiteral("prazdne"), zft_date);
    row.AddField(QStringLiteral("cena"), zft_float);
    row.AddField(QStringLiteral("data"), zft_stream);
    row.AddField(QStringLiteral("ano"), zft_boolean);
    row.AddField(QStringLiteral("nic"), zft_boolean);
    // chybi has no column in the data set, so ReadRecord leaves its text untouched.
    row.AddField(QStringLiteral("chybi"), zft_string, QStringLiteral("left alone"));
    model.ReadRecord(dataset, row);

    EXPECT_EQ(row.FindField(QStringLiteral("pocet"))->GetText(), QStringLiteral("42"));
    EXPECT_EQ(row.FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("Žluťoučký"));
    // The datetime shows as 5.1.2024 10:30:00, and the NULL date gives an empty text.
    EXPECT_EQ(row.FindField(QStringLiteral("datum"))->GetDisplayText(), QStringLiteral("5.1.2024 10:30:00"));
    EXPECT_EQ(row.FindField(QStringLiteral("prazdne"))->GetText(), QString());
    // The float 12.5 reads as the text 12,5, with a comma as the decimal separator.
    EXPECT_EQ(row.FindField(QStringLiteral("cena"))->GetText(), QStringLiteral("12,5"));
    EXPECT_EQ(static_cast<TZelStreamField*>(row.FindField(QStringLiteral("data")))->GetStream(), QByteArray("\x00\x01", 2));
    // A true boolean reads as 1.
    EXPECT_EQ(row.FindField(QStringLiteral("ano"))->GetText(), QStringLiteral("1"));
    EXPECT_EQ(row.FindField(QStringLiteral("nic"))->GetText(), QString()) << "a NULL boolean stays empty";
    EXPECT_EQ(row.FindField(QStringLiteral("chybi"))->GetText(), QStringLiteral("left alone"));
}

TEST(ReadRecord, AKeyBeyondThirtyTwoBitsKeepsItsDigitsAndNeverWrapsIntoAnother)
{
    // 1 << 32 is 4294967296, one past the largest 32-bit unsigned value.
    MemoryDataSet dataset({{QStringLiteral("ident"), zft_integer}}, {{qint64(1) << 32}});
    MemoryModel model;
    TZelFields row;
    row.AddField(QStringLiteral("ident"), zft_autoinc);
    model.ReadRecord(dataset, row);
    EXPECT_EQ(row.FindField(QStringLiteral("ident"))->GetText(), QStringLiteral("4294967296"));
    // GetAsInteger throws ConvertError instead of giving a wrapped value such as 0, and
    // IntegerOrZero turns that failure into 0.
    EXPECT_THROW(row.FindField(QStringLiteral("ident"))->GetAsInteger(), ConvertError);
    EXPECT_EQ(IntegerOrZero(&row, QStringLiteral("ident")), 0);
}

TEST(ReadRecord, NullNumbersReadAsEmptyTexts)
{
    MemoryDataSet dataset({{QStringLiteral("pocet"), zft_integer}, {QStringLiteral("maly"), zft_smallint},
                           {QStringLiteral("cena"), zft_float}},
                          {{QVariant(), QVariant(), QVariant()}});
    MemoryModel model;
    TZelFields row;
    row.AddField(QStringLiteral("pocet"), zft_integer);
    row.AddField(QStringLiteral("maly"), zft_smallint);
    row.AddField(QStringLiteral("cena"), zft_float);
    model.ReadRecord(dataset, row);
    // Each NULL number reads as an empty text, which converts to 0 when asked for as a number.
    for (const auto& field : row)
        EXPECT_EQ(field->GetText(), QString()) << field->Name().toStdString();
    EXPECT_EQ(row.FindField(QStringLiteral("pocet"))->GetAsInteger(), 0);
    EXPECT_EQ(row.FindField(QStringLiteral("maly"))->GetAsInteger(), 0);
    EXPECT_EQ(row.FindField(QStringLiteral("cena"))->GetAsFloat(), 0.0);
}

TEST(DataSet, ColumnsOfOneNameGetFieldNamesOfTheirOwn)
{
    // The second and fourth columns repeat x in some case and are renamed X_3 and x_4, never
    // clashing with the existing x_2.
    MemoryDataSet dataset({{QStringLiteral("x"), zft_integer}, {QStringLiteral("X"), zft_integer},
                           {QStringLiteral("x_2"), zft_integer}, {QStringLiteral("x"), zft_integer}},
                          {{1, 2, 3, 4}});
    QStringList names;
    for (int column = 0; column < dataset.ColumnCount(); ++column)
        names << dataset.FieldName(column);
    EXPECT_EQ(names, (QStringList{"x", "X_3", "x_2", "x_4"}));
    EXPECT_EQ(dataset.FindColumn(QStringLiteral("X_3")), 1);
    EXPECT_EQ(dataset.FindColumn(QStringLiteral("x_4")), 3);
    // A qualified name finds the column by its part after the dot.
    EXPECT_EQ(dataset.FindColumn(QStringLiteral("t.x")), 0);
}

// ------------------------------------------------------------------------------------------------
// Row lists, row filter, field cache

TEST(Rows, FindGivesTheFirstRowWithExactlyThatText)
{
    TZelRows rows;
    const char* names[] = {"Alfa", "beta", "Beta", "Beta"};
    for (int i = 0; i < 4; ++i) {
        auto row = std::make_unique<TZelFields>();
        row->AddField(QStringLiteral("ident"), zft_integer, QString::number(i + 1));
        row->AddField(QStringLiteral("nazev"), zft_string, QLatin1String(names[i]));
        rows.Add(std::move(row));
    }
    // A fifth row with only ident 9, to show that Find passes over rows lacking the field.
    auto partial = std::make_unique<TZelFields>();
    partial->AddField(QStringLiteral("ident"), zft_integer, QStringLiteral("9"));
    rows.Add(std::move(partial));

    struct Case
    {
        const char* name;
        const char* text;
        int index;
    };
    // Find compares the field name in any case but the text exactly, case and trailing blank
    // included; it returns the first matching row, and -1 for no match, an empty text or an
    // unknown field.
    const Case cases[] = {
        {"nazev", "Beta", 2}, {"nazev", "beta", 1}, {"NAZEV", "Alfa", 0}, {"nazev", "Gama", -1},
        {"nazev", "", -1},    {"ident", "9", 4},    {"chybi", "1", -1},   {"nazev", "Alfa ", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows.Find(QLatin1String(c.name), QLatin1String(c.text)), c.index) << c.name << " " << c.text;
}

TEST(Rows, AssignMakesIndependentCopies)
{
    TZelRows source;
    auto row = std::make_unique<TZelFields>();
    row->AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("Alfa"));
    source.Add(std::move(row));
    TZelRows copy;
    copy.Add(std::make_unique<TZelFields>());
    copy.Add(std::make_unique<TZelFields>());
    // Assign first drops the copy's two rows, then copies the source row as an independent row.
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 1);
    copy.GetRow(0)->GetField(0)->SetText(QStringLiteral("Beta"));
    EXPECT_EQ(source.GetRow(0)->GetField(0)->GetText(), QStringLiteral("Alfa"));
    // GetRow past the count throws std::out_of_range.
    EXPECT_THROW(copy.GetRow(1), std::out_of_range);
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
}

TEST(MatchWhere, AcceptsOnlyRowsEqualToEveryItem)
{
    // One row with NAZEV Alfa and typ 3, both held as text.
    MemoryDataSet dataset({{QStringLiteral("NAZEV"), zft_string}, {QStringLiteral("typ"), zft_integer}},
                          {{QStringLiteral("Alfa"), QStringLiteral("3")}});
    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, const char*>> items;
        bool accept;
    };
    const Case cases[] = {
        {"no items", {}, true},
        {"equal", {{"nazev", "Alfa"}, {"typ", "3"}}, true},
        {"exact comparison", {{"nazev", "alfa"}}, false},
        {"second differs", {{"nazev", "Alfa"}, {"typ", "4"}}, false},
        {"missing column", {{"jiny", "Alfa"}}, false},
    };
    for (const Case& c : cases) {
        TZelSelector selector(nullptr);
        for (const auto& [name, text] : c.items) {
            TZelField* field = selector.WhereFields.AddField(QLatin1String(name), zft_string, QLatin1String(text));
            field->SetOperator(QStringLiteral(">")); // plays no part
        }
        // accept starts opposite to the expected result, so the case fails if MatchWhere leaves it
        // unchanged.
        bool accept = !c.accept;
        selector.MatchWhere(dataset, accept);
        EXPECT_EQ(accept, c.accept) << c.label;
    }
}

TEST(FieldCache, GivesIndependentCopiesByTableNameInAnyCase)
{
    MemoryModel model;
    // Nothing is cached under kontakt yet, so the result is nullptr.
    EXPECT_EQ(model.GetCachedFields(QStringLiteral("kontakt")), nullptr);
    TZelFields columns;
    columns.AddField(QStringLiteral("ident"), zft_integer);
    columns.AddField(QStringLiteral("nazev"), zft_string);
    // Stored under KONTAKT, then found under kontakt and Kontakt.
    model.CacheFields(QStringLiteral("KONTAKT"), columns);
    std::unique_ptr<TZelFields> first = model.GetCachedFields(QStringLiteral("kontakt"));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->Count(), 2);
    // Changing and shrinking the first copy must leave the cached fields as they were stored.
    first->GetField(1)->SetText(QStringLiteral("changed"));
    first->RemoveField(QStringLiteral("ident"));
    std::unique_ptr<TZelFields> second = model.GetCachedFields(QStringLiteral("Kontakt"));
    ASSERT_EQ(second->Count(), 2);
    EXPECT_EQ(second->GetField(1)->GetText(), QString());
}

} // namespace
