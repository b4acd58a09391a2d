#pragma once
// Named parameters for the engines and drivers that only know positional '?' markers (the
// Firebird client, ODBC). The rewriting asks the SQL scanner what is a parameter, so every
// back-end binds the same markers that every check of the text saw.
#include <QString>
#include <QStringList>

namespace beacon::sql {

struct PositionalSql
{
    QString sql;       // the statement with every ":name" replaced by '?'
    QStringList names; // one entry per '?' in order; empty for a '?' that was already positional
};

// Replaces each ":name" (a colon followed by a word, as the SQL scanner reads it) by '?'. Text
// inside literals (also q'..'), "..." identifiers, -- line comments and /* */ comments is left
// alone, so a colon in a string or a comment never becomes a parameter; nor does a "::" cast.
PositionalSql ToPositional(const QString& sql);

} // namespace beacon::sql
