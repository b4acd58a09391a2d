// The dictionary and the window translation files: defaults recorded and marked, files in both
// encodings read back by Python, the `translate` modes, a dictionary file that does not load, and
// many threads translating while new keys are recorded and the file is saved.
#include "base/errors.h"
#include "xml/translation.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include "testfiles.h"

#include <gtest/gtest.h>
#include <thread>

using namespace beacon;

namespace {

using testfiles::ReadBytes;
using testfiles::RunPython;
using testfiles::WriteBytes;

// Each test, and each pass of a looping test, takes its own scratch directory, so files one case
// leaves behind never reach the next.
std::unique_ptr<QTemporaryDir> TranslationScratch()
{
    return testfiles::ScratchDir(QStringLiteral("utranslate"));
}

// Python's view of a translation file: every element by its path, with its text and mark, and the
// encoding named in the declaration.
QJsonObject PythonView(const QString& path)
{
    // The script finds the declared encoding with a regex on the raw bytes. It then names every
    // descendant of the root by its tags joined with slashes, spelled as the file spells them.
    // Text is only what comes before an element's first child, and a missing text or translate
    // attribute reads as an empty string.
    return QJsonDocument::fromJson(RunPython(QStringLiteral(R"(
import json, re, sys, xml.etree.ElementTree as ET
data = open(sys.argv[1], 'rb').read()
m = re.match(rb'<\?xml[^>]*encoding=["\']([^"\']+)', data)
root = ET.parse(sys.argv[1]).getroot()
out = {'root': root.tag, 'encoding': m.group(1).decode() if m else '', 'keys': {}}
def walk(node, prefix):
    for child in node:
        path = prefix + child.tag
        out['keys'][path] = {'text': child.text or '', 'translate': child.get('translate', '')}
        walk(child, path + '/')
walk(root, '')
print(json.dumps(out))
)"),
                                                 { path }))
        .object();
}

// A path missing from the view gives an empty object, whose "text" and "translate" then read as
// empty strings, the same as an element that lacks them.
QJsonObject Key(const QJsonObject& view, const QString& path)
{
    return view.value(QStringLiteral("keys")).toObject().value(path).toObject();
}

} // namespace

TEST(UTranslate, ModesAndDictionaryFileName)
{
    // Settings are trimmed and compared without regard to case (" TRUE " is Translate, "Write" is
    // Write), and any other text, empty or "yes", falls back to Off.
    const std::pair<const char*, TranslateMode> modes[] = {
        { "false", TranslateMode::Off },   { "true", TranslateMode::Translate }, { "write", TranslateMode::Write },
        { " TRUE ", TranslateMode::Translate }, { "Write", TranslateMode::Write }, { "", TranslateMode::Off },
        { "yes", TranslateMode::Off },
    };
    for (const auto& [text, mode] : modes) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TranslateModeFromSetting(QString::fromUtf8(text)), mode);
    }
    EXPECT_TRUE(TranslatesWindows(TranslateMode::Translate));
    EXPECT_FALSE(TranslatesWindows(TranslateMode::Write));
    EXPECT_FALSE(TranslatesWindows(TranslateMode::Off));
    EXPECT_TRUE(StoresTexts(TranslateMode::Write));
    EXPECT_FALSE(StoresTexts(TranslateMode::Translate));

    // The folder gains a slash when it lacks one, and "obeacon.xml" is appended to the language
    // code as it stands: "en" gives enobeacon.xml, while "de/" makes de a subfolder.
    EXPECT_EQ(DictionaryFileName(QStringLiteral("/data/Language/"), QStringLiteral("en")), QStringLiteral("/data/Language/enobeacon.xml"));
    EXPECT_EQ(DictionaryFileName(QStringLiteral("/data/Language"), QStringLiteral("de/")), QStringLiteral("/data/Language/de/obeacon.xml"));
}

