#pragma once
// What the error window shows and sends. Error texts carry SQL statements, field values and
// sometimes connection strings, so the text is cleared of passwords and of the program's secret
// settings before anyone sees it, and the report address is built so that no text can change it:
// each value is percent-encoded into its fixed place, the address must stay http(s), and its
// length is capped.
#include <QString>
#include <QStringList>

namespace beacon {

// The report form on the system's web server (setting "web-server" of the process's context); the
// first %s takes the report text, the second the user's e-mail address (dictionary key
// "error_url" may name another form).
QString DefaultErrorReportUrl();
// The longest report address; a longer report text is cut to fit.
inline constexpr int kErrorReportUrlLimit = 2000;

// The address of an error report: the template with its two %s replaced, in order, by the
// percent-encoded report text (description directly followed by the message, CR LF as one line
// break) and the percent-encoded e-mail address. A template without exactly two %s, or one that
// does not give an http(s) address, is replaced by the default. The report text is cut so the
// address stays within kErrorReportUrlLimit characters.
QString BuildErrorReportUrl(const QString& urlTemplate, const QString& description, const QString& message,
                            const QString& email);

// The text with the values of password keys ("Password=", "pwd=", ...) masked and every
// occurrence of the given secrets replaced by "****".
QString MaskSecrets(const QString& text, const QStringList& secrets);

// The secrets of the running program that no error text may show: the database password and
// the remembered login password (empty without a program context).
QStringList ProgramSecrets();

} // namespace beacon
