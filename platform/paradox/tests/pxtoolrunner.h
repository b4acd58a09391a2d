#pragma once
// Runs pxtool (pxlib alone, in a separate process: see pxtool.c) from a test: "dump" prints a
// table as pxlib reads it, "make" writes a table with pxlib's own writer.
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace beacon::paradox::pxtest {

inline QStringList PxTool(const QString& command, const QString& file)
{
    QProcess tool;
    tool.start(qEnvironmentVariable("BEACON_PXTOOL"), {command, file});
    EXPECT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QString::fromLatin1(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace beacon::paradox::pxtest
