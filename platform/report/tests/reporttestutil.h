#pragma once
// Small helpers of the report tests: scratch folders, templates from text, running the independent
// readers (poppler's tools, Debian's Python) and the test data folder.
#include "reportdocument.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace reporttest {

// The folders come from the test environment; the build passes the same folders in, so a test
// program started by hand finds them too.
inline QString dataPath(const QString& name)
{
    return QDir(qEnvironmentVariable("BEACON_TEST_DATA", QStringLiteral(REPORT_TEST_DATA))).filePath(name);
}

inline QString tmpPath()
{
    return qEnvironmentVariable("BEACON_TEST_TMP", QStringLiteral(REPORT_TEST_TMP));
}

inline std::unique_ptr<QTemporaryDir> scratch()
{
    const QString base = tmpPath();
    QDir().mkpath(base);
    auto dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("report-XXXXXX")));
    EXPECT_TRUE(dir->isValid());
    return dir;
}

inline beacon::report::ReportTemplate parseTemplate(const QString& xml)
{
    return beacon::report::ReportTemplate::parse(xml.toUtf8(), QStringLiteral("test.ar"));
}

struct RunResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

inline RunResult run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    RunResult r;
    if (!p.waitForStarted(10000)) {
        r.err = QStringLiteral("cannot start ") + program;
        return r;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Runs a Python snippet under Debian's interpreter (where python3-openpyxl lives).
inline RunResult python(const QString& code, const QStringList& args = {})
{
    return run(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), code} + args);
}

} // namespace reporttest
