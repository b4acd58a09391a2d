/*
 * Rebuilds the statement token by token, swapping each Parameter token for '?' and recording its
 * name without the colon.
 */
#include "positionalsql.h"

#include "sqlscanner.h"

namespace beacon::sql {

PositionalSql ToPositional(const QString& sql)
{
    PositionalSql out;
    out.sql.reserve(sql.size());
    for (const Token& token : Tokenize(sql)) {
        const QStringView text = QStringView(sql).mid(token.start, token.length);
        if (token.kind == TokenKind::Parameter) {
            out.names.append(text.mid(1).toString());
            out.sql += u'?';
            continue;
        }
        // A '?' already in the text gets an empty name so later names keep their places.
        if (token.kind == TokenKind::Other && text == u"?")
            out.names.append(QString());
        out.sql += text;
    }
    return out;
}

} // namespace beacon::sql
