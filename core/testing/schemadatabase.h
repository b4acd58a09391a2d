#pragma once
// The database of the core's tests: a copy of a template that the build makes once from the
// shipped server update scripts, so every test starts on the schema a first start would make.
//     beacon::fbtest::TestDatabase db(beacon::coretest::SchemaTemplate());
#include <QString>

namespace beacon::coretest {

// The path of the template database with the shipped schema.
QString SchemaTemplate();

// Takes away the calendars the shipped scripts make (and the definitions' references to them), for
// seeds that number calendars of their own from 1.
inline const char* const kWithoutShippedCalendars =
    "DELETE FROM parval WHERE reftbl = 14 AND refeid IN (SELECT ident FROM evical);\n"
    "UPDATE syspar SET stdusr = 0 WHERE stdusr <> 0;\n"
    "DELETE FROM evical;\n";

} // namespace beacon::coretest
