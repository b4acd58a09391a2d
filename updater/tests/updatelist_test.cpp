// The list request (the company name's encoding, the four placeholders and nothing else), the
// receipt's address, the reply read into offers, and the local names of downloaded packages.
#include "updater/updatelist.h"

#include "qstringprint.h"

#include <gtest/gtest.h>

namespace beacon {
namespace {

// A function: the path is a global of another file, not yet made while this file's globals are.
QString Template()
{
    // Judging by the expected request, kUpdateListPath holds the path and a query with the four
    // placeholders.
    return QStringLiteral("http://127.0.0.1:8080") + kUpdateListPath;
}

TEST(UpdateList, CompanyNameIsCutAndEncodedFromWindows1250Bytes)
{
    struct Case
    {
        QString company;
        QByteArray encoded;
    };
    // The 70-character name is cut to 64. Czech letters become single Windows-1250 bytes, so "Ž"
    // gives %8E. "&", "/", "?", "#", "=" and "+" pass unchanged. "_" and "~" are escaped along
    // with "%", quotes, brackets, backslash, caret, backquote, braces and bar.
    const Case cases[] = {
        {QString(70, u'A'), QByteArray(64, 'A')},
        {QStringLiteral("Alfa & Beta"), "Alfa%20&%20Beta"},
        {QStringLiteral("Žluťoučký kůň"), "%8Elu%9Dou%E8k%FD%20k%F9%F2"},
        {QStringLiteral("a_b~c%d\"e<f>[g]\\h^i`j{k|l}"), "a%5Fb%7Ec%25d%22e%3Cf%3E%5Bg%5D%5Ch%5Ei%60j%7Bk%7Cl%7D"},
        {QStringLiteral("a/b?c#d=e+f"), "a/b?c#d=e+f"},
        {QStringLiteral("tab\there"), "tab%09here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeCompanyName(c.company), c.encoded) << c.company.toStdString();
}

TEST(UpdateList, RequestFillsExactlyTheFourPlaceholders)
{
    TUpdateListValues values;
    values.company = QStringLiteral("Firma & syn");
    values.settingsFile = QStringLiteral("firma.ini");
    // The build is the one integer, filling the "%d" placeholder as eversio=258.
    values.build = 258;
    values.guid = QStringLiteral("G-1");
    EXPECT_EQ(BuildListRequest(Template(), values).value_or(QString()),
              QStringLiteral("http://127.0.0.1:8080/live/updater0905.asp?eorgnaz=Firma%20&%20syn&eorgprg=firma.ini"
                             "&eversio=258&eorguid=G-1"));
    // Debug adds "&debug=1" after the four filled values.
    values.debug = true;
    EXPECT_TRUE(BuildListRequest(Template(), values).value_or(QString()).endsWith(QStringLiteral("&debug=1")));

    struct Refused
    {
        QString listTemplate;
        QString reasonPart;
    };
    // A template is refused if it has three or five placeholders, uses "%n", puts "%d" first
    // instead of third, or ends in a lone "%". The expected order is "%s %s %d %s". Any scheme
    // other than http is refused as well.
    const Refused refused[] = {
        {QStringLiteral("http://h/x?a=%s&b=%s&c=%d"), QStringLiteral("zástupné")},
        {QStringLiteral("http://h/x?a=%s&b=%s&c=%d&d=%s&e=%s"), QStringLiteral("zástupné")},
        {QStringLiteral("http://h/x?a=%s&b=%n&c=%d&d=%s"), QStringLiteral("zástupné")},
        {QStringLiteral("http://h/x?a=%d&b=%s&c=%s&d=%s"), QStringLiteral("zástupné")},
        {QStringLiteral("http://h/x?a=%s&b=%s&c=%d&d=%s%"), QStringLiteral("končí")},
        {QStringLiteral("ftp://h/x?a=%s&b=%s&c=%d&d=%s"), QStringLiteral("http")},
        {QStringLiteral("file:///etc/passwd?%s%s%d%s"), QStringLiteral("http")},
    };
    for (const Refused& r : refused) {
        QString reason;
        EXPECT_FALSE(BuildListRequest(r.listTemplate, values, &reason).has_value()) << r.listTemplate.toStdString();
        EXPECT_TRUE(reason.contains(r.reasonPart)) << reason.toStdString();
    }
    // "%%" becomes a literal "%" and does not count as a placeholder. Default values fill in empty
    // strings and a build of 0.
    EXPECT_EQ(BuildListRequest(QStringLiteral("http://h/x?p=100%%&a=%s&b=%s&c=%d&d=%s"), {}).value_or(QString()),
              QStringLiteral("http://h/x?p=100%&a=&b=&c=0&d="));
}

TEST(UpdateList, ReceiptGoesToTheListsHost)
{
    // The scheme, host and port of the list template are kept. User info, path and query are
    // dropped and replaced by a fixed path carrying the id as eident. A non-http template or an
    // empty one gives an empty address.
    EXPECT_EQ(ReceiptAddress(Template(), 17), QStringLiteral("http://127.0.0.1:8080/cz/jfiles-delete.asp?eident=17"));
    EXPECT_EQ(ReceiptAddress(QStringLiteral("https://u:p@update.example:444/a/b?x=%s"), 3),
              QStringLiteral("https://update.example:444/cz/jfiles-delete.asp?eident=3"));
    EXPECT_EQ(ReceiptAddress(QStringLiteral("ftp://h/x"), 3), QString());
    EXPECT_EQ(ReceiptAddress(QString(), 3), QString());
}

TEST(UpdateList, ReplyGivesOffersWithTheirKindsAndMarks)
{
    const QByteArray reply =
        "<?xml version=\"1.0\"?><reply><FILES>"
        "<a><CAPTION>Opravy</CAPTION><url>http://h/p1.zip</url><id>11</id><version>5</version><update>1</update>"
        "<sha256>ABCDEF</sha256></a>"
        "<b><caption>Nové sestavy</caption><url>http://h/p2.zip</url><id>12</id><version></version><update>2</update></b>"
        "<c><caption>Příklady</caption><url>http://h/p3.zip</url><id>13</id><version>x</version><update>3</update></c>"
        "<d><caption>Neznámá</caption><url>http://h/p4.zip</url><id>14</id><update>9</update></d>"
        "<e><caption>Bez čísla</caption><url>http://h/p5.zip</url><id>x1</id><update>1</update></e>"
        "</FILES></reply>";
    // Offer element names are arbitrary, and the FILES and CAPTION tags are matched without regard
    // to case. The checksum is lowercased.
    const std::vector<TUpdateOffer> offers = ParseUpdateList(reply).value();
    ASSERT_EQ(offers.size(), 5u);
    EXPECT_EQ(offers[0].caption, QStringLiteral("Opravy"));
    EXPECT_EQ(offers[0].url, QStringLiteral("http://h/p1.zip"));
    EXPECT_EQ(offers[0].id, 11);
    EXPECT_EQ(offers[0].version, 5);
    EXPECT_EQ(offers[0].sha256, QStringLiteral("abcdef"));
    // In these cases only kinds 1 and 2 are marked for download. The last offer has kind 1 but is
    // unmarked, because its id "x1" is not a number.
    const bool marks[] = {true, true, false, false, false};
    const int kinds[] = {1, 2, 3, 9, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(offers[i].download, marks[i]) << i;
        EXPECT_EQ(offers[i].kind, kinds[i]) << i;
    }
    // A version that is not a number reads as 0.
    EXPECT_EQ(offers[2].version, 0);
    EXPECT_FALSE(offers[4].idValid);
    EXPECT_EQ(UpdateKindText(1), QStringLiteral("důležitá"));
    EXPECT_EQ(UpdateKindText(2), QStringLiteral("doporučená"));
    EXPECT_EQ(UpdateKindText(3), QStringLiteral("volitelná"));
    EXPECT_EQ(UpdateKindText(9), QString());

    // A readable reply without a files element gives an empty list, unlike the unreadable replies
    // below.
    EXPECT_TRUE(ParseUpdateList("<reply><other/></reply>").value().empty());
}

// A reply that cannot be read is no list at all (with the reason), never an empty one.
TEST(UpdateList, AnUnreadableReplyIsNoList)
{
    const QByteArray good = "<reply><files><a><url>http://h/p.zip</url><id>1</id><update>1</update></a></files></reply>";
    // Entity "a" holds 16 characters. Each of the ten levels from b to k repeats the one before
    // ten times, so expanding &k; would give 16 × 10^10 characters.
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaa\">";
    for (char level = 'b'; level <= 'k'; ++level)
        bomb += QByteArray("<!ENTITY ") + level + " \"" + QByteArray("&").append(level - 1).append(';').repeated(10) + "\">";
    bomb += "]><reply><files><a><caption>&k;</caption></a></files></reply>";
    const struct
    {
        const char* name;
        QByteArray reply;
        const char* reason;
    } cases[] = {
        {"not XML", "<html><body>Služba není dostupná", nullptr},
        {"plain text", "not xml", nullptr},
        {"empty", "", nullptr},
        {"cut off", good.left(good.size() - 9), nullptr},
        {"entity bomb", bomb, "DOCTYPE"},
        {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><reply><files><a><caption>&x;</caption>"
                            "</a></files></reply>", "DOCTYPE"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(ParseUpdateList(c.reply, &error).has_value()) << c.name;
        EXPECT_TRUE(error.startsWith(QStringLiteral("Odpověď serveru aktualizací není platný seznam aktualizací: "))) << c.name;
        if (c.reason)
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << c.name << ": " << error.toStdString();
    }
    // The same parser still reads a good reply after the failures.
    EXPECT_EQ(ParseUpdateList(good).value().size(), 1u);
}

TEST(UpdateList, PackageNamesAreSafeAndUnique)
{
    // The name is the last path segment: empty for a trailing slash, and the whole string when
    // there is no path.
    EXPECT_EQ(FileNameFromUrl(QStringLiteral("http://h/a/pkg.zip")), QStringLiteral("pkg.zip"));
    EXPECT_EQ(FileNameFromUrl(QStringLiteral("http://h/a/")), QString());
    EXPECT_EQ(FileNameFromUrl(QStringLiteral("pkg.zip")), QStringLiteral("pkg.zip"));
    struct Case
    {
        QString url;
        QStringList taken;
        QString name;
    };
    // The fallback "package-<id>.zip" is used when the name is empty or "..", when it holds an
    // encoded slash or space, or when it is already taken in any case. A taken fallback gains
    // "-2". A query is dropped.
    const Case cases[] = {
        {QStringLiteral("http://h/a/pkg.zip"), {}, QStringLiteral("pkg.zip")},
        {QStringLiteral("http://h/a/pkg.zip?x=1"), {}, QStringLiteral("pkg.zip")},
        {QStringLiteral("http://h/a/"), {}, QStringLiteral("package-7.zip")},
        {QStringLiteral("http://h/a/..%2F..%2F.profile"), {}, QStringLiteral("package-7.zip")},
        {QStringLiteral("http://h/a/p%20k.zip"), {}, QStringLiteral("package-7.zip")},
        {QStringLiteral("http://h/a/.."), {}, QStringLiteral("package-7.zip")},
        {QStringLiteral("http://h/a/pkg.zip"), {QStringLiteral("PKG.zip")}, QStringLiteral("package-7.zip")},
        {QStringLiteral("http://h/a/"), {QStringLiteral("package-7.zip")}, QStringLiteral("package-7-2.zip")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackageFileName(c.url, 7, c.taken), c.name) << c.url.toStdString();
}

} // namespace
} // namespace beacon
