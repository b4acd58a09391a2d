// report-render TEMPLATE SCRIPT.json OUT.(pdf|png|html|htm|csv|xlsx)
//
// Fills a report template the way a program does and writes one output, for people who write or
// review templates and for tests. The script is a JSON object:
//   { "title": "Faktura 2024001",
//     "steps": [ {"set": {"cisfak": "2024001"}},            variables
//                {"prefix": "f", "set": {"nazfir": "A"}},   variables named prefix + name
//                {"clear": true},                           clear the variables
//                {"picture": {"logo": "logo.jpg"}},         picture files, relative to the script
//                {"band": "polozka", "repeat": 2} ] }       add a band (repeat is optional)
// A PNG output gets page 1 under the given name and page n under NAME-n.png.
//
// report-render --check TEMPLATE...   validates templates and names every fault it finds.
#include "display.h"
#include "reportexport.h"
#include "reportpainter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

using namespace beacon::report;

namespace {

void runScript(ReportDocument& doc, const QString& scriptPath)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Skript %1 nelze přečíst: %2").arg(scriptPath, file.errorString()));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    if (json.isNull() || !json.isObject())
        throw ReportError(QStringLiteral("Skript %1 není objekt JSON: %2").arg(scriptPath, error.errorString()));
    const QJsonObject root = json.object();
    const QDir base = QFileInfo(scriptPath).absoluteDir();
    doc.setTitle(root.value(QStringLiteral("title")).toString());
    const QJsonArray steps = root.value(QStringLiteral("steps")).toArray();
    for (qsizetype n = 0; n < steps.size(); ++n) {
        const QJsonObject step = steps[n].toObject();
        if (step.isEmpty())
            throw ReportError(QStringLiteral("Krok %1 skriptu není objekt").arg(n + 1));
        if (step.value(QStringLiteral("clear")).toBool())
            doc.clearVariables();
        if (step.contains(QStringLiteral("set"))) {
            const QJsonObject values = step.value(QStringLiteral("set")).toObject();
            std::vector<std::pair<QString, QString>> pairs;
            for (auto it = values.begin(); it != values.end(); ++it)
                pairs.emplace_back(it.key(), it.value().isString() ? it.value().toString() : it.value().toVariant().toString());
            doc.addVariables(step.value(QStringLiteral("prefix")).toString(), pairs);
        }
        if (step.contains(QStringLiteral("picture"))) {
            const QJsonObject pictures = step.value(QStringLiteral("picture")).toObject();
            for (auto it = pictures.begin(); it != pictures.end(); ++it) {
                QFile picture(base.filePath(it.value().toString()));
                if (!picture.open(QIODevice::ReadOnly))
                    throw ReportError(QStringLiteral("Obrázek %1 nelze přečíst: %2").arg(picture.fileName(), picture.errorString()));
                doc.setPictureData(it.key(), picture.readAll());
            }
        }
        if (step.contains(QStringLiteral("band"))) {
            const int repeat = step.value(QStringLiteral("repeat")).toInt(1);
            for (int i = 0; i < repeat; ++i)
                doc.addBand(step.value(QStringLiteral("band")).toString());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing is shown on screen: without a display the offscreen platform does the job.
    if (!beacon::DisplayAvailable())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == u"--check") {
        int failed = 0;
        for (qsizetype i = 2; i < args.size(); ++i) {
            try {
                const ReportTemplate t = ReportTemplate::loadFile(args[i]);
                std::printf("%s: %zu band(s), OK\n", qPrintable(args[i]), t.bands.size());
            } catch (const ReportError& e) {
                std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
                ++failed;
            }
        }
        return failed == 0 ? 0 : 1;
    }
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: report-render TEMPLATE SCRIPT.json OUT.(pdf|png|html|htm|csv|xlsx)\n"
                             "       report-render --check TEMPLATE...\n");
        return 2;
    }
    try {
        ReportDocument doc;
        doc.loadTemplateFile(args[1]);
        runScript(doc, args[2]);
        const ReportLayout layout = layoutReport(doc);
        const QString out = args[3];
        const QString ext = QFileInfo(out).suffix().toLower();
        if (ext == u"pdf") {
            exportPdf(layout, out);
        } else if (ext == u"png") {
            const QFileInfo info(out);
            for (size_t i = 0; i < layout.pages.size(); ++i) {
                const QString name = i == 0 ? out
                                            : info.dir().filePath(QStringLiteral("%1-%2.png").arg(info.completeBaseName()).arg(i + 1));
                exportPng(layout, int(i), name);
            }
        } else if (ext == u"html" || ext == u"htm") {
            exportHtml(layout, out);
        } else if (ext == u"csv") {
            exportCsv(layout, out);
        } else if (ext == u"xlsx") {
            for (const QString& note : exportXlsx(layout, out))
                std::fprintf(stderr, "%s\n", note.toUtf8().constData());
        } else {
            std::fprintf(stderr, "unknown output type: %s\n", qPrintable(ext));
            return 2;
        }
        for (const QString& cut : layout.cuts)
            std::fprintf(stderr, "%s\n", cut.toUtf8().constData());
        std::printf("%zu page(s) written\n", layout.pages.size());
    } catch (const ReportError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
