#pragma once
// Table definitions and their DDL. A definition describes one table independently of the
// back-end: its columns (TZelTableField: name, kind, length, scale, not-null) and its indexes
// (TZelIndexFields: name, option bits, columns). A dialect object (a TZelTableProperties subclass,
// the class the connection-type registry names for the model) holds one definition together with
// the column templates of its back-end, and creates or drops the table on the model's database.
// Back-ends fill a definition from an existing table through TZelDBModel::GetTableStructure.
//
// Every name that goes into a DDL statement (table, column, index, index column) is checked to be
// a plain identifier ([A-Za-z_][A-Za-z0-9_$]*); anything else is refused with an AbortError
// before a statement is built.
//
// The Firebird dialect uses the forms Firebird 3 accepts: TIMESTAMP for date-time columns,
// BLOB SUB_TYPE 1 for memos and BLOB SUB_TYPE 0 for byte streams, and DROP GENERATOR (the engine
// refuses DATETIME, BLOB(1, 2) and deleting from its generator table). The SQL Server and Access
// connection types get templates of types those engines have (text and binary blobs, identity
// keys), because the generic templates name types neither engine knows.
#include "db/fields.h"
#include "db/dbmodel.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace beacon {

class TZelTableProperties;

// ------------------------------------------------------------------------------------------------
// Columns

// One column definition; its kind is 0 to 9 and its display text is its DDL.
class TZelTableField : public TZelField
{
public:
    // A column with empty members (length and scale 0, nullable, no template).
    TZelTableField(const QString& name, int kind);
    // A complete column.
    TZelTableField(const QString& name, bool notNull, int scale, int length, int kind);
    QString KindCaption() const override;

    int Length = 0;
    int Scale = 0;
    // The template the column was given when it was added; used when the column belongs to no
    // dialect (the dialect's template of the kind wins otherwise).
    QString TypeTemplate;

    bool NotNull() const { return m_notNull; }
    // "NOT NULL" when not-null, else empty.
    const QString& NullText() const { return m_nullText; }
    void SetNotNull(bool notNull);

    // The column's DDL: its kind's template with every "%FIELDNAME%", "%LENGTH%", "%SCALE%" and
    // "%NULL%" replaced, in that order, by the name, the length, the scale and the null text.
    QString GetDisplayText() const override;
    // The base values, and from another column definition also its length, scale, template and
    // not-null flag.
    void Assign(const TZelField& other) override;

private:
    friend class TZelTableFields;
    void SetColumnKind(int kind) { SetKind(kind); }

    bool m_notNull = false;
    QString m_nullText;
};

// The columns of a table, in table order.
class TZelTableFields : public TZelFields
{
public:
    // The dialect the columns belong to; their templates come from it.
    TZelTableProperties* Properties = nullptr;

    // A new column appended at the end (an auto-increment column too) whose template is the
    // dialect's template of the kind.
    TZelTableField* AddTableField(const QString& name, int kind, int scale, int length);
    // The column at a position; std::out_of_range outside the list.
    TZelTableField* GetColumn(int index) const;
    // Clears the list, then appends a column copy of each source field in the source's order,
    // with the source field's modified flag.
    void Assign(const TZelFields& source) override;

protected:
    std::unique_ptr<TZelField> CreateField(const QString& name, int kind) override;

private:
    TZelTableField* Append(std::unique_ptr<TZelTableField> column);
};

// ------------------------------------------------------------------------------------------------
// Indexes

// Option bits of an index.
enum TZelIndexOption : std::uint8_t {
    zio_primary = 1,
    zio_unique = 2,
    zio_descending = 4,
    zio_caseinsensitive = 8,
    zio_expression = 16,
    zio_nonmaintained = 32,
};

// One column of an index (kind 13); its name and its text are the column name.
class TZelIndexField : public TZelField
{
public:
    explicit TZelIndexField(const QString& column);
};

// One index of a table.
class TZelIndexFields : public TZelFields
{
public:
    QString IndexName;
    std::uint8_t Options = 0;
    QString TableName;

