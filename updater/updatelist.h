#pragma once
// The update server's side of the updater, without windows: the list request with its four values,
// the XML reply read into offers, the delivery receipt's address and the local name a package is
// downloaded under.
//
// The server is reached behind a configurable host: the list request is the template
// "/live/updater0905.asp?eorgnaz=%s&eorgprg=%s&eversio=%d&eorguid=%s" behind the address in key
// `UpdateServer` of section CLIENT of the installation's global.ini (the switch "url" replaces the
// whole template), and the receipt "/cz/jfiles-delete.asp?eident=%d" goes to the same host. Only the
// four placeholders are filled, in their order and checked: a template with other placeholders
// gives no request at all. Only http and https addresses are accepted, for the list and packages.
#include <QString>
#include <QUrl>
#include <QStringList>
#include <QByteArray>
#include <optional>
#include <vector>

namespace beacon {

// The path of the list request and of the receipt behind the server's address.
extern const QString kUpdateListPath;    // "/live/updater0905.asp?eorgnaz=%s&eorgprg=%s&eversio=%d&eorguid=%s"
extern const QString kUpdateReceiptPath; // "/cz/jfiles-delete.asp?eident=%d"

// The server's address (a trailing "/" dropped) + the list request path; empty for an empty
// address.
QString ListTemplateForServer(const QString& server);
// Whether the address is an http or https address with a host: the only ones the updater fetches.
bool IsWebAddress(const QUrl& url);

// The values of the list request.
struct TUpdateListValues
{
    QString company;      // setting "company"; its first 64 characters are sent
    QString settingsFile; // the settings file's name without its folder
    int build = 0;        // the client program's build
    QString guid;         // key "guid" of section "setting", sent as it stands
    bool debug = false;   // appends "&debug=1"
};

// The company's first 64 characters in windows-1250, each byte 0..32, 127 and above, and each of
// " % < > [ \ ] ^ _ ` { | } ~ written as "%" and two upper-case hex digits.
QByteArray EncodeCompanyName(const QString& company);

// The list request: the template's four placeholders (%s %s %d %s, in this order) filled with the
// encoded company, settings file name, build and guid. Nothing (with the reason) when the template
// has other placeholders, or is not an http or https address once filled.
std::optional<QString> BuildListRequest(const QString& listTemplate, const TUpdateListValues& values,
                                        QString* reason = nullptr);
// The receipt address for an offer: the list template's scheme, host and port + the receipt path
// with the ident; empty when the template has no http or https host.
QString ReceiptAddress(const QString& listTemplate, int ident);

// One offered file of the reply.
struct TUpdateOffer
{
    QString caption;
    QString url;
    int id = 0;
    bool idValid = false; // "id" is a whole number (a receipt can be sent)
    int version = 0;      // 0 also for a version that is not a whole number
    int kind = 0;         // "update": 1 important, 2 recommended, 3 optional, else unknown
    QString sha256;       // lower-case hex as the reply gives it; empty when not given
    bool download = false;
};

// The kind's text in the list: key "wiz_live_update_0N" through the dictionary; empty for others.
QString UpdateKindText(int kind);

// The offers of a reply: every child element of "files" under the document element (element
// names compared in any case), in document order. Kinds 1 and 2 are marked for download; kind 3
// and unknown kinds are not, nor an offer whose "id" is not a whole number. A reply without
// "files" offers nothing. A reply that cannot be read (not XML, cut short, or with a document
// type, which the list never needs and which could declare entities that expand without end)
// gives nothing, with the reason in `error`: it is no list, not an empty one.
std::optional<std::vector<TUpdateOffer>> ParseUpdateList(const QByteArray& reply, QString* error = nullptr);

// The text after the last "/" of the address; the whole text when it has none.
QString FileNameFromUrl(const QString& url);
// The local file name for a package: the last path segment of the parsed address, percent-decoded,
// when it is made only of letters, digits, ".", "_" and "-", does not start with a dot and is not
// taken yet; otherwise "package-<id>.zip".
QString PackageFileName(const QString& url, int id, const QStringList& taken);

} // namespace beacon
