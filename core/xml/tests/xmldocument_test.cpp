// The XML document layer against real files: paths with and without creation, node lists, files in
// windows-1250 and UTF-8 written here and read back by Python's own XML parser (and the other way
// round), and files that are missing, not well-formed or cannot be written.
#include "base/errors.h"
#include "xml/xmldocument.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include "testfiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace beacon;

namespace {

using testfiles::ReadBytes;
using testfiles::RunPython;
using testfiles::WriteBytes;

std::unique_ptr<QTemporaryDir> ScratchDir()
{
    return testfiles::ScratchDir(QStringLiteral("uxml"));
}

QString AbortMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AbortError& e) {
        return e.message();
    }
    return QString();
}

const char* const Sample = "<root><Alpha><Beta>b</Beta><Beta>second</Beta></Alpha><!-- note --><gamma>g</gamma></root>";

} // namespace

TEST(UXmlObj, FindPathMatchesAnyCaseAndCreatesOnlyWhenAsked)
{
    struct Case
    {
        const char* path;
        bool create;
        const char* text; // nullptr: not found
        bool modified;
    };
    const Case cases[] = {
        { "alpha/beta", false, "b", false },
        { "ALPHA/BeTa", false, "b", false },
        { "/alpha/beta", false, "b", false },
        { "/Alpha/Beta", true, "b", false },
        { "gamma", true, "g", false },
        { "alpha/missing", false, nullptr, false },
        { "/alpha/missing", true, nullptr, false },
        { "", true, nullptr, false },
        { "Alpha/New", true, "", true },
        { "Fresh/Deep/Er", true, "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TWRMainXML xml;
        xml.LoadXML(QString::fromUtf8(Sample));
        TWRXMLItem* item = xml.FindPath(QString::fromUtf8(c.path), c.create);
        if (!c.text) {
            EXPECT_EQ(item, nullptr);
        } else {
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->GetText(), QString::fromUtf8(c.text));
            EXPECT_EQ(item->GetNodeType(), XMLNodeElement);
        }
        EXPECT_EQ(xml.Modified(), c.modified);
        // A second look-up finds what the first one made instead of adding it again.
        if (c.create && c.text) {
            EXPECT_EQ(xml.FindPath(QString::fromUtf8(c.path).toUpper(), c.create), item);
        }
    }
}

TEST(UXmlObj, ReadValueCreatesMissingElementsInLowerCase)
{
    TWRMainXML xml;
    xml.New(QStringLiteral("Settings"));
    EXPECT_FALSE(xml.Modified());
    EXPECT_EQ(xml.GetItems().ReadValue(QStringLiteral("Window/Width"), QStringLiteral("640")), QStringLiteral("640"));
    EXPECT_TRUE(xml.Modified());
    EXPECT_EQ(xml.ToText(), QStringLiteral("<Settings>\n  <window>\n    <width/>\n  </window>\n</Settings>\n"));

    // Once it has a text, that text wins over the default.
    xml.FindPath(QStringLiteral("window/width"), false)->SetText(QStringLiteral("800"));
    EXPECT_EQ(xml.GetItems().ReadValue(QStringLiteral("WINDOW/WIDTH"), QStringLiteral("640")), QStringLiteral("800"));

    // A path from the top never creates.
    xml.SetModified(false);
    EXPECT_EQ(xml.GetItems().ReadValue(QStringLiteral("/window/height"), QStringLiteral("480")), QStringLiteral("480"));
    EXPECT_FALSE(xml.Modified());
    EXPECT_EQ(xml.FindPath(QStringLiteral("window/height"), false), nullptr);
}