    TZelIndexField* AddIndexField(const QString& column);
    bool IsPrimary() const { return (Options & zio_primary) != 0; }
    // The columns' display texts joined by ", ".
    QString ColumnsText() const;
    // Name, options, table and a copy of each column.
    void Assign(const TZelFields& source) override;

protected:
    std::unique_ptr<TZelField> CreateField(const QString& name, int kind) override;
};

// The column names of an index's column text as a back-end gives it: lower-cased and split at
// every character that is not an ASCII letter, digit or underscore (empty pieces dropped).
QStringList SplitIndexColumns(const QString& columnText);

// The indexes of a table.
class TZelIndexRows : public TZelRows
{
public:
    TZelIndexRows();
    ~TZelIndexRows() override;

    TZelTableProperties* Properties = nullptr;

    TZelIndexFields* AddIndex(std::unique_ptr<TZelIndexFields> index);
    // The index at a position; nullptr when that row is not an index definition.
    TZelIndexFields* GetIndex(int index) const;
    // The first index whose options have the primary bit; nullptr when none has.
    TZelIndexFields* FindPrimaryIndex() const;
    // Clears, then appends a copy of each row of the other list (index definitions stay such).
    void Assign(const TZelRows& other) override;
};

// ------------------------------------------------------------------------------------------------
// Dialects

// The DDL dialect of one model: the definition of one table and the column templates.
class TZelTableProperties
{
public:
    TZelTableProperties();
    virtual ~TZelTableProperties();
    TZelTableProperties(const TZelTableProperties&) = delete;
    TZelTableProperties& operator=(const TZelTableProperties&) = delete;

    TZelDBModel* Model = nullptr;
    QString TableName;
    // One string field per kind word ("string", "memo", "integer", "autoinc", "date", "float",
    // "smallint", "datetime", "boolean", "stream"); its text is the column template.
    TZelFields TypeTemplates;
    TZelIndexRows IndexRows;
    TZelTableFields Columns;

    virtual void SetTableName(const QString& name);
    // The set-up after construction: empty templates of every kind word, then the dialect's texts;
    // empty index and column lists linked back to this object.
    virtual void Create(TZelDBModel* model);
    // The base does nothing in these three.
    virtual void CreateTable();
    virtual void CreateIndexes();
    virtual void DropTable();

    // The template of a kind (through its word); empty for a kind without one.
    QString TypeTemplate(int kind) const;

protected:
    void SetTypeTemplate(const QString& word, const QString& text);
    // The model to act on; an AbortError when the dialect has none.
    TZelDBModel& RequireModel() const;
};

// The SQL dialect of the BDE and ADO connection types, and the base of the other SQL dialects.
class TZelDefaultProperties : public TZelTableProperties
{
public:
    void Create(TZelDBModel* model) override;

    // "CREATE INDEX name ON table(columns);"
    virtual QString IndexDDL(const TZelIndexFields& index) const;
    // The column's DDL text.
    virtual QString ColumnDDL(const TZelTableField& column) const;
    // "CREATE TABLE t (", one line per column ending with ",", "PRIMARY KEY (columns)" when the
    // definition has a primary index (else the last column loses its comma), ");" at the end.
    virtual QStringList CreateTableScript() const;
    // "DROP TABLE t"
    virtual QStringList DropTableScript() const;
    // "DROP INDEX name"
    virtual QString DropIndexScript(const TZelIndexFields& index) const;

    // The create-table script run as one statement.
    void CreateTable() override;
    // One CREATE INDEX per index without the primary bit, run as one script; nothing to run
    // when there is none.
    void CreateIndexes() override;
    void DropTable() override;
};

// NATIVE-INTERBASE (Firebird). Every table has its key generator GEN_<TABLE> and the procedure
// SERIAL_<TABLE> that returns the generator's next value.
class TZelInterbaseProperties : public TZelDefaultProperties
{
public:
    void Create(TZelDBModel* model) override;

