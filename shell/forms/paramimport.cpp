#include "shell/forms/paramimport.h"

#include "base/errors.h"
#include "db/fields.h"
#include "paramrecords/paramrecord.h"
#include "paramrecords/paramservices.h"
#include "shell/controls/boundcontrols.h"
#include "shell/forms/excelobject.h"

#include "numberformat.h"
#include "sheetreader.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace beacon {

const QString kImportNothingImported = QStringLiteral("Nic nebylo importováno.");
const QString kImportCancelled = QStringLiteral("Import byl přerušen, nic nebylo uloženo.");

namespace {

// The header cells read, and the cells of a data row that decide whether it still holds data.
constexpr int kHeaderColumns = 1001;
constexpr int kDataColumns = 51;

const QString kNoCreateRight = QStringLiteral("Nemáte oprávnění pro vkládání nových záznamů");

template <class T>
T* AddRow(TSQLListObject& list)
{
    auto row = std::make_unique<T>();
    row->HookFields();
    return static_cast<T*>(list.AdoptItem(std::move(row)));
}

// "Řádek 7 (cena): message. Nic nebylo importováno."
AbortError RowError(int row, const QString& parameter, const QString& message)
{
    const QString where = parameter.isEmpty() ? QStringLiteral("Řádek %1").arg(row + 1)
                                              : QStringLiteral("Řádek %1 (%2)").arg(row + 1).arg(parameter);
    return AbortError(QStringLiteral("%1: %2 %3").arg(where, message, kImportNothingImported));
}

// A mapping row's fixed value is text the parameter's own conversion reads: a code-list
// parameter reads a caption, so its default (a value's number) is offered as that value's caption.
QString DefaultText(const TParamDefinition* definition)
{
    if (!definition)
        return QString();
    bool isNumber = false;
    const int value = definition->Defval.trimmed().toInt(&isNumber);
    if (definition->Values && isNumber) {
        const QString caption = definition->Values->CaptionOf(value);
        if (!caption.isEmpty())
            return caption;
    }
    return definition->Defval;
}

// Reads the workbook row by row; a file that cannot be read becomes an AbortError naming it.
void ReadRows(const QString& path, const sheets::SheetRowVisitor& visit, const sheets::SheetReadPause& pause = {})
{
    if (path.trimmed().isEmpty())
        throw AbortError(QStringLiteral("Není vybrán importní soubor."));
    try {
        sheets::SheetReader::readRows(path, visit, pause);
    } catch (const sheets::SheetError& e) {
        throw AbortError(e.message());
    }
}

// The text a parameter reads from a cell. A plain number in a date column is how spreadsheets
// store a day (a serial day number, 45306 = 15.1.2024) when no date style says so.
QString CellTextFor(const sheets::Cell& cell, const TQDMparamsItem& param)
{
    if (cell.kind == sheets::Cell::Kind::Number) {
        const TZelField* value = param.GetValueField();
        if (value && (value->Kind() == zft_date || value->Kind() == zft_datetime))
            return sheets::cellText(sheets::cellFromSerial(cell.number, sheets::DateClass::Date, false));
    }
    return sheets::cellText(cell);
}

// The marker that ends a checking bracket: what the rows added is rolled back.
struct CheckedOnly
{
};

} // namespace

// The values of the code lists an import can add to, as they were before it. The rows a failed
// import added are rolled back with it; Forget drops them from the shared lists too, or a later
// import would find them there and store value numbers the table does not have.
class CodeListValuesBefore
{
public:
    // Remembers the values of the parameter's code list, unless known already; called before the
    // import sets the parameter.
    void Note(const TQDMparamsItem& param)
    {
        TParamValueList* values = param.ValueList();
        if (values && values->HasTable() && !Holds(values))
            m_before.emplace_back(values, Numbers(*values));
    }