TEST(UTranslate, DefaultsAreRecordedOnceAndMarked)
{
    auto dir = TranslationScratch();
    const QString path = dir->filePath(QStringLiteral("obeacon.xml"));
    TWRTranslate dictionary;
    // Opening a path that does not exist is no error and creates nothing; the file first appears
    // with the Save below.
    dictionary.Open(path);
    EXPECT_FALSE(QFile::exists(path));

    struct Case
    {
        const char* key;
        const char* defaultValue;
        const char* expected;
    };
    // Keys match without regard to case, so all three spellings of the Friday key name one entry,
    // and only its first default is recorded; the login key works the same way.
    const Case cases[] = {
        { "caledar_name_of_Friday", "Pátek", "Pátek" },
        { "caledar_name_of_friday", "Friday", "Pátek" }, // the first default stays
        { "CALEDAR_NAME_OF_FRIDAY", "", "Pátek" },
        { "login/bad_pwd", "Chybné heslo", "Chybné heslo" },
        { "Login/Bad_Pwd", "jiné", "Chybné heslo" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(dictionary.GetText(QString::fromUtf8(c.key), QString::fromUtf8(c.defaultValue)), QString::fromUtf8(c.expected));
    }
    dictionary.Save();

    const QJsonObject view = PythonView(path);
    EXPECT_EQ(view.value(QStringLiteral("root")).toString(), QStringLiteral("translate"));
    // QJsonObject keeps its keys sorted, hence this order. The key first asked for as
    // caledar_name_of_Friday is written in lower case, and the slash in login/bad_pwd makes login
    // a parent element.
    EXPECT_EQ(view.value(QStringLiteral("keys")).toObject().keys(),
              (QStringList { QStringLiteral("caledar_name_of_friday"), QStringLiteral("login"), QStringLiteral("login/bad_pwd") }));
    EXPECT_EQ(Key(view, QStringLiteral("caledar_name_of_friday")).value(QStringLiteral("text")).toString(), QStringLiteral("Pátek"));
    // Each recorded default carries translate="true", which marks it as still untranslated, while
    // the parent made only to hold a path stays unmarked.
    EXPECT_EQ(Key(view, QStringLiteral("caledar_name_of_friday")).value(QStringLiteral("translate")).toString(), QStringLiteral("true"));
    EXPECT_EQ(Key(view, QStringLiteral("login/bad_pwd")).value(QStringLiteral("translate")).toString(), QStringLiteral("true"));
    EXPECT_EQ(Key(view, QStringLiteral("login")).value(QStringLiteral("translate")).toString(), QString());
}

// A dictionary somebody translated, in each encoding: translations are used, new keys are added
// with their defaults, and the file keeps its encoding.
TEST(UTranslate, TranslatedDictionaryRoundTripsInItsEncoding)
{
    for (const QString& encoding : { QStringLiteral("windows-1250"), QStringLiteral("UTF-8") }) {
        SCOPED_TRACE(encoding.toStdString());
        auto dir = TranslationScratch();
        const QString path = dir->filePath(QStringLiteral("enobeacon.xml"));
        // Python writes the file in the encoding under test: wait_please has a translation, while
        // login is marked translate="true" and has no text yet.
        RunPython(QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
root = ET.Element('translate')
ET.SubElement(root, 'wait_please').text = 'Čekejte prosím – hotovo'
ET.SubElement(root, 'login', translate='true')
ET.ElementTree(root).write(sys.argv[1], encoding=sys.argv[2], xml_declaration=True)
)"),
                  { path, encoding });

        Dictionary dictionary;
        dictionary.Open(path);
        EXPECT_EQ(dictionary.Translate(QStringLiteral("wait_please"), QStringLiteral("Čekejte prosím...")), QStringLiteral("Čekejte prosím – hotovo"));
        EXPECT_FALSE(dictionary.Save()); // nothing new yet
        // A marked element counts as untranslated, so the default comes back and is written into
        // it; with the new key below, the next Save has work to do.
        EXPECT_EQ(dictionary.Translate(QStringLiteral("login"), QStringLiteral("Přihlášení")), QStringLiteral("Přihlášení"));
        EXPECT_EQ(dictionary.Translate(QStringLiteral("usride_unknown"), QStringLiteral("neznámý uživatel 日")), QStringLiteral("neznámý uživatel 日"));
        EXPECT_TRUE(dictionary.Save());
        // Save reports whether it wrote; once everything is saved nothing is pending, so a second
        // Save writes nothing.
        EXPECT_FALSE(dictionary.Save());

        const QJsonObject view = PythonView(path);
        // The declaration must still name the encoding Python wrote, spelled the same way.
        EXPECT_EQ(view.value(QStringLiteral("encoding")).toString(), encoding);
        EXPECT_EQ(Key(view, QStringLiteral("wait_please")).value(QStringLiteral("text")).toString(), QStringLiteral("Čekejte prosím – hotovo"));
        // The translated element stays unmarked; login keeps its mark, now with the default
        // written in.
        EXPECT_EQ(Key(view, QStringLiteral("wait_please")).value(QStringLiteral("translate")).toString(), QString());
        EXPECT_EQ(Key(view, QStringLiteral("login")).value(QStringLiteral("text")).toString(), QStringLiteral("Přihlášení"));
        EXPECT_EQ(Key(view, QStringLiteral("login")).value(QStringLiteral("translate")).toString(), QStringLiteral("true"));
        // The CJK character has no windows-1250 byte, so reading it back intact shows the save
        // keeps it even in that encoding.
        EXPECT_EQ(Key(view, QStringLiteral("usride_unknown")).value(QStringLiteral("text")).toString(), QStringLiteral("neznámý uživatel 日"));
        if (encoding == QLatin1String("windows-1250")) {
            // Besides Python's decoded view, the raw bytes are checked, so the new default is
            // stored in the file's own single-byte encoding.
            EXPECT_TRUE(ReadBytes(path).contains("P\xf8" "ihl\xe1\x9a" "en\xed"));
        }
    }
}

