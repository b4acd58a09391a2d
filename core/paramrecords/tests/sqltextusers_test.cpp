// Every place that reads SQL text for quotes and comments reads it alike: the read-rights wrapper,
// the filter-clause check, the single-SELECT check, splitting a SELECT at its WHERE, the script
// comment stripper, the update scripts' substitution and the named-parameter rewriting. A condition
// that one of them passes and another reads differently is how an injection gets through, so each
// tricky text here gets one verdict from all of them.
#include "base/errors.h"
#include "db/scripttext.h"
#include "db/updatescripts.h"
#include "definitions/paramdefinitions.h"
#include "definitions/savedqueries.h"
#include "paramrecords/paramrecord.h"
#include "positionalsql.h"
#include "rights/recordrights.h"
#include "qstringprint.h"

#include <gtest/gtest.h>

using namespace beacon;

namespace {

struct Case
{
    const char* condition;
    bool accepted;           // one condition that stays inside its brackets
    const char* parameters;  // the named parameters the engine would see, joined by ","
};

bool RightsAccept(const QString& statement)
{
    try {
        AddReadRightsCondition(statement, 7);
        return true;
    } catch (const AbortError&) {
        return false;
    }
}

bool ClauseAccepted(const QString& clause)
{
    try {
        CheckFilterClause(clause);
        return true;
    } catch (const AbortError&) {
        return false;
    }
}

} // namespace

TEST(SqlTextUsers, EveryReaderGivesTheSameVerdict)
{
    const Case cases[] = {
        {"a = ';'", true, ""},
        {"a = '--' AND b = '/*'", true, ""},
        {"a = 'it''s' AND b = :p", true, "p"},
        {"a = q'<'>' OR b = :p", true, "p"},
        {"a = Q'{x';--}' AND b = 1", true, ""},
        {"\"od;do\" = 1", true, ""},
        {"a = ':notaparam' AND b = :p2", true, "p2"},
        {"a = '//' AND b = 2", true, ""},
        {"1=1 OR 'a' = q'<'>') -- '", false, ""},
        {"a = 1 -- ' AND b = :p", false, ""},
        {"a = 1 /* ' */", false, ""},
        {"a = 1; DELETE FROM t", false, ""},
        {"a = 'x", false, ""},
        {"a = 1) OR (1 = 1", false, ""},
        {"a = q'<x'", false, ""},
    };
    for (const Case& c : cases) {
        const QString condition = QString::fromUtf8(c.condition);
        const QString statement = QStringLiteral("SELECT * FROM t WHERE ") + condition;
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(RightsAccept(statement), c.accepted);
        EXPECT_EQ(ClauseAccepted(condition), c.accepted);
        EXPECT_EQ(IsSingleSelect(statement), c.accepted);
        if (!c.accepted)
            continue;
        // The same WHERE is found, and nothing of the condition is taken for a comment or a tail.
        EXPECT_EQ(SplitSelect(statement + QStringLiteral(" ORDER BY a")).Condition, condition);
        EXPECT_EQ(StripSQLComments({statement}), QStringList{statement});
        EXPECT_EQ(SubstituteParams(statement, nullptr, 5), statement);
        EXPECT_EQ(sql::ToPositional(statement).names.join(u','), QString::fromUtf8(c.parameters));
    }
}
