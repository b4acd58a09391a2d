/*
 * Builds table definitions for the database back-ends: columns, indexes and dialect objects that
 * turn them into DDL scripts or table files. A TZelTableProperties holds the table name, the
 * model, one template text per kind word, the columns and the index rows. Its Create clears all of
 * these and points the columns and indexes back at the dialect, so it comes before anything is
 * added. A column renders as its dialect's template with %FIELDNAME%, %LENGTH%, %SCALE% and %NULL%
 * filled in. The SQL dialects join these renderings into CREATE and DROP scripts and run them
 * through the model; the file dialects turn columns into field definitions for a writer the model
 * must implement. Dialects are made by class name from a registry guarded by a mutex, and Create
 * runs on each new one.
 */
#include "db/tabledefinitions.h"

#include "base/utilities.h"
#include "db/connectiontypes.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <array>
#include <map>

namespace beacon {

namespace {

// The kind words of the templates, in the order the dialects keep them.
constexpr std::array<const char*, 10> kTemplateWords = {"string", "memo",     "integer",  "autoinc", "date",
                                                        "float",  "smallint", "datetime", "boolean", "stream"};

// The template text the file dialects give every kind they list, so those kinds have a template
// that is not empty but is not SQL either.
const QString kNotSupported = QStringLiteral("Not Suported SQL commands");

// Joins with a comma and a blank: {"a", "b"} gives "a, b"; an empty list gives an empty text.
QString CommaList(const QStringList& items)
{
    return items.join(QStringLiteral(", "));
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Columns

TZelTableField::TZelTableField(const QString& name, int kind)
    : TZelField(name, kind)
{
}

QString TZelTableField::KindCaption() const
{
    return QStringLiteral("Table");
}

// Delegates to the two-argument constructor, then goes through SetNotNull so the %NULL% text
// matches the flag.
TZelTableField::TZelTableField(const QString& name, bool notNull, int scale, int length, int kind)
    : TZelTableField(name, kind)
{
    Length = length;
    Scale = scale;
    SetNotNull(notNull);
}

// Keeps the flag and the %NULL% replacement in step. A nullable column therefore leaves a trailing
// blank: "%FIELDNAME% INTEGER %NULL%" for ID renders "ID INTEGER ".
void TZelTableField::SetNotNull(bool notNull)
{
    m_notNull = notNull;
    m_nullText = notNull ? QStringLiteral("NOT NULL") : QString();
}

// The column's own TypeTemplate is only the fallback. When the column sits in a TZelTableFields
// whose Properties is set, the dialect's current template for the kind wins, so a later
// SetTypeTemplate still shows. Example: PRICE, length 10, scale 2, NOT NULL, under "%FIELDNAME%
// NUMERIC(%LENGTH%, %SCALE%) %NULL%" gives "PRICE NUMERIC(10, 2) NOT NULL".
QString TZelTableField::GetDisplayText() const
{
    QString text = TypeTemplate;
    if (const auto* columns = dynamic_cast<const TZelTableFields*>(Owner()); columns && columns->Properties)
        text = columns->Properties->TypeTemplate(Kind());
    text = ReplaceText(text, QStringLiteral("%FIELDNAME%"), Name());
    text = ReplaceText(text, QStringLiteral("%LENGTH%"), QString::number(Length));
    text = ReplaceText(text, QStringLiteral("%SCALE%"), QString::number(Scale));
    text = ReplaceText(text, QStringLiteral("%NULL%"), m_nullText);
    return text;
}

// The base part always comes over. Length, scale, template and the not-null flag come over only
// when the source is itself a table column, and the flag goes through SetNotNull so the null text
// follows.
void TZelTableField::Assign(const TZelField& other)
{
    TZelField::Assign(other);
    if (const auto* column = dynamic_cast<const TZelTableField*>(&other)) {
        Length = column->Length;
        Scale = column->Scale;
        TypeTemplate = column->TypeTemplate;
        SetNotNull(column->NotNull());
    }
}

TZelTableField* TZelTableFields::Append(std::unique_ptr<TZelTableField> column)
{
    // The list puts an auto-increment field first, but a definition keeps the table's column
    // order (file back-ends store rows in that order): the column goes in under another kind and
    // gets its own kind back once it is in place.
    const int kind = column->Kind();
    if (kind == zft_autoinc)
        column->SetColumnKind(zft_integer);
    auto* raw = static_cast<TZelTableField*>(InsertField(std::move(column)));
    // The kind is restored after insertion, so the column carries autoinc at the position an
    // integer field gets.
    raw->SetColumnKind(kind);
    return raw;
}

// New columns start nullable. The template is copied from the dialect at the time of the call, but
// GetDisplayText still prefers the dialect's current one.
TZelTableField* TZelTableFields::AddTableField(const QString& name, int kind, int scale, int length)
{
    auto column = std::make_unique<TZelTableField>(name, false, scale, length, kind);
    if (Properties)
        column->TypeTemplate = Properties->TypeTemplate(kind);
    return Append(std::move(column));
}

TZelTableField* TZelTableFields::GetColumn(int index) const
{
    // The cast relies on every field of the list being a TZelTableField, which Append,
    // AddTableField and CreateField keep.
    return static_cast<TZelTableField*>(GetField(index));
}

void TZelTableFields::Assign(const TZelFields& source)
{
    // Without this check, Clear would empty the source before it is read.
    if (&source == this)
        return;
    Clear();
    for (const auto& field : source) {
        // Each source field, whatever its class, is rebuilt as a table column through Append, so
        // autoinc fields keep the source's order. The column then takes the source's attributes
        // and modified flag.
        TZelTableField* column = Append(std::make_unique<TZelTableField>(field->Name(), field->Kind()));
        column->Assign(*field);
        column->SetModified(field->Modified());
    }
}

std::unique_ptr<TZelField> TZelTableFields::CreateField(const QString& name, int kind)
{
    // Makes table columns instead of plain fields, with the dialect's template when Properties is
    // set.
    auto column = std::make_unique<TZelTableField>(name, kind);
    if (Properties)
        column->TypeTemplate = Properties->TypeTemplate(kind);
    return column;
}

// ------------------------------------------------------------------------------------------------
// Indexes

TZelIndexField::TZelIndexField(const QString& column)
    : TZelField(column, zft_index)
{
    // The column name is both the field name and its text: ColumnsText reads it back through
    // GetDisplayText and Assign through GetText.
    StoreText(column);
}

TZelIndexField* TZelIndexFields::AddIndexField(const QString& column)
{
    return static_cast<TZelIndexField*>(InsertField(std::make_unique<TZelIndexField>(column)));
}

QString TZelIndexFields::ColumnsText() const
{
    // Example: the columns NAME and CITY give "NAME, CITY". The names are not checked here, so
    // IndexDDL and CreateTableScript check each one before they use this text.
    QStringList names;
    for (const auto& field : *this)
        names << field->GetDisplayText();
    return CommaList(names);
}

void TZelIndexFields::Assign(const TZelFields& source)
{
    if (&source == this)
        return;
    // The index name, options and table name come over only from another index list. The columns
    // are always rebuilt from each source field's text, so a plain field list copies as an index
    // on its texts.
    if (const auto* index = dynamic_cast<const TZelIndexFields*>(&source)) {
        IndexName = index->IndexName;
        Options = index->Options;
        TableName = index->TableName;
    }
    Clear();
    for (const auto& field : source)
        AddIndexField(field->GetText());
    // The list's own modified flag follows the source after the rebuild.
    SetModified(source.Modified());
}

std::unique_ptr<TZelField> TZelIndexFields::CreateField(const QString& name, int kind)
{
    if (kind == zft_index)
        return std::make_unique<TZelIndexField>(name);
    return TZelFields::CreateField(name, kind);
}

// Splits a column text into lower-case names. "Name, City DESC" is lowered to "name, city desc"
// and yields "name", "city", "desc": every run of ASCII letters, digits and underscores is one
// name, and anything else, "$" and non-ASCII letters included, separates.
QStringList SplitIndexColumns(const QString& columnText)
{
    QStringList names;
    QString current;
    for (const QChar c : AsciiLower(columnText)) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_') {
            current += c;
        } else if (!current.isEmpty()) {
            names << current;
            current.clear();
        }
    }
    // Flushes the last run, which no separator closed.
    if (!current.isEmpty())
        names << current;
    return names;
}

TZelIndexRows::TZelIndexRows() = default;

TZelIndexRows::~TZelIndexRows() = default;

TZelIndexFields* TZelIndexRows::AddIndex(std::unique_ptr<TZelIndexFields> index)
{
    return static_cast<TZelIndexFields*>(Add(std::move(index)));
}

TZelIndexFields* TZelIndexRows::GetIndex(int index) const
{
    // Yields null for a row that is not an index list; CreateIndexes skips those.
    return dynamic_cast<TZelIndexFields*>(GetRow(index));
}

TZelIndexFields* TZelIndexRows::FindPrimaryIndex() const
{
    // Returns the first index row flagged primary, passes over rows of other classes, and returns
    // null when none is primary.
    for (const auto& row : *this) {
        auto* index = dynamic_cast<TZelIndexFields*>(row.get());
        if (index && index->IsPrimary())
            return index;
    }
    return nullptr;
}

void TZelIndexRows::Assign(const TZelRows& other)
{
    if (&other == this)
        return;
    Clear();
    for (const auto& row : other) {
        // Each copy keeps its row's class as index list or plain field list, so its Assign keeps
        // the index name, options and table name.
        std::unique_ptr<TZelFields> copy;
        if (dynamic_cast<const TZelIndexFields*>(row.get()))
            copy = std::make_unique<TZelIndexFields>();
        else
            copy = std::make_unique<TZelFields>();
        copy->Assign(*row);
        Add(std::move(copy));
    }
}

// ------------------------------------------------------------------------------------------------
// The dialect base

TZelTableProperties::TZelTableProperties() = default;

TZelTableProperties::~TZelTableProperties() = default;

void TZelTableProperties::SetTableName(const QString& name)
{
    TableName = name;
}

void TZelTableProperties::Create(TZelDBModel* model)
{
    // Resets the whole definition: one empty string field per kind word, and cleared columns and
    // indexes pointed at this object. Derived Create methods call this first, then set their own
    // templates.
    Model = model;
    TypeTemplates.Clear();
    for (const char* word : kTemplateWords)
        TypeTemplates.AddField(QLatin1String(word), zft_string);
    IndexRows.Clear();
    IndexRows.Properties = this;
    Columns.Clear();
    Columns.Properties = this;
}

void TZelTableProperties::CreateTable() {}

void TZelTableProperties::CreateIndexes() {}

void TZelTableProperties::DropTable() {}

QString TZelTableProperties::TypeTemplate(int kind) const
{
    // A kind with no word, or a word with no template field, yields an empty text;
    // CreateTableScript treats that as a kind the database cannot create.
    const QString word = ZelFieldKindWord(kind);
    if (word.isEmpty())
        return QString();
    const TZelField* field = TypeTemplates.FindField(word);
    return field ? field->GetText() : QString();
}

void TZelTableProperties::SetTypeTemplate(const QString& word, const QString& text)
{
    // Overwrites an existing word or adds a new one; derived Create methods rely on this to
    // replace a template their base set.
    TZelField* field = TypeTemplates.FindField(word);
    if (!field)
        field = TypeTemplates.AddField(word, zft_string);
    field->SetRawText(text);
}

TZelDBModel& TZelTableProperties::RequireModel() const
{
    // Every step that runs a script or needs the model's folder comes through here, so a
    // definition made without a model fails with a message naming the table.
    if (!Model)
        throw AbortError(QStringLiteral("The table definition of %1 belongs to no database").arg(TableName));
    return *Model;
}

// ------------------------------------------------------------------------------------------------
// SQL dialects

void TZelDefaultProperties::Create(TZelDBModel* model)
{
    // Base templates first. Smallint and boolean get no template here, so this dialect refuses
    // those kinds; the Interbase dialect adds them.
    TZelTableProperties::Create(model);
    SetTypeTemplate(QStringLiteral("string"), QStringLiteral("%FIELDNAME% CHAR(%LENGTH%) %NULL%"));
    SetTypeTemplate(QStringLiteral("memo"), QStringLiteral("%FIELDNAME% BLOB(1, 1) %NULL%"));
    SetTypeTemplate(QStringLiteral("integer"), QStringLiteral("%FIELDNAME% INTEGER %NULL%"));
    SetTypeTemplate(QStringLiteral("autoinc"), QStringLiteral("%FIELDNAME% INTEGER %NULL%"));
    SetTypeTemplate(QStringLiteral("date"), QStringLiteral("%FIELDNAME% DATE %NULL%"));
    SetTypeTemplate(QStringLiteral("datetime"), QStringLiteral("%FIELDNAME% DATETIME %NULL%"));
    SetTypeTemplate(QStringLiteral("float"), QStringLiteral("%FIELDNAME% NUMERIC(%LENGTH%, %SCALE%) %NULL%"));
    SetTypeTemplate(QStringLiteral("stream"), QStringLiteral("%FIELDNAME% BLOB(1, 2) %NULL%"));

    // SQL Server and Access know no BLOB type, and their inserts leave the key column out for the
    // engine to fill: text and binary columns get their own types and the key an identity.
    const QString type = model ? model->ConnectionType : QString();
    if (type == QLatin1String("ADO-MSSQL")) {
        SetTypeTemplate(QStringLiteral("memo"), QStringLiteral("%FIELDNAME% VARCHAR(MAX) %NULL%"));
        SetTypeTemplate(QStringLiteral("stream"), QStringLiteral("%FIELDNAME% VARBINARY(MAX) %NULL%"));
        SetTypeTemplate(QStringLiteral("autoinc"), QStringLiteral("%FIELDNAME% INT IDENTITY(1,1) %NULL%"));
    } else if (type == QLatin1String("ADO-MSACCESS")) {
        SetTypeTemplate(QStringLiteral("memo"), QStringLiteral("%FIELDNAME% MEMO %NULL%"));
        SetTypeTemplate(QStringLiteral("stream"), QStringLiteral("%FIELDNAME% LONGBINARY %NULL%"));
        SetTypeTemplate(QStringLiteral("autoinc"), QStringLiteral("%FIELDNAME% COUNTER %NULL%"));
    }
}

QString TZelDefaultProperties::IndexDDL(const TZelIndexFields& index) const
{
    // Every name goes into the statement as it stands, so the index name, the table and each
    // column are checked first. Example: IX_CITY on CUSTOMER(CITY) gives "CREATE INDEX IX_CITY ON
    // CUSTOMER(CITY);".
    CheckIdentifier(index.IndexName);
    CheckIdentifier(TableName);
    for (const auto& column : index)
        CheckIdentifier(column->GetDisplayText());
    return QStringLiteral("CREATE INDEX %1 ON %2(%3);").arg(index.IndexName, TableName, index.ColumnsText());
}

QString TZelDefaultProperties::ColumnDDL(const TZelTableField& column) const
{
    return column.GetDisplayText();
}

// Builds "CREATE TABLE t (" and one line per column ending in a comma. A PRIMARY KEY line follows,
// or else the last comma is cut off, and ");" closes the last line. Example: a nullable NAME as
// the only column gives "NAME CHAR(20) ," then "NAME CHAR(20) " then "NAME CHAR(20) );".
QStringList TZelDefaultProperties::CreateTableScript() const
{
    CheckIdentifier(TableName);
    QStringList lines;
    lines << QStringLiteral("CREATE TABLE %1 (").arg(TableName);
    for (int i = 0; i < Columns.Count(); ++i) {
        const TZelTableField& column = *Columns.GetColumn(i);
        CheckIdentifier(column.Name());
        // The check uses the dialect's template for the kind, not the column's own, so a refused
        // kind stops the script before anything runs.
        if (TypeTemplate(column.Kind()).isEmpty()) {
            throw AbortError(QStringLiteral("The column %1 of the table %2 has the kind %3, which this database cannot create")
                                 .arg(column.Name(), TableName, ZelFieldKindName(column.Kind())));
        }
        lines << ColumnDDL(column) + QStringLiteral(",");
    }
    if (const TZelIndexFields* primary = IndexRows.FindPrimaryIndex()) {
        for (const auto& column : *primary)
            CheckIdentifier(column->GetDisplayText());
        lines << QStringLiteral("PRIMARY KEY (%1)").arg(primary->ColumnsText());
    } else if (lines.size() > 1) {
        lines.last().chop(1);
    }
    lines.last() += QStringLiteral(");");
    return lines;
}

// The script holds one statement.
QStringList TZelDefaultProperties::DropTableScript() const
{
    CheckIdentifier(TableName);
    return {QStringLiteral("DROP TABLE %1").arg(TableName)};
}

QString TZelDefaultProperties::DropIndexScript(const TZelIndexFields& index) const
{
    // Only the index name enters this text, so only it is checked.
    CheckIdentifier(index.IndexName);
    return QStringLiteral("DROP INDEX %1").arg(index.IndexName);
}

void TZelDefaultProperties::CreateTable()
{
    // The model is required first. CreateTableScript then checks every name and kind before
    // ExecScript gets any line.
    TZelDBModel& model = RequireModel();
    model.ExecScript(CreateTableScript());
}

void TZelDefaultProperties::CreateIndexes()
{
    TZelDBModel& model = RequireModel();
    QStringList lines;
    // Primary indexes are skipped because CreateTableScript already writes them as PRIMARY KEY.
    // Every statement is built before anything runs, and nothing runs when there is no other
    // index.
    for (int i = 0; i < IndexRows.Count(); ++i) {
        const TZelIndexFields* index = IndexRows.GetIndex(i);
        if (index && !index->IsPrimary())
            lines << IndexDDL(*index);
    }
    if (!lines.isEmpty())
        model.ExecScript(lines);
}

void TZelDefaultProperties::DropTable()
{
    TZelDBModel& model = RequireModel();
    model.ExecScript(DropTableScript());
}

void TZelInterbaseProperties::Create(TZelDBModel* model)
{
    TZelDefaultProperties::Create(model);
    // Smallint and boolean become INTEGER columns, which the default dialect refused.
    SetTypeTemplate(QStringLiteral("smallint"), QStringLiteral("%FIELDNAME% INTEGER %NULL%"));
    SetTypeTemplate(QStringLiteral("boolean"), QStringLiteral("%FIELDNAME% INTEGER %NULL%"));
    // Firebird 3 has no DATETIME type and refuses blob sub-types above 1.
    SetTypeTemplate(QStringLiteral("datetime"), QStringLiteral("%FIELDNAME% TIMESTAMP %NULL%"));
    SetTypeTemplate(QStringLiteral("memo"), QStringLiteral("%FIELDNAME% BLOB SUB_TYPE 1 %NULL%"));
    SetTypeTemplate(QStringLiteral("stream"), QStringLiteral("%FIELDNAME% BLOB SUB_TYPE 0 %NULL%"));
}

QString TZelInterbaseProperties::ColumnDDL(const TZelTableField& column) const
{
    // A float column without a length gets DOUBLE PRECISION instead of NUMERIC(0, …). Example:
    // RATE, length 0, NOT NULL gives "RATE DOUBLE PRECISION NOT NULL"; if nullable, the trailing
    // blank is trimmed away.
    if (column.Kind() != zft_float || column.Length > 0)
        return TZelDefaultProperties::ColumnDDL(column);
    return (column.Name() + QStringLiteral(" DOUBLE PRECISION ") + (column.NotNull() ? QStringLiteral("NOT NULL") : QString()))
        .trimmed();
}

QString TZelInterbaseProperties::UpperTableName() const
{
    // The name is checked before it is upper-cased into the object names: orders gives GEN_ORDERS,
    // SERIAL_ORDERS and ID_ORDERS.
    CheckIdentifier(TableName);
    return TableName.toUpper();
}

QStringList TZelInterbaseProperties::GeneratorScript() const
{
    return {QStringLiteral("CREATE GENERATOR GEN_%1").arg(UpperTableName())};
}

QStringList TZelInterbaseProperties::SerialProcedureScript() const
{
    const QString table = UpperTableName();
    // Each call of SERIAL_T steps the generator GEN_T by 1 and returns the new value as ID_T.
    return {QStringLiteral("CREATE PROCEDURE SERIAL_%1  RETURNS (").arg(table),
            QStringLiteral("  ID_%1 INTEGER").arg(table), QStringLiteral(") AS"),
            QStringLiteral("begin id_%1 = gen_id(GEN_%1,1); suspend; end").arg(table)};
}

QStringList TZelInterbaseProperties::DropSerialProcedureScript() const
{
    return {QStringLiteral("DROP PROCEDURE SERIAL_%1").arg(UpperTableName())};
}

QStringList TZelInterbaseProperties::DropGeneratorScript() const
{
    return {QStringLiteral("DROP GENERATOR GEN_%1").arg(UpperTableName())};
}

void TZelInterbaseProperties::CreateTable()
{
    // Every script is built (and every name checked) before anything runs.
    const QStringList generator = GeneratorScript();
    const QStringList procedure = SerialProcedureScript();
    // The table goes first, then the generator, then the procedure; a failure in a later step
    // leaves the earlier objects in place.
    TZelDefaultProperties::CreateTable();
    TZelDBModel& model = RequireModel();
    model.ExecScript(generator);
    model.ExecScript(procedure);
}

void TZelInterbaseProperties::DropTable()
{
    // The procedure is dropped before the generator it reads.
    const QStringList procedure = DropSerialProcedureScript();
    const QStringList generator = DropGeneratorScript();
    TZelDefaultProperties::DropTable();
    TZelDBModel& model = RequireModel();
    try {
        model.ExecScript(procedure);
    } catch (const AbortError&) {
        // A table made by other means may have no SERIAL procedure; its generator still goes.
    }
    model.ExecScript(generator);
}

void TZelParadoxProperties::Create(TZelDBModel* model)
{
    // Starts from the default templates and replaces only autoinc and float; smallint and boolean
    // stay empty.
    TZelDefaultProperties::Create(model);
    SetTypeTemplate(QStringLiteral("autoinc"), QStringLiteral("%FIELDNAME% AUTOINC %NULL%"));
    SetTypeTemplate(QStringLiteral("float"), QStringLiteral("%FIELDNAME% DECIMAL(%LENGTH%, %SCALE%) %NULL%"));
}

// ------------------------------------------------------------------------------------------------
// File dialects

TZelTableFileWriter::~TZelTableFileWriter() = default;

void TZelFileTableProperties::Create(TZelDBModel* model)
{
    // Only the base Create runs here, so datetime, smallint and boolean keep empty templates. The
    // table file itself is built from AddFieldDef, not from these texts.
    TZelTableProperties::Create(model);
    for (const char* word : {"string", "memo", "integer", "autoinc", "date", "float", "stream"})
        SetTypeTemplate(QLatin1String(word), kNotSupported);
}

TZelFieldDef TZelFileTableProperties::AddFieldDef(const TZelTableField& column)
{
    // Each column becomes one field definition appended to FieldDefs. Date and datetime carry no
    // size, float carries its scale as precision, and memo and stream share the Memo type. Any
    // other kind throws.
    TZelFieldDef def;
    def.Name = column.Name();
    def.Size = column.Length;
    def.Required = column.NotNull();
    switch (column.Kind()) {
    case zft_integer: def.DataType = TZelFieldDefType::Integer; break;
    case zft_string: def.DataType = TZelFieldDefType::String; break;
    case zft_date:
        def.DataType = TZelFieldDefType::Date;
        def.Size = 0;
        break;
    case zft_datetime:
        def.DataType = TZelFieldDefType::DateTime;
        def.Size = 0;
        break;
    case zft_float:
        def.DataType = TZelFieldDefType::Float;
        def.Precision = column.Scale;
        break;
    case zft_autoinc: def.DataType = TZelFieldDefType::AutoInc; break;
    case zft_memo:
    case zft_stream: def.DataType = TZelFieldDefType::Memo; break;
    case zft_boolean: def.DataType = TZelFieldDefType::Boolean; break;
    case zft_smallint: def.DataType = TZelFieldDefType::SmallInt; break;
    default:
        throw AbortError(QStringLiteral("The column %1 has no type a table file can hold").arg(column.Name()));
    }
    FieldDefs.push_back(def);
    return def;
}

QString TZelFileTableProperties::TableFileName(const QString& extension) const
{
    // The table name becomes part of a path: it must not reach outside the folder.
    CheckIdentifier(TableName);
    // The model's Directory wins; when it is empty, the database string serves as the folder. With
    // no model, or with both empty, the result is just the name and extension.
    QString folder = Model ? Model->Directory : QString();
    if (folder.isEmpty() && Model)
        folder = Model->GetDatabase();
    // A separator is added only when the folder ends in neither slash nor backslash: "C:\data" and
    // orders give "C:\data/orders.dbf".
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder + TableName + extension;
}

void TZelFileTableProperties::WriteTableFile(const QString& fileName)
{
    TZelDBModel& model = RequireModel();
    // FieldDefs is rebuilt from scratch on each call, and every column name is checked before the
    // model is asked to act as a file writer.
    FieldDefs.clear();
    for (int i = 0; i < Columns.Count(); ++i) {
        const TZelTableField& column = *Columns.GetColumn(i);
        CheckIdentifier(column.Name());
        AddFieldDef(column);
    }
    auto* writer = dynamic_cast<TZelTableFileWriter*>(&model);
    if (!writer) {
        throw AbortError(QStringLiteral("The connection type %1 cannot create table files")
                             .arg(model.ConnectionType.isEmpty() ? QStringLiteral("of this database")
                                                                 : model.ConnectionType));
    }
    writer->CreateTableFile(fileName, FieldDefs);
}

void TZelDBFProperties::CreateTable()
{
    try {
        // Any failure, from the name check to the writer, is passed to ThrowWithContext with the
        // create message.
        WriteTableFile(TableFileName(QStringLiteral(".dbf")));
    } catch (const std::exception& e) {
        ThrowWithContext(QStringLiteral("Can not create table!"), e);
    }
}

void TZelDBFProperties::DropTable()
{
    throw AbortError(QStringLiteral("DropTable is not supported by NATIVE-DBF"));
}

void TZelXMLProperties::CreateTable()
{
    // Unlike the DBF dialect, failures propagate here without added context.
    WriteTableFile(TableFileName(QStringLiteral(".xml")));
}

void TZelXMLProperties::DropTable()
{
    // Runs first, so a definition without a model fails with its own message instead of resolving
    // the bare name.
    RequireModel();
    const QString fileName = TableFileName(QStringLiteral(".xml"));
    QFile file(fileName);
    if (!file.exists())
        throw AbortError(QStringLiteral("The table %1 does not exist (%2)").arg(TableName, fileName));
    if (!file.remove())
        throw AbortError(QStringLiteral("Cannot delete %1. %2").arg(fileName, file.errorString()));
}

// ------------------------------------------------------------------------------------------------
// Dialect classes by name

namespace {

// Holds the factories by lower-cased class name; the five built-in dialects are entered when the
// registry is first built.
struct PropertiesRegistry
{
    // Guards the factories for registration and lookup.
    QMutex mutex;
    std::map<QString, TZelTablePropertiesFactory> factories; // by lower-cased class name