TEST(UTranslate, ADictionaryThatDoesNotLoadIsNeverOverwritten)
{
    // The first case is not well-formed, because login is never closed.
    const QByteArray cases[] = {
        "<translate><login>Přihlášení</translate>",
        // A DTD that declares an external entity is refused in a dictionary.
        "<!DOCTYPE translate [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><translate><login>&x;</login></translate>",
    };
    for (const QByteArray& broken : cases) {
        SCOPED_TRACE(broken.constData());
        auto dir = TranslationScratch();
        const QString path = dir->filePath(QStringLiteral("obeacon.xml"));
        WriteBytes(path, broken);

        Dictionary dictionary;
        // Before Open, the dictionary already answers with the default.
        EXPECT_EQ(dictionary.Translate(QStringLiteral("login"), QStringLiteral("Přihlášení")), QStringLiteral("Přihlášení"));
        // A failed Open throws AbortError, and its message must name the file.
        try {
            dictionary.Open(path);
            ADD_FAILURE() << "a broken dictionary opened";
        } catch (const AbortError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
        // After the failure the dictionary stays closed but usable. Look-ups return defaults, and
        // Save writes nothing, so the broken file keeps every byte.
        EXPECT_FALSE(dictionary.IsOpen());
        EXPECT_EQ(dictionary.Translate(QStringLiteral("login"), QStringLiteral("Přihlášení")), QStringLiteral("Přihlášení"));
        EXPECT_FALSE(dictionary.Save());
        EXPECT_EQ(ReadBytes(path), broken);
    }
}

// A translation of white space only (a no-break space, a blank) is the translator's text: it is
// used as it stands and the file is not rewritten with the default.
TEST(UTranslate, TranslationsOfWhiteSpaceOnlyAreKept)
{
    auto dir = TranslationScratch();
    const QString path = dir->filePath(QStringLiteral("obeacon.xml"));
    // Each of the two elements holds nothing but white space: a no-break space in one, a single
    // blank in the other.
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<translate>\n  <separator>\xC2\xA0</separator>\n"
                            "  <gap> </gap>\n</translate>\n";
    WriteBytes(path, text);
    Dictionary dictionary;
    dictionary.Open(path);
    EXPECT_EQ(dictionary.Translate(QStringLiteral("separator"), QStringLiteral(" - ")), QStringLiteral("\u00A0"));
    EXPECT_EQ(dictionary.Translate(QStringLiteral("gap"), QStringLiteral(" - ")), QStringLiteral(" "));
    // Both count as translated, so nothing new is recorded and the file keeps every byte,
    // indentation included.
    EXPECT_FALSE(dictionary.Save());
    EXPECT_EQ(ReadBytes(path), text);
}

// Threads translate their own new keys and a set of shared keys with defaults of their own while
// another thread saves the file again and again. Every saved file must be whole, every thread must
// see the same text for a shared key, and no key may be lost.
TEST(UTranslate, ConcurrentTranslateLosesNoKeyAndTearsNoFile)
{
    auto dir = TranslationScratch();
    const QString path = dir->filePath(QStringLiteral("obeacon.xml"));
    Dictionary dictionary;
    dictionary.Open(path);

    // There are 8 threads of 400 own keys each. Every fifth key also asks for a shared one, so
    // each thread asks for 80 shared keys, shared_0 to shared_79.
    constexpr int Threads = 8;
    constexpr int OwnKeys = 400;
    constexpr int SharedKeys = OwnKeys / 5;
    // Each thread writes only its own row, so the rows need no lock; they are compared only after
    // every join.
    std::vector<std::vector<QString>> sharedSeen(Threads, std::vector<QString>(SharedKeys));
    std::atomic<int> running { Threads };
    std::atomic<bool> go { false };
    std::atomic<int> saves { 0 };
    std::atomic<int> brokenSnapshots { 0 };

    std::thread saver([&] {
        while (running.load() > 0) {
            // Only a Save that wrote is checked. The file is read back at once and must parse,
            // which fails whenever a save has left it half written.
            if (dictionary.Save()) {
                ++saves;
                QFile file(path);
                QDomDocument snapshot;
                if (!file.open(QIODevice::ReadOnly) || !snapshot.setContent(file.readAll()))
                    ++brokenSnapshots;
            }
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            // Each worker spins until go is set, so all eight start together.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < OwnKeys; ++i) {
                const QString key = QStringLiteral("Worker_%1/Key_%2").arg(t).arg(i);
                const QString expected = QStringLiteral("výchozí %1-%2").arg(t).arg(i);
                // Only one thread asks for each own key, so its own default must always come back.
                if (dictionary.Translate(key, expected) != expected)
                    ADD_FAILURE() << key.toStdString();
                // For i = 0, 5, …, 395 this asks for shared_0 … shared_79 with a default naming
                // the thread. Whichever thread records a key first fixes its text for all of them.
                if (i % 5 == 0)
                    sharedSeen[size_t(t)][size_t(i / 5)] = dictionary.Translate(QStringLiteral("shared_%1").arg(i / 5), QStringLiteral("vlákno %1").arg(t));
            }
            // Counted down only after the last look-up, so the saver stops only once no worker can
            // add keys. Keys added after its last pass are written by the Save after the joins.
            --running;
        });
    }
    go = true; // all at once, so the threads really meet
    for (std::thread& worker : workers)
        worker.join();
    saver.join();
    dictionary.Save();
    EXPECT_EQ(brokenSnapshots.load(), 0);
    EXPECT_GT(saves.load(), 0);

    TWRTranslate back;
    back.Open(path);
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < OwnKeys; ++i) {
            // The lower-case path matches how recorded keys are written, although the workers
            // asked for Worker_ and Key_.
            const TWRXMLItem* item = back.XML().FindPath(QStringLiteral("worker_%1/key_%2").arg(t).arg(i), false);
            ASSERT_NE(item, nullptr) << t << "/" << i;
            EXPECT_EQ(item->GetText(), QStringLiteral("výchozí %1-%2").arg(t).arg(i));
        }
    }
    for (int k = 0; k < SharedKeys; ++k) {
        const TWRXMLItem* item = back.XML().FindPath(QStringLiteral("shared_%1").arg(k), false);
        ASSERT_NE(item, nullptr) << k;
        for (int t = 0; t < Threads; ++t)
            EXPECT_EQ(sharedSeen[size_t(t)][size_t(k)], item->GetText()) << t << "/" << k;
    }
    // Top-level items are the 8 worker_ elements, each holding its 400 keys, plus the 80 shared
    // keys: 88 in all. A duplicated worker or shared element would change this count.
    EXPECT_EQ(back.XML().GetItems().Count(), Threads + SharedKeys);
}

