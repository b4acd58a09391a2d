// Text fitted to windows-1250: held characters stay, others become their nearest letters or "?",
// and whatever comes out is text that Python's own cp1250 codec encodes without an error.
#include "base/codepagetext.h"

#include "qstringprint.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace beacon;

namespace {

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(CodePageText, CharactersBecomeTheirNearestLettersOrAQuestionMark)
{
    struct Case
    {
        const char* in;
        const char* out;
        int replaced;
    };
    const Case cases[] = {
        {"Příliš žluťoučký kůň úpěl ďábelské ódy", "Příliš žluťoučký kůň úpěl ďábelské ódy", 0},
        {"„Uvozovky“ – pomlčka… € ß ł đ", "„Uvozovky“ – pomlčka… € ß ł đ", 0},
        {"¡Olé! mañana à la crème", "!Olé! manana a la creme", 4},
        {"Søren Ærø, œuvre", "Soren AEro, oeuvre", 4},
        {"Привет, Жанна! Щука, Юрий", "Privet, Žanna! Ščuka, Jurij", 19},
        {"Київ", "Kijiv", 4},
        {"ﬁle Ｘ", "file X", 2},
        {"ok 👍 ☺", "ok ? ?", 2},
        {"bad \xEF\xBF\xBD byte", "bad ? byte", 1},
        {"Ελλάδα", "Ellada", 6},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const FittedText fitted = FitToCodePage(Utf8(c.in));
        EXPECT_EQ(fitted.text, Utf8(c.out));
        EXPECT_EQ(fitted.replaced, c.replaced);
    }
    // A lone half of a surrogate pair is no character: "?".
    const QString lone = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
    EXPECT_EQ(FitToCodePage(lone).text, QStringLiteral("a?b"));
    // The unassigned bytes of the code page are no characters it holds.
    EXPECT_FALSE(CodePageHolds(0x81));
    EXPECT_TRUE(CodePageHolds(U'ř'));
    EXPECT_FALSE(CodePageHolds(U'ø'));
}

// Another set takes the same rules with its own letters: Czech transliteration where the set has
// its letters, plain Latin where it has not.
TEST(CodePageText, ASetWithoutCzechLettersGetsPlainLatin)
{
    const CharacterHeld ascii = [](QStringView c) { return c.size() == 1 && c.front().unicode() < 0x80; };
    const FittedText fitted = FitToCharacterSet(Utf8("Žluťoučký Жанна Ελλάδα 👍"), ascii);
    EXPECT_EQ(fitted.text, QStringLiteral("Zlutoucky Zanna Ellada ?"));
    EXPECT_EQ(fitted.replaced, 16);
}

// Every character of the basic plane and a stretch of the others, fitted, is encoded by Python's
// cp1250 codec, an encoder that is not ours.
TEST(CodePageText, EverythingFittedIsEncodedByAnIndependentCodec)
{
    QString all;
    for (char32_t c = 1; c < 0x10000; ++c)
        if (!QChar::isSurrogate(c))
            all += QChar(static_cast<char16_t>(c));
    for (char32_t c = 0x1F300; c < 0x1F700; ++c)
        all += QString::fromUcs4(&c, 1);
    const FittedText fitted = FitToCodePage(all);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile out(folder.filePath(QStringLiteral("fitted.txt")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(fitted.text.toUtf8());
    out.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys; t = open(sys.argv[1], encoding='utf-8').read(); t.encode('cp1250'); print(len(t))"),
                  out.fileName()});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_GT(QString::fromLatin1(python.readAllStandardOutput()).trimmed().toInt(), 60000);
}

} // namespace
