#pragma once
// The one failure of the spreadsheet layer: a workbook that cannot be read or written. The message
// is Czech and names the file, so the caller can show it as it stands.
#include <QString>
#include <stdexcept>

namespace beacon::sheets {

class SheetError : public std::runtime_error
{
public:
    explicit SheetError(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace beacon::sheets