    PropertiesRegistry()
    {
        factories[QStringLiteral("tzeldefaultproperties")] = [] { return std::make_unique<TZelDefaultProperties>(); };
        factories[QStringLiteral("tzelinterbaseproperties")] = [] {
            return std::make_unique<TZelInterbaseProperties>();
        };
        factories[QStringLiteral("tzelparadoxproperties")] = [] { return std::make_unique<TZelParadoxProperties>(); };
        factories[QStringLiteral("tzeldbfproperties")] = [] { return std::make_unique<TZelDBFProperties>(); };
        factories[QStringLiteral("tzelxmlproperties")] = [] { return std::make_unique<TZelXMLProperties>(); };
    }
};

PropertiesRegistry& ThePropertiesRegistry()
{
    // A function-local static, so the registry is built on the first call, and C++ makes that
    // build thread-safe.
    static PropertiesRegistry registry;
    return registry;
}

} // namespace

void RegisterTablePropertiesClass(const QString& className, TZelTablePropertiesFactory factory)
{
    PropertiesRegistry& registry = ThePropertiesRegistry();
    QMutexLocker lock(&registry.mutex);
    // The lookup ignores ASCII case: registering "TZelDefaultProperties" replaces the built-in
    // entry, and a later registration under the same name replaces an earlier one.
    registry.factories[AsciiLower(className)] = std::move(factory);
}

std::unique_ptr<TZelTableProperties> CreateTableProperties(const QString& className, TZelDBModel* model)
{
    TZelTablePropertiesFactory factory;
    {
        PropertiesRegistry& registry = ThePropertiesRegistry();
        QMutexLocker lock(&registry.mutex);
        const auto it = registry.factories.find(AsciiLower(className));
        if (it != registry.factories.end())
            factory = it->second;
    }
    // A name that is not found and an empty registered factory both end here.
    if (!factory) {
        throw AbortError(QStringLiteral("The table definition class %1 is not available in this build")
                             .arg(className.isEmpty() ? QStringLiteral("(none)") : className));
    }
    std::unique_ptr<TZelTableProperties> properties = factory();
    // Create runs on every new dialect, so the dialect returned already has its templates and
    // points its lists at itself.
    properties->Create(model);
    return properties;
}

std::unique_ptr<TZelTableProperties> CreateModelTableProperties(TZelDBModel& model)
{
    // The connection type is mapped to a class name; an empty name throws before any lookup.
    const QString className = GetPropertiesClass(model.ConnectionType);
    if (className.isEmpty())
        throw AbortError(QStringLiteral("Can not exists %1 model!").arg(model.ConnectionType));
    return CreateTableProperties(className, &model);
}

} // namespace beacon
