/*
 * Checks and upper-cases a new login name, adds the user through the Firebird services manager,
 * and builds and runs the grants that give it rights on the client's database. GrantClientRights
 * reads the names of non-system relations, non-package procedures and generators through Names. It
 * builds one GRANT per object, with the object quoted and the grantee bare, runs them all inside
 * RunInBracket and returns the list. Because GrantClientRights calls NewLoginName again, an
 * unusable name throws AbortError before any query runs.
 */
#include "connmgr/firebirdlogin.h"

#include "base/errors.h"
#include "db/dbmodel.h"
#include "records/recordbase.h"

#include <QRegularExpression>

namespace beacon {

namespace {

// The first column of every row of a query, trimmed (system tables pad names with blanks).
QStringList Names(TZelDBModel& model, const QString& sql)
{
    TZelSelector selector(&model);
    selector.SQL << sql;
    selector.Execute();
    QStringList names;
    for (const auto& row : selector.Rows)
        names << row->GetField(0)->GetText().trimmed();
    return names;
}

} // namespace

QString NewLoginName(const QString& text)
{
    // Static, so the pattern is built once. The anchors make the whole trimmed text match: one
    // letter plus at most 30 more gives the 31-character limit. For example, "obeacon" passes and
    // "1abc" or "jméno" throws.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    const QString name = text.trimmed();
    if (!identifier.match(name).hasMatch())
        throw AbortError(QStringLiteral("Login \"%1\" nelze použít: musí začínat písmenem a obsahovat jen písmena bez "
                                        "diakritiky, číslice, \"_\" nebo \"$\" (nejvýše 31 znaků).")
                             .arg(name));
    // Upper-cased only after the check, so the message quotes the text as the user typed it.
    return name.toUpper();
}

QString QuotedIdentifier(const QString& name)
{
    QString quoted = name;
    // For example, a"b becomes "a""b", and the result is "a""b" wrapped in outer quotes.
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

void AddFirebirdUser(const fb::ServiceParams& administrator, const QString& name, const QString& password)
{
    fb::ServiceManager services(administrator);
    services.addUser(name, password);
}

QStringList GrantClientRights(TZelDBModel& model, const QString& loginName)
{
    // The grantee is the checked, upper-cased name, unquoted: the principal the services API made.
    const QString grantee = NewLoginName(loginName);
    // Shared by the relation and generator queries. COALESCE makes a null system flag count as a
    // user object, and ORDER BY 1 puts the statements in name order.
    const QString userObjects = QStringLiteral(" WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
    QStringList statements;
    for (const QString& relation : Names(model, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS") + userObjects))
        statements << QStringLiteral("GRANT ALL ON %1 TO %2").arg(QuotedIdentifier(relation), grantee);
    // Procedures of packages are granted with their package; the schema has none.
    const QString procedures = QStringLiteral("SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                              "AND RDB$PACKAGE_NAME IS NULL ORDER BY 1");
    for (const QString& procedure : Names(model, procedures))
        statements << QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO %2").arg(QuotedIdentifier(procedure), grantee);
    for (const QString& generator : Names(model, QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS") + userObjects))
        statements << QStringLiteral("GRANT USAGE ON GENERATOR %1 TO %2").arg(QuotedIdentifier(generator), grantee);
    // All three reads finish before the first GRANT runs, because the list is complete at this
    // point.
    RunInBracket(model, [&] {
        for (const QString& statement : statements)
            model.ExecSQL({statement});
    });
    return statements;
}

} // namespace beacon
