#pragma once
// Text from outside (mail, calendars, feeds, imported files) fitted to the database's code page,
// windows-1250: a character the code page holds stays; one it cannot hold becomes its nearest
// letters (accents dropped, ligatures spread out, Cyrillic written in Czech letters, other
// scripts in Latin letters) or "?" when it has none (an emoji, a symbol, a byte that could not be
// decoded). Such text can always be stored; the caller that must lose nothing keeps the original
// beside it. The same rules fit text to any other single-byte character set of a connection.
#include <QString>
#include <QStringView>

#include <functional>

namespace beacon {

// Whether windows-1250 holds the character (its five unassigned bytes hold nothing).
bool CodePageHolds(char32_t c);

struct FittedText
{
    QString text;
    int replaced = 0; // characters that were replaced
};

FittedText FitToCodePage(const QString& text);

// Whether a character set holds one character (one code point: one or two UTF-16 units).
using CharacterHeld = std::function<bool(QStringView character)>;

// The same fitting for the character set that `holds` describes.
FittedText FitToCharacterSet(const QString& text, const CharacterHeld& holds);

} // namespace beacon
