#pragma once
// A new Firebird login for the client's database: the user is added to the server's security
// database through the services API with the administrator's name and password (asked for when
// needed, never stored), then given the rights the client needs on every object of the database:
// all rights on tables and views, EXECUTE on procedures and USAGE on generators, since every insert
// draws its key from a generator.
//
// Firebird keeps an unquoted user name upper-cased, and a GRANT to a quoted name grants to that
// exact spelling, another principal than the one the services API made. So the name is checked to
// be a plain identifier and upper-cased once, and that one spelling is used for the user and every
// grant; object names are quoted with their stored spelling.
#include "fbservice.h"

#include <QString>
#include <QStringList>

namespace beacon {

class TZelDBModel;

// The name the login is created and granted under: the text trimmed and upper-cased. AbortError with
// a message for the user when it is not a plain identifier (a letter, then letters, digits, "_" or
// "$", at most 31 characters, no diacritics).
QString NewLoginName(const QString& text);

// A name as a quoted identifier, inner double quotes doubled.
QString QuotedIdentifier(const QString& name);

// Adds the user on the server (fb::Error when the service refuses, e.g. for an existing user).
void AddFirebirdUser(const fb::ServiceParams& administrator, const QString& name, const QString& password);

// Grants the login every right the client needs on every non-system table, view, procedure and
// generator of the connected database, in one transaction. Returns the statements run. Failures
// propagate after the grants are rolled back.
QStringList GrantClientRights(TZelDBModel& model, const QString& loginName);

} // namespace beacon
