// Fuzz target: the update server's reply (the list of offered packages). The input is the reply.
// Each offer's package gets a local file name made only of letters, digits, ".", "_" and "-",
// never starting with a dot and never one taken before; an offer's address used as the list
// request's template gives a request only when it is an http or https address.
#include "fuzzfiles.h"
#include "updater/updatelist.h"

#include <QRegularExpression>
#include <QUrl>

using namespace beacon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    QString error;
    const std::optional<std::vector<TUpdateOffer>> offers =
        ParseUpdateList(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    // A reply that cannot be read says why; it is never an empty list of offers.
    FUZZ_CHECK(offers.has_value() || !error.isEmpty());
    if (!offers)
        return 0;
    QStringList taken;
    for (const TUpdateOffer& offer : *offers) {
        FUZZ_CHECK(!offer.download || offer.kind == 1 || offer.kind == 2);
        const QString name = PackageFileName(offer.url, offer.id, taken);
        FUZZ_CHECK(safeName.match(name).hasMatch());
        FUZZ_CHECK(!taken.contains(name));
        taken << name;

        TUpdateListValues values;
        values.company = offer.caption;
        values.settingsFile = QStringLiteral("beacon.ini");
        values.build = offer.version;
        values.guid = offer.sha256;
        if (const std::optional<QString> request = BuildListRequest(offer.url, values))
            FUZZ_CHECK(IsWebAddress(QUrl(*request)));
        const QString receipt = ReceiptAddress(offer.url, offer.id);
        FUZZ_CHECK(receipt.isEmpty() || IsWebAddress(QUrl(receipt)));
    }
    return 0;
}
