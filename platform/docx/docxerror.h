#pragma once
// The one failure of the Word-template layer. It carries a message meant for the user; the record
// layer passes it on as its own abort.
#include <QString>
#include <stdexcept>

namespace beacon {

class DocxError : public std::runtime_error
{
public:
    explicit DocxError(const QString& message);
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace beacon
