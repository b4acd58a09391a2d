// Fuzz target: update scripts. The input is a script file. One that loads is applied without a
// connection (every step is read and prepared, and fails at the database), and each command in it
// goes through the parameter substitution twice: with values that try to leave their quotes
// (quotes, comment marks, negative numbers) and with harmless values of the same kinds. The quoted
// texts and comments of both results must have the same shape: a value never ends a literal,
// starts a comment or changes what the statement does.
#include "base/errors.h"
#include "base/formatsettings.h"
#include "db/fields.h"
#include "db/updatescripts.h"
#include "fuzzfiles.h"

namespace {

using namespace beacon;

// The shape of an SQL text: one mark per quoted text or comment, in order. Quotes double inside
// their own kind of quoted text; "--" and "//" run to the end of the line, "/*" to "*/".
QString shapeOf(const QString& sql)
{
    enum class State { Normal, Single, Double, Line, Block } state = State::Normal;
    QString shape;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        switch (state) {
        case State::Normal:
            if (c == u'\'' || c == u'"') {
                state = c == u'\'' ? State::Single : State::Double;
                shape += c;
            } else if ((c == u'-' && next == u'-') || (c == u'/' && next == u'/')) {
                state = State::Line;
                shape += u'L';
                ++i;
            } else if (c == u'/' && next == u'*') {
                state = State::Block;
                shape += u'B';
                ++i;
            }
            break;
        case State::Single:
        case State::Double: {
            const QChar quote = state == State::Single ? u'\'' : u'"';
            if (c == quote && next == quote)
                ++i;
            else if (c == quote)
                state = State::Normal;
            break;
        }
        case State::Line:
            if (c == u'\n' || c == u'\r')
                state = State::Normal;
            break;
        case State::Block:
            if (c == u'*' && next == u'/') {
                state = State::Normal;
                ++i;
            }
            break;
        }
    }
    return shape;
}

struct Parameter
{
    QString name;
    int kind;
    QString hostile;
    QString harmless;
};

const std::vector<Parameter>& fixedParameters()
{
    static const std::vector<Parameter> parameters = {
        {QStringLiteral("TEXT"), zft_string, QStringLiteral("O'Re\"il-- /* *TEXT :identity\n'"), QStringLiteral("x")},
        {QStringLiteral("CISLO"), zft_integer, QStringLiteral("-5"), QStringLiteral("5")},
        {QStringLiteral("CASTKA"), zft_float, QStringLiteral("-0,5"), QStringLiteral("5")},
        {QStringLiteral("DATUM"), zft_date, QStringLiteral("1.2.2024"), QStringLiteral("1.2.2024")},
        {QStringLiteral("PRAZDNY"), zft_string, QString(), QString()},
    };
    return parameters;
}

// The parameters a task gives its command: the fixed ones, then the task's own <Params> children.
std::vector<Parameter> parametersOf(TWRXMLItem& command)
{
    std::vector<Parameter> parameters = fixedParameters();
    TWRXMLList* task = command.Owner();
    TWRXMLItem* params = task ? task->FindPath(QStringLiteral("Params"), false) : nullptr;
    if (!params)
        return parameters;
    TWRXMLList& children = params->GetChildren();
    for (int i = 0; i < children.Count() && i < 16; ++i) {
        TWRXMLItem* param = children.GetItem(i);
        if (param->GetNodeType() != XMLNodeElement)
            continue;
        const QString value = param->GetText();
        parameters.push_back({param->GetNodeName(), zft_string, value,
                              TrimBlanks(value).isEmpty() ? QString() : QStringLiteral("x")});
    }
    return parameters;
}

void checkSubstitution(TWRXMLItem& command)
{
    const QString sql = command.GetText();
    const std::vector<Parameter> parameters = parametersOf(command);
    TZelFields hostile;
    TZelFields harmless;
    for (const Parameter& parameter : parameters) {
        hostile.AddField(parameter.name, parameter.kind, parameter.hostile);
        harmless.AddField(parameter.name, parameter.kind, parameter.harmless);
    }
    QString hostileSql;
    QString harmlessSql;
    try {
        hostileSql = SubstituteParams(sql, &hostile, -3);
        harmlessSql = SubstituteParams(sql, &harmless, 3);
    } catch (const AbortError&) {
        return;
    }
    if (shapeOf(hostileSql) != shapeOf(harmlessSql)) {
        std::fprintf(stderr, "a value changed the statement:\n%s\n%s\n", qPrintable(hostileSql), qPrintable(harmlessSql));
        std::abort();
    }
}

// Every <Command> element of the script, however deep its task is nested.
void checkCommands(TWRXMLList& list, int depth)
{
    if (depth > 64)
        return;
    for (int i = 0; i < list.Count(); ++i) {
        TWRXMLItem* item = list.GetItem(i);
        if (item->GetNodeType() != XMLNodeElement)
            continue;
        if (item->GetNodeName().compare(QLatin1String("Command"), Qt::CaseInsensitive) == 0)
            checkSubstitution(*item);
        checkCommands(item->GetChildren(), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = writeScratchFile(QStringLiteral("fuzz.xml"), data, size);
    TKobUpdateXMLList list(scratchFolder());
    list.Log = [](const QString&) {};
    list.AppName = QStringLiteral("fuzz");
    TKobUpdateXMLItem script(&list);
    script.SetFileName(path);
    script.DeleteOnFinish = false;
    try {
        script.Load();
    } catch (const AbortError&) {
        return 0;
    }
    (void)script.Side();
    (void)script.RecordName();
    checkCommands(script.GetItems(), 0);
    list.ApplyUpdateScript(script);
    return 0;
}
