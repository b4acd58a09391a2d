/*
 * Builds and checks the addresses the updater talks to, and reads the server's reply. A list
 * template is the server address plus kUpdateListPath. BuildListRequest fills the template's four
 * placeholders with the encoded company, the percent-encoded settings file name, the build and the
 * guid, and returns nothing unless IsWebAddress accepts the result. ParseUpdateList turns the XML
 * reply into TUpdateOffer values and refuses any document type before the DOM parse.
 * ReceiptAddress keeps only the template's scheme, host and port, and PackageFileName picks a
 * local name that does not clash with names already taken.
 */
#include "updater/updatelist.h"

#include "base/appcontext.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QUrl>
#include <QXmlStreamReader>

namespace beacon {

const QString kUpdateListPath = QStringLiteral("/live/updater0905.asp?eorgnaz=%s&eorgprg=%s&eversio=%d&eorguid=%s");
const QString kUpdateReceiptPath = QStringLiteral("/cz/jfiles-delete.asp?eident=%d");

bool IsWebAddress(const QUrl& url)
{
    // The scheme is compared in lower case, and a URL must also have a host, so "http:/path" fails
    // even though QUrl accepts it.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

namespace {

// The first child element whose name equals the name in any case.
QDomElement ChildElement(const QDomElement& parent, const QString& name)
{
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (child.tagName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return {};
}

// A missing child gives an empty string, since the null element ChildElement returns has empty
// text; surrounding whitespace is dropped.
QString ChildText(const QDomElement& parent, const QString& name)
{
    return ChildElement(parent, name).text().trimmed();
}

} // namespace

QString ListTemplateForServer(const QString& server)
{
    QString host = server.trimmed();
    while (host.endsWith(u'/'))
        host.chop(1);
    return host.isEmpty() ? QString() : host + kUpdateListPath;
}

QByteArray EncodeCompanyName(const QString& company)
{
    QStringEncoder encoder("windows-1250", QStringEncoder::Flag::Stateless);
    // The 64 limit counts characters before encoding; windows-1250 is a single-byte code page, so
    // each kept character becomes one byte.
    const QByteArray bytes = encoder.encode(company.left(64));
    static const QByteArray kEncoded = QByteArrayLiteral("\"%<>[\\]^_`{|}~");
    QByteArray text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // For example, a space (32) becomes "%20", '_' (0x5F) becomes "%5F" and byte 0xE1 becomes
        // "%E1"; number() gives lower-case digits, hence toUpper, and rightJustified pads byte 9
        // to "09".
        if (byte <= 32 || byte >= 127 || kEncoded.contains(c))
            text += '%' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        else
            text += c;
    }
    return text;
}

std::optional<QString> BuildListRequest(const QString& listTemplate, const TUpdateListValues& values, QString* reason)
{
    // Every failure goes through this lambda: the reason is written only when the caller passed a
    // pointer, and no address is returned.
    const auto fail = [reason](const QString& why) -> std::optional<QString> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    // Exactly the four placeholders in their order; "%%" is a percent sign.
    static const QString kExpected = QStringLiteral("ssds");
    // The fills are in the order of kExpected, so fills[used] belongs to the placeholder at
    // position used. The company uses its own encoder, and the settings file name goes through
    // QUrl's percent encoding.
    const QStringList fills = {QString::fromLatin1(EncodeCompanyName(values.company)),
                               QString::fromLatin1(QUrl::toPercentEncoding(values.settingsFile)),
                               QString::number(values.build),
                               values.guid};
    QString address;
    int used = 0;
    for (qsizetype i = 0; i < listTemplate.size(); ++i) {
        const QChar c = listTemplate[i];
        if (c != u'%') {
            address += c;
            continue;
        }
        // A lone % at the very end has no kind letter after it, so the template is refused rather
        // than copied.
        if (i + 1 >= listTemplate.size())
            return fail(QStringLiteral("Šablona adresy končí znakem %: ") + listTemplate);
        const QChar kind = listTemplate[++i];
        if (kind == u'%') {
            address += u'%';
            continue;
        }
        // For the default template the kinds read are s, s, d, s and match kExpected letter by
        // letter; a fifth placeholder, or %d in first place, fails here.
        if (used >= kExpected.size() || kind != kExpected[used])
            return fail(QStringLiteral("Šablona adresy nemá zástupné znaky %s, %s, %d, %s: ") + listTemplate);
        address += fills[used++];
    }
    // Too few placeholders also fail, for example a template with only one %s, so the request
    // carries all four values or is not built.
    if (used != kExpected.size())
        return fail(QStringLiteral("Šablona adresy nemá zástupné znaky %s, %s, %d, %s: ") + listTemplate);
    // The flag is appended after the filled template, so it is the last query item when the
    // template ends in its query, as the default one does.
    if (values.debug)
        address += QStringLiteral("&debug=1");
    // The check runs on the filled address, so a template that is not an http or https address is
    // caught only here.
    if (!IsWebAddress(QUrl(address, QUrl::TolerantMode)))
        return fail(QStringLiteral("Adresa seznamu aktualizací není adresa http ani https: ") + address);
    return address;
}

QString ReceiptAddress(const QString& listTemplate, int ident)
{
    const QUrl list(listTemplate, QUrl::TolerantMode);
    if (!IsWebAddress(list))
        return {};
    QString path = kUpdateReceiptPath;
    path.replace(QStringLiteral("%d"), QString::number(ident));
    return list.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
               .toString(QUrl::FullyEncoded) +
           path;
}

QString UpdateKindText(int kind)
{
    switch (kind) {
    case 1: return Translate(QStringLiteral("wiz_live_update_01"), QStringLiteral("důležitá"));
    case 2: return Translate(QStringLiteral("wiz_live_update_02"), QStringLiteral("doporučená"));
    case 3: return Translate(QStringLiteral("wiz_live_update_03"), QStringLiteral("volitelná"));
    // Kinds outside 1 to 3 give empty text, so the type column stays blank for them.
    default: return {};
    }
}

std::optional<std::vector<TUpdateOffer>> ParseUpdateList(const QByteArray& reply, QString* error)
{
    const auto fail = [error](const QString& why) -> std::optional<std::vector<TUpdateOffer>> {
        if (error)
            *error = QStringLiteral("Odpověď serveru aktualizací není platný seznam aktualizací: ") + why;
        return std::nullopt;
    };
    // The list needs no document type: one is refused before anything is parsed into a document,
    // so no entity it declares is ever expanded.
    QXmlStreamReader scan(reply);
    while (!scan.atEnd()) {
        if (scan.readNext() == QXmlStreamReader::DTD)
            return fail(QStringLiteral("obsahuje definici typu dokumentu (DOCTYPE)"));
    }
    // A malformed or truncated reply is reported here with its line and column, and no DOM parse
    // is tried.
    if (scan.hasError())
        return fail(QStringLiteral("%1 (řádek %2, sloupec %3)").arg(scan.errorString()).arg(scan.lineNumber()).arg(scan.columnNumber()));
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // The reply is parsed a second time, into a DOM, only after the scan found it well-formed and
    // without a document type.
    if (!document.setContent(reply, &message, &line, &column))
        return fail(QStringLiteral("%1 (řádek %2, sloupec %3)").arg(message).arg(line).arg(column));
    // When the document element has no files child, files is null and the loop never runs, so the
    // result is an empty list and not a failure.
    const QDomElement files = ChildElement(document.documentElement(), QStringLiteral("files"));
    std::vector<TUpdateOffer> offers;
    // Every child element of files becomes an offer whatever its tag name. Missing fields read as
    // empty text, so version and kind become 0.
    for (QDomElement child = files.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        TUpdateOffer offer;
        offer.caption = ChildText(child, QStringLiteral("caption"));
        offer.url = ChildText(child, QStringLiteral("url"));
        // toInt sets idValid; an empty or non-numeric id leaves it false, which keeps the offer
        // from being downloaded and from getting a receipt.
        offer.id = ChildText(child, QStringLiteral("id")).toInt(&offer.idValid);
        offer.version = ChildText(child, QStringLiteral("version")).toInt();
        offer.kind = ChildText(child, QStringLiteral("update")).toInt();
        offer.sha256 = ChildText(child, QStringLiteral("sha256")).toLower();
        // For example, kind 2 with id "15" is downloaded, while kind 3, or kind 1 with id "abc",
        // is not.
        offer.download = offer.idValid && (offer.kind == 1 || offer.kind == 2);
        offers.push_back(offer);
    }
    return offers;
}

QString FileNameFromUrl(const QString& url)
{
    const qsizetype slash = url.lastIndexOf(u'/');
    // An address ending in "/" gives an empty name.
    return slash < 0 ? url : url.mid(slash + 1);
}

QString PackageFileName(const QString& url, int id, const QStringList& taken)
{
    // The first character may not be a dot, so ".hidden" and "..." fail. '/' and '\' are allowed
    // nowhere, so the name stays inside the target folder.
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    // The path is taken decoded, so "a%20b.zip" becomes "a b.zip" and then fails the pattern
    // because of its space; a query string never reaches the name.
    const QString name = FileNameFromUrl(QUrl(url, QUrl::TolerantMode).path(QUrl::FullyDecoded));
    if (kPlain.match(name).hasMatch() && name != u".." && !taken.contains(name, Qt::CaseInsensitive))
        return name;
    QString fallback = QStringLiteral("package-%1.zip").arg(id);
    // For example, with id 7 and "package-7.zip" already taken, the loop tries "package-7-2.zip",
    // then "package-7-3.zip" and so on; taken names are compared in any case.
    for (int n = 2; taken.contains(fallback, Qt::CaseInsensitive); ++n)
        fallback = QStringLiteral("package-%1-%2.zip").arg(id).arg(n);
    return fallback;
}

} // namespace beacon
