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

// Replaces each ":name" (a colon followed by a letter or '_', then letters, digits, '_' or '$')
// by '?'. Text inside '...' literals, "..." identifiers, -- line comments and /* */ comments is
// left alone, so a colon in a string or a comment never becomes a parameter.
PositionalSql toPositional(const QString& sql);

} // namespace beacon::fb
