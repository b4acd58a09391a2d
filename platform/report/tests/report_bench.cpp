// Benchmark (not a test): a 1,000-band report laid out and written to PDF, against drawing the
// same texts at the same places directly with QPainter on a QPdfWriter in the same process.
// Run: report_bench [bands] [rounds]; prints the best time of each and their ratio.
#include "reportpainter.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>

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

double reportRun(int bands)
{
    QElapsedTimer timer;
    timer.start();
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
    return timer.nsecsElapsed() / 1e6;
}

double directRun(int bands)
{
    QElapsedTimer timer;
    timer.start();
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
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int bands = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    reportRun(10); // warm the font caches for both
    directRun(10);
    double bestReport = 1e18;
    double bestDirect = 1e18;
    for (int i = 0; i < rounds; ++i) {
        bestReport = std::min(bestReport, reportRun(bands));
        bestDirect = std::min(bestDirect, directRun(bands));
    }
    std::printf("bands %d: report layer %.1f ms, direct QPainter %.1f ms, ratio %.2f\n", bands, bestReport,
                bestDirect, bestReport / bestDirect);
    return 0;
}
