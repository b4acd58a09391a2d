#include "calendar/exchange/storabletext.h"

#include "fbclient.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <QHash>
#include <QMutex>
#include <memory>

namespace beacon {

namespace {

bool HoldsEverything(const QString& charset)
{
    return charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0
           || charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
}

// The nearest Latin letters of one character (its code point), as ICU transliterates it.
QString Transliterated(const QString& character)
{
    static QMutex mutex;
    static std::unique_ptr<icu::Transliterator> latin;
    static bool made = false;
    const QMutexLocker lock(&mutex);
    if (!made) {
        made = true;
        UErrorCode status = U_ZERO_ERROR;
        latin.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            latin.reset();
    }
    if (!latin)
        return QString();
    icu::UnicodeString value(reinterpret_cast<const UChar*>(character.utf16()), int32_t(character.size()));
    latin->transliterate(value);
    return QString(reinterpret_cast<const QChar*>(value.getBuffer()), value.length());
}

} // namespace

QString StorableText(const QString& text, const QString& charset)
{
    const QString name = charset.isEmpty() ? QStringLiteral("WIN1250") : charset;
    if (HoldsEverything(name))
        return text;
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<beacon::fb::Codec>> codecs;
    std::shared_ptr<beacon::fb::Codec> codec;
    {
        const QMutexLocker lock(&mutex);
        codec = codecs.value(name.toUpper());
        if (!codec) {
            try {
                codec = std::make_shared<beacon::fb::Codec>(name);
            } catch (...) {
                return text; // a set this layer does not know: the database says what it refuses
            }
            codecs.insert(name.toUpper(), codec);
        }
    }
    char buffer[16];
    const auto holds = [&](QStringView part) { return codec->encodeInto(part, buffer, sizeof buffer) >= 0; };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, length);
        i += length;
        if (holds(character)) {
            out += character;
            continue;
        }
        const QString nearest = Transliterated(character.toString());
        bool fits = !nearest.isEmpty() && nearest != character;
        for (qsizetype k = 0; fits && k < nearest.size(); ++k)
            fits = holds(QStringView(nearest).mid(k, 1));
        out += fits ? nearest : QStringLiteral("?");
    }
    return out;
}

} // namespace beacon