    // The table, then its generator, then its procedure; a failure of any passes on.
    void CreateTable() override;
    // A float column of length 0 (a binary floating-point column read from a table) is DOUBLE
    // PRECISION, since NUMERIC takes a precision of 1 to 18; the others as their template says.
    QString ColumnDDL(const TZelTableField& column) const override;
    // The table, then the procedure (its failure is ignored: it may never have been made), then
    // the generator.
    void DropTable() override;

    // "CREATE GENERATOR GEN_<TABLE>"
    QStringList GeneratorScript() const;
    // The four lines of the SERIAL_<TABLE> procedure.
    QStringList SerialProcedureScript() const;
    // "DROP PROCEDURE SERIAL_<TABLE>"
    QStringList DropSerialProcedureScript() const;
    // "DROP GENERATOR GEN_<TABLE>"
    QStringList DropGeneratorScript() const;

private:
    QString UpperTableName() const;
};

// BDE-PDX: auto-increment and decimal columns of Paradox tables.
class TZelParadoxProperties : public TZelDefaultProperties
{
public:
    void Create(TZelDBModel* model) override;
};

// The field definition from which a file back-end (dBase, XML tables) creates a table file. Blob
// is for a dialect that keeps byte streams apart from memo texts (the common mapping gives both
// a memo).
enum class TZelFieldDefType { Integer, SmallInt, String, Date, DateTime, Float, AutoInc, Memo, Boolean, Blob };

struct TZelFieldDef
{
    QString Name;
    TZelFieldDefType DataType = TZelFieldDefType::String;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
};

// Implemented by the models of the file back-ends that create a table file from field
// definitions (dBase, XML tables).
class TZelTableFileWriter
{
public:
    virtual ~TZelTableFileWriter();
    // Creates an empty table file with these fields; failures are AbortErrors.
    virtual void CreateTableFile(const QString& fileName, const std::vector<TZelFieldDef>& fieldDefs) = 0;
};

// The common part of the dBase and XML dialects: no SQL, a table file per table.
class TZelFileTableProperties : public TZelTableProperties
{
public:
    void Create(TZelDBModel* model) override;

    // The field definitions made by AddFieldDef, one per column.
    std::vector<TZelFieldDef> FieldDefs;
    // The field definition of one column: its name; its type by kind (memo and stream both to a
    // memo); size = length (not for a date); precision = scale and size = length for a float;
    // required = not-null.
    virtual TZelFieldDef AddFieldDef(const TZelTableField& column);
    // The path of the table's file in the model's folder: folder, separator, table, extension.
    QString TableFileName(const QString& extension) const;

protected:
    // FieldDefs rebuilt from the columns, then the model writes the file.
    void WriteTableFile(const QString& fileName);
};

// NATIVE-DBF: creates folder/<table>.dbf; creates no indexes. Dropping a table is not offered:
// it fails rather than report a table gone that is still there.
class TZelDBFProperties : public TZelFileTableProperties
{
public:
    // A failure becomes "Can not create table!", CR LF and the reason.
    void CreateTable() override;
    void DropTable() override;
};

// NATIVE-XML: creates folder/<table>.xml; dropping deletes that file.
class TZelXMLProperties : public TZelFileTableProperties
{
public:
    void CreateTable() override;
    void DropTable() override;
};

// ------------------------------------------------------------------------------------------------
// Dialect classes by name (the names of the connection-type registry)

using TZelTablePropertiesFactory = std::function<std::unique_ptr<TZelTableProperties>()>;

// Registers the factory of a dialect class that lives in a back-end library (any case); it
// replaces an earlier registration of the name.
void RegisterTablePropertiesClass(const QString& className, TZelTablePropertiesFactory factory);
// A new dialect object of the class (name compared case-insensitively), set up for the model.
// An unknown or unavailable class is an AbortError.
std::unique_ptr<TZelTableProperties> CreateTableProperties(const QString& className, TZelDBModel* model);
// The dialect of the model's connection type.
std::unique_ptr<TZelTableProperties> CreateModelTableProperties(TZelDBModel& model);

} // namespace beacon
