/*
 * Loads XML update scripts from a folder, orders them by build, order and file name, and runs each
 * one's SQL tasks or message against a database connection. Runs are recorded in the srvupd table
 * so that once-per-database scripts, and the tasks inside them, are not repeated.
 * TKobUpdateXMLList reads the folder and checks that each path lies under the allowed roots.
 * TKobUpdateXMLItem holds one parsed script with its connection and failure count, and the
 * TKobBodyUpdate actions execute it, with SubstituteParams putting values into command text
 * according to where each occurrence stands in the SQL. RunServerScripts walks builds from the
 * first pending one to the program's build, stopping at the first failing build, and RunUpdates
 * then runs the client folder on a worker's own connection.
 */
#include "db/updatescripts.h"

#include "sqlscanner.h"

#include "base/appcontext.h"
#include "base/utilities.h"
#include "base/errors.h"
#include "base/formatsettings.h"
#include "db/dbmodel.h"
#include "base/uiservices.h"
#include "db/fields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <map>

namespace beacon {

namespace {

// Marks error lines in the log. Fail, LoadFolder and the run functions all put it in front of
// their messages.
const QString kErrorPrefix = QStringLiteral("!!!ERROR!!! ");

// Ends the open bracket of a failed step; the step's own error is what gets reported.
void RollBackQuietly(TZelDBModel& db)
{
    // With no open bracket there is nothing to roll back. An exception from the rollback itself is
    // swallowed so the step's own error stays the one reported.
    if (!db.InBracket())
        return;
    try {
        db.RollbackWork();
    } catch (const std::exception&) {
    }
}

// Turns native separators into forward slashes and adds a trailing slash, so "C:\app\XML" becomes
// "C:/app/XML/". An empty folder stays empty rather than becoming "/".
QString WithSlash(const QString& folder)
{
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    return path;
}

// Whether the real path (links resolved) lies inside one of the roots.
bool InsideRoots(const QString& path, const QStringList& roots)
{
    // canonicalFilePath is empty for a path that does not exist, so a missing file is never inside
    // any root.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return false;
    for (const QString& root : roots) {
        const QString realRoot = QFileInfo(root).canonicalFilePath();
        if (realRoot.isEmpty())
            continue;
        // Comparing against the root plus a slash keeps "/app/xml2" from matching the root
        // "/app/xml". The equality case admits the root itself.
        if (real == realRoot || real.startsWith(WithSlash(realRoot)))
            return true;
    }
    return false;
}

// The element children of an item (comments and other nodes left out).
std::vector<TWRXMLItem*> ElementChildren(TWRXMLItem& item)
{
    std::vector<TWRXMLItem*> result;
    TWRXMLList& children = item.GetChildren();
    for (int i = 0; i < children.Count(); ++i) {
        TWRXMLItem* child = children.GetItem(i);
        if (child->GetNodeType() == XMLNodeElement)
            result.push_back(child);
    }
    return result;
}

// The value of an attribute of the item's element, its name matched in any case.
QString AttributeValue(TWRXMLItem& item, const QString& name)
{
    TWRXMLList& attributes = item.GetAttributes();
    for (int i = 0; i < attributes.Count(); ++i) {
        TWRXMLItem* attribute = attributes.GetItem(i);
        // The first matching attribute wins. A missing attribute gives an empty string, which
        // KindOfDataType maps to a string field.
        if (attribute->GetNodeName().compare(name, Qt::CaseInsensitive) == 0)
            return attribute->GetText();
    }
    return QString();
}

// The field kind a `DataType` stands for.
int KindOfDataType(const QString& dataType)
{
    // The name is trimmed and lower-cased, so " ftInteger " gives zft_integer. Any other name, an
    // empty one included, falls back to zft_string.
    const QString type = dataType.trimmed().toLower();
    if (type == QLatin1String("ftautoinc"))
        return zft_autoinc;
    if (type == QLatin1String("ftstream"))
        return zft_stream;
    if (type == QLatin1String("ftinteger"))
        return zft_integer;
    if (type == QLatin1String("ftfloat"))
        return zft_float;
    if (type == QLatin1String("ftdate"))
        return zft_date;
    if (type == QLatin1String("ftdatetime"))
        return zft_datetime;
    return zft_string;
}

// Characters that may continue a name. This is what tells ":identity" apart from a longer name
// such as ":identity2".
bool IsNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
        || c == u'$';
}

// The parameter fields in the order names are tried: longer names first, list order among equal
// lengths (so the first field of a name wins).
std::vector<const TZelField*> NamesLongestFirst(const TZelFields* params)
{
    // Fields with empty names are dropped, since a star followed by nothing would otherwise match
    // at every star.
    std::vector<const TZelField*> fields;
    if (params) {
        for (const auto& field : *params) {
            if (!field->Name().isEmpty())
                fields.push_back(field.get());
        }
    }
    // Longest first, so with fields "a" and "ab" the text "*abc" is matched by "ab". Because the
    // sort is stable, the earlier of two same-named fields is the one tried.
    std::stable_sort(fields.begin(), fields.end(), [](const TZelField* a, const TZelField* b) {
        return a->Name().size() > b->Name().size();
    });
    return fields;
}

// A value put where SQL expects a literal.
QString LiteralOf(const TZelField& field)
{
    // A binary stream cannot be written into the command text and throws, as does any kind not
    // listed here. The AbortError becomes the task's failure where it is caught.
    switch (field.Kind()) {
    case zft_stream:
        throw AbortError(QStringLiteral("Parametr %1 obsahuje binární data a nelze jej vložit do příkazu")
                             .arg(field.Name()));
    case zft_integer:
    case zft_string:
    case zft_date:
    case zft_datetime:
    case zft_float:
    case zft_autoinc:
    case zft_memo:
    case zft_boolean:
    case zft_smallint:
        break;
    default:
        throw AbortError(QStringLiteral("Parametr %1 nemá hodnotu, kterou lze vložit do příkazu").arg(field.Name()));
    }
    // A value left blank by TrimBlanks becomes NULL, so an empty integer parameter yields "NULL"
    // instead of nothing between the operators.
    if (TrimBlanks(field.GetText()).isEmpty())
        return QStringLiteral("NULL");
    return field.GetSQLValue();
}

// Appends SQL put in outside quotes. A negative number right after a minus ("1-*n" with n = -5)
// would make "--" and comment out the rest of the statement, so a blank goes between them.
void AppendCode(QString& out, const QString& code)
{
    if (code.startsWith(u'-') && out.endsWith(u'-'))
        out += u' ';
    out += code;
}

// Doubles every occurrence of the quote so the value can stand inside a literal or name of that
// quote: O'Brien inside single quotes becomes O''Brien.
QString Doubled(const QString& text, QChar quote)
{
    QString result = text;
    result.replace(quote, QString(2, quote));
    return result;
}

// Copies a field into the list (value, date and stream bytes included).
void AppendCopy(TZelFields& list, const TZelField& field)
{
    // Makes a field of the same name and kind in the list, then has it take the source's contents.
    TZelField* copy = list.AddField(field.Name(), field.Kind());
    copy->Assign(field);
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Substitution

namespace {

// Copies a piece of the command, putting values in for "*name" and the identity for
// ":identity"; render gives the text of a field for the place the piece stands in, and inCode says
// the piece is SQL outside quotes and comments.
void SubstituteInPiece(QStringView piece, const std::vector<const TZelField*>& fields, int identity,
                       const std::function<QString(const TZelField&)>& render, bool inCode, QString& out)
{
    // Compared case-insensitively, so ":IDENTITY" is replaced too.
    static const QString identityToken = QStringLiteral(":identity");
    const qsizetype n = piece.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = piece[i];
        // A star is replaced only when a field name follows it directly; otherwise it falls
        // through and is copied, so the star in "SELECT * FROM t" stays as it is.
        if (c == u'*') {
            const TZelField* match = nullptr;
            for (const TZelField* field : fields) {
                // This is a prefix match that does not look past the name. With a single field
                // "a", the text "*ab" becomes a's value followed by "b".
                if (piece.mid(i + 1, field->Name().size()).compare(field->Name(), Qt::CaseInsensitive) == 0) {
                    match = field;
                    break;
                }
            }
            if (match) {
                if (inCode)
                    AppendCode(out, render(*match));
                else
                    out += render(*match);
                i += 1 + match->Name().size();
                continue;
            }
        }
        // The token must not be followed by a name character, so ":identity_no" is left alone. The
        // i + size >= n test covers the token ending the piece.
        if (c == u':' && piece.mid(i, identityToken.size()).compare(identityToken, Qt::CaseInsensitive) == 0
            && (i + identityToken.size() >= n || !IsNameChar(piece[i + identityToken.size()]))) {
            if (inCode)
                AppendCode(out, QString::number(identity));
            else
                out += QString::number(identity);
            i += identityToken.size();
            continue;
        }
        // Anything that is neither a star match nor the identity token is copied one character at
        // a time.
        out += c;
        ++i;
    }
}

} // namespace

// Tokenizes the command so that each occurrence is rendered for where it stands. In code a value
// goes in as an SQL literal, inside '...' or "..." it goes in with that quote doubled, and inside
// other literals it goes in raw. Comments are copied untouched, with nothing substituted in them.
QString SubstituteParams(const QString& command, const TZelFields* params, int identity)
{
    const std::vector<const TZelField*> fields = NamesLongestFirst(params);
    const std::vector<sql::Token> tokens = sql::Tokenize(command, sql::Dialect{true});
    QString out;
    out.reserve(command.size());
    const auto code = [](const TZelField& field) { return LiteralOf(field); };
    const auto inSingle = [](const TZelField& field) { return Doubled(field.GetText(), u'\''); };
    const auto inDouble = [](const TZelField& field) { return Doubled(field.GetText(), u'"'); };
    // Every branch advances k: quoted tokens and comments by one, and code by the whole run it
    // takes.
    std::size_t k = 0;
    while (k < tokens.size()) {
        const sql::Token& token = tokens[k];
        const QStringView text = QStringView(command).mid(token.start, token.length);
        if (token.IsComment()) {
            out += text;
            ++k;
        } else if (token.kind == sql::TokenKind::QuotedName) {
            SubstituteInPiece(text, fields, identity, inDouble, false, out);
            ++k;
        } else if (token.kind == sql::TokenKind::Literal && text.front() == u'\'') {
            SubstituteInPiece(text, fields, identity, inSingle, false, out);
            ++k;
        } else if (token.kind == sql::TokenKind::Literal) {
            // q'<...>': nothing is doubled there, so a value must not hold the literal's end.
            const QString end = text.size() > 2 ? QString(text[text.size() - 2]) + u'\'' : QString();
            const auto raw = [&end](const TZelField& field) {
                if (!end.isEmpty() && field.GetText().contains(end))
                    throw AbortError(QStringLiteral("Hodnotu parametru %1 nelze vložit do textu %2")
                                         .arg(field.Name(), end));
                return field.GetText();
            };
            SubstituteInPiece(text, fields, identity, raw, false, out);
            ++k;
        } else {
            // A run of code up to the next quoted text or comment.
            const qsizetype start = token.start;
            // Consecutive code tokens are taken as one piece that runs from the first token's
            // start to the start of the next quoted token or comment, or to the end of the
            // command. The whitespace between tokens is therefore copied too.
            while (k < tokens.size() && !tokens[k].IsComment() && tokens[k].kind != sql::TokenKind::Literal
                   && tokens[k].kind != sql::TokenKind::QuotedName)
                ++k;
            const qsizetype end = k < tokens.size() ? tokens[k].start : command.size();
            SubstituteInPiece(QStringView(command).mid(start, end - start), fields, identity, code, true, out);
        }
    }
    return out;
}

// ------------------------------------------------------------------------------------------------
// TKobUpdateXMLItem

TKobUpdateXMLItem::TKobUpdateXMLItem(TKobUpdateXMLList* owner) : Owner(owner)
{
    RefuseExternalEntities();
}

void TKobUpdateXMLItem::Load()
{
    TWRMainXML::Load();
    bool ok = false;
    // The build defaults to 0 and must parse as a number. Otherwise the throw names the file, and
    // LoadFolder turns it into a load error.
    const QString buildText = TrimBlanks(GetItems().ReadValue(QStringLiteral("ApplicationUpdate/build"), QStringLiteral("0")));
    Build = buildText.toInt(&ok);
    if (!ok)
        throw AbortError(QStringLiteral("%1: build \"%2\" is not a number").arg(FileName(), buildText));
    // The order defaults to 1000, so a script with no order sorts after scripts of the same build
    // that give a smaller one.
    const QString orderText = TrimBlanks(GetItems().ReadValue(QStringLiteral("ApplicationUpdate/order"), QStringLiteral("1000")));
    Order = orderText.toInt(&ok);
    if (!ok)
        throw AbortError(QStringLiteral("%1: order \"%2\" is not a number").arg(FileName(), orderText));
}

// Defaults to "server" and is lower-cased, so "Server" matches. It is read from the XML again on
// each call.
QString TKobUpdateXMLItem::Side()
{
    return GetItems().ReadValue(QStringLiteral("ApplicationUpdate/side"), QStringLiteral("server")).toLower();
}

QString TKobUpdateXMLItem::RecordName() const
{
    // The file name without its folder, lower-cased, so "C:/x/Upd_12.XML" gives "upd_12.xml". It
    // is the script's key in srvupd and the prefix of its task records.
    return QFileInfo(FileName()).fileName().toLower();
}

QString TKobUpdateXMLItem::Folder() const
{
    return WithSlash(QFileInfo(FileName()).absolutePath());
}

bool TKobUpdateXMLItem::IsRecorded(const QString& name)
{
    // With no connection a name reads as not recorded. Errors inside IsUpdateRecorded read the
    // same way.
    return Connection && IsUpdateRecorded(*Connection, name);
}

bool TKobUpdateXMLItem::HasRecordTable()
{
    return Connection && HasUpdateRecordTable(*Connection);
}

// Requires a connection; its callers check for one first.
void TKobUpdateXMLItem::StoreRecord(const QString& name)
{
    StoreUpdateRecord(*Connection, name);
}

void TKobUpdateXMLItem::RecordApplied(const QString& name)
{
    if (!Connection)
        return;
    // A failure to store the record is only logged and does not count against the script. The
    // script then stands as applied with no record, so a once-per-database run would run it again
    // next time.
    try {
        StoreRecord(name);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("srvupd: ") + ErrorText(e));
    }
}