    void Forget() const
    {
        for (const auto& [values, before] : m_before) {
            for (int value : Numbers(*values)) {
                if (!before.contains(value))
                    values->ForgetValue(value);
            }
        }
    }

private:
    static QSet<int> Numbers(TParamValueList& values)
    {
        QSet<int> numbers;
        if (const TSQLListObject* rows = values.Rows()) {
            for (int i = 0; i < rows->Count(); ++i)
                numbers.insert(RoundedIntegerOrZero(*rows->GetItem(i), QStringLiteral("cisval")));
        }
        return numbers;
    }
    bool Holds(const TParamValueList* values) const
    {
        return std::any_of(m_before.begin(), m_before.end(), [values](const auto& entry) { return entry.first == values; });
    }

    std::vector<std::pair<TParamValueList*, QSet<int>>> m_before;
};

// --- mapping rows and source columns -------------------------------------------------------------

TKOBImprowItem::TKOBImprowItem()
{
    TZelFields& fields = GetFields();
    fields.AddField(QStringLiteral("trgfld"), zft_string);
    fields.AddField(QStringLiteral("trgcap"), zft_string);
    fields.AddField(QStringLiteral("srcfld"), zft_string);
    fields.AddField(QStringLiteral("srctyp"), zft_integer, QStringLiteral("0"));
}

TKOBImprowList::TKOBImprowList()
{
    SetItemClass<TKOBImprowItem>();
}

TKOBImpsrcItem::TKOBImpsrcItem()
{
    TZelFields& fields = GetFields();
    fields.AddField(QStringLiteral("colnum"), zft_integer);
    fields.AddField(QStringLiteral("colnam"), zft_string);
}

TKOBImpsrcList::TKOBImpsrcList()
{
    SetItemClass<TKOBImpsrcItem>();
}

// --- the import ----------------------------------------------------------------------------------

TKOBImportItem::TKOBImportItem(TQDMParametryList& list) : m_list(list)
{
    TZelFields& fields = GetFields();
    fields.AddField(QStringLiteral("srcfil"), zft_string);
    fields.AddField(QStringLiteral("parser"), zft_string, QStringLiteral(";"));
    HookFields();
}

TKOBImportItem::~TKOBImportItem()
{
    if (m_sample)
        m_list.FreeItem(m_sample);
}

int TKOBImportItem::TargetType() const
{
    return m_list.ObjectType();
}

TQDMParametryItem& TKOBImportItem::GetSampleRecord()
{
    if (!m_sample) {
        // Made by the list (its item class is the target type's record class) and never added.
        auto* sample = static_cast<TQDMParametryItem*>(m_list.NewItem());
        m_sample = sample;
        sample->SetModel(m_list.Connection());
        sample->InitNew();
        sample->SetNew(true);
        sample->SetObjectType(TargetType());
    }
    return *m_sample;
}

TKOBImprowList& TKOBImportItem::GetMappingRows()
{
    if (!m_rows) {
        m_rows = NewSQLObject<TKOBImprowList>(this);
        TQDMparamsList& params = GetSampleRecord().GetParams();
        for (int i = 0; i < params.Count(); ++i) {
            const TQDMparamsItem* param = params.GetParam(i);
            auto* row = AddRow<TKOBImprowItem>(*m_rows);
            const TParamDefinition* definition = param->Definition();
            row->SetDefinition(definition);
            row->FieldByName(QStringLiteral("trgfld"))->SetText(param->GetName());
            row->FieldByName(QStringLiteral("trgcap"))->SetText(definition ? definition->Cappar : QString());
            row->FieldByName(QStringLiteral("srcfld"))->SetText(DefaultText(definition));
            row->FieldByName(QStringLiteral("srctyp"))->SetAsInteger(TKOBImprowItem::FixedValue);
        }
    }
    return *m_rows;
}

TKOBImpsrcList& TKOBImportItem::GetSourceColumns()
{
    if (!m_columns)
        m_columns = NewSQLObject<TKOBImpsrcList>(this);
    return *m_columns;
}

