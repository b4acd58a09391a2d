// The language object, the path macros, the error object, safe formatting, the placeholder
// objects, action files, the add-in registry and the command line.
#include "testaddin.h"

#include "base/errors.h"
#include "service/objects/replaceobjects.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace beacon::objects::test {
namespace {

TEST(LanguageTest, Translate)
{
    struct Case
    {
        const char* key;
        const char* expected;
    };
    // Lookups go through the dictionaries in the order they were added.
    TPelLanguage language;
    // "/n" becomes a CR LF line break, and the text from " // " on is a note that gets dropped.
    language.AddList(QStringLiteral("cz/general.lng"),
                     {QStringLiteral("a.two=První věta./nDruhá věta. // poznámka"), QStringLiteral("a.empty="),
                      QStringLiteral("a.slash=a/xb"), QStringLiteral("A.Case=velká")});
    language.AddList(QStringLiteral("cz/peluobject.lng"),
                     {QStringLiteral("a.empty=z druhého"), QStringLiteral("a.two=nikdy")});
    const Case cases[] = {
        {"a.two", "První věta.\r\nDruhá věta."}, // the first dictionary wins; the note is dropped
        {"a.empty", "z druhého"},                  // an empty value does not win
        {"a.slash", "ab"},                         // a slash before another character goes with it
        {"a.case", "velká"},                       // keys without regard to case
        {"a.none", ""},
    };
    // Each case checks one rule of Translate: the first dictionary wins, an empty value is passed
    // over, a slash takes the next character, keys ignore case, and an unknown key gives an empty
    // text.
    for (const Case& c : cases)
        EXPECT_EQ(language.Translate(QLatin1String(c.key)), QString::fromUtf8(c.expected)) << c.key;
}

TEST(LanguageTest, MissingKeysAreFiledByTheirSection)
{
    TPelLanguage language;
    language.AddList(QStringLiteral("general.lng"), {});
    language.AddList(QStringLiteral("peluobject.lng"), {});
    // A missing key is filed with the dictionary whose name matches its section, here
    // peluobject.lng, which is marked modified.
    EXPECT_EQ(language.Translate(QStringLiteral("peluobject.missing")), QString());
    EXPECT_FALSE(language.Lists()[0].modified);
    EXPECT_TRUE(language.Lists()[1].modified);
    // A key without a dot is given the section unorder, and with no such dictionary it goes to the
    // first one.
    EXPECT_EQ(language.Translate(QStringLiteral("nodot")), QString());
    EXPECT_TRUE(language.Lists()[0].modified) << "no dictionary of section unorder: the first one";
    EXPECT_EQ(language.MissingKeys().back(), QStringLiteral("unorder.nodot"));
    // The key is recorded as missing, but with an empty value no line is added.
    EXPECT_TRUE(language.Lists()[0].lines.isEmpty()) << "an empty value adds no line";
}

TEST(PathMacrosTest, MacrosInAnyCaseAndTheRestKeepsItsCase)
{
    TPelApplication app;
    app.Folder = QStringLiteral("/opt/Beacon");
    app.Settings.insert(QStringLiteral("actions_directory"), QStringLiteral("/srv/Akce"));
    app.Settings.insert(QStringLiteral("scripts_directory"), QStringLiteral("/srv/Skripty"));
    // The macros are replaced in place with no path joining: "{APP}/Data/{act}/X.xml" becomes
    // "/opt/Beacon/Data//srv/Akce/X.xml", with a double slash.
    EXPECT_EQ(ExpandPathMacros(app, QStringLiteral("{APP}/Data/{act}/X.xml")), QStringLiteral("/opt/Beacon/Data//srv/Akce/X.xml"));
    EXPECT_EQ(ExpandPathMacros(app, QStringLiteral("{Scr}/Main.js")), QStringLiteral("/srv/Skripty/Main.js"));
    // A text without macros keeps its case unchanged.
    EXPECT_EQ(ExpandPathMacros(app, QStringLiteral("/Home/User")), QStringLiteral("/Home/User"));
}

TEST(SafeFormatTest, DirectivesTakeOnlyValuesThatFit)
{
    struct Case
    {
        const char* format;
        QVariantList values;
        const char* expected;
    };
    // A directive takes a value only if its type fits and a value is left; otherwise the directive
    // stays as literal text. The cases also cover width and left alignment, "%1:" as an index, and
    // 2.25 printed as "2.3" with "%.1f" and 255 as "FF" with "%x".
    const Case cases[] = {
        {"řádek %d, sloupec %d: %s", {3, 7, QStringLiteral("chyba")}, "řádek 3, sloupec 7: chyba"},
        {"%d", {QStringLiteral("abc")}, "%d"},   // a text is no number
        {"%s %s %s", {QStringLiteral("a")}, "a %s %s"}, // values missing
        {"100%%", {}, "100%"},
        {"%5d|%-3s|", {42, QStringLiteral("x")}, "   42|x  |"},
        {"%1:s %0:s", {QStringLiteral("a"), QStringLiteral("b")}, "b a"},
        {"%.1f %x", {2.25, 255}, "2.3 FF"},
        {"%n %", {1}, "%n %"},
    };
    // %n and a lone % at the end stay as they are.
    for (const Case& c : cases)
        EXPECT_EQ(SafeFormat(QString::fromUtf8(c.format), c.values), QString::fromUtf8(c.expected)) << c.format;
}

TEST(ErrorObjectTest, MessagesWithAndWithoutADictionary)
{
    TPelLanguage language;
    TPelError error(&language);
    QString reported;
    // OnError receives the message text that SetError produces.
    error.OnError = [&](const QString& message, int) { reported = message; };
    error.SetError(0, QStringLiteral("ItemObject"), QStringLiteral("cannot_find_object"), 2, QStringLiteral("/a/b"));
    // With an empty dictionary the message falls back to the fixed English text, and HasError then
    // reports the error.
    EXPECT_EQ(reported, QStringLiteral("Unknown error"));
    EXPECT_TRUE(error.HasError());

    language.AddList(QStringLiteral("general.lng"), {QStringLiteral("unknown_error=Neznámá chyba")});
    // With only unknown_error translated, the message is that text, the error name and the
    // parameter, joined by CR LF.
    EXPECT_EQ(error.Message(QStringLiteral("cannot_find_object"), QStringLiteral("/a")),
              QStringLiteral("Neznámá chyba\r\ncannot_find_object\r\n/a"));
    language.AddList(QStringLiteral("error.lng"), {QStringLiteral("error.cannot_find_object=Objekt %s nenalezen %d %s")});
    // With an error.* entry, SafeFormat fills the first %s with "/a", and the %d and the second %s
    // stay because no values are left. The parameter then follows on its own line.
    EXPECT_EQ(error.Message(QStringLiteral("cannot_find_object"), QStringLiteral("/a")),
              QStringLiteral("Objekt /a nenalezen %d %s\r\n/a"));

    EXPECT_EQ(error.ErrorText(QStringLiteral("other")), QString());
    EXPECT_FALSE(error.ErrorText(QStringLiteral("cannot_find_object")).isEmpty());
    // After these Message and ErrorText calls the earlier error no longer counts.
    EXPECT_FALSE(error.HasError());
    error.SetError(0, QString(), QStringLiteral("x"), 1, QString());
    // A level of 2 set the error, while 1 does not.
    EXPECT_FALSE(error.HasError()) << "level without the error bit";
}

TEST(ReplaceObjectTest, Placeholders)
{
    struct Case
    {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"%FIELDNAME% NUMERIC(%LENGTH%, %SCALE%) %NULL%", " NUMERIC(15, 2) "},
        {"100%% jistě", "100% jistě"},
        {"konec %LENGTH% a %bez konce", "konec 15 a "},
        {"%length%/%Scale%", "15/2"},
        {"[%UNKNOWN%]", "[]"},
    };
    // A %NAME% placeholder in each Input line is replaced in Output. Names ignore case, an unknown
    // name becomes empty, %% becomes %, and an unclosed % drops the rest of the line.
    TTvConstReplace replace;
    replace.AddConst(QStringLiteral("length"), QStringLiteral("15"));
    replace.AddConst(QStringLiteral("SCALE"), QStringLiteral("2"));
    // Since lookup ignores case, LENGTH matches the earlier length entry, and 15 is the value
    // used.
    replace.AddConst(QStringLiteral("LENGTH"), QStringLiteral("99")); // the first entry wins
    for (const Case& c : cases)
        replace.Input << QString::fromUtf8(c.line);
    replace.Execute();
    // Output holds one line for each Input line.
    ASSERT_EQ(replace.Output.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(replace.Output[qsizetype(i)], QString::fromUtf8(cases[i].expected)) << cases[i].line;

    // OnGetValue supplies a value for a name that is not among the constants, and the name reaches
    // it upper-cased, so %null% becomes "<NULL>".
    replace.OnGetValue = [](const QString& name, QString& value) { value = u'<' + name + u'>'; };
    replace.Input = {QStringLiteral("%null%")};
    replace.Execute();
    EXPECT_EQ(replace.Output, QStringList{QStringLiteral("<NULL>")});
}

// --- action files ---------------------------------------------------------------------------------

const char* const kActionFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<ActionFile>
  <Actions>
    <Action>
      <name>Events</name><typeobject>100</typeobject><caption>Události</caption><state>1</state>
      <Children>
        <Action><name>Save</name><caption>Při uložení</caption><scriptfilename>{scr}/save.js</scriptfilename>
          <state>0</state><Breaks><Line>3</Line><Line>7</Line></Breaks></Action>
        <Action><name>Delete</name><caption>Při smazání</caption><state>1</state><datadd>1.2.2024</datadd></Action>
      </Children>
    </Action>
    <Action><name>Tisk</name><typeobject>101</typeobject><caption>Tisk seznamu</caption><scriptfilename>tisk.js</scriptfilename>
      <creator>Jana Nováková</creator><email>jana@example.cz</email><web>https://example.cz</web><icon>AAEC</icon>
      <description>Vytiskne seznam</description><cancreateto>100;101</cancreateto><typeobject>x</typeobject></Action>
  </Actions>
</ActionFile>
)";

