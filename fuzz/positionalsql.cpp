// Fuzz target: the rewriting of named parameters into positional '?' markers for the Firebird
// client and ODBC. The input is a statement (UTF-8). The rewritten text must read as the same
// statement with one '?' per parameter: the same tokens in the same order with each ":name" a '?'
// (so no literal, comment or quoted name changed its extent), a name for each marker that was a
// parameter, and nothing left to rewrite.
#include "fuzzfiles.h"
#include "positionalsql.h"
#include "sqlscanner.h"

using namespace beacon::sql;

namespace {

// The token kinds and texts, each parameter as the '?' that replaces it.
QStringList tokensOf(const QString& text, QStringList* names)
{
    QStringList tokens;
    for (const Token& token : Tokenize(text)) {
        const QString piece = text.mid(token.start, token.length);
        if (token.kind == TokenKind::Parameter) {
            tokens << QStringLiteral("O?");
            if (names)
                *names << piece.mid(1);
        } else {
            tokens << QString::number(int(token.kind)) + piece;
            if (names && token.kind == TokenKind::Other && piece == u"?")
                *names << QString();
        }
    }
    return tokens;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const PositionalSql positional = ToPositional(sql);
    QStringList names;
    QStringList before = tokensOf(sql, &names);
    before.replaceInStrings(QStringLiteral("11?"), QStringLiteral("O?")); // a '?' already positional
    QStringList after = tokensOf(positional.sql, nullptr);
    after.replaceInStrings(QStringLiteral("11?"), QStringLiteral("O?"));
    FUZZ_CHECK(before == after);
    FUZZ_CHECK(positional.names == names);
    const PositionalSql again = ToPositional(positional.sql);
    FUZZ_CHECK(again.sql == positional.sql);
    FUZZ_CHECK(again.names.size() == positional.names.size());
    for (const QString& name : again.names)
        FUZZ_CHECK(name.isEmpty());
    return 0;
}