void TKobUpdateXMLItem::ForgetRecord(const QString& name)
{
    if (!Connection)
        return;
    try {
        DeleteUpdateRecord(*Connection, name);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("srvupd: ") + ErrorText(e));
    }
}

void TKobUpdateXMLItem::RecordScriptDone()
{
    if (!Connection)
        return;
    TZelDBModel& db = *Connection;
    // The script's record replaces those of its tasks in one transaction: a kill leaves either the
    // task records (each task then found done) or the script's record, never neither.
    try {
        db.BeginWork();
        StoreRecord(RecordName());
        for (const QString& task : TaskRecords)
            DeleteUpdateRecord(db, task);
        db.CommitWork();
    } catch (const std::exception& e) {
        // On failure the task records stay in place, so the next run finds each task done and
        // skips it.
        RollBackQuietly(db);
        WriteLog(QStringLiteral("srvupd: ") + ErrorText(e));
    }
}

void TKobUpdateXMLItem::WriteLog(const QString& text) const
{
    // Goes through the owning list's log, which may be a callback, when the item has an owner.
    if (Owner)
        Owner->WriteLog(text);
    else
        beacon::WriteLog(text);
}

void TKobUpdateXMLItem::Fail(const QString& message)
{
    // Callers compare this count before and after a step to tell whether the step failed.
    // ApplyUpdateScript resets it to zero for each run.
    ++Failures;
    WriteLog(kErrorPrefix + message);
}

