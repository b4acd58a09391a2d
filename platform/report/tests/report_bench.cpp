// Benchmark (not a test): a 1,000-band report laid out and written to PDF, against drawing the
// same texts at the same places directly with QPainter on a QPdfWriter (the same font, page size
// and file sink; no layout, no measuring). Each side runs in a fresh process of its own, the sides
// taking turns and starting alternately, so the first use of the fonts and of the PDF writer is
// paid by each side in its own process and never by one side only. A process times its side's
// first run, then more runs of the same side (their median); wall and CPU time both.
// Goal: the report layer within 1.2x the direct drawing.
// Run: report_bench [bands] [rounds] [runs per process]
#include "reportpainter.h"

#include "benchturns.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstring>

using namespace beacon;
using namespace beacon::report;

namespace {

const char* kTemplate = R"(<report version="1">
  <page size="A4" margins="15"/>
  <band name="hlava" auto="page-header" height="10"><text x="0" y="0" w="180" h="8" bold="1">[#title]</text></band>
  <band name="polozka" height="6">
    <text x="0" y="0" w="95" h="6">[nazpol]</text>
    <text x="95" y="0" w="25" h="6" align="right">[mnozst]</text>
    <text x="120" y="0" w="30" h="6" align="right">[cenaks]</text>
    <text x="150" y="0" w="30" h="6" align="right">[cendph]</text>
  </band>
  <band name="pata" auto="page-footer" height="8"><text x="0" y="0" w="180" h="6" align="right">Strana [#page]/[#pages]</text></band>
</report>)";

QStringList rowTexts(int i)
{
    return {QStringLiteral("Položka číslo %1 — šroub M6").arg(i), QString::number(i % 17 + 1),
            QStringLiteral("%1,50").arg(i % 100), QStringLiteral("%1,00").arg(i * 3)};
}

void reportRun(int bands)
{
    ReportDocument doc;
    doc.setTemplate(ReportTemplate::parse(kTemplate, QStringLiteral("bench.ar")));
    doc.setTitle(QStringLiteral("Výkon"));
    for (int i = 0; i < bands; ++i) {
        const QStringList t = rowTexts(i);
        doc.setVariable(QStringLiteral("nazpol"), t[0]);
        doc.setVariable(QStringLiteral("mnozst"), t[1]);
        doc.setVariable(QStringLiteral("cenaks"), t[2]);
        doc.setVariable(QStringLiteral("cendph"), t[3]);
        doc.addBand(QStringLiteral("polozka"));
    }
    exportPdf(layoutReport(doc), QDir::temp().filePath(QStringLiteral("report_bench_layer.pdf")));
}

void directRun(int bands)
{
    QFile sink(QDir::temp().filePath(QStringLiteral("report_bench_direct.pdf")));
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    const double mm = writer.resolution() / 25.4;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    QFont bold = font;
    bold.setBold(true);
    const int perPage = int((297 - 30 - 18) / 6);
    const int pages = (bands + perPage - 1) / perPage;
    const double x[] = {15, 110, 135, 165};
    const double w[] = {95, 25, 30, 30};
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        p.setFont(bold);
        p.drawText(QRectF(15 * mm, 15 * mm, 180 * mm, 8 * mm), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Výkon"));
        p.setFont(font);
        for (int r = 0; r < perPage; ++r) {
            const int i = page * perPage + r;
            if (i >= bands)
                break;
            const QStringList t = rowTexts(i);
            for (int c = 0; c < 4; ++c)
                p.drawText(QRectF(x[c] * mm, (25 + r * 6) * mm, w[c] * mm, 6 * mm),
                           (c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop, t[c]);
        }
        p.drawText(QRectF(15 * mm, (297 - 23) * mm, 180 * mm, 6 * mm), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("Strana %1/%2").arg(page + 1).arg(pages));
    }
    p.end();
}

// One side in this process: the first run, then `runs` more; prints the first run's wall and CPU
// milliseconds and the median wall and CPU of the others.
int runSide(const char* side, int bands, int runs)
{
    const bool report = std::strcmp(side, "report") == 0;
    auto run = [&] { report ? reportRun(bands) : directRun(bands); };
    const bench::Timed first = bench::timed(run);
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        const bench::Timed t = bench::timed(run);
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    std::printf("%f %f %f %f\n", first.wall, first.cpu, bench::median(wall), bench::median(cpu));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--side") == 0)
        return runSide(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    const int bands = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    std::printf("%d bands to PDF; each side in a fresh process, %d rounds, the sides in turns; ms wall / CPU\n",
                bands, rounds);
    // Ratios report / direct: [first run, further runs] x [wall, CPU].
    std::vector<double> ratios[2][2];
    for (int round = 0; round < rounds; ++round) {
        const bool reportFirst = round % 2 == 0;
        std::vector<double> figures[2]; // report, direct
        for (int turn = 0; turn < 2; ++turn) {
            const bool report = (turn == 0) == reportFirst;
            figures[report ? 0 : 1] = bench::runSelf({QStringLiteral("--side"),
                                                      report ? QStringLiteral("report") : QStringLiteral("direct"),
                                                      QString::number(bands), QString::number(runs)});
            if (figures[report ? 0 : 1].size() != 4)
                return 1;
        }
        const std::vector<double>& r = figures[0];
        const std::vector<double>& d = figures[1];
        std::printf("round %d (%s first): first run report %.1f / %.1f, direct %.1f / %.1f; "
                    "median of %d more: report %.1f / %.1f, direct %.1f / %.1f\n",
                    round + 1, reportFirst ? "report" : "direct", r[0], r[1], d[0], d[1], runs, r[2], r[3], d[2], d[3]);
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 2; ++c)
                ratios[k][c].push_back(r[size_t(2 * k + c)] / d[size_t(2 * k + c)]);
    }
    std::printf("ratio report layer / direct QPainter, median (min-max) of the rounds:\n"
                "  first run of a process  wall %s  CPU %s\n"
                "  further runs            wall %s  CPU %s  (goal <= 1.2)\n",
                qPrintable(bench::spread(ratios[0][0])), qPrintable(bench::spread(ratios[0][1])),
                qPrintable(bench::spread(ratios[1][0])), qPrintable(bench::spread(ratios[1][1])));
    return 0;
}
