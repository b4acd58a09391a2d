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

} // namespace beacon
