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
    // After a failure the workbook is closed (that frees it; it may still write a file) and the
    // temporary file removed.
    const auto abandon = [&](const QString& problem) {
        lxw.workbookClose(workbook);
        QFile::remove(temporary);
        return fail(problem);
    };
    if (!m_title.isEmpty()) {
        QByteArray title = m_title.toUtf8();
        lxw_doc_properties properties{};
        properties.title = title.data(); // copied by the library
        const lxw_error rc = lxw.workbookSetProperties(workbook, &properties);
        if (rc != LXW_NO_ERROR)
            throw abandon(QStringLiteral("vlastnosti sešitu: %1").arg(QString::fromUtf8(lxw.errorText(rc))));
    }
    const QByteArray sheetName = m_sheetName.toUtf8();
    if (!m_sheetName.isEmpty()) {
        const lxw_error rc = lxw.workbookValidateSheetName(workbook, sheetName.constData());
        if (rc != LXW_NO_ERROR)
            throw abandon(
                QStringLiteral("název listu „%1“: %2").arg(m_sheetName, QString::fromUtf8(lxw.errorText(rc))));
    }
    lxw_worksheet* sheet = lxw.workbookAddWorksheet(workbook, m_sheetName.isEmpty() ? nullptr : sheetName.constData());
    if (!sheet)
        throw abandon(QStringLiteral("list nelze vytvořit"));
    QByteArray utf8;
    for (const Entry& cell : m_cells) {
        utf8 = cell.text.toUtf8();
        const lxw_error rc = lxw.worksheetWriteString(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column),
                                                    utf8.constData(), nullptr);
        if (rc != LXW_NO_ERROR)
            throw abandon(QStringLiteral("buňka %1: %2")
                              .arg(cellName(cell.row, cell.column), QString::fromUtf8(lxw.errorText(rc))));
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