// ------------------------------------------------------------------------------------------------
// Actions

TKobBodyUpdate::TKobBodyUpdate(TKobUpdateXMLItem& script, TWRXMLItem* element)
    : Script(script), Element(element)
{
}

TKobBodyUpdate::~TKobBodyUpdate() = default;

void TKobBodyUpdate_Message::Execute()
{
    if (!Element)
        return;
    // Only a non-empty address that IsWebAddress accepts is opened. An empty one does nothing, and
    // any other counts as a failure of the script.
    const QString url = TrimBlanks(Element->GetChildren().ReadValue(QStringLiteral("url"), QString()));
    Element->GetChildren().ReadValue(QStringLiteral("Notice"), QString()); // read; no effect
    if (url.isEmpty())
        return;
    if (!IsWebAddress(url)) {
        Script.Fail(QStringLiteral("Adresa %1 není webová adresa (http, https); neotevírá se").arg(url));
        return;
    }
    Script.WriteLog(QStringLiteral("URL: ") + url);
    Ui().OpenUrl(url);
}

TKobBodyUpdate_SQL::TKobBodyUpdate_SQL(TKobUpdateXMLItem& script, TWRXMLItem* element, TZelFields* params)
    : TKobBodyUpdate(script, element), m_params(params)
{
}

void TKobBodyUpdate_SQL::Execute()
{
    if (!Element)
        return;
    TWRXMLList& children = Element->GetChildren();
    // Only the database "main" (the default when absent, matched in any case) is acted on; any
    // other value skips the whole body without failing.
    if (children.ReadValue(QStringLiteral("Database"), QStringLiteral("main")).toLower() != QLatin1String("main"))
        return;
    TWRXMLItem* taskList = children.FindPath(QStringLiteral("TaskList"), false);
    if (!taskList)
        return;
    std::map<QString, int> seen;
    for (TWRXMLItem* task : ElementChildren(*taskList)) {
        if (!RecordTasks) {
            RunTask(*task);
            continue;
        }
        const QString name = task->GetNodeName();
        // The key is the script's record name, the task element's name, and its 1-based position
        // among tasks of that name. The second <Exec> of "upd.xml" gives "upd.xml/Exec[2]".
        const QString record = QStringLiteral("%1/%2[%3]").arg(Script.RecordName(), name).arg(++seen[name]);
        // Every key is collected, done before or not, so RecordScriptDone can delete them all once
        // the script's own record is stored.
        Script.TaskRecords << record;
        if (Script.IsRecorded(record)) {
            Script.WriteLog(QStringLiteral("DONE BEFORE ") + record);
            continue;
        }
        RunRecordedTask(*task, record);
    }
}

void TKobBodyUpdate_SQL::RunRecordedTask(TWRXMLItem& task, const QString& record)
{
    if (!Script.Connection) {
        RunTask(task); // fails for want of a connection
        return;
    }
    TZelDBModel& db = *Script.Connection;
    // The task that makes the table of records cannot write its record in its own transaction: it
    // writes it after the commit, and is itself written to run again over what it left.
    const bool recordInside = Script.HasRecordTable();
    // RunTask reports most errors through Fail instead of throwing, so the change in this count is
    // what shows the task failed.
    const int failuresBefore = Script.Failures;
    try {
        db.BeginWork();
    } catch (const std::exception& e) {
        Script.Fail(ErrorText(e));
        return;
    }
    // The task's statements (each bracket of the task joins this one) and its record commit
    // together: a kill at any moment leaves the task either done and recorded or not done at all.
    try {
        RunTask(task);
    } catch (const std::exception& e) {
        Script.Fail(ErrorText(e));
    }
    bool done = Script.Failures == failuresBefore;
    if (done) {
        try {
            if (recordInside)
                Script.StoreRecord(record);
            db.CommitWork();
        } catch (const std::exception& e) {
            Script.Fail(ErrorText(e));
            done = false;
        }
    }
    if (!done) {
        RollBackQuietly(db);
        return;
    }
    // The task that made the record table writes its record here, after its commit. A failure to
    // write it is only logged, and the task then runs again on the next start.
    if (!recordInside)
        Script.RecordApplied(record);
}

