#pragma once
// The text forms of text-table files: how a value is escaped into one "|"-terminated piece of a
// row line, how a memo is escaped and cut into the 80-character LINE pieces of the memo file, how
// both are read back, and the windows-1250 code page every one of these files is written in.
//
// Escaping, character by character: line feed "\d", carriage return "\n", blank ".", "." "\.",
// "\" "\\", "|" "\/"; then "\M" ends the value. Reading turns "\M" into CR LF (which the field's
// text setter trims away), a bare "." into a blank, and drops a backslash with a character it
// does not know. So an escaped value holds no blank, no line break and no bare "|": a row is one
// line, split at every "|".
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace beacon {

QString EscapeText(const QString& text);
// The value of an escaped piece as the row reader gives it (a trailing "\M" becomes CR LF).
QString UnescapeText(QStringView text);

// Pieces are cut at this many characters.
constexpr int kTxtMemoPieceLength = 80;
// The memo text escaped, with one more "\M" appended, cut into pieces of 80 characters.
QStringList EscapeLines(const QString& text);
// The pieces joined and decoded; "\M" ends a line and the lines are joined without separator, so
// the memo's own line breaks come from its escaped CR and LF. With `complete`, tells whether the
// pieces end with the two "\M" every written memo ends with (false for a cut-off memo).
QString UnescapeLines(const QStringList& pieces, bool* complete = nullptr);

// The n-th (1-based) separator-terminated value of the line. When the line ends before the n-th
// separator, the text after the last separator (found = false).
QString GetValue(QStringView line, int n, QChar separator, bool* found = nullptr);
// The number of separators in the line.
int CountValues(QStringView line, QChar separator);

// Text-table files are windows-1250. The five bytes it leaves undefined (0x81, 0x83, 0x88, 0x90,
// 0x98) read as the control characters of the same numbers and are written back as those bytes.
// The bytes of the text; false in `ok` when a character has no byte in the code page, and then
// `bad` holds the first such character.
QByteArray EncodeCp1250(const QString& text, bool* ok, QString* bad = nullptr);
QString DecodeCp1250(const QByteArray& bytes);

} // namespace beacon
