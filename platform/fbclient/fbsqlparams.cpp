/*
 * Rewrites named parameters into positional markers by walking the SQL scanner's tokens, so
 * literals and comments pass through unchanged.
 */
#include "fbsqlparams.h"

#include "sqlscanner.h"

namespace beacon::fb {

PositionalSql toPositional(const QString& sql)
{
    PositionalSql out;
    out.sql.reserve(sql.size());
    for (const sql::Token& token : sql::Tokenize(sql)) {
        const QStringView text = QStringView(sql).mid(token.start, token.length);
        if (token.kind == sql::TokenKind::Parameter) {
            out.names.append(text.mid(1).toString());
            out.sql += u'?';
            continue;
        }
        // An existing '?' gets an empty name, so names stays aligned with every marker.
        if (token.kind == sql::TokenKind::Other && text == u"?")
            out.names.append(QString());
        out.sql += text;
    }
    return out;
}

} // namespace beacon::fb