void TKobBodyUpdate_SQL::RunTask(TWRXMLItem& task)
{
    TWRXMLList& children = task.GetChildren();
    QString command = children.ReadValue(QStringLiteral("Command"), QString());

    // Parameters of the task: added to the fields handed in, or to fields of this task alone.
    std::unique_ptr<TZelFields> own;
    // When fields were handed in, the task's Params are added to those same fields, so they stay
    // visible to later tasks of this body. A Params name already in the list does not take over,
    // because the first field of a name is the one substituted.
    TZelFields* params = m_params;
    if (TWRXMLItem* paramsItem = children.FindPath(QStringLiteral("Params"), false)) {
        if (!params) {
            own = std::make_unique<TZelFields>();
            params = own.get();
        }
        for (TWRXMLItem* param : ElementChildren(*paramsItem))
            params->AddField(param->GetNodeName(), zft_string, param->GetText());
    }

    // Defaults to "exec" after lower-casing.
    const QString taskType = children.ReadValue(QStringLiteral("TaskType"), QStringLiteral("Exec")).toLower();
    // ":identity" is put in also when no parameter fields were handed in: the tasks nested under a
    // top-level insert get none, and the key of the row just inserted is what they are for.
    if (!TrimBlanks(command).isEmpty()) {
        try {
            // The identity is the connection's LastId, or 0 when there is no connection.
            command = SubstituteParams(command, params, Script.Connection ? Script.Connection->LastId : 0);
        } catch (const std::exception& e) {
            // On a substitution error the command is logged as it stood before substitution,
            // together with the error.
            Script.WriteLog(taskType);
            Script.Fail(ErrorText(e) + QStringLiteral("\r\n") + command);
            return;
        }
    }
    // From here on only m_params is used, since params may point at the list just freed. A task's
    // own Params therefore reach neither RunInsert's field texts nor nested tasks.
    own.reset(); // the task's own parameters serve its command only

    Script.WriteLog(taskType);
    const QString model = TrimBlanks(children.ReadValue(QStringLiteral("Model"), QString()));
    // A task for another model is skipped, not failed, with the model compared to the connection
    // type in any case. The check comes after substitution, so a substitution error fails the task
    // even for a model that would be skipped.
    if (!model.isEmpty() && Script.Connection && model.toUpper() != Script.Connection->ConnectionType.toUpper()) {
        Script.WriteLog(QStringLiteral("MODEL: %1 SKIP COMMAND %2").arg(model, command));
        return;
    }
    if (!Script.Connection) {
        Script.Fail(QStringLiteral("No connection for the update script"));
        return;
    }

    // Insert works from the task's Fields element and does not use the substituted command.
    if (taskType == QLatin1String("exec"))
        RunExec(command);
    else if (taskType == QLatin1String("insert"))
        RunInsert(task);
    else if (taskType == QLatin1String("select"))
        RunSelect(task, command);
    else
        Script.Fail(QStringLiteral("Unknown task type \"%1\"").arg(taskType));
}

void TKobBodyUpdate_SQL::RunExec(const QString& command)
{
    Script.WriteLog(command);
    InOwnBracket([&](TZelDBModel& db) { db.ExecScriptText(command); });
}

bool TKobBodyUpdate_SQL::InOwnBracket(const std::function<void(TZelDBModel&)>& work)
{
    TZelDBModel& db = *Script.Connection;
    // Inside a recorded task's bracket the work joins it; the task commits or rolls back whole.
    const bool joined = db.InBracket();
    try {
        db.BeginWork();
        work(db);
        if (!joined)
            db.CommitWork();
        // The result tells RunInsert whether to go on to the nested tasks.
        return true;
    } catch (const std::exception& e) {
        if (!joined)
            RollBackQuietly(db);
        Script.Fail(ErrorText(e));
        return false;
    }
}

QByteArray TKobBodyUpdate_SQL::ReadStreamFile(const QString& name) const
{
    const QString text = TrimBlanks(name);
    if (text.isEmpty())
        return QByteArray();
    const QString relative = QDir::fromNativeSeparators(text);
    // Absolute paths, and any path with a colon such as a drive letter, are refused. A relative
    // name is joined to the script's folder, so "img/logo.png" under "C:/app/XML/Server/" becomes
    // "C:/app/XML/Server/img/logo.png".
    if (QDir::isAbsolutePath(relative) || relative.contains(u':'))
        throw AbortError(QStringLiteral("Soubor %1 není ve složce skriptu").arg(text));
    const QString path = QDir::cleanPath(Script.Folder() + relative);
    // A missing file gives no bytes and no error, and this is checked before the root check, so a
    // name pointing outside the folder at a file that does not exist passes silently.
    if (!QFileInfo::exists(path))
        return QByteArray(); // no such file: the field keeps no bytes
    // The check works on canonical paths, so a name that climbs out with ".." or reaches a link
    // leading out of the folder is refused.
    if (!InsideRoots(path, QStringList{Script.Folder()}))
        throw AbortError(QStringLiteral("Soubor %1 není ve složce skriptu").arg(text));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AbortError(QStringLiteral("File %1 no found. %2").arg(text, file.errorString()));
    return file.readAll();
}

