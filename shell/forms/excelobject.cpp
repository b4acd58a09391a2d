/*
 * Writes the workbook to the file and keeps its name, so OpenInShell opens the last file written.
 */
#include "shell/forms/excelobject.h"

#include "base/uiservices.h"

namespace beacon {

void TZelExcelObject::SaveAs(const QString& file)
{
    m_workbook.saveAs(file);
    m_fileName = file;
}

void TZelExcelObject::OpenInShell() const
{
    if (!m_fileName.isEmpty())
        Ui().OpenPath(m_fileName);
}

} // namespace beacon
