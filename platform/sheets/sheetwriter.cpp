#include "sheetwriter.h"

#include "sheetcell.h"
#include "xlsxwriterapi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace beacon::sheets {

void SheetWriter::setText(int column, int row, const QString& text)
{
    if (row < 0 || column < 0)
        throw SheetError(QStringLiteral("Buňka (%1, %2) neexistuje.").arg(column).arg(row));
    m_cells.push_back(Entry{row, column, text});
}

void SheetWriter::saveAs(const QString& path) const
{
    const auto fail = [&](const QString& problem) {
        return SheetError(QStringLiteral("Sešit %1 nelze uložit: %2.").arg(path, problem));
    };
    const QFileInfo target(path);
    const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.'
        + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".tmp");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const XlsxWriterApi& lxw = XlsxWriterApi::get();

    lxw_workbook* workbook = lxw.workbookNew(temporaryName.constData());
    if (!workbook)
        throw fail(QStringLiteral("nedostatek paměti"));
    lxw_worksheet* sheet = lxw.workbookAddWorksheet(workbook, nullptr);
    if (!sheet) {
        lxw.workbookClose(workbook); // frees it; an empty workbook may still be written: remove it
        QFile::remove(temporary);
        throw fail(QStringLiteral("list nelze vytvořit"));
    }
    QByteArray utf8;
    for (const Entry& cell : m_cells) {
        utf8 = cell.text.toUtf8();
        const lxw_error rc = lxw.worksheetWriteString(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column),
                                                    utf8.constData(), nullptr);
        if (rc != LXW_NO_ERROR) {
            lxw.workbookClose(workbook);
            QFile::remove(temporary);
            throw fail(QStringLiteral("buňka %1: %2")
                           .arg(cellName(cell.row, cell.column), QString::fromUtf8(lxw.errorText(rc))));
        }
    }
    const lxw_error rc = lxw.workbookClose(workbook);
    if (rc != LXW_NO_ERROR) {
        QFile::remove(temporary);
        throw fail(QString::fromUtf8(lxw.errorText(rc)));
    }
    // rename() replaces an existing file in one step.
    if (std::rename(temporaryName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int error = errno;
        QFile::remove(temporary);
        throw fail(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace beacon::sheets