void TKobBodyUpdate_SQL::RunInsert(TWRXMLItem& task)
{
    TWRXMLList& children = task.GetChildren();
    const QString table = TrimBlanks(children.ReadValue(QStringLiteral("TableName"), QString()));
    // Only the parameters handed in are substituted here; the task's own Params were freed in
    // RunTask.
    const std::vector<const TZelField*> names = NamesLongestFirst(m_params);
    TZelFields fields;
    try {
        if (TWRXMLItem* fieldsItem = children.FindPath(QStringLiteral("Fields"), false)) {
            for (TWRXMLItem* column : ElementChildren(*fieldsItem)) {
                const int kind = KindOfDataType(AttributeValue(*column, QStringLiteral("DataType")));
                QString text = column->GetText();
                TZelField* field = fields.AddField(column->GetNodeName(), kind);
                // An autoinc field is added without a value.
                if (kind == zft_autoinc)
                    continue; // the key comes from the table's generator
                if (kind == zft_stream) {
                    auto* stream = static_cast<TZelStreamField*>(field);
                    const QString trimmed = TrimBlanks(text);
                    const TZelField* source = nullptr;
                    // A stream value ":name" takes its bytes from the parameter of that name,
                    // matched in any case: from its stream if it is a stream field, else from its
                    // text as UTF-8. Any other text is read as a file name relative to the
                    // script's folder.
                    if (m_params && trimmed.startsWith(u':')) {
                        for (const auto& param : *m_params) {
                            if (param->Name().compare(trimmed.mid(1), Qt::CaseInsensitive) == 0) {
                                source = param.get();
                                break;
                            }
                        }
                    }
                    if (source) {
                        const auto* sourceStream = dynamic_cast<const TZelStreamField*>(source);
                        stream->Stream() = sourceStream ? sourceStream->GetStream() : source->GetText().toUtf8();
                    } else {
                        stream->Stream() = ReadStreamFile(trimmed);
                    }
                    stream->SetRawText(trimmed);
                    continue;
                }
                // Values are bound to the statement, so the texts go in as they are.
                for (const TZelField* param : names) {
                    const QString token = QStringLiteral("*") + param->Name();
                    qsizetype at = 0;
                    while ((at = text.indexOf(token, at, Qt::CaseInsensitive)) >= 0) {
                        const QString value = param->GetText();
                        text.replace(at, token.size(), value);
                        at += value.size();
                    }
                }
                field->SetText(text);
            }
        }
        // The collected fields are logged before the insert.
        Script.WriteLog(fields.GetWhereClause());
    } catch (const std::exception& e) {
        Script.Fail(ErrorText(e));
        return;
    }
    if (!InOwnBracket([&](TZelDBModel& db) { db.Insert(fields, table); }))
        return;
    // Nested tasks run only after the insert succeeded, with the same parameters, and their
    // ":identity" is the LastId the insert left.
    RunNested(task, m_params);
}

void TKobBodyUpdate_SQL::RunSelect(TWRXMLItem& task, const QString& command)
{
    Script.WriteLog(command);
    // The select runs outside InOwnBracket and opens no bracket of its own; a failure in it fails
    // the script and no nested task runs.
    TZelSelector selector(Script.Connection);
    selector.SQL = QStringList{command};
    try {
        selector.Execute();
    } catch (const std::exception& e) {
        Script.Fail(ErrorText(e));
        return;
    }
    // Nested tasks run once for each row, and not at all for zero rows. Each row's columns come
    // first and the outer parameters are appended after, so a column wins over a parameter of the
    // same name.
    for (const auto& row : selector.Rows) {
        TZelFields rowParams;
        rowParams.Assign(*row);
        if (m_params) {
            for (const auto& param : *m_params)
                AppendCopy(rowParams, *param);
        }
        RunNested(task, &rowParams);
    }
}

void TKobBodyUpdate_SQL::RunNested(TWRXMLItem& task, TZelFields* params)
{
    TWRXMLItem* nested = task.GetChildren().FindPath(QStringLiteral("SQL"), false);
    if (!nested)
        return;
    // The nested body works on the same script, so its failures count toward this script, and
    // inside a recorded task its brackets join the task's.
    TKobBodyUpdate_SQL body(Script, nested, params);
    body.Execute();
}

// ------------------------------------------------------------------------------------------------
// TKobUpdateXMLList

TKobUpdateXMLList::TKobUpdateXMLList(const QString& folder) : Folder(WithSlash(folder)) {}

TKobUpdateXMLList::~TKobUpdateXMLList() = default;

void TKobUpdateXMLList::WriteLog(const QString& text) const
{
    // Goes to the Log callback when one is set, else to the program log.
    if (Log)
        Log(text);
    else
        beacon::WriteLog(text);
}

void TKobUpdateXMLList::LoadFolder()
{
    WriteLog(QStringLiteral("UPDATE XML Dir:") + Folder);
    // A folder that does not exist yields no scripts and no error.
    if (!QFileInfo(Folder).isDir())
        return;
    // A folder outside the roots is logged and thrown, so none of its scripts load.
    if (!InsideRoots(Folder, AllowedRoots)) {
        const QString message = QStringLiteral("Složka %1 není ve složce programu ani ve sdílené složce; skripty se nenačítají")
                                    .arg(Folder);
        WriteLog(kErrorPrefix + message);
        throw AbortError(message);
    }
    QDir dir(Folder);
    dir.setNameFilters({QStringLiteral("*.xml")}); // without QDir::CaseSensitive: any case
    // Only files are listed, hidden and system files included, so subfolders such as Server are
    // not taken in with the client folder.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : files) {
        const QString path = Folder + info.fileName();
        // A file whose real path leaves the roots, such as a link, becomes a load error, and the
        // other files still load.
        if (!InsideRoots(path, AllowedRoots)) {
            const QString message = QStringLiteral("%1 vede mimo složku programu i sdílenou složku; nenačítá se").arg(path);
            WriteLog(kErrorPrefix + message);
            LoadErrors << message;
            continue;
        }
        auto item = std::make_unique<TKobUpdateXMLItem>(this);
        item->SetFileName(path);
        try {
            item->Load();
        } catch (const std::exception& e) {
            const QString message = ErrorText(e);
            WriteLog(kErrorPrefix + message);
            LoadErrors << message;
            continue;
        }
        // Only scripts that loaded get the list's connection and application name.
        item->Connection = Connection;
        item->AppName = AppName;
        m_items.push_back(std::move(item));
    }
    // Sorted by build, then order, then record name: build 5 order 10 runs before build 5 with the
    // default 1000, which runs before any build 6.
    std::stable_sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
        if (a->Build != b->Build)
            return a->Build < b->Build;
        if (a->Order != b->Order)
            return a->Order < b->Order;
        return a->RecordName() < b->RecordName();
    });
}

int TKobUpdateXMLList::ApplyAll()
{
    int failed = 0;
    // Only Failed results are counted; skipped scripts are not.
    for (const auto& item : m_items) {
        if (ApplyUpdateScript(*item) == TKobUpdateResult::Failed)
            ++failed;
    }
    return failed;
}