TEST(UXmlObj, ListsSkipTextNodesAndCommentsHaveNoChildren)
{
    TWRMainXML xml;
    xml.LoadXML(QStringLiteral("<r a=\"1\" b=\"2\">lead<x/>mid<!--c--><?pi data?><![CDATA[raw]]>tail</r>"));
    TWRXMLList& items = xml.GetItems();
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items.GetItem(0)->GetNodeName(), QStringLiteral("x"));
    EXPECT_EQ(items.GetItem(1)->GetNodeType(), XMLNodeComment);
    EXPECT_EQ(items.GetItem(1)->GetText(), QStringLiteral("c"));
    EXPECT_EQ(items.GetItem(2)->GetNodeType(), XMLNodeProcessingInstruction);
    EXPECT_EQ(items.GetItem(3)->GetNodeType(), XMLNodeCDATA);
    EXPECT_EQ(items.GetItem(1)->GetChildren().Count(), 0);
    EXPECT_EQ(xml.Root()->GetText(), QStringLiteral("leadmidrawtail"));

    TWRXMLList& attributes = xml.Root()->GetAttributes();
    ASSERT_EQ(attributes.Count(), 2);
    QStringList names { attributes.GetItem(0)->GetNodeName(), attributes.GetItem(1)->GetNodeName() };
    names.sort();
    EXPECT_EQ(names, (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(attributes.GetItem(0)->GetNodeType(), XMLNodeAttribute);

    // The lists are built once and then kept.
    EXPECT_EQ(&xml.GetItems(), &items);
}

TEST(UXmlObj, AddNodeMakesEachKindOrRefuses)
{
    struct Case
    {
        const char* name;
        int type;
        const char* madeName; // nullptr: AbortError
        const char* inText;
    };
    const Case cases[] = {
        { "#item", XMLNodeElement, "item", "<item/>" },
        { "Pole", XMLNodeElement, "Pole", "<Pole/>" },
        { "kód", XMLNodeElement, "kód", "<kód/>" },
        { "state", XMLNodeAttribute, "state", "<r state=\"\"/>" },
        { "#state", XMLNodeAttribute, "state", "<r state=\"\"/>" },
        { "data", XMLNodeBase64Element, "data", "dt:dt=\"bin.base64\"" },
        { "#comment", XMLNodeComment, "#comment", "<!---->" },
        { "1st", XMLNodeElement, nullptr, nullptr },
        { "two words", XMLNodeElement, nullptr, nullptr },
        { "a<b", XMLNodeAttribute, nullptr, nullptr },
        { "#", XMLNodeElement, nullptr, nullptr },
        { "entity", 6, nullptr, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWRMainXML xml;
        xml.New(QStringLiteral("r"));
        if (!c.madeName) {
            EXPECT_FALSE(AbortMessage([&] { xml.GetItems().AddNode(QString::fromUtf8(c.name), c.type); }).isEmpty());
            EXPECT_EQ(xml.ToText(), QStringLiteral("<r/>\n"));
            EXPECT_FALSE(xml.Modified());
            continue;
        }
        TWRXMLItem* item = xml.GetItems().AddNode(QString::fromUtf8(c.name), c.type);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetNodeName(), QString::fromUtf8(c.madeName));
        EXPECT_EQ(xml.GetItems().Count(), 1);
        EXPECT_TRUE(xml.Modified());
        EXPECT_TRUE(xml.ToText().contains(QString::fromUtf8(c.inText))) << xml.ToText().toStdString();
    }

    TWRXMLList orphan(nullptr, nullptr, TWRXMLList::Kind::ChildNodes);
    EXPECT_EQ(AbortMessage([&] { orphan.AddNode(QStringLiteral("x"), XMLNodeElement); }), QStringLiteral("Cannot make new node here"));
    TWRMainXML empty;
    EXPECT_EQ(AbortMessage([&] { empty.FindPath(QStringLiteral("x"), true); }), QStringLiteral("Cannot make new node here"));
}

TEST(UXmlObj, SetTextReplacesContentAndDropsStaleChildren)
{
    TWRMainXML xml;
    xml.LoadXML(QStringLiteral("<r><a><b>1</b><c>2</c></a></r>"));
    TWRXMLItem* a = xml.FindPath(QStringLiteral("a"), false);
    ASSERT_EQ(a->GetChildren().Count(), 2);
    a->SetText(QStringLiteral("plain & <simple>"));
    EXPECT_TRUE(xml.Modified());
    EXPECT_EQ(a->GetChildren().Count(), 0);
    EXPECT_EQ(xml.FindPath(QStringLiteral("a/b"), false), nullptr);
    EXPECT_EQ(xml.ToText(), QStringLiteral("<r>\n  <a>plain &amp; &lt;simple></a>\n</r>\n"));
}

// Each encoding: a document written here is read by Python, which checks the raw bytes and the
// texts; a file Python writes is read here and saved again in its own encoding.
TEST(UXmlObj, FilesRoundTripInTheirDeclaredEncoding)
{
    const QString czech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");
    const QString foreign = QStringLiteral("日本 € „uvozovky“");
    const char* const checkScript = R"(
import json, sys, xml.etree.ElementTree as ET
path, encoding = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
head = data.split(b'?>')[0].decode('ascii')
assert ('encoding="%s"' % encoding) in head or ("encoding='%s'" % encoding) in head, head
# The Czech text is there as bytes of the declared encoding, not as UTF-8 of it.
assert 'Příliš žluťoučký kůň'.encode(encoding) in data, data
root = ET.parse(path).getroot()
print(json.dumps({'root': root.tag, 'czech': root.find('czech').text,
                  'foreign': root.find('foreign').text, 'attr': root.find('czech').get('note')}))
)";
    for (const QString& encoding : { QStringLiteral("windows-1250"), QStringLiteral("UTF-8") }) {
        SCOPED_TRACE(encoding.toStdString());
        auto dir = ScratchDir();
        const QString path = dir->filePath(QStringLiteral("ours.xml"));

        TWRMainXML xml;
        xml.New(QStringLiteral("translate"));
        xml.SetEncoding(encoding);
        TWRXMLItem* item = xml.FindPath(QStringLiteral("czech"), true);
        item->SetText(czech);
        item->GetAttributes().AddNode(QStringLiteral("note"), XMLNodeAttribute)->SetText(foreign + QStringLiteral(" \"q\""));
        xml.FindPath(QStringLiteral("foreign"), true)->SetText(foreign);
        xml.SetFileName(path);
        xml.Save();
        EXPECT_FALSE(xml.Modified());

        const QJsonObject seen = QJsonDocument::fromJson(RunPython(QString::fromUtf8(checkScript), { path, encoding })).object();
        EXPECT_EQ(seen.value(QStringLiteral("root")).toString(), QStringLiteral("translate"));
        EXPECT_EQ(seen.value(QStringLiteral("czech")).toString(), czech);
        EXPECT_EQ(seen.value(QStringLiteral("foreign")).toString(), foreign);
        EXPECT_EQ(seen.value(QStringLiteral("attr")).toString(), foreign + QStringLiteral(" \"q\""));

        TWRMainXML back;
        back.LoadFrom(path);
        EXPECT_EQ(back.Encoding(), encoding);
        EXPECT_EQ(back.FileName(), path);
        EXPECT_EQ(back.FindPath(QStringLiteral("czech"), false)->GetText(), czech);
        EXPECT_EQ(back.FindPath(QStringLiteral("foreign"), false)->GetText(), foreign);

        // A file Python wrote in this encoding, read here, changed and saved again.
        const QString theirs = dir->filePath(QStringLiteral("theirs.xml"));
        RunPython(QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
root = ET.Element('translate')
ET.SubElement(root, 'czech', note=sys.argv[4]).text = sys.argv[2]
ET.SubElement(root, 'foreign').text = sys.argv[3]
ET.ElementTree(root).write(sys.argv[1], encoding=sys.argv[5], xml_declaration=True)
)"),
                  { theirs, czech, QStringLiteral("placeholder"), foreign + QStringLiteral(" \"q\""), encoding });
        TWRMainXML read;
        read.LoadFrom(theirs);
        EXPECT_EQ(read.Encoding(), encoding);
        EXPECT_EQ(read.FindPath(QStringLiteral("czech"), false)->GetText(), czech);
        read.FindPath(QStringLiteral("foreign"), false)->SetText(foreign);
        read.Save();
        const QJsonObject again = QJsonDocument::fromJson(RunPython(QString::fromUtf8(checkScript), { theirs, encoding })).object();
        EXPECT_EQ(again.value(QStringLiteral("czech")).toString(), czech);
        EXPECT_EQ(again.value(QStringLiteral("foreign")).toString(), foreign);
        EXPECT_EQ(again.value(QStringLiteral("attr")).toString(), foreign + QStringLiteral(" \"q\""));
    }
}

