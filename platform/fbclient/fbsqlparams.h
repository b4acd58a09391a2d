#pragma once
// Named parameters for the engine, which only knows positional '?' markers.
#include <QString>
#include <QStringList>

namespace beacon::fb {

struct PositionalSql
{
    QString sql;       // the statement with every ":name" replaced by '?'
    QStringList names; // one entry per '?' in order; empty for a '?' that was already positional
};

// Replaces each ":name" (a colon followed by a word, as the SQL scanner reads it) by '?'. Text
// inside literals (also q'..'), "..." identifiers, -- line comments and /* */ comments is left
// alone, so a colon in a string or a comment never becomes a parameter.
PositionalSql toPositional(const QString& sql);

} // namespace beacon::fb
