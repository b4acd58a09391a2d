#pragma once
// The raw typed fetch of the speed programs: a select through the client library's interfaces
// directly, every row's message buffer kept as the engine filled it (the least a program can do
// that keeps its rows; one allocation a row, nothing converted), and where each column lies in
// it, so that a program can then read every value it fetched where it lies.
#include "fbclient.h"
#include "fbdatetime.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <stdexcept>
#include <vector>

namespace beacon::fbtest {

// Where each column of a select's message lies, its type without the nullable bit, and the
// divisor of a scaled number.
struct MessageLayout
{
    std::vector<unsigned> offsets, nulls, types;
    std::vector<double> divisors;

    MessageLayout(Firebird::ThrowStatusWrapper& st, Firebird::IMessageMetadata* meta)
    {
        const unsigned n = meta->getCount(&st);
        offsets.resize(n);
        nulls.resize(n);
        types.resize(n);
        divisors.assign(n, 1.0);
        for (unsigned i = 0; i < n; ++i) {
            offsets[i] = meta->getOffset(&st, i);
            nulls[i] = meta->getNullOffset(&st, i);
            types[i] = meta->getType(&st, i) & ~1u;
            for (int s = meta->getScale(&st, i); s < 0; ++s)
                divisors[i] *= 10;
        }
    }
    unsigned Count() const { return unsigned(offsets.size()); }
    bool IsNull(const unsigned char* message, unsigned i) const
    {
        return *reinterpret_cast<const short*>(message + nulls[i]) != 0;
    }
};

// The rows of one select, each its message buffer as the engine filled it.
struct RawRows
{
    std::vector<std::unique_ptr<unsigned char[]>> rows;
    MessageLayout layout;
};

// Runs a select in the transaction and keeps every row's message buffer; the statement is freed
// again.
inline RawRows FetchRaw(Firebird::IAttachment* att, Firebird::ITransaction* tra, const char* sql)
{
    Firebird::ThrowStatusWrapper st(fb::master()->getStatus());
    Firebird::IStatement* stmt = att->prepare(&st, tra, 0, sql, 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    Firebird::IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    const unsigned length = meta->getMessageLength(&st);
    Firebird::IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    std::vector<std::unique_ptr<unsigned char[]>> rows;
    for (;;) {
        auto row = std::make_unique_for_overwrite<unsigned char[]>(length);
        if (rs->fetchNext(&st, row.get()) != Firebird::IStatus::RESULT_OK)
            break;
        rows.push_back(std::move(row));
    }
    rs->close(&st);
    RawRows result{std::move(rows), MessageLayout(st, meta)};
    meta->release();
    stmt->free(&st);
    st.dispose();
    return result;
}

// What a raw side read: the checks that it read what the side it is compared with read.
struct Reading
{
    qint64 rows = 0;
    qint64 values = 0;     // values that are not NULL
    qint64 characters = 0; // of the texts read
    double sum = 0;        // of the numbers and dates read (so that no read can be left out)
};

// Reads every value of every kept row where it lies: numbers and dates typed, texts (text blobs
// too, read from the attachment) decoded from the connection's character set.
inline void ReadEveryValue(Firebird::IAttachment* att, Firebird::ITransaction* tra, const RawRows& fetched,
                           const fb::Codec& codec, Reading& reading)
{
    using Firebird::IStatus;
    Firebird::ThrowStatusWrapper st(fb::master()->getStatus());
    const MessageLayout& layout = fetched.layout;
    const unsigned n = layout.Count();
    double sum = 0;
    for (const auto& row : fetched.rows) {
        const unsigned char* message = row.get();
        for (unsigned i = 0; i < n; ++i) {
            if (layout.IsNull(message, i))
                continue;
            const unsigned char* p = message + layout.offsets[i];
            const double divisor = layout.divisors[i];
            ++reading.values;
            switch (layout.types[i]) {
            case fb::SqlShort: sum += *reinterpret_cast<const short*>(p) / divisor; break;
            case fb::SqlLong: sum += *reinterpret_cast<const int*>(p) / divisor; break;
            case fb::SqlInt64: sum += double(*reinterpret_cast<const qint64*>(p)) / divisor; break;
            case fb::SqlDouble: sum += *reinterpret_cast<const double*>(p); break;
            case fb::SqlTimestamp: {
                const auto* stamp = reinterpret_cast<const ISC_TIMESTAMP*>(p);
                sum += fb::dateTimeNumFromIsc(stamp->timestamp_date, stamp->timestamp_time);
                break;
            }
            case fb::SqlDate: sum += double(*reinterpret_cast<const ISC_DATE*>(p) - fb::kMjdOfDateTimeZero); break;
            case fb::SqlVarying:
                reading.characters +=
                    codec.decode(QByteArrayView(p + 2, *reinterpret_cast<const unsigned short*>(p))).size();
                break;
            case fb::SqlBlob: {
                Firebird::IBlob* blob =
                    att->openBlob(&st, tra, reinterpret_cast<ISC_QUAD*>(const_cast<unsigned char*>(p)), 0, nullptr);
                QByteArray bytes;
                char segment[8192];
                unsigned got = 0;
                for (;;) {
                    const int result = blob->getSegment(&st, sizeof segment, segment, &got);
                    if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
                        break;
                    bytes.append(segment, got);
                }
                blob->close(&st);
                reading.characters += codec.decode(bytes).size();
                break;
            }
            default: throw std::runtime_error("a column of a type the raw fetch does not read");
            }
        }
    }
    reading.rows += qint64(fetched.rows.size());
    reading.sum += sum;
    st.dispose();
}

// What the selects of a raw side read, and their rows, kept so that the caller frees them after
// its timed part (as the side it is compared with keeps its records).
struct RawFetch
{
    Reading reading;
    std::vector<RawRows> kept;
};

// Runs the selects in one transaction, as a list runs its statements in one, and reads every
// value of every row.
inline RawFetch FetchAndReadAll(const fb::Attachment& att, const std::vector<QByteArray>& statements)
{
    RawFetch result;
    Firebird::ThrowStatusWrapper st(fb::master()->getStatus());
    Firebird::ITransaction* tra = att.handle()->startTransaction(&st, 0, nullptr);
    for (const QByteArray& sql : statements) {
        result.kept.push_back(FetchRaw(att.handle(), tra, sql.constData()));
        ReadEveryValue(att.handle(), tra, result.kept.back(), att.codec(), result.reading);
    }
    tra->commit(&st);
    st.dispose();
    return result;
}

} // namespace beacon::fbtest
