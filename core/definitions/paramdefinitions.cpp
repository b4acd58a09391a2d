/*
 * Holds the parameter definitions (syspar rows) that each object type of code list 7 carries, and
 * the pick lists their values come from. An object type row opens its definitions on first use;
 * each definition takes the owning type's number into typobj, and the type saves them after
 * itself. Validate checks a definition's name and its pick-list statement. Save lets only a user
 * with the administration right change that statement. When an administrator changes or deletes a
 * definition, the matching INSERT, UPDATE or DELETE text is stored as a row of sysupg. The list of
 * object types is kept in the client global object's list cache.
 */
#include "definitions/paramdefinitions.h"

#include "sqlscanner.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "records/listcache.h"
#include "db/dbmodel.h"

#include <stdexcept>
#include <QRegularExpression>

namespace beacon {

namespace {

// Bit of the rights mask that opens the administration.
constexpr int kAdministrationBit = 4;

// A text put between single quotes of a statement: its quotes doubled.
QString Quoted(const QString& text)
{
    // Example: O'Neil becomes 'O''Neil', a single literal for the statement.
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

} // namespace

bool IsSingleSelect(const QString& text)
{
    // Leading spaces are skipped; the first real token must be the word SELECT.
    const std::vector<sql::Token> tokens = sql::Tokenize(text);
    const auto first = std::find_if(tokens.begin(), tokens.end(),
                                    [](const sql::Token& t) { return t.kind != sql::TokenKind::Space; });
    if (first == tokens.end() || !sql::IsWord(text, *first, QLatin1String("SELECT")))
        return false;
    const sql::Shape shape = sql::ShapeOf(tokens);
    // Every flag of the shape must hold, and one failing rejects the whole text, so starting with
    // SELECT is not enough on its own.
    return !shape.hasComment && !shape.unclosed && shape.bracketsBalanced && shape.lastSemicolonOnly;
}

// --- TQDMsysparItem ----------------------------------------------------------------------------------

TQDMsysparItem::TQDMsysparItem() = default;
TQDMsysparItem::~TQDMsysparItem() = default;

int TQDMsysparItem::Kind() const
{
    return IntegerOrZero(*this, "typpar");
}

QString TQDMsysparItem::Name() const
{
    return DisplayTextOrEmpty(*this, QStringLiteral("nazpar"));
}

void TQDMsysparItem::Validate()
{
    // Example: Limit_2 passes, while 2Limit and Limit-2 fail. The expression is built once and
    // reused.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    const QString own = Name();
    if (!name.match(own).hasMatch())
        throw AbortError(QStringLiteral("Název parametru \"%1\" musí začínat písmenem a obsahovat jen písmena, číslice a \"_\".").arg(own));
    // Duplicates are looked for only among the owner list's current items, ignoring case; a
    // definition without a list skips this check.
    if (const TSQLListObject* list = OwnerList()) {
        for (int i = 0; i < list->Count(); ++i) {
            const TSQLItemObject* other = list->GetItem(i);
            if (other != this && DisplayTextOrEmpty(*other, QStringLiteral("nazpar")).compare(own, Qt::CaseInsensitive) == 0)
                throw AbortError(QStringLiteral("Parametr s názvem \"%1\" již existuje.").arg(own));
        }
    }
    const QString sql = DisplayTextOrEmpty(*this, QStringLiteral("extsql"));
    // An empty or all-space statement is allowed, and the pick list then comes from a code list.
    if (!sql.trimmed().isEmpty() && !IsSingleSelect(sql))
        throw AbortError(QStringLiteral("Výběr hodnot musí být jeden příkaz SELECT."));
    // The base checks run only after these three pass.
    TSQLItemObject::Validate();
}

void TQDMsysparItem::SetFields(const TZelFields& fields)
{
    TSQLItemObject::SetFields(fields);
    // The statement as loaded; Save compares against it to tell whether the statement is being
    // changed.
    m_storedSql = DisplayTextOrEmpty(*this, QStringLiteral("extsql"));
}

void TQDMsysparItem::Save()
{
    const bool wasNew = IsNew();
    // Both are taken from the row before it is written; they decide the change record below.
    const bool changed = wasNew || IsModified();
    const QString sql = DisplayTextOrEmpty(*this, QStringLiteral("extsql"));
    AppContext* app = CurrentAppContext();
    // The right is checked only when the statement differs, so other edits need no administration
    // right; without an application context the change is refused.
    if (sql != m_storedSql) {
        // The pick-list statement runs for every user who opens such a record.
        if (!app || !app->HasRight(kAdministrationBit))
            throw AbortError(QStringLiteral("Výběr hodnot parametru smí měnit jen správce."));
        if (!sql.trimmed().isEmpty() && !IsSingleSelect(sql))
            throw AbortError(QStringLiteral("Výběr hodnot musí být jeden příkaz SELECT."));
    }
    // typobj is set from the owning object type only when the list has an owner; otherwise the row
    // keeps its own value.
    if (const auto* list = dynamic_cast<const TQDMsysparList*>(OwnerList())) {
        if (list->Owner() != nullptr) {
            if (TZelField* field = FieldByName(QStringLiteral("typobj")))
                field->SetAsInteger(list->ObjectType());
        }
    }
    TSQLItemObject::Save();
    // This is updated only after a successful write, so after a failed Save the next attempt is
    // checked again.
    m_storedSql = sql;
    // A change record is written only for a new or modified row and only for an administrator;
    // wasNew picks INSERT over UPDATE.
    if (changed && app && app->IsAdministrator())
        WriteChangeRecord(wasNew ? InsertStatement() : UpdateStatement());
}

void TQDMsysparItem::Delete()
{
    // The DELETE text is built before the row is deleted, from its ident as it stands then.
    const QString statement = DeleteStatement();
    TSQLItemObject::Delete();
    AppContext* app = CurrentAppContext();
    if (app && app->IsAdministrator())
        WriteChangeRecord(statement);
}

namespace {

// The definition's columns after ident, in the order the change-record statements write them.
const char* const kDefinitionColumns[] = {"typobj", "nazpar", "typpar", "defval", "glopar",
                                          "cappar", "hlpint", "reftrg", "stdusr", "extsql"};

bool IsTextColumn(const QString& column)
{
    static const QStringList texts { "nazpar", "defval", "cappar", "reftrg", "extsql" };
    return texts.contains(column);
}

// Each column's value as an SQL literal. Joined rather than filled in with chained arg(), which
// would also replace a "%n" standing inside a text put in earlier.
QStringList ColumnLiterals(const TSQLItemObject& item)
{
    QStringList literals;
    for (const char* name : kDefinitionColumns) {
        const QString column = QLatin1String(name);
        // Example: typobj 7 gives 7, nazpar Limit gives 'Limit', and an empty numeric column gives
        // 0.
        literals << (IsTextColumn(column) ? Quoted(DisplayTextOrEmpty(item, column))
                                          : QString::number(IntegerOrZero(item, column)));
    }
    return literals;
}

} // namespace

QString TQDMsysparItem::InsertStatement() const
{
    QStringList columns;
    for (const char* name : kDefinitionColumns)
        columns << QLatin1String(name);
    // Example: INSERT INTO syspar (ident, typobj, …, extsql) VALUES (12, 7, 'Limit', …), with the
    // literals in kDefinitionColumns order.
    return QStringLiteral("INSERT INTO syspar (ident, ") + columns.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (") + QString::number(Ident()) + QStringLiteral(", ")
        + ColumnLiterals(*this).join(QStringLiteral(", ")) + u')';
}

QString TQDMsysparItem::UpdateStatement() const
{
    const QStringList literals = ColumnLiterals(*this);
    QStringList assignments;
    // literals follows the order of kDefinitionColumns, so index i pairs each column with its own
    // value.
    for (qsizetype i = 0; i < literals.size(); ++i)
        assignments << QLatin1String(kDefinitionColumns[i]) + u'=' + literals[i];
    return QStringLiteral("UPDATE syspar SET ") + assignments.join(QStringLiteral(", "))
        + QStringLiteral(" WHERE ident=") + QString::number(Ident());
}

QString TQDMsysparItem::DeleteStatement() const
{
    // A row without a positive ident gives an empty text.
    return Ident() > 0 ? QStringLiteral("DELETE FROM syspar WHERE ident=%1").arg(Ident()) : QString();
}

void TQDMsysparItem::WriteChangeRecord(const QString& statement)
{
    AppContext& app = App();
    bool isNumber = false;
    // A group setting that is not a number gives skuide 0.
    const int group = app.GetSetting(QStringLiteral("group")).toInt(&isNumber);
    TZelFields row;
    // ident is added without a value as an auto-increment column, for the model to number.
    row.AddField(QStringLiteral("ident"), zft_autoinc);
    row.AddField(QStringLiteral("cisver"), zft_integer)->SetAsInteger(app.ProgramBuild());
    row.AddField(QStringLiteral("skuide"), zft_integer)->SetAsInteger(isNumber ? group : 0);
    row.AddField(QStringLiteral("tblnam"), zft_string)->SetText(QStringLiteral("syspar"));
    row.AddField(QStringLiteral("datadd"), zft_date)->SetAsDate(FormatSettings::Today());
    row.AddField(QStringLiteral("isexcp"), zft_integer)->SetAsInteger(1);
    row.AddField(QStringLiteral("tblide"), zft_integer)->SetAsInteger(Ident());
    row.AddField(QStringLiteral("comsql"), zft_memo)->SetAsString(statement);
    // This is checked after the row is built; without a connection nothing is written.
    if (!Connection())
        throw std::logic_error("the definition has no database connection");
    Connection()->Insert(row, QStringLiteral("sysupg"));
}

void TQDMsysparItem::GetValueColumn(QString& text) const
{
    // Any other kind leaves text as it was passed in.
    switch (Kind()) {
    case ParamKind::Text: text = QStringLiteral("valstr"); break;
    case ParamKind::Number:
    case ParamKind::CodeValue: text = QStringLiteral("valnum"); break;
    case ParamKind::DateTime: text = QStringLiteral("valdat"); break;
    case ParamKind::LongText: text = QStringLiteral("valtxt"); break;
    default: break;
    }
}

TSQLListObject* TQDMsysparItem::GetValueList()
{
    return GetValueList(GetCodeLists());
}

TSQLListObject* TQDMsysparItem::GetValueList(TQDMCislstList& codeLists)
{
    const QString sql = DisplayTextOrEmpty(*this, QStringLiteral("extsql"));
    // Without a statement, the result is the code list numbered by glopar, or nullptr when no such
    // list exists.
    if (sql.trimmed().isEmpty())
        return codeLists.GetValues(IntegerOrZero(*this, "glopar"));
    // The list is built once and kept, so a later change of extsql is seen only after
    // ReloadValueList.
    if (!m_pickList) {
        // The statement is checked again right before it runs.
        if (!IsSingleSelect(sql))
            throw AbortError(QStringLiteral("Výběr hodnot musí být jeden příkaz SELECT."));
        auto list = NewSQLObject<TSQLListObject>();
        list->SetModel(Connection());
        list->LoadSQL(sql);
        m_pickList = std::move(list);
    }
    return m_pickList.get();
}

TSQLListObject* TQDMsysparItem::ReloadValueList()
{
    // Dropping the kept list makes GetValueList run the statement again; without a statement it
    // returns the code list as before.
    m_pickList.reset();
    return GetValueList();
}

// --- TQDMsysparList ----------------------------------------------------------------------------------

TQDMsysparList::TQDMsysparList()
{
    SetTableName(QStringLiteral("syspar"));
    SetItemClass<TQDMsysparItem>();
}

TQDMsysparItem* TQDMsysparList::GetDefinition(int index) const
{
    return static_cast<TQDMsysparItem*>(GetItem(index));
}

TQDMsysparItem* TQDMsysparList::FindByName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        TQDMsysparItem* item = GetDefinition(i);
        // The first match ignoring case is returned; Validate keeps names unique within a list by
        // the same comparison.
        if (item->Name().compare(name, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

int TQDMsysparList::ObjectType() const
{
    // The owning object type's number, or 0 for a list that no type owns.
    const auto* type = dynamic_cast<const TQDMProduktItem*>(Owner());
    return type ? type->ObjectType() : 0;
}

// --- TQDMProduktItem ---------------------------------------------------------------------------------

TQDMProduktItem::TQDMProduktItem() = default;
TQDMProduktItem::~TQDMProduktItem() = default;

int TQDMProduktItem::ObjectType() const
{
    return IntegerOrZero(*this, "cisval");
}

void TQDMProduktItem::Save()
{
    TSQLItemObject::Save();
    // Definitions are saved only when they were opened, and only after the type row itself.
    if (m_definitions)
        m_definitions->Save();
}

TQDMsysparList& TQDMProduktItem::GetDefinitions()
{
    if (!m_definitions) {
        auto definitions = NewSQLObject<TQDMsysparList>(this);
        definitions->SetModel(Connection());
        // A type not stored yet has no stored definitions.
        if (!IsNew())
            definitions->LoadSQL(QStringLiteral("SELECT * FROM syspar WHERE typobj=%1 ORDER BY ident").arg(ObjectType()));
        m_definitions = std::move(definitions);
    }
    return *m_definitions;
}

// --- TQDMProduktList ---------------------------------------------------------------------------------

TQDMProduktList::TQDMProduktList()
{
    // Rows come from cisval, the value table of the code lists; the cached load restricts them to
    // list 7.
    SetTableName(QStringLiteral("cisval"));
    SetItemClass<TQDMProduktItem>();
}

TQDMProduktItem* TQDMProduktList::FindType(int objectType) const
{
    // Matching is by the display text of cisval, as in TQDMCisvalList::FindValue.
    const QString text = QString::number(objectType);
    for (int i = 0; i < Count(); ++i) {
        TSQLItemObject* item = GetItem(i);
        const TZelField* field = item->FieldByName(QStringLiteral("cisval"));
        if (field && field->GetDisplayText() == text)
            return static_cast<TQDMProduktItem*>(item);
    }
    return nullptr;
}

TQDMsysparList* TQDMProduktList::GetDefinitions(int objectType) const
{
    TQDMProduktItem* type = FindType(objectType);
    // This opens the type's definitions and loads them on first use; it returns nullptr when no
    // type has the number.
    return type ? &type->GetDefinitions() : nullptr;
}

// --- cached list -------------------------------------------------------------------------------------

TQDMProduktList& GetApplications(TListCache& lists)
{
    // The list is cached under produkt and loaded once from code list 7, the number
    // CodeList::ObjectTypes names; the static_cast relies on the factory making a TQDMProduktList.
    return static_cast<TQDMProduktList&>(lists.Get(
        QStringLiteral("produkt"), [] { return std::unique_ptr<TSQLListObject>(NewSQLObject<TQDMProduktList>()); },
        [](TSQLListObject& list) {
            list.LoadSQL(QStringLiteral("SELECT * FROM cisval WHERE cislst=7 ORDER BY cisord"));
        }));
}

TQDMProduktList& GetApplications(TLNVGlobal& global)
{
    return GetApplications(global.Lists());
}

TQDMProduktList& GetApplications()
{
    // Throws through RequireClientGlobal when the context is not the client's global object.
    return GetApplications(RequireClientGlobal());
}

} // namespace beacon
