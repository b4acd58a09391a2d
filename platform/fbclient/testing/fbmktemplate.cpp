// Makes a template database for the tests: beacon_fbmktemplate OUTPUT CHARSET [SCRIPT ...].
// The database is created with the embedded engine and the given default character set; every
// script then runs statement by statement (a statement ends with a line whose last character is
// ';'), each in its own committed transaction.
#include "fbclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

using namespace beacon::fb;

static void runScript(Attachment& att, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1").arg(path));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QString statement;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (statement.isEmpty() && (line.isEmpty() || line.startsWith(QStringLiteral("--"))))
            continue;
        statement += raw + u'\n';
        if (line.endsWith(u';')) {
            statement = statement.trimmed();
            statement.chop(1);
            Transaction tr;
            tr.start(att);
            executeImmediate(att, tr, statement);
            tr.commit();
            statement.clear();
        }
    }
    if (!statement.trimmed().isEmpty())
        throw Error(QStringLiteral("%1: the last statement has no ';'").arg(path));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: beacon_fbmktemplate OUTPUT CHARSET [SCRIPT ...]\n");
        return 2;
    }
    const QString output = args[1];
    QFile::remove(output);
    try {
        ConnectParams params;
        params.database = output;
        CreateParams create;
        create.defaultCharset = args[2];
        Attachment att = Attachment::create(params, create);
        for (int i = 3; i < args.size(); ++i)
            runScript(att, args[i]);
        att.detach();
    } catch (const Error& e) {
        std::fprintf(stderr, "beacon_fbmktemplate: %s\n", e.what());
        QFile::remove(output);
        return 1;
    }
    return 0;
}