void TKOBImportItem::ReadSourceColumns()
{
    sheets::SheetRow header;
    ReadRows(TextOrEmpty(*this, QStringLiteral("srcfil")), [&header](const sheets::SheetRow& row, int) {
        if (row.row == 0)
            header = row;
        return false; // the first row is all the mapping needs
    });
    TKOBImprowList& rows = GetMappingRows();
    TKOBImpsrcList& columns = GetSourceColumns();
    columns.ClearItems();
    // Columns of the previous workbook mean nothing in this one.
    for (int i = 0; i < rows.Count(); ++i) {
        TKOBImprowItem* row = rows.GetRow(i);
        if (IntegerOrZero(*row, QStringLiteral("srctyp")) == TKOBImprowItem::SheetColumn) {
            row->FieldByName(QStringLiteral("srctyp"))->SetAsInteger(TKOBImprowItem::FixedValue);
            row->FieldByName(QStringLiteral("srcfld"))->SetText(DefaultText(row->Definition()));
        }
    }
    for (int column = 0; column < kHeaderColumns; ++column) {
        const QString name = header.text(column).trimmed();
        if (name.isEmpty())
            break;
        auto* source = AddRow<TKOBImpsrcItem>(columns);
        source->FieldByName(QStringLiteral("colnum"))->SetAsInteger(column);
        source->FieldByName(QStringLiteral("colnam"))->SetText(name);
        for (int i = 0; i < rows.Count(); ++i) {
            TKOBImprowItem* row = rows.GetRow(i);
            if (TextOrEmpty(*row, QStringLiteral("trgfld")).compare(name, Qt::CaseInsensitive) == 0) {
                row->FieldByName(QStringLiteral("srctyp"))->SetAsInteger(TKOBImprowItem::SheetColumn);
                row->FieldByName(QStringLiteral("srcfld"))->SetAsInteger(column);
                break;
            }
        }
    }
}

TQDMParametryItem* TKOBImportItem::NewRecord()
{
    auto* record = static_cast<TQDMParametryItem*>(m_list.NewItem());
    try {
        record->SetModel(m_list.Connection());
        // The type first: a new record's group is its type.
        record->SetObjectType(TargetType());
        record->InitNew();
        if (!record->BeginEditAsNew())
            throw AbortError(kNoCreateRight);
        record->SetNew(true);
    } catch (...) {
        m_list.FreeItem(record);
        throw;
    }
    return record;
}

void TKOBImportItem::DropRecord(TQDMParametryItem*& record)
{
    if (!record)
        return;
    m_list.FreeItem(record);
    record = nullptr;
    // The list is as it was before the row: a count of its records taken meanwhile is taken again.
    m_list.RefreshVisible();
}

