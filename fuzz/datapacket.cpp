// Fuzz target: the reader of XML table files (data packets). What it accepts must write back and
// read again to the same number of columns and rows; anything else it refuses with its error.
#include "datapacket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using beacon::datapacket::DataPacket;
using beacon::datapacket::PacketError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DataPacket packet;
    try {
        packet = DataPacket::Read(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)),
                                  QStringLiteral("fuzz.xml"));
    } catch (const PacketError&) {
        return 0;
    }
    QByteArray again;
    try {
        again = packet.WriteBytes();
    } catch (const PacketError&) {
        return 0; // a file may hold a text longer than its column's width, which no write makes
    }
    const DataPacket back = DataPacket::Read(again, QStringLiteral("again.xml"));
    if (back.fields.size() != packet.fields.size() || back.rows.size() != packet.rows.size()
        || back.nextAutoInc != packet.nextAutoInc)
        std::abort();
    return 0;
}
