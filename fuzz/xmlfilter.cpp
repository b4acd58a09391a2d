// Fuzz target: the WHERE lists that pick the rows of an XML table for a select, an update or a
// delete. The input is UTF-8 lines, each an item: column, kind, value, operator, connective,
// prefix and suffix separated by tabs. A list the filter compiles is evaluated on rows of every
// column type (values, NULLs, empty texts); compiling it again gives the same verdicts.
#include "base/errors.h"
#include "db/fields.h"
#include "db/xmltables/xmlfilter.h"
#include "fuzzfiles.h"

#include <algorithm>

using namespace beacon;
using namespace beacon::datapacket;

namespace {

DataPacket rows()
{
    DataPacket packet;
    const auto field = [](const char* name, FieldType type) {
        Field f;
        f.name = QLatin1String(name);
        f.type = type;
        return f;
    };
    packet.fields = {field("id", FieldType::Integer), field("nazev", FieldType::String), field("castka", FieldType::Float),
                     field("datum", FieldType::Date), field("aktivni", FieldType::Boolean), field("kdy", FieldType::DateTime),
                     field("data", FieldType::Blob)};
    packet.rows = {
        {qint64(1), QStringLiteral("Alfa"), 10.5, QDate(2024, 1, 5), true,
         QDateTime(QDate(2024, 1, 5), QTime(10, 30), Qt::UTC), QByteArray("x")},
        {qint64(-2), QStringLiteral("žluťoučký %_"), -0.0, QDate(1, 1, 1), false, Value(), Value()},
        {qint64(3), Value(), Value(), Value(), Value(), Value(), Value()},
        {qint64(4), QString(), 1e300, QDate(9999, 12, 31), true, Value(), QByteArray()},
    };
    return packet;
}

std::vector<bool> verdicts(const TZelFields& where, const DataPacket& packet)
{
    const TZelXMLFilter filter(&where, packet, QStringLiteral("firmy"));
    std::vector<bool> picked;
    for (const Row& row : packet.rows)
        picked.push_back(filter.Matches(row));
    return picked;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const DataPacket packet = rows();
    const QStringList lines = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    if (lines.size() > 64)
        return 0;
    TZelFields where;
    try {
        for (const QString& line : lines) {
            const QStringList parts = line.split(u'\t');
            if (parts.value(0).isEmpty() || where.FindField(parts.value(0)))
                continue;
            TZelField* item = where.AddField(parts.value(0), std::clamp(parts.value(1).toInt(), 0, int(zft_none)));
            item->SetText(parts.value(2)); // a value its kind does not take is refused here
            item->SetOperator(parts.value(3, QStringLiteral("=")));
            item->SetConnective(parts.value(4, QStringLiteral("AND")));
            item->SetPrefix(parts.value(5));
            item->SetSuffix(parts.value(6));
        }
        const std::vector<bool> first = verdicts(where, packet);
        FUZZ_CHECK(verdicts(where, packet) == first);
    } catch (const AbortError&) {
    }
    return 0;
}
