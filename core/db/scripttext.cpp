#include "db/scripttext.h"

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
    QStringList result;
    result.reserve(lines.size());
    bool inSingle = false;
    bool inDouble = false;
    for (const QString& line : lines) {
        qsizetype cut = line.size();
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == u'\'' && !inDouble)
                inSingle = !inSingle;
            else if (c == u'"' && !inSingle)
                inDouble = !inDouble;
            else if (c == u'/' && !inSingle && !inDouble && i + 1 < line.size()
                     && line.at(i + 1) == u'/') {
                cut = i;
                break;
            }
        }
        result.append(line.left(cut));
    }
    return result;
}

} // namespace beacon
