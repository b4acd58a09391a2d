// Opening and saving a configuration file of many keys, as the connection manager does: the time
// to read the file into its record and to save it untouched and with one key changed, at 10,000,
// 40,000 and 200,000 keys. Time that grows with the square of the keys shows as a ratio far above
// the ratio of the sizes.
#include "connmgr/configfiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace beacon;

namespace {

double Milliseconds(QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("%10s %12s %14s %14s\n", "keys", "open ms", "save same ms", "save one ms");
    for (const int count : {10000, 40000, 200000}) {
        const QString path = dir.filePath(QStringLiteral("k%1.ini").arg(count));
        QByteArray text = "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-passwd=\"  a \"b\" \"\n";
        for (int i = 0; i < count; ++i)
            text += "klic" + QByteArray::number(i) + "=hodnota " + QByteArray::number(i) + "\n";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
        file.close();

        auto item = NewSQLObject<TQDMIniItem>();
        item->SetFileName(path);
        QElapsedTimer timer;
        timer.start();
        item->LoadFile(QStringLiteral("/opt/beacon/"));
        const double open = Milliseconds(timer);
        timer.restart();
        item->Save();
        const double same = Milliseconds(timer);
        item->FieldByName(QStringLiteral("connection-passwd"))->SetText(QStringLiteral("nové"));
        timer.restart();
        item->Save();
        const double one = Milliseconds(timer);
        std::printf("%10d %12.1f %14.1f %14.1f\n", count, open, same, one);
    }
    return 0;
}
