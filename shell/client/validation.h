#pragma once
// "Validace": removes parameter values (`parval`) whose record no longer exists, table by table
// of the records that keep parameter values. The organisation tree shares its table code with the
// calendars, so a value of that code is an orphan only when neither table has its record. A table
// this database does not have is left out: its code's values are not judged without it.
#include <QString>
#include <QStringList>

namespace beacon {

class TZelDBModel;

// The statements for a database with these tables (names compared in any case), in their order.
QStringList ValidationStatements(const QStringList& tableNames);

// Runs them on the connection in one bracket; a failure rolls all of them back and is raised.
// Returns the number of statements run.
int RunValidation(TZelDBModel& connection);

} // namespace beacon