TKobUpdateResult TKobUpdateXMLList::ApplyUpdateScript(TKobUpdateXMLItem& script)
{
    script.Failures = 0;
    script.WriteLog(QStringLiteral("Make ") + script.FileName());
    script.RecordWhenDone = true;
    TWRXMLList& items = script.GetItems();

    // The value defaults to the application's name, so an absent element matches. An empty value
    // runs for any application, and any other value must match exactly, in the same case.
    const QString forApplication = items.ReadValue(QStringLiteral("ApplicationUpdate/ForApplication"), script.AppName);
    if (!forApplication.isEmpty() && forApplication != script.AppName)
        return TKobUpdateResult::Skipped;

    // A script runs once per database only when Run is something other than "every" and it is a
    // server script. Client scripts run every time.
    const bool oncePerDatabase = items.ReadValue(QStringLiteral("ApplicationUpdate/Run"), QStringLiteral("every")).toLower()
            != QLatin1String("every")
        && script.Side() == QLatin1String("server");
    bool run = !oncePerDatabase;
    script.TaskRecords.clear();
    if (!run) {
        // A script already recorded neither runs nor is recorded again, and it comes back as
        // Skipped.
        if (script.IsRecorded(script.RecordName()))
            script.RecordWhenDone = false;
        else
            run = true;
    }

    bool ran = false;
    if (run) {
        // An action other than "sql" or "message" does nothing, yet the script still counts as run
        // and comes back as Applied.
        script.Action = items.ReadValue(QStringLiteral("ApplicationUpdate/Action"), QString()).toLower();
        script.WriteLog(QStringLiteral("Action: ") + script.Action);
        try {
            if (script.Action == QLatin1String("sql")) {
                TKobBodyUpdate_SQL body(script, script.FindPath(QStringLiteral("sql"), true));
                // Tasks are recorded one by one only in once-per-database mode.
                body.RecordTasks = oncePerDatabase;
                body.Execute();
            } else if (script.Action == QLatin1String("message")) {
                TKobBodyUpdate_Message body(script, script.FindPath(QStringLiteral("message"), true));
                body.Execute();
            }
        } catch (const std::exception& e) {
            script.Fail(ErrorText(e));
        }
        ran = true;
    }

    // A failed script is neither deleted nor recorded.
    if (script.Failures > 0) {
        script.WriteLog(QStringLiteral("UPDATE FAILED ") + script.FileName());
        return TKobUpdateResult::Failed;
    }

    // Deletion needs both the item's DeleteOnFinish flag, which RunServerScripts clears, and a
    // Finish/DeleteOnFinish of "true", the default. A failed delete is only logged.
    if (script.DeleteOnFinish
        && items.ReadValue(QStringLiteral("Finish/DeleteOnFinish"), QStringLiteral("true")).toLower() == QLatin1String("true")) {
        if (!QFile::remove(script.FileName()))
            script.WriteLog(kErrorPrefix + QStringLiteral("Cannot delete ") + script.FileName());
    }
    // This is also reached for scripts that run every time, so they too get a record.
    if (script.RecordWhenDone)
        script.RecordScriptDone();
    return ran ? TKobUpdateResult::Applied : TKobUpdateResult::Skipped;
}

// ------------------------------------------------------------------------------------------------
// Pages left by a killed embedded engine

namespace {

// Relation numbers the next new tables will take whose pages are listed without a table. The
// engine lists the pages of a new table under the number it takes while the transaction that
// makes the table commits, and keeps that list when the transaction dies (the program killed in
// the commit, which runs in the program's own process on an embedded database), while the number
// goes back to the pool with the transaction. The next table given that number then finds the
// index of the dead one in its place, and making its primary key fails ("cannot create index").
const QString kLeftoverPages = QStringLiteral(
    "SELECT DISTINCT p.RDB$RELATION_ID FROM RDB$PAGES p "
    "WHERE p.RDB$RELATION_ID >= (SELECT d.RDB$RELATION_ID FROM RDB$DATABASE d) "
    "AND NOT EXISTS (SELECT 1 FROM RDB$RELATIONS r WHERE r.RDB$RELATION_ID = p.RDB$RELATION_ID) ORDER BY 1");
// Names of the tables the repair makes. Any found later, left by a kill between create and drop,
// are dropped first.
const QString kPlaceholderPrefix = QStringLiteral("BEACON_LEFTOVER_");

QStringList FirstColumn(TZelDBModel& db, const QString& sql)
{
    TZelSelector selector(&db);
    selector.SQL = QStringList{sql};
    selector.Execute();
    QStringList values;
    for (const auto& row : selector.Rows)
        values << row->GetField(0)->GetText().trimmed();
    return values;
}

void ExecOwnTransaction(TZelDBModel& db, const QString& sql)
{
    // The error is rethrown after the rollback, so the caller sees what failed.
    db.BeginWork();
    try {
        db.ExecScriptText(sql);
        db.CommitWork();
    } catch (...) {
        RollBackQuietly(db);
        throw;
    }
}

} // namespace