// Text of white space only is content where it is all an element holds or under
// xml:space="preserve"; a no-break space is no XML white space at all. Between markup it is the
// file's layout, which the save writes anew.
TEST(UXmlObj, WhiteSpaceThatIsContentSurvivesLoadAndSave)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("spaces.xml"));
    WriteBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n  <blank> </blank>\n  <tabs>\t\n</tabs>\n"
                     "  <nbsp>\xC2\xA0</nbsp>\n  <kept xml:space=\"preserve\">  a <b> </b>\n</kept>\n"
                     "  <layout>\n    <c>1</c>\n  </layout>\n  <empty/>\n</r>\n");
    const struct
    {
        const char* path;
        QString text;
    } expected[] = {
        { "blank", QStringLiteral(" ") },
        { "tabs", QStringLiteral("\t\n") },
        { "nbsp", QStringLiteral("\u00A0") },
        { "kept", QStringLiteral("  a  \n") },
        { "kept/b", QStringLiteral(" ") },
        { "layout", QStringLiteral("1") },
        { "empty", QString() },
    };
    TWRMainXML xml;
    xml.LoadFrom(path);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const auto& e : expected)
            EXPECT_EQ(xml.FindPath(QString::fromLatin1(e.path), false)->GetText(), e.text) << e.path;
        EXPECT_EQ(xml.FindPath(QStringLiteral("layout"), false)->GetChildren().Count(), 1);
        xml.Save();
        xml.LoadFrom(path);
    }
    const QByteArray saved = ReadBytes(path);
    xml.Save();
    EXPECT_EQ(ReadBytes(path), saved); // a save of what was read changes nothing
    EXPECT_TRUE(saved.contains("<blank> </blank>")) << saved.constData();
    EXPECT_TRUE(saved.contains("<kept xml:space=\"preserve\">  a <b> </b>\n</kept>")) << saved.constData();
}

