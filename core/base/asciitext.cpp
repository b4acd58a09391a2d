#include "base/asciitext.h"

namespace beacon {

QString AsciiLower(const QString& text)
{
    // Names are mostly lower-case already; they are then shared, not copied.
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    qsizetype first = 0;
    while (first < size && !(data[first] >= u'A' && data[first] <= u'Z'))
        ++first;
    if (first == size) {
        if (!text.isNull())
            return text;
        QString empty = text;
        empty.detach(); // a null text comes back empty but not null, as it always did
        return empty;
    }
    QString out = text;
    QChar* p = out.data();
    for (qsizetype i = first; i < size; ++i)
        if (p[i] >= QLatin1Char('A') && p[i] <= QLatin1Char('Z'))
            p[i] = QChar(p[i].unicode() + ('a' - 'A'));
    return out;
}

QString AsciiUpper(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

} // namespace beacon
