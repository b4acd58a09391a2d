#pragma once
// The database of the core's tests: a copy of a template that the build makes once from the
// shipped server update scripts, so every test starts on the schema a first start would make.
//     beacon::fbtest::TestDatabase db(beacon::coretest::SchemaTemplate());
#include <QString>

namespace beacon::coretest {

// The path of the template database with the shipped schema.
QString SchemaTemplate();

} // namespace beacon::coretest
