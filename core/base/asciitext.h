#pragma once
// Case folding of ASCII letters only. Names (columns, parameters, XML elements, connection
// types) are compared this way so that a name with national letters stays exactly as written,
// whatever the process locale, and "I" never becomes a dotless i.
#include <QString>

namespace beacon {

// The text with A-Z lower-cased and every other character kept. A text without capitals comes
// back shared, not copied; a null text comes back empty but not null.
QString AsciiLower(const QString& text);
// The text with a-z upper-cased and every other character kept.
QString AsciiUpper(const QString& text);
// Whether the text, its A-Z lower-cased, equals a name already kept lower-cased: a look-up by
// name without a lower-cased copy of the name asked for (inline: every field look-up runs it).
inline bool EqualsAsciiLowered(const QString& lowered, const QString& text)
{
    const qsizetype size = lowered.size();
    if (text.size() != size)
        return false;
    const char16_t* k = reinterpret_cast<const char16_t*>(lowered.constData());
    const char16_t* a = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = a[i] >= u'A' && a[i] <= u'Z' ? char16_t(a[i] + (u'a' - u'A')) : a[i];
        if (k[i] != c)
            return false;
    }
    return true;
}

} // namespace beacon
