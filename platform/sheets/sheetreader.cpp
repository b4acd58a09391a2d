#include "sheetreader.h"

#include "xlsreader.h"
#include "xlsxreader.h"

#include <QFile>

namespace beacon::sheets {

SheetReader::Format SheetReader::detect(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, file.errorString()));
    const QByteArray head = file.read(8);
    static const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == ole2)
        return Format::Xls;
    // A local file header, or the end record of an empty archive (which the reader then refuses).
    if (head.startsWith(QByteArray("PK\x03\x04", 4)) || head.startsWith(QByteArray("PK\x05\x06", 4)))
        return Format::Xlsx;
    return Format::Unknown;
}

std::unique_ptr<SheetReader> SheetReader::open(const QString& path)
{
    try {
        switch (detect(path)) {
        case Format::Xls:
            return std::make_unique<XlsReader>(path);
        case Format::Xlsx:
            return std::make_unique<XlsxReader>(path);
        case Format::Unknown:
            break;
        }
    } catch (const std::bad_alloc&) {
        // Every structure is bounded, but a workbook may still be too large for this machine.
        throw SheetError(QStringLiteral("Sešit %1 nelze přečíst: nedostatek paměti.").arg(path));
    }
    throw SheetError(QStringLiteral("Soubor %1 není sešit ve formátu .xls ani .xlsx.").arg(path));
}

} // namespace beacon::sheets
