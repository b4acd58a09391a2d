// The text forms of text-table files: the escaping of values (a table of tricky texts), memo pieces
// of 80 characters with an escape cut at a piece's end, splitting a row into values, and the
// windows-1250 code page.
#include "db/texttables/txtformat.h"

#include <gtest/gtest.h>

using namespace beacon;

TEST(TxtFormat, EscapesEveryCharacterThatWouldBreakALine)
{
    const struct
    {
        const char* name;
        QString text;
        QString escaped;
    } cases[] = {
        {"empty", QString(), QStringLiteral("\\M")},
        {"plain", QStringLiteral("abc"), QStringLiteral("abc\\M")},
        {"blanks", QStringLiteral(" a  b "), QStringLiteral(".a..b.\\M")},
        {"dots", QStringLiteral("s.r.o."), QStringLiteral("s\\.r\\.o\\.\\M")},
        {"bar", QStringLiteral("a|b"), QStringLiteral("a\\/b\\M")},
        {"backslash", QStringLiteral("C:\\data\\"), QStringLiteral("C:\\\\data\\\\\\M")},
        {"CR LF", QStringLiteral("a\r\nb"), QStringLiteral("a\\n\\db\\M")},
        {"lone LF and CR", QStringLiteral("\na\r"), QStringLiteral("\\da\\n\\M")},
        {"Czech letters", QStringLiteral("Žluťoučký kůň"), QStringLiteral("Žluťoučký.kůň\\M")},
        {"escape look-alikes", QStringLiteral("\\M \\d ."), QStringLiteral("\\\\M.\\\\d.\\.\\M")},
        {"tab stays", QStringLiteral("a\tb"), QStringLiteral("a\tb\\M")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeText(c.text), c.escaped);
        // The reader ends every escaped value with CR LF, which the field's setter trims.
        EXPECT_EQ(UnescapeText(c.escaped), c.text + QStringLiteral("\r\n"));
        EXPECT_FALSE(c.escaped.contains(u'|'));
        EXPECT_FALSE(c.escaped.contains(u' '));
        EXPECT_FALSE(c.escaped.contains(u'\r') || c.escaped.contains(u'\n'));
    }
}

TEST(TxtFormat, ReadsEscapesItDoesNotWriteAsTheFormatSays)
{
    EXPECT_EQ(UnescapeText(u"a\\xb"), QStringLiteral("ab"));   // an unknown escape stands for nothing
    EXPECT_EQ(UnescapeText(u"a.b"), QStringLiteral("a b"));     // a bare dot is a blank
    EXPECT_EQ(UnescapeText(u"ab\\"), QStringLiteral("ab"));     // a lone backslash at the end
    EXPECT_EQ(UnescapeText(u"5.1.2024"), QStringLiteral("5 1 2024"));
}

TEST(TxtFormat, MemoPiecesAreEightyCharactersAndJoinBackWhereverAnEscapeIsCut)
{
    // 79 letters then a backslash: its escape "\\" spans the end of the first piece.
    const QString text = QString(79, u'x') + QStringLiteral("\\konec\r\nDruhý řádek. ") + QString(100, u'y');
    const QStringList pieces = EscapeLines(text);
    ASSERT_GE(pieces.size(), 3);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_EQ(pieces[i].size(), kTxtMemoPieceLength);
    EXPECT_TRUE(pieces[0].endsWith(u'\\'));
    EXPECT_TRUE(pieces[1].startsWith(u'\\'));
    EXPECT_TRUE(pieces.last().endsWith(QStringLiteral("\\M\\M")));
    bool complete = false;
    EXPECT_EQ(UnescapeLines(pieces, &complete), text);
    EXPECT_TRUE(complete);

    // A memo cut off after any piece is seen as cut off.
    for (qsizetype keep = 1; keep < pieces.size(); ++keep) {
        UnescapeLines(pieces.mid(0, keep), &complete);
        EXPECT_FALSE(complete) << keep;
    }
    // A text that itself ends in "\M" is still told apart from the end marks.
    const QStringList tricky = EscapeLines(QStringLiteral("end\\M"));
    EXPECT_EQ(UnescapeLines(tricky, &complete), QStringLiteral("end\\M"));
    EXPECT_TRUE(complete);
    UnescapeLines({tricky[0].chopped(2)}, &complete);
    EXPECT_FALSE(complete);
}

TEST(TxtFormat, GetValueGivesTheNthValueOrTheRestOfTheLine)
{
    bool found = false;
    EXPECT_EQ(GetValue(u"a|b|c|", 2, u'|', &found), QStringLiteral("b"));
    EXPECT_TRUE(found);
    EXPECT_EQ(GetValue(u"a|b|c|", 1, u'|', &found), QStringLiteral("a"));
    EXPECT_EQ(GetValue(u"a||c|", 2, u'|', &found), QString());
    EXPECT_TRUE(found);
    EXPECT_EQ(GetValue(u"a|b|c|", 5, u'|', &found), QString());
    EXPECT_FALSE(found);
    EXPECT_EQ(GetValue(u"a|b|rest", 4, u'|', &found), QStringLiteral("rest"));
    EXPECT_FALSE(found);
    EXPECT_EQ(CountValues(u"a|b\\/c|", u'|'), 2);
}

TEST(TxtFormat, Windows1250)
{
    bool ok = false;
    QString bad;
    EXPECT_EQ(EncodeCp1250(QStringLiteral("Příliš žluťoučký € "), &ok, &bad), QByteArray("P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD \x80 "));
    EXPECT_TRUE(ok);
    EncodeCp1250(QStringLiteral("ok 中 ☃"), &ok, &bad);
    EXPECT_FALSE(ok);
    EXPECT_EQ(bad, QStringLiteral("中"));
    EncodeCp1250(QStringLiteral("emoji \U0001F600"), &ok, &bad);
    EXPECT_FALSE(ok);
    EXPECT_EQ(bad, QStringLiteral("\U0001F600"));
    EXPECT_EQ(DecodeCp1250("P\xF8\xEDli\x9A \x80"), QStringLiteral("Příliš €"));
}

TEST(TxtFormat, BytesWindows1250LeavesUndefinedPassThroughUnchanged)
{
    const QByteArray bytes("a\x81" "b\x83\x88\x90\x98\x9A", 8);
    const QString text = DecodeCp1250(bytes);
    EXPECT_EQ(text, QStringLiteral("a\u0081b\u0083\u0088\u0090\u0098š"));
    bool ok = false;
    EXPECT_EQ(EncodeCp1250(text, &ok), bytes);
    EXPECT_TRUE(ok);
}
