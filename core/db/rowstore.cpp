#include "db/rowstore.h"

#include "db/dbmodel.h"
#include "db/fields.h"

#include "base/formatsettings.h"

#include <QtCore/qstringalgorithms.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace beacon {

namespace {

// Texts go into blocks of this size; a longer text gets a block of its own.
constexpr std::size_t kArenaBlock = 64 * 1024;
// A text's first 4 bytes: its length in characters, with this bit set when it is kept as UTF-16.
constexpr std::uint32_t kUtf16 = 0x80000000u;

std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double Double(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// One kept row seen as a dataset positioned on it, its columns the template's fields in order: the
// loader reads it as it reads a back-end's row. It answers only what the loader asks of the kinds
// the store keeps.
class TStoredRow final : public TZelDataSet
{
public:
    TStoredRow(const TZelRowStore& store, int index) : m_store(store), m_cells(store.Cells(index)) {}

    int ColumnCount() const override { return m_store.m_fields; }
    QString ColumnName(int) const override { throw std::logic_error("TStoredRow: columns have no names"); }
    int ColumnKind(int) const override { throw std::logic_error("TStoredRow: columns have no kinds"); }
    bool Eof() const override { return false; }
    void Next() override {}
    bool IsNull(int column) const override { return m_store.NullAt(m_cells, column); }
    qint64 AsInteger(int column) const override { return qint64(m_cells[column]); }
    double AsFloat(int column) const override { return Double(m_cells[column]); }
    double AsDateTime(int column) const override { return Double(m_cells[column]); }
    QString AsText(int column) const override
    {
        return IsNull(column) ? QString() : TZelRowStore::TextAt(m_cells[column]);
    }
    QByteArray AsBytes(int) const override { throw std::logic_error("TStoredRow: no bytes are kept"); }
    bool AsBoolean(int) const override { throw std::logic_error("TStoredRow: no booleans are kept"); }

private:
    const TZelRowStore& m_store;
    const std::uint64_t* m_cells;
};

TZelRowStore::TZelRowStore() = default;
TZelRowStore::~TZelRowStore() = default;

std::unique_ptr<TZelRowStore> TZelRowStore::ForTemplate(const TZelFields& source, const TZelDataSet& dataset)
{
    auto store = std::unique_ptr<TZelRowStore>(new TZelRowStore());
    store->m_template = std::make_unique<TZelRowTemplate>(source);
    // The first row shows the fields every row has: their order (a kind-5 field goes first) and
    // the class each kind stands for, which is what LoadField reads by.
    store->m_spare = store->m_template->NewRow();
    if (!store->m_spare->Unobserved())
        return nullptr;
    for (const auto& field : *store->m_spare) {
        Column column;
        switch (field->Kind()) {
        case zft_integer:
        case zft_autoinc:
        case zft_smallint: column.value = Value::Integer; break;
        case zft_string:
        case zft_memo: column.value = Value::Text; break;
        case zft_date:
        case zft_datetime: column.value = Value::Date; break;
        case zft_float: column.value = Value::Float; break;
        default: return nullptr;
        }
        column.column = dataset.FindColumn(field->Name());
        column.kind = field->Kind();
        column.emptyText = field->GetText();
        // An empty text means no kept number either (a number's kept text is never empty); a
        // date's value must be none too, as its loader compares values.
        column.plain = column.emptyText.isEmpty()
                       && (column.value != Value::Date || static_cast<const TZelDateField&>(*field).DateValue() == 0);
        store->m_columns.push_back(column);
    }
    store->m_fields = int(store->m_columns.size());
    store->m_stride = std::size_t(store->m_fields) + (std::size_t(store->m_fields) + 63) / 64;
    return store;
}

void TZelRowStore::Append(const TZelDataSet& dataset)
{
    const std::size_t start = m_slots.size();
    m_slots.resize(start + m_stride);
    try {
        std::uint64_t* cells = m_slots.data() + start;
        std::uint64_t* nulls = cells + m_fields;
        for (int i = 0; i < m_fields; ++i) {
            const Column& c = m_columns[std::size_t(i)];
            if (c.column < 0)
                continue;
            // Exactly what LoadField reads for the field's kind, in the same order.
            bool null = false;
            switch (c.value) {
            case Value::Integer:
                null = dataset.IsNull(c.column);
                if (!null)
                    cells[i] = std::uint64_t(dataset.AsInteger(c.column));
                break;
            case Value::Text: {
                const QString text = dataset.AsText(c.column);
                null = text.isNull();
                if (!null)
                    cells[i] = KeepText(text);
                break;
            }
            case Value::Date:
                null = dataset.IsNull(c.column);
                cells[i] = Bits(null ? 0.0 : dataset.AsDateTime(c.column));
                break;
            case Value::Float:
                null = dataset.IsNull(c.column);
                if (!null)
                    cells[i] = Bits(dataset.AsFloat(c.column));
                break;
            }
            if (null)
                nulls[i / 64] |= std::uint64_t(1) << (i % 64);
        }
    } catch (...) {
        // Texts already kept stay in the arena unused; the row is not counted.
        m_slots.resize(start);
        throw;
    }
    ++m_count;
}

std::unique_ptr<TZelFields> TZelRowStore::MakeRow(int index)
{
    if (index < 0 || index >= m_count)
        throw std::out_of_range("TZelRowStore::MakeRow: index out of range");
    std::unique_ptr<TZelFields> row = m_template->NewRow();
    Load(index, *row);
    return row;
}

bool TZelRowStore::TextOf(int index, const QString& name, QString& text)
{
    CheckedCells(index);
    const int at = FieldIndex(name);
    if (at < 0)
        return false;
    text = SpareField(index, at).GetText();
    return true;
}

const TZelRowStore::Column& TZelRowStore::ColumnAt(int field) const
{
    if (field < 0 || field >= m_fields)
        throw std::out_of_range("TZelRowStore: field index out of range");
    return m_columns[std::size_t(field)];
}

const std::uint64_t* TZelRowStore::CheckedCells(int index) const
{
    if (index < 0 || index >= m_count)
        throw std::out_of_range("TZelRowStore: row index out of range");
    return Cells(index);
}

const TZelField& TZelRowStore::SpareField(int index, int field)
{
    CheckedCells(index);
    ColumnAt(field);
    if (!m_template->Recycle(*m_spare))
        throw std::logic_error("TZelRowStore: the spare row no longer fits its template");
    // Only the asked field is read: a field's value does not depend on the row's other fields.
    TZelField& made = *m_spare->GetField(field);
    if (m_columns[std::size_t(field)].column >= 0)
        TZelDBModel::LoadField(TStoredRow(*this, index), field, made);
    return made;
}

int TZelRowStore::Kind(int field) const
{
    return ColumnAt(field).kind;
}

int TZelRowStore::FieldIndex(const QString& name) const
{
    // The spare row has the fields of every row, whatever values it holds now.
    const TZelField* field = m_spare->FindField(name);
    return field ? m_spare->IndexOf(field) : -1;
}

// The fast paths below answer what the loader's store into a plain template field gives (see
// TZelDBModel::LoadField and the Load* stores of the field classes); every other case goes
// through the loader itself.

bool TZelRowStore::IsEmpty(int index, int field)
{
    const std::uint64_t* cells = CheckedCells(index);
    const Column& c = ColumnAt(field);
    if (!c.plain)
        return SpareField(index, field).IsEmpty();
    if (c.column < 0 || NullAt(cells, field))
        return true;
    switch (c.value) {
    case Value::Integer: return false;
    case Value::Float:
        if (std::isfinite(Double(cells[field])))
            return false;
        break;
    case Value::Date: {
        const double value = Double(cells[field]);
        if (value == 0)
            return true;
        if (FormatSettings::IsDateTimeInRange(value))
            return false;
        break;
    }
    case Value::Text: {
        // Blank as TZelField::IsEmpty sees it: no character above a space (trimming a string
        // keeps that).
        const std::uint64_t slot = cells[field];
        if (slot == 0)
            return true;
        const auto* space = reinterpret_cast<const unsigned char*>(std::uintptr_t(slot));
        std::uint32_t head;
        std::memcpy(&head, space, 4);
        const std::uint32_t length = head & ~kUtf16;
        if (head & kUtf16) {
            for (std::uint32_t i = 0; i < length; ++i) {
                char16_t c16;
                std::memcpy(&c16, space + 4 + 2 * std::size_t(i), 2);
                if (c16 > 0x20)
                    return false;
            }
        } else {
            for (std::uint32_t i = 0; i < length; ++i)
                if (space[4 + i] > 0x20)
                    return false;
        }
        return true;
    }
    }
    return SpareField(index, field).IsEmpty();
}

QString TZelRowStore::Text(int index, int field)
{
    const std::uint64_t* cells = CheckedCells(index);
    const Column& c = ColumnAt(field);
    if (c.plain && c.value == Value::Text) {
        if (c.column < 0 || NullAt(cells, field) || cells[field] == 0)
            return c.emptyText;
        const QString text = TextAt(cells[field]);
        // A string is stored trimmed (StoreTextQuietly), a memo as it is (StoreRawQuietly).
        return c.kind == zft_memo ? text : TrimBlanks(text);
    }
    return SpareField(index, field).GetText();
}

int TZelRowStore::Integer(int index, int field)
{
    const std::uint64_t* cells = CheckedCells(index);
    const Column& c = ColumnAt(field);
    if (c.plain && c.value == Value::Integer) {
        if (c.column < 0 || NullAt(cells, field))
            return 0;
        const qint64 value = qint64(cells[field]);
        // Beyond 32 bits the field's text decides (and fails), as TZelIntegerField::GetAsInteger.
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return int(value);
    }
    return SpareField(index, field).GetAsInteger();
}

double TZelRowStore::Float(int index, int field)
{
    const std::uint64_t* cells = CheckedCells(index);
    const Column& c = ColumnAt(field);
    if (c.plain && c.value == Value::Float) {
        if (c.column < 0 || NullAt(cells, field))
            return 0;
        const double value = Double(cells[field]);
        if (std::isfinite(value))
            return TZelFloatField::TextValue(value);
    }
    return SpareField(index, field).GetAsFloat();
}

double TZelRowStore::DateTime(int index, int field)
{
    const std::uint64_t* cells = CheckedCells(index);
    const Column& c = ColumnAt(field);
    if (c.plain && c.value == Value::Date) {
        if (c.column < 0)
            return 0;
        // A NULL date is kept as 0, which the field answers as its value.
        const double value = Double(cells[field]);
        if (value == 0 || FormatSettings::IsDateTimeInRange(value))
            return value;
    }
    return SpareField(index, field).GetAsDateTime();
}

void TZelRowStore::Load(int index, TZelFields& row) const
{
    // The quiet branch of TZelDBModel::ReadRecord (rows made by a template are unobserved), its
    // columns the fields themselves.
    const TStoredRow stored(*this, index);
    bool changed = false;
    int i = 0;
    for (const auto& field : row) {
        if (m_columns[std::size_t(i)].column >= 0)
            changed |= TZelDBModel::LoadField(stored, i, *field);
        ++i;
    }
    if (changed)
        row.SetModified(true);
}

unsigned char* TZelRowStore::TextSpace(std::size_t bytes)
{
    bytes = (bytes + 3) & ~std::size_t(3);
    if (bytes > kArenaBlock / 4) {
        // A long text: a block of its own, so that the block being filled keeps its unused end.
        m_arena.push_back(std::make_unique_for_overwrite<unsigned char[]>(bytes));
        return m_arena.back().get();
    }
    if (bytes > m_left) {
        m_arena.push_back(std::make_unique_for_overwrite<unsigned char[]>(kArenaBlock));
        m_free = m_arena.back().get();
        m_left = kArenaBlock;
    }
    unsigned char* space = m_free;
    m_free += bytes;
    m_left -= bytes;
    return space;
}

std::uint64_t TZelRowStore::KeepText(const QString& text)
{
    const std::uint32_t length = std::uint32_t(text.size());
    if (length == 0)
        return 0;
    if (length >= kUtf16)
        throw std::length_error("TZelRowStore: a text of 2 GB or more");
    const bool latin1 = QtPrivate::isLatin1(QStringView(text));
    unsigned char* space = TextSpace(4 + std::size_t(length) * (latin1 ? 1 : 2));
    const std::uint32_t head = latin1 ? length : (length | kUtf16);
    std::memcpy(space, &head, 4);
    if (latin1) {
        const auto* from = reinterpret_cast<const char16_t*>(text.utf16());
        unsigned char* to = space + 4;
        for (std::uint32_t i = 0; i < length; ++i)
            to[i] = static_cast<unsigned char>(from[i]);
    } else {
        std::memcpy(space + 4, text.utf16(), std::size_t(length) * 2);
    }
    return std::uint64_t(reinterpret_cast<std::uintptr_t>(space));
}

QString TZelRowStore::TextAt(std::uint64_t slot)
{
    // An empty text keeps no space (a NULL text is told by its bit).
    if (slot == 0)
        return QStringLiteral("");
    const auto* space = reinterpret_cast<const unsigned char*>(std::uintptr_t(slot));
    std::uint32_t head;
    std::memcpy(&head, space, 4);
    if (head & kUtf16)
        return QString(reinterpret_cast<const QChar*>(space + 4), qsizetype(head & ~kUtf16));
    return QString::fromLatin1(reinterpret_cast<const char*>(space + 4), qsizetype(head));
}

} // namespace beacon
