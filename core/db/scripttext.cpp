#include "db/scripttext.h"

#include "sqlscanner.h"

namespace beacon {

QStringList SplitLinesAtCR(const QStringList& lines)
{
    QStringList result;
    for (const QString& line : lines) {
        QString current;
        current.reserve(line.size());
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == u'\r' || c == u'\n') {
                result.append(current);
                current.clear();
                // CR LF is one line break, not two.
                if (c == u'\r' && i + 1 < line.size() && line.at(i + 1) == u'\n')
                    ++i;
            } else if (c == u'\t') {
                current.append(u' ');
            } else if (c.unicode() >= 0x20) {
                current.append(c);
            }
        }
        result.append(current);
    }
    return result;
}

QStringList StripSQLComments(const QStringList& lines)
{
    // The lines are read as one text so that a quoted text or a block comment may span lines; a
    // "//" comment ends at its line break, which stays.
    if (lines.isEmpty())
        return lines;
    const QString text = lines.join(u'\n');
    QString kept;
    kept.reserve(text.size());
    for (const sql::Token& token : sql::Tokenize(text, sql::Dialect{true})) {
        if (token.kind == sql::TokenKind::LineComment && text[token.start] == u'/')
            continue;
        kept += QStringView(text).mid(token.start, token.length);
    }
    return kept.split(u'\n');
}

} // namespace beacon