// Files that steer the program refuse a DTD that declares an external entity; other documents keep
// such a reference as it stands and never fetch it.
TEST(UXmlObj, ExternalEntitiesAreRefusedWhereAsked)
{
    const QByteArray bytes = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY secret SYSTEM \"file:///etc/passwd\">\n"
                             "<!ENTITY name \"Beacon\">\n]>\n<r><a>&name;</a><b>&secret;</b></r>\n";
    TWRMainXML strict;
    strict.RefuseExternalEntities();
    const QString message = AbortMessage([&] { strict.LoadFromBytes(bytes, QStringLiteral("skript.xml")); });
    EXPECT_TRUE(message.contains(QStringLiteral("vnější entitu secret"))) << message.toStdString();

    TWRMainXML plain;
    plain.LoadFromBytes(bytes);
    EXPECT_EQ(plain.FindPath(QStringLiteral("a"), false)->GetText(), QStringLiteral("Beacon"));
    EXPECT_FALSE(plain.FindPath(QStringLiteral("b"), false)->GetText().contains(QStringLiteral("root:")));
    // The internal entity without an external one is fine for both.
    strict.LoadFromBytes("<!DOCTYPE r [<!ENTITY name \"Beacon\">]><r><a>&name;</a></r>");
    EXPECT_EQ(strict.FindPath(QStringLiteral("a"), false)->GetText(), QStringLiteral("Beacon"));
}

// A file: URL names a local file; a path the layer is asked to create is cut 512 characters behind
// each segment, so a runaway path makes a bounded chain that still saves and loads again.
TEST(UXmlObj, FileUrlsLoadAndLongPathsAreCut)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("url kůň.xml"));
    WriteBytes(path, "<r><a>1</a></r>");
    TWRMainXML xml;
    xml.LoadFrom(QUrl::fromLocalFile(path).toString());
    EXPECT_EQ(xml.FileName(), path);
    EXPECT_EQ(xml.FindPath(QStringLiteral("a"), false)->GetText(), QStringLiteral("1"));

    const QString longPath = QStringLiteral("a/") + QStringLiteral("b/").repeated(300) + QStringLiteral("c");
    TWRXMLItem* last = xml.FindPath(longPath, true);
    ASSERT_NE(last, nullptr);
    int depth = 0;
    for (TWRXMLItem* item = xml.FindPath(QStringLiteral("a"), false); item->GetChildren().Count() > 0;
         item = item->GetChildren().GetItem(0))
        ++depth;
    EXPECT_EQ(depth, 256); // 512 characters of "b/"
    EXPECT_EQ(last->GetNodeName(), QStringLiteral("b"));
    xml.Save();
    TWRMainXML again;
    again.LoadFrom(path);
    EXPECT_NE(again.FindPath(longPath, false), nullptr);
}

