// Time and memory of attaching a large file to a record and writing it out again, on an embedded
// database in this process: attach (checksum) and save (the blob written), then a copy written out
// from the stored blob. For each step the peak resident memory above what the process held before
// it (the kernel's high-water mark, reset before each step) shows whether the file was held whole.
// Usage: beacon_storedfiles_bench [megabytes]   (default 50).
#include "testing/orderrecords.h"
#include "testing/parambenchdata.h"
#include "db/dbmodel.h"
#include "records/storedfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace beacon;

namespace {

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long StatusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Resets the high-water mark of the resident memory to what is resident now.
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Step
{
    double ms = 0;
    double peakMb = 0;
};

template <typename Work>
Step Measure(Work&& work)
{
    ResetPeak();
    const long before = StatusKilobytes("VmRSS");
    QElapsedTimer timer;
    timer.start();
    work();
    Step step;
    step.ms = timer.nsecsElapsed() / 1e6;
    step.peakMb = (StatusKilobytes("VmHWM") - before) / 1024.0;
    return step;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50;
    benchdata::BenchDatabase bench;
    std::unique_ptr<TZelDBModel>& model = bench.model;
    model->ExecScriptText(benchdata::kOrdersTable + QStringLiteral("CREATE GENERATOR GEN_ZAKAZK;\n"));

    QTemporaryDir folder(QDir(qEnvironmentVariable("BEACON_TEST_TMP", QDir::tempPath())).filePath(QStringLiteral("files-XXXXXX")));
    const QString path = folder.filePath(QStringLiteral("velky.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        quint32 x = 1;
        for (int m = 0; m < megabytes; ++m) {
            for (char& c : block) {
                x = x * 1103515245u + 12345u;
                c = char(x >> 24);
            }
            file.write(block);
        }
    }

    auto order = NewSQLObject<dbtest::TZakazkItem>();
    order->SetModel(model.get());
    order->InitNew();
    order->SetNew(true);
    const Step attach = Measure([&] { order->AttachFile(path); });
    const Step save = Measure([&] { order->Save(); });

    auto stored = NewSQLObject<dbtest::TZakazkItem>();
    stored->SetModel(model.get());
    stored->LoadById(order->Ident());
    TQDMstoragItem* file = stored->GetFiles().GetFile(0);
    QString copy;
    const Step out = Measure([&] { copy = file->SaveToFile(folder.filePath(QStringLiteral("ven/velky.bin"))); });

    std::printf("a file of %d MB\n", megabytes);
    std::printf("%-40s %10.1f ms %8.1f MB peak\n", "attach (checksum)", attach.ms, attach.peakMb);
    std::printf("%-40s %10.1f ms %8.1f MB peak\n", "save (blob written)", save.ms, save.peakMb);
    std::printf("%-40s %10.1f ms %8.1f MB peak\n", "copy written out from the blob", out.ms, out.peakMb);
    if (QFileInfo(copy).size() != QFileInfo(path).size()) {
        std::fprintf(stderr, "the copy has %lld bytes instead of %lld\n", QFileInfo(copy).size(), QFileInfo(path).size());
        return 1;
    }
    return 0;
}
