// Fuzz target: the POP3 server's UIDL reply. The input is the reply's lines. Every message read
// has a positive number and a unique id without blanks or line ends, and a listing written from
// the messages reads back as the same messages.
#include "fuzzfiles.h"
#include "mailtransport.h"

using namespace beacon::mail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<Pop3Message> messages = ParseUidlListing(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QByteArray listing;
    for (const Pop3Message& message : messages) {
        FUZZ_CHECK(message.number > 0);
        FUZZ_CHECK(!message.uid.isEmpty() && !message.uid.contains(' ') && !message.uid.contains('\n'));
        listing += QByteArray::number(message.number) + ' ' + message.uid + "\r\n";
    }
    const QList<Pop3Message> again = ParseUidlListing(listing);
    FUZZ_CHECK(again.size() == messages.size());
    for (qsizetype i = 0; i < again.size(); ++i)
        FUZZ_CHECK(again[i].number == messages[i].number && again[i].uid == messages[i].uid);
    return 0;
}
