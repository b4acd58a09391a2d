#pragma once
// Files of the folder databases (text tables, XML tables): the folder a database string names, the
// path of a table's file in it, and saving a file so that a crash never leaves it half written.
//
// A table name comes from statements and definitions, which may come from outside: it must be a
// plain identifier before it becomes part of a path, so no name leaves the database folder. The
// folders were made on Windows, where file names ignore case; a table file is therefore found
// whatever the case of its name on disk.
#include <QByteArray>
#include <QString>
#include <functional>

namespace beacon {

// The folder of a folder database, with "/" separators and ending with "/". Backslashes of a
// database string written on Windows become "/".
QString DatabaseFolder(const QString& database);

// The path of a file in the folder (which ends with "/"): the file of exactly that name when it
// exists, else one whose name differs only in the case of ASCII letters, else the exact name (for a
// file about to be made). The name must be a plain file name; a name with a separator or ".." is a
// programmer's error.
QString FolderFilePath(const QString& folder, const QString& fileName);

// Throws AbortError unless the table name is a plain SQL identifier.
void CheckTableFileName(const QString& table);

// Replaces the file with the bytes: they are written to a temporary file in the same folder, which
// then takes the file's place, so a reader sees the old file or the new one, never a torn one.
// AbortError naming the file when it cannot be done (the old file is then untouched).
void SaveFileAtomically(const QString& path, const QByteArray& bytes);

struct TZelStatement;

// The text the statement log shows for a change of a folder database: the statement the SQL
// back-ends would run for it (values stay placeholders). A name no statement can hold gives just
// the verb and the table, so logging never fails a change that has been made.
QString FileTableLogText(const std::function<TZelStatement()>& makeStatement, const QString& verb, const QString& table);

} // namespace beacon