int TKOBImportItem::ForEachRecord(const ImportProgress& progress, CodeListValuesBefore& valuesBefore,
                                  const std::function<void(TQDMParametryItem&, int row)>& take)
{
    if (!m_list.Connection())
        throw std::logic_error("an import needs the list's connection");
    // The mapping read once: the parameter's position in a record (every record of the type has
    // the same parameters) and the source column, or -1 for a fixed value.
    struct Source
    {
        QString parameter;
        int index;
        int column;
        QString fixed;
    };
    std::vector<Source> sources;
    {
        TKOBImprowList& rows = GetMappingRows();
        TQDMparamsList& params = GetSampleRecord().GetParams();
        for (int i = 0; i < rows.Count(); ++i) {
            const TKOBImprowItem& mapping = *rows.GetRow(i);
            Source source{TextOrEmpty(mapping, QStringLiteral("trgfld")), -1, -1, TextOrEmpty(mapping, QStringLiteral("srcfld"))};
            source.index = params.IndexOfName(source.parameter);
            if (IntegerOrZero(mapping, QStringLiteral("srctyp")) == TKOBImprowItem::SheetColumn) {
                bool isNumber = false;
                const int column = source.fixed.toInt(&isNumber);
                source.column = isNumber && column >= 0 ? column : kHeaderColumns; // a column no row has
                source.fixed.clear();
            }
            if (source.index >= 0)
                sources.push_back(std::move(source));
        }
    }
    const QString path = TextOrEmpty(*this, QStringLiteral("srcfil"));
    int expected = 1; // the next data row; a row missing from the file is an empty one
    int read = 0;
    QString parameter;
    TQDMParametryItem* record = nullptr;
    // A large workbook's shared texts take longer to unpack than the event loop may wait: the
    // step reports meanwhile, no row read yet, so the window answers and may cancel.
    const sheets::SheetReadPause opening = [&] {
        if (progress && !progress(0, 0))
            throw ImportCancelled();
        return true;
    };
    try {
        ReadRows(path, [&](const sheets::SheetRow& row, int permille) {
            if (row.row == 0)
                return true; // the header
            if (row.row != expected || !row.holdsBelow(kDataColumns))
                return false;
            parameter.clear();
            record = NewRecord();
            TQDMparamsList& params = record->GetParams();
            for (const Source& source : sources) {
                parameter = source.parameter;
                TQDMparamsItem* param = params.GetParam(source.index);
                const QString text = source.column < 0 ? source.fixed : CellTextFor(row.cell(source.column), *param);
                valuesBefore.Note(*param);
                param->SetText(text);
                // A text the value's kind does not read (a word in a number, a date that is
                // none) is refused as the record's own editor refuses it.
                if (const TZelField* value = param->GetValueField(); value && !value->IsValid())
                    throw AbortError(QStringLiteral("„%1“ – %2").arg(text, kBadFieldFormat));
            }
            parameter.clear();
            record->Validate();
            record->EndEdit();
            take(*record, row.row);
            DropRecord(record);
            ++read;
            ++expected;
            m_list.Notify(QString(), permille, 1000);
            if (progress && !progress(read, permille))
                throw ImportCancelled();
            return true;
        }, opening);
    } catch (const ImportCancelled&) {
        DropRecord(record);
        throw;
    } catch (const AbortError& e) {
        DropRecord(record);
        throw RowError(expected, parameter, e.message());
    } catch (...) {
        DropRecord(record);
        throw;
    }
    return read;
}

int TKOBImportItem::Import(const ImportProgress& progress)
{
    m_checked = 0;
    if (!m_list.Connection())
        throw std::logic_error("an import needs the list's connection");
    CodeListValuesBefore valuesBefore;
    int read = 0;
    try {
        // A code-list value that a row adds while it is checked goes back with the bracket.
        RunInBracket(*m_list.Connection(), [&] {
            read = ForEachRecord(progress, valuesBefore, [](TQDMParametryItem&, int) {});
            throw CheckedOnly{};
        });
    } catch (const CheckedOnly&) {
        valuesBefore.Forget();
    } catch (...) {
        valuesBefore.Forget();
        throw;
    }
    m_checked = read;
    return read;
}

int TKOBImportItem::SaveImported(const ImportProgress& progress)
{
    m_checked = 0;
    if (!m_list.Connection())
        throw std::logic_error("an import needs the list's connection");
    CodeListValuesBefore valuesBefore;
    int saved = 0;
    try {
        RunInBracket(*m_list.Connection(), [&] {
            saved = ForEachRecord(progress, valuesBefore, [](TQDMParametryItem& record, int) { record.Save(); });
        });
    } catch (...) {
        valuesBefore.Forget();
        throw;
    }
    return saved;
}

// --- export --------------------------------------------------------------------------------------

void ExportRecordsToSheet(TQDMParametryList& list, const std::vector<TQDMParametryItem*>& records,
                          TZelExcelObject& workbook, const QString& path)
{
    if (list.Count() > 0) {
        TQDMparamsList& names = list.GetParamItem(0)->GetParams();
        for (int column = 0; column < names.Count(); ++column)
            workbook.Cells(column + 1, 1).SetText(names.GetParam(column)->GetName());
        int row = 2;
        for (TQDMParametryItem* record : records) {
            TQDMparamsList& params = record->GetParams();
            for (int column = 0; column < params.Count(); ++column)
                workbook.Cells(column + 1, row).SetText(params.GetParam(column)->GetText());
            ++row;
        }
    }
    try {
        workbook.SaveAs(path);
    } catch (const sheets::SheetError& e) {
        throw AbortError(e.message());
    }
}

} // namespace beacon