namespace {

// The login window's texts are captions, a button's text and hint, and an edit's text and name;
// the tests below show which of them the translation files take.
TFormTexts SampleWindow()
{
    TFormTexts form;
    form.name = QStringLiteral("FrmLogin");
    form.caption = QStringLiteral("Přihlášení");
    // LblUser's caption is padded with blanks on both sides.
    form.texts = {
        { QStringLiteral("LblUser"), QStringLiteral("Caption"), QStringLiteral(" Uživatel: "), false },
        { QStringLiteral("BtnOk"), QStringLiteral("Caption"), QStringLiteral("OK"), true },
        { QStringLiteral("BtnOk"), QStringLiteral("Text"), QStringLiteral("Potvrdit"), true },
        { QStringLiteral("BtnOk"), QStringLiteral("Hint"), QStringLiteral("Přihlásí uživatele"), true },
        { QStringLiteral("EdtUser"), QStringLiteral("Text"), QStringLiteral("admin"), false },
        { QStringLiteral("EdtUser"), QStringLiteral("Name"), QStringLiteral("EdtUser"), false },
    };
    return form;
}

QString Value(const TFormTexts& form, const char* component, const char* property)
{
    for (const TFormText& text : form.texts) {
        if (text.component == QLatin1String(component) && text.property == QLatin1String(property))
            return text.value;
    }
    return QStringLiteral("<none>");
}

} // namespace

