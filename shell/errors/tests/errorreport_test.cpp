// The error report address and the masking of secrets in error texts.
#include "shell/errors/errorreport.h"

#include "base/uiservices.h"

#include "testing/testcontext.h"
#include "qstringprint.h"

#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace beacon {
namespace {

// The description that every expected report text starts with; the builder puts it right before
// the message with no separator between them, so each expected text is kDesc followed by the
// message.
const QString kDesc = QStringLiteral("zde uveďte za jakých okolností chyba vznikla!");

// The decoded query values of the address.
QString Value(const QString& url, const char* key)
{
    // Decodes one query value fully, so percent escapes and plus signs are compared as the user's
    // text and not in their encoded form; a missing key gives an empty string, which then matches
    // an empty e-mail.
    return QUrlQuery(QUrl(url)).queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

TEST(ErrorReport, TheAddressCarriesTheReportAndTheEmailInTheirPlaces)
{
    struct Case
    {
        const char* what;
        QString urlTemplate;
        QString message;
        QString email;
        // The prefix the built address must start with; for a template the builder refuses, this
        // is the default form's prefix, which shows the fallback.
        QString expectedStart;
        // The decoded value of emsgtxt; a CRLF in the message is expected here as a single LF.
        QString expectedText;
    };
    // The default form up to its query, used both as an expected prefix and as the sign that a
    // case's two query keys can be checked.
    const QString form = QStringLiteral("https://www.officebeacon.cz/cz/cz_intmsg-form.asp?");
    const Case cases[] = {
        {"two lines", DefaultErrorReportUrl(), QStringLiteral("první řádek\r\ndruhý řádek"), QStringLiteral("jan@firma.cz"),
         form + QStringLiteral("emsgtxt="), kDesc + QStringLiteral("první řádek\ndruhý řádek")},
        {"SQL with special characters stays intact", DefaultErrorReportUrl(),
         QStringLiteral("nazev LIKE '%abc%' & x=1 #2 + 3 %s"), QStringLiteral("a+b@firma.cz"), form,
         kDesc + QStringLiteral("nazev LIKE '%abc%' & x=1 #2 + 3 %s")},
        {"empty e-mail", DefaultErrorReportUrl(), QStringLiteral("x"), QString(), form, kDesc + QStringLiteral("x")},
        {"own http form", QStringLiteral("http://chyby.firma.cz/form?t=%s&m=%s"), QStringLiteral("x"), QStringLiteral("e"),
         QStringLiteral("http://chyby.firma.cz/form?t="), kDesc + QStringLiteral("x")},
        {"not http(s): the default", QStringLiteral("file:///etc/passwd?%s%s"), QStringLiteral("x"), QStringLiteral("e"),
         form, kDesc + QStringLiteral("x")},
        {"a program: the default", QStringLiteral("/usr/bin/xterm %s %s"), QStringLiteral("x"), QStringLiteral("e"), form,
         kDesc + QStringLiteral("x")},
        {"one placeholder: the default", QStringLiteral("https://x.cz/?a=%s"), QStringLiteral("x"), QStringLiteral("e"),
         form, kDesc + QStringLiteral("x")},
        {"three placeholders: the default", QStringLiteral("https://x.cz/?a=%s&b=%s&c=%s"), QStringLiteral("x"),
         QStringLiteral("e"), form, kDesc + QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        const QString url = BuildErrorReportUrl(c.urlTemplate, kDesc, c.message, c.email);
        EXPECT_TRUE(url.startsWith(c.expectedStart)) << c.what << ": " << url.toStdString();
        // Every result, the fallbacks too, must be an http(s) address that passes QUrl's strict
        // mode, so any raw '%', '#', '&' or '+' from the texts must arrive escaped.
        EXPECT_TRUE(IsWebAddress(url)) << c.what;
        EXPECT_TRUE(QUrl(url, QUrl::StrictMode).isValid()) << c.what;
        // Only the default form is checked key by key; the own form uses other key names, so only
        // its prefix is compared.
        if (c.urlTemplate == DefaultErrorReportUrl() || c.expectedStart == form) {
            EXPECT_EQ(Value(url, "emsgtxt"), c.expectedText) << c.what;
            EXPECT_EQ(Value(url, "emsgmai"), c.email) << c.what;
            const QUrlQuery query{QUrl(url)};
            // An unescaped '&' or '=' in the message or the e-mail would split off extra keys, and
            // a raw '#' would end the query early.
            EXPECT_EQ(query.queryItems().size(), 2) << c.what << ": nothing from the texts adds a key";
        }
    }
    // In the raw address a CRLF becomes %0A, so the CR is dropped before encoding and not encoded
    // as %0D%0A.
    EXPECT_TRUE(BuildErrorReportUrl(DefaultErrorReportUrl(), kDesc, QStringLiteral("a\r\nb"), QString())
                    .contains(QStringLiteral("a%0Ab")));
    // An empty e-mail still leaves the emsgmai key in the address, empty and last.
    EXPECT_TRUE(BuildErrorReportUrl(DefaultErrorReportUrl(), kDesc, QStringLiteral("x"), QString()).endsWith(QStringLiteral("&emsgmai=")));
}

TEST(ErrorReport, ALongReportIsCutSoTheAddressFits)
{
    // Each 'ž' encodes as %C5%BE, six characters, so the message alone becomes 18000 characters
    // once encoded.
    const QString message = QString(3000, u'ž');
    const QString url = BuildErrorReportUrl(DefaultErrorReportUrl(), kDesc, message, QStringLiteral("jan@firma.cz"));
    EXPECT_LE(url.size(), kErrorReportUrlLimit);
    // The address may be at most 11 characters short of the limit, which is less than two encoded
    // 'ž', so the cut must remove characters one by one and not in large blocks.
    EXPECT_GT(url.size(), kErrorReportUrlLimit - 12) << "cut no more than needed";
    EXPECT_EQ(Value(url, "emsgmai"), QStringLiteral("jan@firma.cz")) << "the e-mail survives the cut";
    const QString text = Value(url, "emsgtxt");
    EXPECT_TRUE(text.startsWith(kDesc));
    // The text still ends in a whole 'ž': a cut in the middle of %C5%BE would leave a broken
    // escape that does not decode back to 'ž'.
    EXPECT_TRUE(text.endsWith(u'ž'));
}

TEST(ErrorReport, SecretsAreMaskedInErrorTexts)
{
    // Three kinds of secret: a Password= value ended by a semicolon, a word passed in the list,
    // and a pwd = value in quotes with a space inside it.
    const QString text = QStringLiteral("Nelze se připojit: Server=db;User=SYSDBA;Password=tajne123;\r\n"
                                        "isc_attach: heslo Kl1c0vy nebylo přijato, pwd = 'jine heslo'");
    // The empty entry must be skipped. If it were masked, stars would land between every pair of
    // characters, and the check that the server and user part stays intact would fail.
    const QString masked = MaskSecrets(text, {QStringLiteral("Kl1c0vy"), QString()});
    EXPECT_FALSE(masked.contains(QStringLiteral("tajne123")));
    EXPECT_FALSE(masked.contains(QStringLiteral("Kl1c0vy")));
    EXPECT_FALSE(masked.contains(QStringLiteral("jine heslo")));
    // The key is kept and only the value up to the semicolon becomes four stars, so the settings
    // next to it survive.
    EXPECT_TRUE(masked.contains(QStringLiteral("Password=****")));
    EXPECT_TRUE(masked.contains(QStringLiteral("Server=db;User=SYSDBA;")));
}

TEST(ErrorReport, TheProgramsSecretsAreItsPasswordSettings)
{
    // Without an application context the list is empty rather than a failure.
    EXPECT_TRUE(ProgramSecrets().isEmpty()) << "no program context";
    coretest::TestContext context;
    AppContextScope contextScope(&context);
    context.settings["connection-passwd"] = QStringLiteral("masterkey");
    context.settings["usr-passwd"] = QStringLiteral("Heslo2024");
    context.settings["connection-login"] = QStringLiteral("SYSDBA");
    // Only the two password settings are returned, in this order; the login is a setting too, but
    // it is not taken as a secret.
    EXPECT_EQ(ProgramSecrets(), (QStringList{QStringLiteral("masterkey"), QStringLiteral("Heslo2024")}));
}

} // namespace
} // namespace beacon
