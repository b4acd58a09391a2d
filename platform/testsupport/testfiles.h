#pragma once
// File helpers the suites share: a scratch folder under the build's test folder, whole-file
// reads and writes, and the system Python as an independent reader of what we write.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace beacon::testfiles {

inline std::unique_ptr<QTemporaryDir> ScratchDir(const QString& prefix)
{
    const QString base = qEnvironmentVariable("BEACON_TEST_TMP", QDir::tempPath());
    QDir().mkpath(base);
    auto dir = std::make_unique<QTemporaryDir>(base + u'/' + prefix + QStringLiteral("-XXXXXX"));
    EXPECT_TRUE(dir->isValid());
    return dir;
}

// The file's bytes; a file that cannot be read fails the test.
inline QByteArray ReadBytes(const QString& fileName)
{
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

// The file's bytes, or none when there is no such file (for files a test expects to be absent).
inline QByteArray ReadBytesOrEmpty(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file whole, making its folder first.
inline void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << fileName.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Runs a script under the system Python (which has Debian's modules) and returns what it printed.
inline QByteArray RunPython(const QString& script, const QStringList& args = {})
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList { QStringLiteral("-c"), script } + args);
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

} // namespace beacon::testfiles