TEST(UXmlObj, ADocumentWithoutDeclarationIsSavedAsUtf8)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("plain.xml"));
    TWRMainXML xml;
    xml.New(QStringLiteral("r"));
    xml.FindPath(QStringLiteral("t"), true)->SetText(QStringLiteral("kůň"));
    xml.SetFileName(path);
    xml.Save();
    EXPECT_EQ(ReadBytes(path), QByteArray("<r>\n  <t>k\xc5\xaf\xc5\x88</t>\n</r>\n"));
}

TEST(UXmlObj, UnreadableFilesRaiseAndLeaveEverythingAsItWas)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* messagePart;
    };
    const Case cases[] = {
        { "tags do not match", "<a><b></a>", "řádek 1" },
        { "empty file", "", "není platný" },
        { "windows-1250 bytes without a declaration", "<a>P\xf8\xedli\x9a</a>", "není platný" },
        { "unknown declared encoding", "<?xml version='1.0' encoding='x-no-such'?><a/>", "x-no-such" },
        { "two document elements", "<a/><b/>", "není platný" },
        // The DOM's save and delete recurse; 100,000 levels overflowed the stack.
        { "nesting past the bound", QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000),
          "vnořeny hlouběji než 512" },
        { "UTF-8 mark with a windows-1250 declaration",
          "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>x</a>",
          "značkou pořadí bajtů UTF-8, ale deklaruje kódování windows-1250" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dir = ScratchDir();
        const QString good = dir->filePath(QStringLiteral("good.xml"));
        const QString bad = dir->filePath(QStringLiteral("bad.xml"));
        WriteBytes(good, "<kept><x>1</x></kept>");
        WriteBytes(bad, c.bytes);

        TWRMainXML xml;
        xml.LoadFrom(good);
        const QString message = AbortMessage([&] { xml.LoadFrom(bad); });
        EXPECT_TRUE(message.contains(bad)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << message.toStdString();
        // The document loaded before is still there, under its own file name.
        EXPECT_EQ(xml.Root()->GetNodeName(), QStringLiteral("kept"));
        EXPECT_EQ(xml.FileName(), good);
        EXPECT_EQ(xml.FindPath(QStringLiteral("x"), false)->GetText(), QStringLiteral("1"));
        EXPECT_EQ(ReadBytes(bad), c.bytes);
    }
}

TEST(UXmlObj, MissingFilesAndFailedSavesAreClearErrors)
{
    auto dir = ScratchDir();
    const QString missing = dir->filePath(QStringLiteral("missing.xml"));
    TWRMainXML xml;
    EXPECT_EQ(AbortMessage([&] { xml.LoadFrom(missing); }), QStringLiteral("Soubor %1 neexistuje.").arg(missing));
    EXPECT_FALSE(AbortMessage([&] { xml.LoadFrom(QStringLiteral("https://example.invalid/feed.xml")); }).isEmpty());
    EXPECT_EQ(AbortMessage([&] { xml.Load(); }), QStringLiteral("Dokument XML nemá jméno souboru."));

    xml.New(QStringLiteral("r"));
    EXPECT_EQ(AbortMessage([&] { xml.Save(); }), QStringLiteral("Dokument XML nemá jméno souboru."));
    xml.SetFileName(dir->filePath(QStringLiteral("no-such-folder/x.xml")));
    EXPECT_TRUE(AbortMessage([&] { xml.Save(); }).contains(QStringLiteral("nelze uložit")));
    EXPECT_FALSE(AbortMessage([&] { xml.SetEncoding(QStringLiteral("x-no-such")); }).isEmpty());

    // A name the declared encoding cannot hold stops the save before the old file is touched.
    const QString path = dir->filePath(QStringLiteral("old.xml"));
    const QByteArray old = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<r><a>star\xfd</a></r>\n";
    WriteBytes(path, old);
    TWRMainXML doc;
    doc.LoadFrom(path);
    EXPECT_EQ(doc.FindPath(QStringLiteral("a"), false)->GetText(), QStringLiteral("starý"));
    doc.FindPath(QStringLiteral("日本"), true);
    EXPECT_TRUE(AbortMessage([&] { doc.Save(); }).contains(QStringLiteral("windows-1250")));
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files), QStringList { QStringLiteral("old.xml") });
}