bool HasUpdateRecordTable(TZelDBModel& db)
{
    try {
        TZelSelector probe(&db);
        // The condition matches no row, so success only shows the table and column exist. Any
        // error, a lost connection included, reads as no table.
        probe.SQL = QStringList{QStringLiteral("SELECT filena FROM srvupd WHERE 1 = 0")};
        probe.Execute();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool IsUpdateRecorded(TZelDBModel& db, const QString& name)
{
    try {
        TZelSelector applied(&db);
        applied.SQL = QStringList{QStringLiteral("SELECT filena FROM srvupd WHERE filena = :filena")};
        applied.GetParams().AddField(QStringLiteral("filena"), zft_string)->SetText(name);
        applied.Execute();
        // Any error reads as not recorded.
        return !applied.Rows.IsEmpty();
    } catch (const std::exception&) {
        return false; // no record table yet: nothing has run
    }
}

void StoreUpdateRecord(TZelDBModel& db, const QString& name)
{
    // Looked up in the caller's transaction: a record is never written twice by one database's
    // runs (the unique index on the name keeps two programs starting at once apart as well).
    TZelSelector applied(&db);
    applied.SQL = QStringList{QStringLiteral("SELECT filena FROM srvupd WHERE filena = :filena")};
    applied.GetParams().AddField(QStringLiteral("filena"), zft_string)->SetText(name);
    applied.Execute();
    if (!applied.Rows.IsEmpty())
        return;
    TZelFields record;
    // The key comes from the table's generator; datadd takes today's date.
    record.AddField(QStringLiteral("ident"), zft_autoinc);
    record.AddField(QStringLiteral("filena"), zft_string)->SetText(name);
    record.AddField(QStringLiteral("datadd"), zft_date)->SetAsDate(FormatSettings::Today());
    db.Insert(record, QStringLiteral("srvupd"));
}

void DeleteUpdateRecord(TZelDBModel& db, const QString& name)
{
    TZelFields where;
    where.AddField(QStringLiteral("filena"), zft_string)->SetText(name);
    // Removes every row whose filena is the given name.
    db.Delete(&where, QStringLiteral("srvupd"));
}

void EnsureUpdateRecordTable(TZelDBModel& db, const std::function<void(const QString&)>& log)
{
    // Nothing is repaired or made when the table already answers the probe.
    if (HasUpdateRecordTable(db))
        return;
    const QString damage = ClearLeftoverTablePages(db, log);
    if (!damage.isEmpty())
        throw AbortError(damage);
    // The statements of the first shipped server script, each of which looks before it makes: a
    // run stopped half-way is finished by the next one, and that script later finds all made.
    const bool interbase = db.ConnectionType.compare(QLatin1String("NATIVE-INTERBASE"), Qt::CaseInsensitive) == 0;
    const QStringList statements = interbase
        ? QStringList{QStringLiteral("EXECUTE BLOCK AS BEGIN IF (NOT EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE "
                                     "RDB$RELATION_NAME = 'SRVUPD')) THEN EXECUTE STATEMENT 'CREATE TABLE srvupd (ident "
                                     "INTEGER NOT NULL, filena VARCHAR(255), datadd DATE, PRIMARY KEY (ident))'; END"),
                      QStringLiteral("EXECUTE BLOCK AS BEGIN IF (NOT EXISTS (SELECT 1 FROM RDB$GENERATORS WHERE "
                                     "RDB$GENERATOR_NAME = 'GEN_SRVUPD')) THEN EXECUTE STATEMENT 'CREATE GENERATOR "
                                     "GEN_SRVUPD'; END"),
                      QStringLiteral("EXECUTE BLOCK AS BEGIN IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE "
                                     "RDB$INDEX_NAME = 'SRVUPD_FILENA')) THEN EXECUTE STATEMENT 'CREATE UNIQUE INDEX "
                                     "srvupd_filena ON srvupd (filena)'; END")}
        : QStringList{QStringLiteral("CREATE TABLE srvupd (ident INTEGER NOT NULL, filena VARCHAR(255), datadd DATETIME, "
                                     "PRIMARY KEY (ident))"),
                      QStringLiteral("CREATE UNIQUE INDEX srvupd_filena ON srvupd (filena)")};
    // Each statement commits on its own. A failure throws with the earlier statements already
    // committed, and on InterBase the next attempt skips what was made.
    for (const QString& statement : statements)
        ExecOwnTransaction(db, statement);
}

QString ClearLeftoverTablePages(TZelDBModel& db, const std::function<void(const QString&)>& log)
{
    // Only the NATIVE-INTERBASE connection type is inspected; any other returns an empty text,
    // meaning nothing to clear.
    if (db.ConnectionType.compare(QLatin1String("NATIVE-INTERBASE"), Qt::CaseInsensitive) != 0)
        return QString();
    QStringList placeholders;
    QStringList numbers;
    try {
        placeholders = FirstColumn(db, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS "
                                                      "WHERE RDB$RELATION_NAME STARTING WITH '%1'")
                                           .arg(kPlaceholderPrefix));
        numbers = FirstColumn(db, kLeftoverPages);
    } catch (const std::exception& e) {
        // The look itself failing (a server that hides the catalogue) finds nothing to clear: the
        // scripts then run and report what fails as ever.
        if (log)
            log(QStringLiteral("Pages without a table not looked for: ") + ErrorText(e));
        return QString();
    }
    QString lastFirst;
    try {
        // A table this repair made and could not drop (killed in between) goes first.
        for (const QString& name : placeholders)
            ExecOwnTransaction(db, QStringLiteral("DROP TABLE \"%1\"").arg(name));
        // Each round takes the lowest leftover number. If the same number is still first after a
        // round, the repair stops. For leftovers 140 and 141, round 0 makes and drops
        // BEACON_LEFTOVER_140, and round 1 finds only 141.
        for (int round = 0; round < 256; ++round) {
            if (round > 0)
                numbers = FirstColumn(db, kLeftoverPages);
            if (numbers.isEmpty())
                return QString();
            if (numbers.first() == lastFirst)
                throw AbortError(QStringLiteral("the pages of table number %1 stay").arg(lastFirst));
            lastFirst = numbers.first();
            if (log)
                log(QStringLiteral("Pages without a table (numbers %1): clearing").arg(numbers.join(QStringLiteral(", "))));
            // A table without keys takes the first number harmlessly; dropping it frees the pages.
            const QString name = kPlaceholderPrefix + numbers.first();
            ExecOwnTransaction(db, QStringLiteral("CREATE TABLE %1 (x INTEGER)").arg(name));
            ExecOwnTransaction(db, QStringLiteral("DROP TABLE %1").arg(name));
        }
        // After 256 rounds the repair gives up.
        throw AbortError(QStringLiteral("too many tables' pages"));
    } catch (const std::exception& e) {
        // Any failure of the repair, a failed drop of an old placeholder included, becomes the
        // returned message. Callers either throw it or report it.
        return QStringLiteral("Databáze nese stopy přerušené změny své struktury, které se nepodařilo odstranit (%1). "
                              "Obnovte ji ze zálohy, kterou program nabídl před aktualizací (Systém > Obnovit ze zálohy...), "
                              "nebo ji zálohujte a obnovte programem gbak; do té doby v ní nelze založit tabulku s primárním klíčem.")
            .arg(ErrorText(e));
    }
}

// ------------------------------------------------------------------------------------------------
// Runs

TKobUpdateRunResult RunServerScripts(TKobUpdateXMLList& list, int firstBuild, int programBuild,
                                     const std::function<void(int build)>& storeDbBuild)
{
    TKobUpdateRunResult result;
    if (!list.LoadErrors.isEmpty()) {
        // A script that could not be read may belong to any build: record none.
        result.Ok = false;
        // No build is stored, so the next start begins again at firstBuild.
        result.FailedBuild = firstBuild;
        result.Errors = list.LoadErrors;
        return result;
    }
    for (const auto& script : list)
        script->DeleteOnFinish = false;
    // The repair runs only when there is a build range to run.
    if (list.Connection && firstBuild <= programBuild) {
        const QString damage = ClearLeftoverTablePages(*list.Connection, [&](const QString& line) { list.WriteLog(line); });
        if (!damage.isEmpty()) {
            list.WriteLog(kErrorPrefix + damage);
            result.Ok = false;
            result.FailedBuild = firstBuild;
            result.Errors << damage;
            return result;
        }
    }
    // Builds run in ascending order. All scripts of a failing build still run before the stop. For
    // firstBuild 12 and programBuild 14, a failure in 13 gives FailedBuild 13 with LastStoredBuild
    // left at 12.
    for (int build = firstBuild; build <= programBuild; ++build) {
        bool failed = false;
        for (const auto& script : list) {
            // Client-side scripts in the server folder are passed over.
            if (script->Build != build || script->Side() != QLatin1String("server"))
                continue;
            list.WriteLog(QStringLiteral("SERVER UPDATE %1").arg(script->FileName()));
            if (list.ApplyUpdateScript(*script) == TKobUpdateResult::Failed) {
                failed = true;
                const QString message = QStringLiteral("%1: failed").arg(script->FileName());
                list.WriteLog(QStringLiteral("SERVER UPDATE ERROR %1").arg(message));
                result.Errors << message;
            }
        }
        if (failed) {
            result.Ok = false;
            result.FailedBuild = build;
            return result;
        }
        // A build is stored even when no script belongs to it.
        try {
            if (storeDbBuild)
                storeDbBuild(build);
            result.LastStoredBuild = build;
        } catch (const std::exception& e) {
            const QString message = QStringLiteral("build %1 not recorded: %2").arg(build).arg(ErrorText(e));
            list.WriteLog(QStringLiteral("SERVER UPDATE ERROR %1").arg(message));
            result.Ok = false;
            result.FailedBuild = build;
            result.Errors << message;
            return result;
        }
    }
    return result;
}

QStringList UpdateScriptRoots(const AppContext& app)
{
    QStringList roots{app.ProgramDir()};
    // The common application data folder is added only when it could be found.
    const QString common = GetSpecialFolder(SpecialFolder::CommonAppData, false);
    if (!common.isEmpty())
        roots << common;
    return roots;
}

TKobUpdateRunResult RunServerUpdates(AppContext& app, int firstBuild, const QStringList& allowedRoots,
                                     const std::function<void()>& beforeUpdate)
{
    const QString folder = WithSlash(app.GetAppDir()) + QStringLiteral("XML/Server/");
    // The folder is created when missing, so an empty one loads no scripts.
    ForceDirs(folder);
    TKobUpdateXMLList list(folder);
    list.AllowedRoots = allowedRoots;
    list.AppName = app.GetSetting(QStringLiteral("appname"));
    TKobUpdateRunResult result;
    try {
        list.Connection = &app.GetConnection();
        list.LoadFolder();
    } catch (const AbortError& e) {
        result.Ok = false;
        result.FailedBuild = firstBuild;
        result.Errors << e.message();
        return result;
    }
    app.WriteLog(QStringLiteral("*** SERVER UPDATE %1 - %2").arg(firstBuild).arg(app.ProgramBuild()));
    if (beforeUpdate) {
        // beforeUpdate is called only when some server script falls in the range to run.
        const bool pending = std::any_of(list.begin(), list.end(), [&](const auto& script) {
            return script->Build >= firstBuild && script->Build <= app.ProgramBuild()
                   && script->Side() == QLatin1String("server");
        });
        if (pending)
            beforeUpdate();
    }
    TZelDBModel& connection = *list.Connection;
    result = RunServerScripts(list, firstBuild, app.ProgramBuild(),
                              [&](int build) { app.StoreDbBuild(build, connection); });
    app.WriteLog(QStringLiteral("FINISH SRV UPDATE"));
    return result;
}

TKobUpdateRunResult RunUpdates(AppContext& app, const QStringList& allowedRoots,
                               const std::function<void()>& beforeUpdate)
{
    // Asked once, before the first script of either kind.
    bool asked = false;
    const auto beforeFirst = [&] {
        if (beforeUpdate && !asked) {
            asked = true;
            beforeUpdate();
        }
    };
    app.LoadLastDbBuild();
    // Server scripts start at the build after the one last stored.
    TKobUpdateRunResult result = RunServerUpdates(app, app.LastDbBuild() + 1, allowedRoots, beforeFirst);

    // This list has no connection while loading. Its scripts get the worker's connection only
    // inside RunAndWait.
    TKobUpdateXMLList list(WithSlash(app.GetAppDir()) + QStringLiteral("XML/"));
    list.AllowedRoots = allowedRoots;
    list.AppName = app.GetSetting(QStringLiteral("appname"));
    try {
        list.LoadFolder();
    } catch (const AbortError& e) {
        result.Ok = false;
        result.Errors << e.message();
    }
    // Load errors mark the result failed but do not stop the scripts that did load.
    if (!list.LoadErrors.isEmpty()) {
        result.Ok = false;
        result.Errors << list.LoadErrors;
    }
    if (list.Count() > 0) {
        beforeFirst();
        int failed = 0;
        try {
            Ui().RunAndWait(app.Translate(QStringLiteral("proceed_update"), QStringLiteral("probíhá aktualizace software ...")),
                            [&] {
                                // The worker's own connection, opened and freed in its thread.
                                std::unique_ptr<TZelDBModel> connection = app.NewConnection();
                                for (const auto& script : list)
                                    script->Connection = connection.get();
                                failed = list.ApplyAll();
                                // Connections are cleared before the worker's connection is freed,
                                // so no script keeps a pointer to it.
                                for (const auto& script : list)
                                    script->Connection = nullptr;
                                connection->Disconnect();
                            });
        } catch (const std::exception& e) {
            const QString message = ErrorText(e);
            app.WriteLog(kErrorPrefix + message);
            result.Ok = false;
            result.Errors << message;
        }
        if (failed > 0) {
            result.Ok = false;
            result.Errors << QStringLiteral("%1 client update scripts failed").arg(failed);
        }
    }
    // The program's build is written to the settings whatever the outcome of the runs.
    app.SetSetting(QStringLiteral("ver-build"), QString::number(app.ProgramBuild()));
    return result;
}

void EnsureBuildTable(TZelDBModel& db, const QString& connectionType, const std::function<void(const QString&)>& log)
{
    // The table names are refreshed first, then looked up in any case.
    db.RefreshTableNames();
    if (db.TableNames.contains(QStringLiteral("cisver"), Qt::CaseInsensitive))
        return;
    // A start killed while the engine committed this table leaves pages that stop it being made.
    const QString damage = ClearLeftoverTablePages(db, log);
    if (!damage.isEmpty())
        throw AbortError(damage);
    const bool interbase = connectionType.compare(QLatin1String("NATIVE-INTERBASE"), Qt::CaseInsensitive) == 0;
    const QString text = interbase
        ? QStringLiteral("CREATE TABLE cisver (cbuild INTEGER NOT NULL, datadd DATE NOT NULL, PRIMARY KEY(cbuild))")
        : QStringLiteral("CREATE TABLE cisver (cbuild INTEGER NOT NULL, datadd DATETIME NOT NULL, PRIMARY KEY(cbuild))");
    db.BeginWork();
    try {
        db.ExecScriptText(text);
        db.CommitWork();
    } catch (...) {
        // A failed create is rolled back and rethrown to the caller.
        if (db.InBracket())
            db.RollbackWork();
        throw;
    }
}

} // namespace beacon