// Describe flattens the action tree into one line per item, with the fields joined by '|' and the
// breaks by ','. Each level of children is indented by two more spaces through recursion.
QStringList Describe(TPelObjectScriptList& list, const QString& indent = QString())
{
    QStringList lines;
    for (int i = 0; i < list.Count(); ++i) {
        TPelObjectScriptItem* item = list.Script(i);
        QStringList breaks;
        for (int line : std::as_const(item->Breaks))
            breaks << QString::number(line);
        lines << indent + QStringList({item->FieldText(QStringLiteral("name")), item->FieldText(QStringLiteral("typeobject")),
                                       item->FieldText(QStringLiteral("caption")), item->FieldText(QStringLiteral("scriptfilename")),
                                       item->FieldText(QStringLiteral("state")), item->FieldText(QStringLiteral("creator")),
                                       item->FieldText(QStringLiteral("description")), breaks.join(u',')})
                               .join(u'|');
        lines << Describe(item->Children(), indent + QStringLiteral("  "));
    }
    return lines;
}

TEST(ActionFileTest, ReadAndWrittenBackWithChildrenAndBreaks)
{
    QTemporaryDir dir(QDir(qEnvironmentVariable("BEACON_TEST_TMP")).filePath(QStringLiteral("actions-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("akce.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kActionFile);
    file.close();

    TPelFileScriptList files(nullptr);
    files.LoadFolder(dir.path());
    ASSERT_EQ(files.Count(), 1);
    // Children keep an empty typeobject, an action with no state reads as 0, and the later
    // non-numeric typeobject of Tisk leaves 101.
    const QStringList expected = {
        QStringLiteral("Events|100|Události||1|||"),
        QStringLiteral("  Save||Při uložení|{scr}/save.js|0|||3,7"),
        QStringLiteral("  Delete||Při smazání||1|||"),
        QStringLiteral("Tisk|101|Tisk seznamu|tisk.js|0|Jana Nováková|Vytiskne seznam|"),
    };
    EXPECT_EQ(Describe(files.File(0)->Scripts()), expected);
    // The icon is a stream field, so its text is empty while GetStream holds the bytes read from
    // the file.
    EXPECT_EQ(files.File(0)->Scripts().Script(1)->Fields.FindField(QStringLiteral("icon"))->GetText(), QString());
    EXPECT_EQ(static_cast<TZelStreamField*>(files.File(0)->Scripts().Script(1)->Fields.FindField(QStringLiteral("icon")))->GetStream(),
              QByteArray("\x00\x01\x02", 3));

    // SaveFile writes back into the same file, and reading the folder again must give the same
    // description.
    files.File(0)->SaveFile();
    TPelFileScriptList again(nullptr);
    again.LoadFolder(dir.path());
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(Describe(again.File(0)->Scripts()), expected);
    EXPECT_EQ(again.File(0)->Scripts().Script(0)->Children().Script(1)->FieldText(QStringLiteral("datadd")),
              files.File(0)->Scripts().Script(0)->Children().Script(1)->FieldText(QStringLiteral("datadd")));

    // ScriptsOfType lists the top-level actions of a type. EventScript finds a child by name
    // regardless of case, and only under its own type.
    ASSERT_EQ(again.ScriptsOfType(100).size(), 1u);
    EXPECT_EQ(again.ScriptsOfType(101).size(), 1u);
    EXPECT_TRUE(again.ScriptsOfType(5).empty());
    ASSERT_NE(again.EventScript(100, QStringLiteral("delete")), nullptr);
    EXPECT_EQ(again.EventScript(100, QStringLiteral("Load")), nullptr);
    EXPECT_EQ(again.EventScript(101, QStringLiteral("Save")), nullptr);
}

TEST(ActionFileTest, DamagedFilesAreRefusedOrReadAsFarAsTheyGo)
{
    TPelFileScriptItem item(nullptr);
    // XML that is not well-formed is refused with AbortError.
    EXPECT_THROW(item.LoadBytes("<ActionFile><Actions><Action>"), AbortError);
    // Well-formed XML with bad values is read anyway: a state too big for an int becomes 0, a
    // non-numeric break line is dropped, and an unknown element is skipped.
    item.LoadBytes("<a><Actions><Action><name>x</name><state>99999999999999</state><Breaks><Line>q</Line></Breaks>"
                   "</Action><Other/></Actions></a>");
    ASSERT_EQ(item.Scripts().Count(), 1);
    EXPECT_EQ(item.Scripts().Script(0)->FieldText(QStringLiteral("state")), QStringLiteral("0"));
    EXPECT_TRUE(item.Scripts().Script(0)->Breaks.isEmpty());
}

TEST(ActionFileTest, AScriptItemNeedsANameACaptionAndAFile)
{
    struct Case
    {
        const char* name;
        const char* caption;
        const char* file;
        int state;
        const char* error;
    };
    // Name, caption and file are each required, but with state 1 an empty file is accepted.
    const Case cases[] = {
        {"", "C", "f.js", 0, "macro_name_filled"},
        {"N", "", "f.js", 0, "macro_caption_filled"},
        {"N", "C", "", 0, "macro_script_filled"},
        {"N", "C", "", 1, ""},
    };
    for (const Case& c : cases) {
        TPelApplication app;
        TPelObjectScriptList list(nullptr);
        list.Application = &app;
        // A fresh application and list for each case, so that app.Error holds only this case's
        // error name.
        TPelItemObject* item = list.NewItem();
        item->BeginEdit();
        item->Fields.FindField(QStringLiteral("name"))->SetText(QLatin1String(c.name));
        item->Fields.FindField(QStringLiteral("caption"))->SetText(QLatin1String(c.caption));
        item->Fields.FindField(QStringLiteral("scriptfilename"))->SetText(QLatin1String(c.file));
        item->Fields.FindField(QStringLiteral("state"))->SetAsInteger(c.state);
        // EndEdit succeeds exactly when the case expects no error text.
        EXPECT_EQ(item->EndEdit(), *c.error == 0) << c.error;
        EXPECT_EQ(app.Error.Name, QLatin1String(c.error));
        // An item that fails validation is not kept in the list.
        EXPECT_EQ(list.Count(), *c.error == 0 ? 1 : 0);
    }
}

// --- registry and command line --------------------------------------------------------------------

TEST(LibraryListTest, OnlyCompiledInAddinsLoad)
{
    // The test setup compiles in one add-in, so the list starts with one library with its version.
    TestApplication t;
    QStringList log;
    t.app.OnLog = [&](const QString& line) { log << line; };
    ASSERT_EQ(t.libraries.Libraries().size(), 1u);
    EXPECT_EQ(t.libraries.Libraries()[0]->version, QStringLiteral("1.2 build 3"));
    // A path to an add-in that is not compiled in gives null, and the error parameter holds only
    // the file name.
    EXPECT_EQ(t.libraries.LoadLibrary(QStringLiteral("/tmp/evil.so")), nullptr);
    EXPECT_EQ(t.app.Error.Name, QStringLiteral("addin_not_compiled_in"));
    EXPECT_EQ(t.app.Error.Parameter, QStringLiteral("evil.so"));
    // Loading an add-in already in the list returns the existing entry, matched regardless of
    // case, and adds no second one.
    EXPECT_EQ(t.libraries.LoadLibrary(QStringLiteral("PELTEST.BPL")), t.libraries.Libraries()[0].get());
    EXPECT_EQ(t.libraries.Libraries().size(), 1u);

    TPelItemObject person(nullptr);
    EXPECT_NE(t.libraries.CreateByName(QStringLiteral("Person"), person), nullptr);
    EXPECT_EQ(t.libraries.CreateByName(QStringLiteral("none"), person), nullptr);
    // Asking for a viewer of kPerson with a null parent throws AbortError.
    EXPECT_THROW(t.libraries.CreateViewer(nullptr, kPerson, {}), AbortError);

    // Unloading matches the name regardless of case, and a wildcard with LoadAll brings the add-in
    // back.
    t.libraries.UnloadLibrary(QStringLiteral("peltest.bpl"));
    EXPECT_TRUE(t.libraries.Libraries().empty());
    t.libraries.LoadAll(QStringLiteral("pel*.bpl"));
    EXPECT_EQ(t.libraries.Libraries().size(), 1u);
    EXPECT_FALSE(log.isEmpty());
}

TEST(ProcessParametersTest, OpenAddsAConnectionByTheFileKind)
{
    struct Case
    {
        const char* file;
        const char* model;
        const char* alias;
        const char* coname;
        const char* dialect;
    };
    // The model and dialect are chosen by the file extension. For some kinds the alias is the
    // file, with the file name as coname; for others it is a connection string; for dbf and db
    // files the folder is both alias and coname.
    const Case cases[] = {
        {"/data/Firma.FDB", "NATIVE-INTERBASE", "/data/Firma.FDB", "Firma.FDB", "Firebird"},
        {"/data/stara.gdb", "NATIVE-INTERBASE", "/data/stara.gdb", "stara.gdb", "Firebird"},
        {"/data/a.mdb", "ADO-MSACCESS", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/a.mdb;Persist Security Info=False",
         "a.mdb", "Microsoft Access"},
        {"/data/dbf/adresy.dbf", "NATIVE-DBF", "/data/dbf", "/data/dbf", "File Systems"},
        {"/data/pdx/adresy.db", "BDE-PDX", "/data/pdx", "/data/pdx", "Borland Paradox"},
    };
    for (const Case& c : cases) {
        TestApplication t;
        // The Connections project must exist before ProcessParameters, so that the opened file is
        // added there. Each case gets a new application.
        TPelListObject& connections = t.app.AddProject(QStringLiteral("Connections"));
        ProcessParameters(t.app, {QStringLiteral("-x"), QStringLiteral("-open"), QLatin1String(c.file)});
        ASSERT_EQ(connections.Count(), 1) << c.file;
        TPelItemObject* item = connections.GetItem(0);
        EXPECT_EQ(item->FieldText(QStringLiteral("model")), QLatin1String(c.model));
        EXPECT_EQ(item->FieldText(QStringLiteral("alias")), QLatin1String(c.alias));
        EXPECT_EQ(item->FieldText(QStringLiteral("coname")), QLatin1String(c.coname));
        EXPECT_EQ(item->FieldText(QStringLiteral("dialect")), QLatin1String(c.dialect));
        // No login or password is filled in.
        EXPECT_EQ(item->FieldText(QStringLiteral("login")), QString()) << "no built-in login";
        EXPECT_EQ(item->FieldText(QStringLiteral("passwd")), QString());
    }
}

TEST(ProcessParametersTest, ExitAndAScriptThatCannotBeRead)
{
    TestApplication t;
    // Switches are matched regardless of case, and -EXIT sets ExitFlag even when a later script
    // fails to read.
    ProcessParameters(t.app, {QStringLiteral("-EXIT"), QStringLiteral("-e"), QStringLiteral("/nonexistent/script.js")});
    EXPECT_TRUE(t.app.ExitFlag);
    // The unreadable script leaves a generic error from the source dbPel named Default.
    EXPECT_EQ(t.app.Error.Source, QStringLiteral("dbPel"));
    EXPECT_EQ(t.app.Error.Name, QStringLiteral("Default"));
}

} // namespace
} // namespace beacon::objects::test
