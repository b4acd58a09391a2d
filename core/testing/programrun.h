#pragma once
// Runs one of the project's command-line programs the way a user or a script would, for the tests
// of the tools: its exit code and everything it printed.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace beacon::coretest {

struct ProgramRun
{
    int exitCode = -1; // -1 when the program did not end by itself within the time
    QString output;    // standard output and error, in the order written
};

// input: what the program reads on its standard input (then closed).
inline ProgramRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs = 300000,
                             const QByteArray& input = QByteArray())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

} // namespace beacon::coretest
