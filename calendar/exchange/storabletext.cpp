/*
 * Makes text storable under a named character set, empty meaning WIN1250: a UTF8 set gets the text
 * unchanged, any other runs it through FitToCharacterSet, judging each character by whether the
 * set's codec encodes it. Codecs are cached per upper-cased name in a mutex-guarded static map; a
 * set whose codec cannot be built returns the text unchanged.
 */
#include "calendar/exchange/storabletext.h"

#include "base/codepagetext.h"
#include "fbclient.h"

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
        // Upper-casing the key lets "win1250" and "WIN1250" share one cached codec.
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
    return FitToCharacterSet(text, [&codec](QStringView character) {
               char buffer[16];
               // A negative result from encodeInto marks the character as one the set cannot hold.
               return codec->encodeInto(character, buffer, sizeof buffer) >= 0;
           }).text;
}

} // namespace beacon