TEST(UTranslate, StoreFormTextsWritesCaptionsAndButtonTexts)
{
    auto dir = TranslationScratch();
    // The file path is the folder followed directly by the window name, so the folder carries its
    // own trailing slash.
    const QString folder = dir->path() + u'/';
    StoreFormTexts(folder, SampleWindow());
    const QString path = folder + QStringLiteral("FrmLogin.xml");
    const QJsonObject view = PythonView(path);
    // Keys are written in lower case. Only the captions and BtnOk's Text are stored, not the hint
    // and not EdtUser's text or name; the window's caption is the top-level caption element.
    EXPECT_EQ(view.value(QStringLiteral("keys")).toObject().keys(),
              (QStringList { QStringLiteral("btnok"), QStringLiteral("btnok/caption"), QStringLiteral("btnok/text"),
                             QStringLiteral("caption"), QStringLiteral("lbluser"), QStringLiteral("lbluser/caption") }));
    // The blanks around LblUser's caption are trimmed away, and every stored text is marked
    // translate="true".
    const std::pair<const char*, const char*> written[] = {
        { "caption", "Přihlášení" }, { "lbluser/caption", "Uživatel:" }, { "btnok/caption", "OK" }, { "btnok/text", "Potvrdit" }
    };
    for (const auto& [key, text] : written) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Key(view, QString::fromUtf8(key)).value(QStringLiteral("text")).toString(), QString::fromUtf8(text));
        EXPECT_EQ(Key(view, QString::fromUtf8(key)).value(QStringLiteral("translate")).toString(), QStringLiteral("true"));
    }
    // Under another name, the window's own name does not matter.
    StoreFormTexts(folder, SampleWindow(), QStringLiteral("login2"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("login2.xml")));
}

