#include "xlsreader.h"

#include "xlsformulas.h"

#include <QFile>
#include <algorithm>
#include <freexl.h>

namespace beacon::sheets {

// FreeXL's codes in words; they end up in a message a user reads.
static QString freexlProblem(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("soubor nelze otevřít");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("nedostatek paměti");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        return QStringLiteral("neplatná hlavička souboru");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return QStringLiteral("soubor je zkrácený");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("soubor neobsahuje sešit");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("nepodporovaná znaková sada");
    default:
        return QStringLiteral("poškozená data (FreeXL %1)").arg(code);
    }
}

XlsReader::XlsReader(const QString& path)
    : m_path(path)
{
    const auto fail = [&](const QString& problem) {
        return SheetError(QStringLiteral("Sešit %1 nelze přečíst: %2.").arg(path, problem));
    };
    const SheetError locked(
        QStringLiteral("Sešit %1 je chráněn heslem; uložte ho bez hesla a zkuste to znovu.").arg(path));
    int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    if (rc != FREEXL_OK) {
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
        if (rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND && isEncryptedPackage(path))
            throw locked;
        throw fail(freexlProblem(rc));
    }
    // From here on the destructor will not run if we throw, so close by hand.
    try {
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) != FREEXL_OK)
            throw fail(QStringLiteral("nelze zjistit ochranu heslem"));
        if (info == FREEXL_BIFF_OBFUSCATED)
            throw locked;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0)
            throw fail(QStringLiteral("sešit nemá žádný list"));
        rc = freexl_select_active_worksheet(m_handle, 0);
        if (rc != FREEXL_OK)
            throw fail(freexlProblem(rc));
        unsigned int rows = 0;
        unsigned short columns = 0;
        rc = freexl_worksheet_dimensions(m_handle, &rows, &columns);
        if (rc != FREEXL_OK)
            throw fail(freexlProblem(rc));
        m_rows = m_freexlRows = int(rows);
        m_columns = m_freexlColumns = int(columns);
        m_formulas = readXlsFormulaResults(path);
        for (auto it = m_formulas.cbegin(); it != m_formulas.cend(); ++it) {
            m_rows = std::max(m_rows, int(it.key() >> 16) + 1);
            m_columns = std::max(m_columns, int(it.key() & 0xFFFF) + 1);
        }
    } catch (...) {
        freexl_close(m_handle);
        m_handle = nullptr;
        throw;
    }
}

XlsReader::~XlsReader()
{
    if (m_handle)
        freexl_close(m_handle);
}

Cell XlsReader::cell(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return Cell();
    const auto formula = [&] {
        const auto found = m_formulas.constFind(quint32(row) << 16 | quint32(column));
        return found != m_formulas.constEnd() ? *found : Cell();
    };
    if (row >= m_freexlRows || column >= m_freexlColumns)
        return formula();
    FreeXL_CellValue value;
    const int rc = freexl_get_cell_value(m_handle, unsigned(row), static_cast<unsigned short>(column), &value);
    if (rc != FREEXL_OK)
        throw SheetError(QStringLiteral("Sešit %1 nelze přečíst: %2.").arg(m_path, freexlProblem(rc)));

    switch (value.type) {
    case FREEXL_CELL_INT:
        return Cell::ofNumber(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return Cell::ofNumber(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return Cell::ofText(QString::fromUtf8(value.value.text_value));
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: {
        // FreeXL gives these as ISO text: "2024-03-05", "2024-03-05 14:07:09", "08:30:00".
        const QString iso = QString::fromUtf8(value.value.text_value);
        if (value.type == FREEXL_CELL_TIME) {
            const QTime time = QTime::fromString(iso, QStringLiteral("HH:mm:ss"));
            if (time.isValid())
                return Cell::ofTime(time);
        } else {
            const QDate date = QDate::fromString(iso.left(10), Qt::ISODate);
            const QTime time = value.type == FREEXL_CELL_DATE
                ? QTime(0, 0)
                : QTime::fromString(iso.mid(11), QStringLiteral("HH:mm:ss"));
            if (date.isValid() && time.isValid())
                return Cell::ofDateTime(date, time);
        }
        throw SheetError(QStringLiteral("Sešit %1 nelze přečíst: neplatné datum „%2“ v buňce %3.")
                             .arg(m_path, iso, cellName(row, column)));
    }
    default:
        return formula();
    }
}

} // namespace beacon::sheets