// What XML cannot carry (control characters, U+FFFE, a lone surrogate half, a name that is no XML
// name, "--" in a comment ...) is refused when saving, before the file is touched: the parser lets
// some of it through in a processing instruction, and the DOM writes the rest as it stands, but
// the file would not load again.
TEST(UXmlObj, CharactersXmlCannotCarryStopTheSave)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("doc.xml"));
    const QByteArray old = "<r><a b=\"c\">d</a></r>\n";
    struct Case
    {
        const char* what;
        std::function<void(TWRMainXML&)> change;
    };
    const Case cases[] = {
        // After a character beyond ASCII the parser lets a control character through in the
        // target of a processing instruction.
        {"processing instruction", [](TWRMainXML& xml) {
             xml.LoadFromBytes("<?xml version=\"1.0\" encoding=\"windows-1250\"?><r><a b=\"c\">d</a><?ci\x89\x01x?></r>");
         }},
        {"element text", [](TWRMainXML& xml) { xml.FindPath(QStringLiteral("a"), false)->SetText(QStringLiteral("x\x02")); }},
        {"attribute", [](TWRMainXML& xml) { xml.FindPath(QStringLiteral("a"), false)->GetAttributes().GetItem(0)->SetText(QStringLiteral("\x1f")); }},
        {"U+FFFE", [](TWRMainXML& xml) { xml.FindPath(QStringLiteral("a"), false)->SetText(QString(QChar(0xFFFE))); }},
        {"lone surrogate", [](TWRMainXML& xml) { xml.FindPath(QStringLiteral("a"), false)->SetText(QString(QChar(0xD800))); }},
        // The parser let this instruction's name through although it is no XML name.
        {"instruction name", [](TWRMainXML& xml) { xml.LoadFromBytes("<r><a b=\"c\">d</a><?ci\xe2\x80\xb0x?></r>"); }},
        // Markup the DOM writes as it stands, ending the node early.
        {"comment", [](TWRMainXML& xml) { xml.Root()->GetChildren().AddNode(QStringLiteral("c"), XMLNodeComment)->SetText(QStringLiteral("x--y")); }},
        {"instruction data", [](TWRMainXML& xml) { xml.Root()->GetChildren().AddNode(QStringLiteral("p"), XMLNodeProcessingInstruction)->SetText(QStringLiteral("a?>b")); }},
        {"CDATA", [](TWRMainXML& xml) { xml.Root()->GetChildren().AddNode(QStringLiteral("c"), XMLNodeCDATA)->SetText(QStringLiteral("a]]>b")); }},
    };
    for (const Case& c : cases) {
        WriteBytes(path, old);
        TWRMainXML xml;
        xml.LoadFrom(path);
        c.change(xml);
        xml.SetFileName(path);
        EXPECT_TRUE(AbortMessage([&] { xml.Save(); }).contains(QStringLiteral("uložit"))) << c.what;
        EXPECT_EQ(ReadBytes(path), old) << c.what;
    }
    // Tabs, line breaks and characters beyond the basic plane are saved and load again.
    TWRMainXML xml;
    xml.LoadFromBytes(old);
    xml.FindPath(QStringLiteral("a"), false)->SetText(QStringLiteral("t\tn\r\n\U0001F600"));
    xml.SetFileName(path);
    xml.Save();
    TWRMainXML again;
    again.LoadFrom(path);
    EXPECT_EQ(again.FindPath(QStringLiteral("a"), false)->GetText(), QStringLiteral("t\tn\r\n\U0001F600"));
}

// A save whose bytes do not all reach the disk fails and leaves the old file as it was. A file
// size limit stands in for a full disk (in a child process, so nothing else feels it).
TEST(UXmlObj, ASaveThatCannotWriteEverythingFailsAndKeepsTheFile)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("full.xml"));
    const QByteArray old = "<r/>\n";
    WriteBytes(path, old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool failed = false;
        try {
            TWRMainXML xml;
            xml.LoadFrom(path);
            xml.FindPath(QStringLiteral("a"), true)->SetText(QString(100, u'a'));
            xml.Save();
        } catch (const AbortError&) {
            failed = true;
        }
        _exit(failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reported success";
    EXPECT_EQ(ReadBytes(path), old);
}