TEST(UTranslate, TranslateFormAppliesTheFileAndKeepsWhatItLacks)
{
    auto dir = TranslationScratch();
    const QString folder = dir->path() + u'/';

    // No file: the window keeps its designed texts and no file appears.
    TFormTexts untouched = SampleWindow();
    // Without a file, nothing is translated and no file is created.
    TranslateForm(folder, untouched);
    EXPECT_EQ(untouched.caption, QStringLiteral("Přihlášení"));
    EXPECT_EQ(Value(untouched, "LblUser", "Caption"), QStringLiteral(" Uživatel: "));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("FrmLogin.xml")));

    // A translator's file in windows-1250 without a caption element and with an empty text.
    const QString path = folder + QStringLiteral("FrmLogin.xml");
    // The file uses another case for LblUser and pads its caption with blanks. It also leaves
    // BtnOk's caption empty, adds a hint that StoreFormTexts never writes, and gives EdtUser a
    // name.
    WriteBytes(path,
               "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
               "<translate><LBLUSER><Caption>  User name:  </Caption></LBLUSER>"
               "<btnok><hint>Log the user in</hint><caption></caption></btnok>"
               "<edtuser><name>Hacked</name></edtuser></translate>");
    TFormTexts form = SampleWindow();
    TranslateForm(folder, form);
    EXPECT_EQ(form.caption, QStringLiteral("Přihlášení"));
    // Look-ups ignore case and trim, so "  User name:  " becomes "User name:". An empty
    // translation keeps the designed text, and the hint is taken, but EdtUser's name is not,
    // although the file holds one.
    const std::tuple<const char*, const char*, const char*> expected[] = {
        { "LblUser", "Caption", "User name:" },  { "BtnOk", "Caption", "OK" },   { "BtnOk", "Text", "Potvrdit" },
        { "BtnOk", "Hint", "Log the user in" }, { "EdtUser", "Text", "admin" }, { "EdtUser", "Name", "EdtUser" },
    };
    for (const auto& [component, property, text] : expected) {
        SCOPED_TRACE(std::string(component) + "." + property);
        EXPECT_EQ(Value(form, component, property), QString::fromUtf8(text));
    }

    // The look-ups added an empty element for each text the file lacked; the file keeps its encoding.
    const QJsonObject view = PythonView(path);
    EXPECT_EQ(view.value(QStringLiteral("encoding")).toString(), QStringLiteral("windows-1250"));
    // These three look-ups found nothing, so each left an empty element behind.
    for (const char* key : { "caption", "btnok/text", "edtuser/text" }) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(view.value(QStringLiteral("keys")).toObject().contains(QString::fromUtf8(key)));
        EXPECT_EQ(Key(view, QString::fromUtf8(key)).value(QStringLiteral("text")).toString(), QString());
    }
    // The translator's own element is left as written, with its case and blanks.
    EXPECT_EQ(Key(view, QStringLiteral("LBLUSER/Caption")).value(QStringLiteral("text")).toString(), QStringLiteral("  User name:  "));

    // With the caption translated too, a second window takes it; an untouched file is not rewritten.
    TWRTranslate file;
    file.Open(path);
    file.XML().FindPath(QStringLiteral("caption"), false)->SetText(QStringLiteral("Log in"));
    file.Save();
    // Every look-up now finds an element, so the second TranslateForm records nothing new and the
    // file must stay the same, byte for byte.
    const QByteArray before = ReadBytes(path);
    TFormTexts second = SampleWindow();
    TranslateForm(folder, second);
    EXPECT_EQ(second.caption, QStringLiteral("Log in"));
    EXPECT_EQ(ReadBytes(path), before);
}
