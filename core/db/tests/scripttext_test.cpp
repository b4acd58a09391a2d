// Cutting script lines at line breaks and removing "//" comments outside quoted texts.
#include "db/scripttext.h"

#include "qstringprint.h"

#include <gtest/gtest.h>

using namespace beacon;

namespace {

// One row of a table-driven check: a label, the lines handed to the function and the lines it must
// return. Both tests below use it, so each test body is a single loop.
struct SplitCase
{
    // Printed after a failing EXPECT_EQ, so the bad row can be told apart from the others that run
    // in the same test.
    const char* name;
    QStringList input;
    QStringList expected;
};

// Each input line is cut at CR LF, at a lone CR and at a lone LF, so one input line can give
// several output lines. A tab turns into a space and other control characters vanish, so
// "select\tx\tfrom t" comes back as "select x from t". A break at the very end still yields one
// more, empty, line.
TEST(SplitLinesAtCR, CutsAtLineBreaksAndDropsControlCharacters)
{
    const SplitCase cases[] = {
        {"crlf", {QStringLiteral("a;\r\nb;")}, {QStringLiteral("a;"), QStringLiteral("b;")}},
        {"cr alone", {QStringLiteral("a\rb")}, {QStringLiteral("a"), QStringLiteral("b")}},
        // A Linux text must not glue two lines together (a comment would then eat the next line).
        {"lf alone", {QStringLiteral("a; // x\nb;")}, {QStringLiteral("a; // x"), QStringLiteral("b;")}},
        {"empty line kept", {QStringLiteral("a\r\n\r\nb")}, {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"tab separates words", {QStringLiteral("select\tx\tfrom t")}, {QStringLiteral("select x from t")}},
        {"other control characters dropped", {QStringLiteral("a\x01" "b\x1f" "c")}, {QStringLiteral("abc")}},
        {"several input lines", {QStringLiteral("a"), QStringLiteral("b\r\nc")},
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"trailing break gives an empty last line", {QStringLiteral("a\r\n")}, {QStringLiteral("a"), QString()}},
    };
    // EXPECT_EQ does not stop the test, so every row runs and reports even after an earlier row
    // fails.
    for (const SplitCase& c : cases)
        EXPECT_EQ(SplitLinesAtCR(c.input), c.expected) << c.name;
}

// Quote state is carried from one line to the next. In "quote spans lines" the second line begins
// inside the single quote left open by the first, so its "//" stays. The quote closes there, so
// the third line is cut whole. A doubled '' stays inside the quote, and a ' inside double quotes
// does not open one.
TEST(StripSQLComments, CutsOnlyOutsideQuotes)
{
    const SplitCase cases[] = {
        {"plain comment", {QStringLiteral("select 1; // note")}, {QStringLiteral("select 1; ")}},
        {"comment-only line", {QStringLiteral("// all of it")}, {QString()}},
        {"inside single quotes", {QStringLiteral("insert into t values ('http://x'); // c")},
         {QStringLiteral("insert into t values ('http://x'); ")}},
        {"inside double quotes", {QStringLiteral("select \"a//b\" from t")}, {QStringLiteral("select \"a//b\" from t")}},
        {"apostrophe inside double quotes", {QStringLiteral("select \"it's\" // c")}, {QStringLiteral("select \"it's\" ")}},
        {"doubled quote", {QStringLiteral("values ('it''s // not') // yes")}, {QStringLiteral("values ('it''s // not') ")}},
        {"single slash stays", {QStringLiteral("select a / b from t")}, {QStringLiteral("select a / b from t")}},
        // A quote opened on one line goes on over the next.
        {"quote spans lines",
         {QStringLiteral("insert into t values ('first"), QStringLiteral("// still text');"),
          QStringLiteral("// comment")},
         {QStringLiteral("insert into t values ('first"), QStringLiteral("// still text');"), QString()}},
        // Quotes inside a removed comment do not open a quoted text.
        {"quote inside comment",
         {QStringLiteral("a // it's"), QStringLiteral("b // c")},
         {QStringLiteral("a "), QStringLiteral("b ")}},
    };
    // The same rows also pin down that the text before a cut keeps its trailing blank, as "select
    // 1; " shows.
    for (const SplitCase& c : cases)
        EXPECT_EQ(StripSQLComments(c.input), c.expected) << c.name;
}

} // namespace
