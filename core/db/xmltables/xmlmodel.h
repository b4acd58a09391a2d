#pragma once
// The connection type "NATIVE-XML": a folder of table files, folder/<table>.xml, each an XML data
// packet (platform/datapacket) with its columns, its rows and the next auto-increment value. The
// model inserts rows (numbering auto-increment columns and giving the key in LastId), updates the
// first row and deletes every row that its WHERE list picks (xmlfilter.h), and selects the rows of
// one table that the WHERE list picks and whose columns show the items' texts exactly. It has no
// SQL: a script runs without effect (each statement goes to the statement log as ignored), and a
// query gives no rows.
//
// Values travel through the field classes: a field's display text (or for dates its date value,
// for streams its bytes) is converted to its column's type when written, and a column is read back
// through the base model's row reader in the same Czech text forms. A value its column cannot take
// (a text too long for its width, a number that is no number, a field without a column) fails,
// naming the table and the column, and nothing is written.
//
// The bracket: outside it each change reads the table file and writes it back at once. Inside it
// the tables it changes are held in memory (and selects see them as changed); CommitWork writes
// each of them, RollbackWork drops them, so the files never show work that was rolled back. Every
// write replaces the file atomically. There is no locking between processes: the folder belongs
// to one program at a time.
//
// The program registers the type once at start-up: RegisterNativeXml().
#include "datapacket.h"
#include "db/dbmodel.h"
#include "db/tabledefinitions.h"

#include <memory>
#include <vector>

namespace beacon {

class TZelXMLModel : public TZelDBModel, public TZelTableFileWriter
{
public:
    TZelXMLModel();
    ~TZelXMLModel() override;

    // Makes the folder when it is missing (a folder that cannot be made fails at its first use).
    void Connect() override;
    void Disconnect() override;
    // Does nothing: this back-end has no SQL.
    void ExecSQL(const QStringList& lines) override;
    void RefreshTableNames() override;
    // One empty field per column by the column-type table; "**** Unknown data type <column>" for a
    // column of a type it has no kind for.
    std::unique_ptr<TZelFields> GetTableFields(const QString& table) override;
    void GetTableStructure(const QString& table, TZelTableProperties& properties) override;
    void Select(TZelSelector& selector) override;
    // The base reader, except that a NULL column gives an empty text (not 0), so an empty value
    // reads back empty.
    void ReadRecord(const TZelDataSet& dataset, TZelFields& fields) override;
    void Insert(TZelFields& fields, const QString& table) override;
    // The first row the WHERE list picks gets the fields flagged modified (keys and kinds above 9
    // are not written); no row picked changes nothing.
    void Update(const TZelFields& fields, const TZelFields* where, const QString& table) override;
    // Every row the WHERE list picks; no items delete every row.
    void Delete(const TZelFields* where, const QString& table) override;
    // A failed commit keeps the bracket open, so the caller's roll back drops what was not written.
    void CommitWork() override;
    void RollbackWork() override;

    // Creates an empty table file (refused when the table exists).
    void CreateTableFile(const QString& fileName, const std::vector<TZelFieldDef>& fieldDefs) override;
    // Forgets a table held in the bracket (its file is being deleted).
    void ForgetTable(const QString& table);

    // The path of a table's file.
    QString TableFilePath(const QString& table) const;

private:
    struct HeldTable
    {
        QString name; // lower-cased
        QString path;
        datapacket::DataPacket packet;
    };
    // The table as the model sees it now: held in the bracket, or read from its file.
    datapacket::DataPacket ReadTable(const QString& table) const;
    // Reads, changes and writes one table (inside a bracket: holds it instead of writing).
    template <typename Change>
    void ChangeTable(const QString& table, Change&& change);
    HeldTable* FindHeld(const QString& table) const;

    std::vector<std::unique_ptr<HeldTable>> m_held;
};

// NATIVE-XML's dialect as this back-end builds it: byte-stream columns become binary columns
// (keeping them as memo texts would lose every byte XML cannot carry), and a table file is found
// whatever the case of its name.
class TZelXMLTableProperties : public TZelXMLProperties
{
public:
    TZelFieldDef AddFieldDef(const TZelTableField& column) override;
    void DropTable() override;
};

// The field kind of a column for rows and field lists (zft_none: the model has no kind for it).
int XmlColumnKind(datapacket::FieldType type);

// Registers "NATIVE-XML" and its dialect class.
void RegisterNativeXml();

} // namespace beacon
