#pragma once
// Text from outside (a file, a feed) made storable in a database of a character set, by the rules of
// FitToCharacterSet (base/codepagetext.h): a character the set cannot hold becomes its nearest
// letters when the set holds them, else "?" (an emoji, a symbol). A set that holds every character
// (UTF8) takes the text as it is.
#include <QString>

namespace beacon {

// The Firebird character-set name of the connection ("WIN1250" when empty).
QString StorableText(const QString& text, const QString& charset);

} // namespace beacon
