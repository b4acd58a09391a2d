/*
 * Builds the address of an error report and clears error texts of secrets. BuildErrorReportUrl
 * checks the caller's template with TemplateParts and falls back to the default one when it is
 * unusable. It then percent-encodes the report text and the e-mail address into the template's
 * three fixed pieces, and shortens the report text by a binary search until the whole address fits
 * kErrorReportUrlLimit. MaskSecrets takes a list of secret values, such as the one ProgramSecrets
 * reads from the program's context.
 */
#include "shell/errors/errorreport.h"

#include "base/appcontext.h"
#include "base/uiservices.h"
#include "db/statements.h"

#include <QUrl>

#include <optional>

namespace beacon {

QString DefaultErrorReportUrl()
{
    return WebServerPage(CurrentAppContext(), QStringLiteral("/cz/cz_intmsg-form.asp?emsgtxt=%s&emsgmai=%s"));
}

namespace {

const QString kPlaceholder = QStringLiteral("%s");

// The template split at its two placeholders, or nothing when it is not a usable template.
std::optional<QStringList> TemplateParts(const QString& urlTemplate)
{
    // Exactly two placeholders give three parts, for example "a%sb%sc" gives "a", "b" and "c"; a
    // template with one or three "%s" gives two or four parts and is rejected.
    const QStringList parts = urlTemplate.trimmed().split(kPlaceholder);
    if (parts.size() != 3)
        return std::nullopt;
    // The address is checked with each placeholder filled by a plain letter, so the check judges
    // only the template's fixed text.
    if (!IsWebAddress(parts.join(QStringLiteral("x"))))
        return std::nullopt;
    return parts;
}

QString Encode(const QString& value)
{
    // toPercentEncoding works on the UTF-8 bytes and escapes every reserved character, so the
    // result is plain ASCII and an encoded value cannot add a "&" or "=" of its own to the
    // address.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString BuildErrorReportUrl(const QString& urlTemplate, const QString& description, const QString& message,
                            const QString& email)
{
    std::optional<QStringList> parts = TemplateParts(urlTemplate);
    if (!parts)
        parts = TemplateParts(DefaultErrorReportUrl());
    QString report = description + message;
    report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    const QString encodedEmail = Encode(email);
    // The whole address with only the first reportLength characters of the report; the e-mail
    // address is always kept whole.
    const auto address = [&](qsizetype reportLength) {
        return parts->at(0) + Encode(report.left(reportLength)) + parts->at(1) + encodedEmail + parts->at(2);
    };
    QString url = address(report.size());
    if (url.size() > kErrorReportUrlLimit) {
        // The longest start of the report whose address fits.
        qsizetype fits = 0;
        qsizetype tooLong = report.size();
        // fits is the longest known length that fits and tooLong the shortest that does not. For a
        // 10-character report where 6 characters fit, the steps are 5 (fits), 7 (too long), 6
        // (fits), and the loop stops with fits 6 and tooLong 7.
        while (tooLong - fits > 1) {
            const qsizetype middle = (fits + tooLong) / 2;
            if (address(middle).size() <= kErrorReportUrlLimit)
                fits = middle;
            else
                tooLong = middle;
        }
        // A cut just after a high surrogate would keep half of a character, so that half is
        // dropped as well.
        if (fits > 0 && report.at(fits - 1).isHighSurrogate())
            --fits;
        url = address(fits);
    }
    return url;
}

QString MaskSecrets(const QString& text, const QStringList& secrets)
{
    QString masked = MaskPasswords(text);
    for (const QString& secret : secrets) {
        // An empty setting is skipped rather than searched for.
        if (!secret.isEmpty())
            masked.replace(secret, QStringLiteral("****"));
    }
    return masked;
}

QStringList ProgramSecrets()
{
    QStringList secrets;
    if (AppContext* context = CurrentAppContext()) {
        // Only settings with a value are added; without a program context the list stays empty.
        for (const char* name : {"connection-passwd", "usr-passwd"}) {
            const QString value = context->GetSetting(QLatin1String(name));
            if (!value.isEmpty())
                secrets << value;
        }
    }
    return secrets;
}

} // namespace beacon
