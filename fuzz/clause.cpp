// Fuzz target: the checks of saved queries' filter clauses and their pieces (comparators,
// connectives, the texts before and after a condition), which run on texts that other users saved.
// The input is UTF-8 lines: a clause, a comparator, a connective and a bracket text. A clause the
// check accepts stays accepted in the brackets it is used in and after its parameters are rewritten
// for the back-end, and nothing inside those brackets can close them early; a canonical
// comparator or connective is accepted again as it stands.
#include "base/errors.h"
#include "definitions/savedqueries.h"
#include "fuzzfiles.h"
#include "positionalsql.h"
#include "sqlscanner.h"

#include <QRegularExpression>

using namespace beacon;

namespace {

bool accepted(const QString& clause)
{
    try {
        CheckFilterClause(clause);
        return true;
    } catch (const AbortError&) {
        return false;
    }
}

template <typename Check>
void checkCanonical(Check check, const QString& caption)
{
    try {
        const QString canonical = check(caption);
        FUZZ_CHECK(check(canonical) == canonical);
    } catch (const AbortError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    const QString clause = lines.value(0);
    if (accepted(clause)) {
        const QString used = u'(' + clause + u')';
        FUZZ_CHECK(accepted(used));
        FUZZ_CHECK(accepted(QStringLiteral("typ = 3 AND ") + used));
        FUZZ_CHECK(accepted(sql::ToPositional(used).sql));
        const std::vector<sql::Token> tokens = sql::Tokenize(used);
        FUZZ_CHECK(tokens.front().kind == sql::TokenKind::Open && tokens.back().kind == sql::TokenKind::Close);
        for (size_t i = 1; i + 1 < tokens.size(); ++i)
            FUZZ_CHECK(tokens[i].depth >= 1);
    }
    checkCanonical(CheckComparator, lines.value(1));
    checkCanonical(CheckConnective, lines.value(2));
    try {
        const QString bracket = CheckBracketText(lines.value(3));
        FUZZ_CHECK(bracket == lines.value(3));
        // Only brackets, blanks and NOT: no word of its own reaches the clause.
        QString rest = bracket;
        rest.remove(QRegularExpression(QStringLiteral("\\bNOT\\b"), QRegularExpression::CaseInsensitiveOption));
        for (QChar c : rest)
            FUZZ_CHECK(c.isSpace() || c == u'(' || c == u')');
    } catch (const AbortError&) {
    }
    return 0;
}
