#pragma once
// The compact form of a select's rows. A select of many rows used to build a field list per row
// as it read them: about a hundred bytes and several heap blocks per cell, against the few bytes
// the value itself takes, for rows most callers never look at (a list shows a screenful; a report
// reads a handful of columns). A TZelRowStore keeps, per row, exactly the values the loader reads
// from the dataset for each field of the row template (TZelDBModel::LoadField): 8 bytes per
// field (a whole number, a floating or date-time number, or where the row's text lies), a bit per
// field for NULL, and the texts in an arena of their own, one byte per character when every
// character of the text fits in Latin-1, else two. TZelRows makes a row's field list the first
// time a caller asks for it, by the loader's own code (TZelDBModel::LoadField) reading the stored
// values instead of the dataset, so a made row answers exactly as a row read straight from the
// dataset would: texts, display texts, typed values and modified flags are the same by
// construction, not by a second implementation of the conversions.
//
// A caller that only reads values need not make the rows at all (TZelRows::Text, Integer ...):
// a made row of ten fields takes about a kilobyte of field objects against the 0.2 KB its values
// take here, and a list read once from end to end spent more time making and freeing those
// objects than the engine spent fetching. The value of a field's own kind (the whole number of an
// integer field, the text of a string or memo, the number of a float or date) is read straight
// from its cell through the one conversion its field would use (the trimming of a string, the
// 15 digits of a float); every other answer, and every answer of a field whose template holds a
// value, is read through the loader into the spare row, by construction the made row's answer.
//
// Why not smaller field objects: every cell would still be an object with a name, a kind and a
// class; a list of rows that is only counted, searched or read in part pays for all of them. Why
// not keep the back-end's message buffers: their layout is the back-end's, and a text column
// there takes its full declared width in the connection's character set.
//
// Only rows whose every field is read by LoadField's typed stores are kept here: whole numbers,
// texts (also memo and text blobs), dates, date-times and floats. A template with another kind
// (booleans, binary blobs, kinds the loader leaves alone) is read the usual way, as are selects
// with a row handler and background fetches, which hand each row over as it arrives.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace beacon {

class TZelDataSet;
class TZelField;
class TZelFields;
class TZelRowTemplate;

class TZelRowStore
{
public:
    ~TZelRowStore();
    TZelRowStore(const TZelRowStore&) = delete;
    TZelRowStore& operator=(const TZelRowStore&) = delete;

    // A store for rows that start as copies of the template (read now: later changes to it are not
    // seen) and are read from the dataset's columns of their fields' names; nullptr when a field's
    // kind is not one the store keeps.
    static std::unique_ptr<TZelRowStore> ForTemplate(const TZelFields& source, const TZelDataSet& dataset);

    int Count() const { return m_count; }
    // Keeps the dataset's current row. Fails as reading the row into fields would (a value the
    // back-end cannot read); nothing is kept then.
    void Append(const TZelDataSet& dataset);
    // The field list of a kept row, equal to a copy of the template read from that row by the
    // loader.
    std::unique_ptr<TZelFields> MakeRow(int index);
    // The text the loader would give the named field of a kept row (TZelField::GetText), made
    // in a spare row so that nothing is kept; the bool is false when the template has no such
    // field.
    bool TextOf(int index, const QString& name, QString& text);

    // What the field at a position of a kept row's made row would answer, read from the kept
    // value without making the row: its kind (the same in every row), IsEmpty, GetText,
    // GetAsInteger, GetAsFloat and GetAsDateTime, with the same failures. A value of a field's
    // own kind (the whole number of an integer field, the text of a string ...) is read straight
    // from its cell; any other, or one of a field whose template holds a value, is read through
    // the loader into the spare row, as TextOf reads. std::out_of_range outside the rows or the
    // fields.
    int FieldCount() const { return m_fields; }
    int Kind(int field) const;
    // The position of the first field of that name (case-insensitive) in every row; -1 when none.
    int FieldIndex(const QString& name) const;
    bool IsEmpty(int index, int field);
    QString Text(int index, int field);
    int Integer(int index, int field);
    double Float(int index, int field);
    double DateTime(int index, int field);

private:
    friend class TStoredRow;
    TZelRowStore();
    // Reads a kept row into a row made by the template.
    void Load(int index, TZelFields& row) const;
    const std::uint64_t* Cells(int index) const { return m_slots.data() + std::size_t(index) * m_stride; }
    bool NullAt(const std::uint64_t* cells, int field) const
    {
        return (cells[m_fields + field / 64] >> (field % 64)) & 1u;
    }
    // Where a text of that many bytes goes; 4-byte aligned, never moved.
    unsigned char* TextSpace(std::size_t bytes);
    std::uint64_t KeepText(const QString& text);
    static QString TextAt(std::uint64_t slot);

    enum class Value : std::uint8_t { Integer, Text, Date, Float };
    struct Column
    {
        int column = -1; // of the dataset; -1: the field has no column and keeps its template value
        Value value = Value::Integer;
        int kind = 0;
        // The template's field holds no value (no text, no number), so what the loader stores is
        // exactly the kept value: only then is a value read straight from its cell.
        bool plain = false;
        QString emptyText; // the template field's text, answered for a NULL or empty text
    };
    // The column of a field position and the cells of a row, both checked.
    const Column& ColumnAt(int field) const;
    const std::uint64_t* CheckedCells(int index) const;
    // The field at a position of the spare row, loaded from a kept row as its made row's is.
    const TZelField& SpareField(int index, int field);

    std::unique_ptr<TZelRowTemplate> m_template;
    std::unique_ptr<TZelFields> m_spare; // a made row kept for TextOf
    std::vector<Column> m_columns;       // per template field
    int m_fields = 0;
    std::size_t m_stride = 0; // cells per row: one per field, then the NULL bits
    int m_count = 0;
    std::vector<std::uint64_t> m_slots;
    std::vector<std::unique_ptr<unsigned char[]>> m_arena;
    unsigned char* m_free = nullptr; // the unused end of the arena's last block
    std::size_t m_left = 0;
};

} // namespace beacon
