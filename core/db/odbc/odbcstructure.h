#pragma once
// Reading a table's definition (columns and indexes) through ODBC: the columns as the driver
// describes the result of "SELECT * FROM t WHERE 1=0", the primary key and the indexes from the
// driver manager's catalogue functions.
#include "db/odbc/odbcconnection.h"
#include "db/tabledefinitions.h"

namespace beacon {

// How column types become kinds: the ADO table of the structure reader (anything unknown reads as
// a text), or the BDE one (an unknown type fails with "**** Neznamy typ " and the column).
enum class OdbcStructureRule { Ado, Bde };

// Clears the definition and fills it from the table: columns in table order with kind, length,
// scale and not-null (a primary-key column is always not-null), then the indexes with their
// option bits, the primary one first; index column names lower-cased.
void ReadOdbcTableStructure(OdbcConnection& connection, const QString& table, TZelTableProperties& properties,
                            OdbcStructureRule rule);

} // namespace beacon
