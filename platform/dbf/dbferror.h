#pragma once
// The one failure of the dBase layer: a table or memo file that cannot be opened, read or written,
// a file whose structure does not hold together, or a value that does not fit its column. The
// message is Czech and names the file (and the record or column where there is one), so the
// caller can show it as it stands.
#include <QString>
#include <stdexcept>

namespace beacon::dbf {

class DbfError : public std::runtime_error
{
public:
    explicit DbfError(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace beacon::dbf
