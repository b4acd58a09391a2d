#pragma once
// Shared pieces of the dBase layer's tests: a scratch folder, whole-file bytes, the peers run as
// programs (Debian's python3 with its dbf module, shapelib's dbf tools) and a small builder of
// table files byte by byte, for the files no peer here writes and for damaged files.
#include "dbferror.h"
#include "dbftable.h"
#include "qstringprint.h"
#include "testfiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace beacon::dbf::test {

inline std::unique_ptr<QTemporaryDir> ScratchDir()
{
    return testfiles::ScratchDir(QStringLiteral("dbf"));
}

using testfiles::ReadBytes;
using testfiles::WriteBytes;

// The code page the tables of the tests are written in.
inline const QByteArray kCp1250("windows-1250");

struct ProgramRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ProgramRun RunProgram(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    ProgramRun run;
    if (!process.waitForFinished(60000)) {
        run.err = "did not finish: " + process.errorString().toUtf8();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Runs a script under Debian's python3 (where the dbf module lives); what it printed, as UTF-8.
inline QString Python(const QString& script, const QStringList& args = {})
{
    const ProgramRun run = RunProgram(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QString::fromUtf8(run.out);
}

// The message of the DbfError the call raises; empty when it raises none.
template <typename Call>
QString FailureOf(Call&& call)
{
    try {
        call();
    } catch (const DbfError& e) {
        return e.message();
    }
    return QString();
}

// A table file built byte by byte: a version, columns and raw records.
struct RawColumn
{
    QByteArray name;
    char type;
    int length;
    int decimals = 0;
    unsigned char flags = 0;
};

inline QByteArray RawTable(unsigned char version, const std::vector<RawColumn>& columns,
                           const std::vector<QByteArray>& records, unsigned char languageDriver = 0xC8)
{
    const bool dbase7 = version == 0x04 || version == 0x8C;
    const bool vfp = version == 0x30 || version == 0x31 || version == 0x32;
    const int start = dbase7 ? 68 : 32;
    const int size = dbase7 ? 48 : 32;
    const int headerLength = start + size * int(columns.size()) + 1 + (vfp ? 263 : 0);
    int recordLength = 1;
    for (const RawColumn& c : columns)
        recordLength += c.length;
    QByteArray header(headerLength, '\0');
    header[0] = char(version);
    header[1] = char(124);
    header[2] = 1;
    header[3] = 1;
    const quint32 count = quint32(records.size());
    for (int i = 0; i < 4; ++i)
        header[4 + i] = char((count >> (8 * i)) & 0xFF);
    header[8] = char(headerLength & 0xFF);
    header[9] = char(headerLength >> 8);
    header[10] = char(recordLength & 0xFF);
    header[11] = char(recordLength >> 8);
    header[29] = char(languageDriver);
    int offset = 1;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const RawColumn& c = columns[i];
        char* d = header.data() + start + size * int(i);
        std::memcpy(d, c.name.constData(), std::size_t(c.name.size()));
        if (dbase7) {
            d[32] = c.type;
            d[33] = char(c.length);
            d[34] = char(c.decimals);
        } else {
            d[11] = c.type;
            if (vfp) {
                d[12] = char(offset & 0xFF);
                d[13] = char(offset >> 8);
            }
            d[16] = char(c.length);
            d[17] = char(c.decimals);
            d[18] = char(c.flags);
        }
        offset += c.length;
    }
    header[start + size * int(columns.size())] = '\x0D';
    QByteArray file = header;
    for (const QByteArray& record : records) {
        EXPECT_EQ(record.size(), recordLength) << record.toStdString();
        file += record;
    }
    file += '\x1A';
    return file;
}

} // namespace beacon::dbf::test
