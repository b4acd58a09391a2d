#pragma once
// Field values and field lists. Every value read from or written to a database travels as a
// TZelField: one column value seen as text (an empty text is NULL), with a kind, typed access
// through the Czech conversions of FormatSettings, a display text, an SQL literal, a sort order, a
// validity test, a modified flag and change events. A TZelFields is an ordered list that owns its
// fields: one row, one set of WHERE conditions, one column list or one list of sort columns; it
// renders the SQL fragments the statement builders use.
//
// Numbers and dates read from a database keep their value and make their text when it is asked
// for (the Load* stores below). A large select reads many cells that nobody ever shows: making a
// text for each of them cost a tenth of a list's load and a heap block per cell. The text such a
// field answers is exactly the one the text-storing setter (SetText of the number's decimal text,
// SetAsFloat, SetAsDate) would have stored, so callers see no difference; the alternative, smaller
// field objects with the text kept, would still make and keep every text.
//
// Rendering literals is kept safe: quotes inside string literals are doubled, integer, float and
// boolean literals are rendered only from a text that reads as such a number (else ConvertError),
// and an empty date condition renders "IS NULL" ("IS NOT NULL" for "<>") without touching the
// field's stored operator.
#include <QByteArray>
#include <QIODevice>
#include <QCollatorSortKey>
#include <QString>
#include <QStringList>

#include "base/asciitext.h"
#include "base/sharedblock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

struct UCollator;

namespace beacon {

enum TZelFieldKind : std::uint8_t {
    zft_integer = 0,
    zft_string = 1,
    zft_date = 2,
    zft_datetime = 3,
    zft_float = 4,
    zft_autoinc = 5,
    zft_memo = 6,
    zft_stream = 7,
    zft_boolean = 8,
    zft_smallint = 9,
    zft_none = 10, // skipped by every SQL fragment builder
    zft_table = 11,
    zft_field = 12,
    zft_index = 13,
};

// The kind's word in text-table definitions and DDL templates ("integer" ... "index"); an empty
// text for a code without a word.
QString ZelFieldKindWord(int kind);
// The code of a word (compared case-insensitively); -1 when it names no kind.
int ZelFieldKindFromWord(const QString& word);
// The enumerator name of a kind ("zft_integer" ...); an empty text for a code without one.
QString ZelFieldKindName(int kind);

class TZelFields;
class TZelField;

// A reference to a field that knows when the field is gone: Get() is the field while it exists
// and nullptr once it was freed (its record freed, or CancelEdit putting the snapshot's fields
// back). Whatever outlives the fields it shows (a data-bound control) holds one of these.
class TZelFieldRef
{
public:
    TZelFieldRef() = default;
    explicit TZelFieldRef(TZelField* field);
    TZelField* Get() const { return m_cell ? *m_cell : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }

private:
    std::shared_ptr<TZelField*> m_cell;
};

// A field's value made ready for many comparisons (TZelField::SortKey): sorting a list reads each
// record's key once instead of converting or collating texts in every comparison. Two keys of
// fields of one class compare (CompareSortKeys) as Compare compares the fields; keys of fields of
// other classes do not compare.
using TZelSortKey = std::variant<std::monostate, qint64, double, QString, QCollatorSortKey>;
// -1, 0 or 1; both keys must hold the same alternative (std::logic_error otherwise).
int CompareSortKeys(const TZelSortKey& a, const TZelSortKey& b);

// The collation keys of many texts as plain bytes, for sorting a list by a text column. A
// QCollatorSortKey is two heap blocks a text and a comparison follows two pointers to reach its
// bytes; these keys go one after another into the caller's buffer. Each key ends in a zero byte
// and holds no other, and two keys compare with strcmp as TZelStringField::Compare compares their
// texts (Czech collation, case-insensitive; the empty text first). A maker holds a collator of
// its own: one maker per thread, any number of threads at once.
class TTextCollationKeys
{
public:
    TTextCollationKeys();
    ~TTextCollationKeys();
    TTextCollationKeys(const TTextCollationKeys&) = delete;
    TTextCollationKeys& operator=(const TTextCollationKeys&) = delete;
    // Writes the text's key, its closing zero included, into out when it fits in room bytes;
    // answers its length either way (longer than room: nothing usable was written).
    std::size_t Write(QStringView text, char* out, std::size_t room);
    // Room that the key of a text of that length almost always fits in.
    static std::size_t UsualRoom(qsizetype length) { return 16 + 3 * std::size_t(length); }
    // Whether a field's SortKey is the collation key this maker makes of its display text: the
    // plain string and memo classes.
    static bool MakesKeyOf(const TZelField& field);

private:
    UCollator* m_collator;
};

class TZelField
{
public:
    using FieldEvent = std::function<void(TZelField&)>;

    TZelField(const QString& name, int kind);
    virtual ~TZelField();
    TZelField(const TZelField&) = delete;
    TZelField& operator=(const TZelField&) = delete;
    // Fields are made one by one or, for the rows of a select, all fields of a row in one shared
    // block (TZelRowTemplate); deleting works the same for both.
    static void* operator new(std::size_t size);
    static void operator delete(void* field) noexcept;

    // --- plain members --------------------------------------------------------------------------
    const QString& Name() const { return m_name; }
    int Kind() const { return m_kind; }
    TZelFields* Owner() const { return m_owner; }
    bool Modified() const { return m_modified; }
    const QString& OldText() const;
    // What the field's class calls its kind; "Unkown" for classes that do not name one.
    virtual QString KindCaption() const;
    const QString& Operator() const;
    void SetOperator(const QString& op);
    const QString& Connective() const;
    void SetConnective(const QString& connective);
    const QString& Prefix() const;
    void SetPrefix(const QString& prefix);
    const QString& Suffix() const;
    void SetSuffix(const QString& suffix);
    const FieldEvent& OnChange() const;
    void SetOnChange(FieldEvent handler);
    const FieldEvent& OnRecordChange() const;
    void SetOnRecordChange(FieldEvent handler);

    // --- change signalling ----------------------------------------------------------------------
    // Flag the field modified, call OnChange, then OnRecordChange, then mark the owner list (and
    // with it every field of the list) modified.
    virtual void Changed();
    // Calls OnChange when set, nothing else.
    void FireOnChange();
    // A true flag marks the whole owner list modified; a false flag clears the list's flag only
    // when no field of it is still modified.
    void SetModified(bool flag);

    // --- reading --------------------------------------------------------------------------------
    virtual QString GetText() const;
    QString GetAsString() const { return GetText(); }
    virtual int GetAsInteger() const;  // ConvertError when the text is not an integer
    virtual int GetAsSmallint() const; // ConvertError also for an empty text
    virtual QString GetDisplayText() const;
    virtual double GetAsDate() const;     // 0 for an empty text
    virtual double GetAsDateTime() const; // 0 for an empty text
    virtual double GetAsFloat() const;    // 0 for an empty text
    virtual bool IsEmpty() const;         // the text is blank
    virtual bool IsValid() const;
    // The given text occurs in the field's text, both ASCII lower-cased.
    bool IsTextIn(const QString& text) const;

    // --- writing --------------------------------------------------------------------------------
    // Every setter but SetRawText (and TZelBooleanField::SetAsBoolean) signals a change when it
    // stored something.
    virtual void SetText(const QString& text); // stores the text trimmed when it differs
    void SetAsString(const QString& text);     // stores the text as passed when it differs
    virtual void SetAsInteger(int value);
    virtual void SetAsSmallint(int value);
    virtual void SetAsDate(double value);
    virtual void SetAsDateTime(double value);
    virtual void SetAsFloat(double value);
    // Loader store: when the text differs the held text moves to OldText; no trimming, no flag,
    // no event.
    virtual void SetRawText(const QString& text);
    // SetText without the change signal (no flag, no event, the owner untouched): true when the
    // text changed. For loaders that flag a whole row once (TZelFields::Unobserved).
    bool StoreTextQuietly(const QString& text);
    // As StoreTextQuietly, but the text is kept as it is, its blanks at either end too (a memo read
    // from a table keeps its text as stored).
    bool StoreRawQuietly(const QString& text);
    // Empties the text (raw), flags the field, calls OnChange and marks the owner list modified;
    // OnRecordChange is not called.
    virtual void Clear();

    // --- rendering and comparing ----------------------------------------------------------------
    // The field as an SQL literal for WHERE items and value lists.
    virtual QString GetSQLValue() const;
    // The operator a WHERE item renders: the stored operator, except where the value is NULL.
    virtual QString GetWhereOperator() const;
    // -1, 0 or 1: this field sorts before, with, or after the other.
    virtual int Compare(const TZelField& other) const;
    // The value as Compare sees it, for sorting: every class that changes Compare changes this too.
    virtual TZelSortKey SortKey() const;
    // Takes the other's display text (through SetText), operator, connective, modified flag,
    // prefix and suffix.
    virtual void Assign(const TZelField& other);

    // Takes the field out of its owner list without freeing it; the caller owns it then. Empty
    // for a field without owner.
    std::unique_ptr<TZelField> RemoveFromOwner();

protected:
    friend class TZelFieldRef;
    void SetKind(int kind) { m_kind = kind; }
    // Stores the text without touching OldText, flag or events.
    void StoreText(const QString& text)
    {
        m_text = text;
        m_typed = false;
        m_lazy = false;
    }
    // The text of a field whose text is made when asked (m_lazy): the class makes it from the
    // value it keeps. Only classes that set m_lazy override it.
    virtual QString TypedText() const;
    // The text the field answers, whether held or made from its value.
    QString CurrentText() const { return m_lazy ? TypedText() : m_text; }
    // The value the class keeps is the field's new value and its text is made when asked; old is
    // the text it answered before, kept as OldText as SetRawText keeps it.
    void StoreTyped(const QString& old);
    // From now on the text is made from the kept value (TypedText) when asked; no OldText.
    void MakeTextWhenAsked()
    {
        m_text = QString();
        m_lazy = true;
    }
    // Whether the field answers an empty text, without making one.
    bool TextIsEmpty() const { return !m_lazy && m_text.isEmpty(); }

private:
    friend class TZelFields;
    friend class TZelRowTemplate;

    // What most fields never use (WHERE parts other than the defaults, events, an old text) lives
    // in a block made on first use: a select keeps one field per column of every row, and the
    // plain part is what those need.
    struct Extras
    {
        QString op = QStringLiteral("=");
        QString connective = QStringLiteral("AND");
        QString prefix;
        QString suffix;
        QString oldText;
        FieldEvent onChange;
        FieldEvent onRecordChange;
        std::shared_ptr<TZelField*> life; // cleared when the field goes (TZelFieldRef)
    };
    Extras& Extra();

    QString m_name;
    QString m_text; // empty while m_lazy
    TZelFields* m_owner = nullptr;
    std::unique_ptr<Extras> m_extras;
    int m_kind;
    bool m_modified = false;

protected:
    // Set by a class that keeps its value as a number beside the text (TZelIntegerField,
    // TZelFloatField) while the number is the one the text was made from; every other store of a
    // text clears it.
    bool m_typed = false;
    // The text is not held but made from the value the class keeps (TypedText); never set for a
    // value whose text is empty. Every store of a text clears it.
    bool m_lazy = false;
};

// Kind 1.
class TZelStringField : public TZelField
{
public:
    QString KindCaption() const override;
    TZelStringField(const QString& name, int kind);
    QString GetSQLValue() const override;
    int Compare(const TZelField& other) const override; // Czech collation, case-insensitive
    TZelSortKey SortKey() const override;
};

// Kind 6: the string class under another name.
class TZelMemoField : public TZelStringField
{
public:
    using TZelStringField::TZelStringField;
};

// Kinds 0 and 5.
class TZelIntegerField : public TZelField
{
public:
    QString KindCaption() const override;
    TZelIntegerField(const QString& name, int kind);
    int GetAsInteger() const override; // 0 for an empty text
    QString GetSQLValue() const override;
    int Compare(const TZelField& other) const override;
    TZelSortKey SortKey() const override;
    bool IsValid() const override;
    // Also keeps the number, so that writing it needs no reading of the text.
    void SetAsInteger(int value) override;
    void Assign(const TZelField& other) override; // keeps the number of an equal integer field
    // The number SetAsInteger stored, while the text is still the one made from it; false else.
    bool StoredInteger(qint64& value) const;
    // Loader store of a number read from a database: as StoreTextQuietly of its decimal text, the
    // text made only when asked. True when the value changed.
    bool LoadInteger(qint64 value);

protected:
    QString TypedText() const override;

private:
    friend class TZelRowTemplate;
    qint64 m_number = 0;
};

// Kind 9: the integer class under another name.
class TZelSmallintField : public TZelIntegerField
{
public:
    using TZelIntegerField::TZelIntegerField;
};

// Kind 2. Holds the value also as a date-time number, which is what it displays and writes.
class TZelDateField : public TZelField
{
public:
    QString KindCaption() const override;
    TZelDateField(const QString& name, int kind);
    double DateValue() const { return m_dateValue; }
    QString GetDisplayText() const override; // short date; empty when the value is 0 or below
    double GetAsDate() const override;       // DateValue unchanged
    double GetAsDateTime() const override;   // DateValue unchanged
    void SetText(const QString& text) override;
    void SetAsDate(double value) override;     // short date text
    void SetAsDateTime(double value) override; // date-and-time text
    QString GetSQLValue() const override;      // "NULL" when empty
    QString GetWhereOperator() const override; // "IS" / "IS NOT" when empty
    int Compare(const TZelField& other) const override;
    TZelSortKey SortKey() const override;
    void Assign(const TZelField& other) override;
    // Loader store of a date read from a database: as SetAsDate without the change signal, the
    // text made only when asked. True when the value changed.
    bool LoadDate(double value);

protected:
    void StoreDate(double value, const QString& text);
    QString TypedText() const override; // the text SetAsDate stores

private:
    friend class TZelRowTemplate;
    double m_dateValue = 0;
};

// Kind 3.
class TZelDateTimeField : public TZelDateField
{
public:
    TZelDateTimeField(const QString& name, int kind);
    QString GetDisplayText() const override; // date-and-time text, time left out at midnight
    void SetAsDate(double value) override;   // date-and-time text as well

protected:
    QString TypedText() const override;
};

// Kind 4.
class TZelFloatField : public TZelField
{
public:
    QString KindCaption() const override;
    TZelFloatField(const QString& name, int kind);
    QString GetSQLValue() const override; // decimal point instead of the decimal comma
    int Compare(const TZelField& other) const override;
    TZelSortKey SortKey() const override;
    bool IsValid() const override;
    // Also keeps the number, so that writing it needs no reading of the text.
    void SetAsFloat(double value) override;
    void Assign(const TZelField& other) override; // keeps the number of an equal float field
    // The number the text reads as (its 15 significant digits), worked out from the number
    // SetAsFloat stored while the text is still the one made from it; false else.
    bool StoredFloat(double& value) const;
    // What the text FloatToStr makes of a finite number reads back as (its 15 significant digits):
    // the GetAsFloat of a field whose text is made from that number.
    static double TextValue(double number);
    double GetAsFloat() const override;
    // Loader store of a number read from a database: as SetAsFloat without the change signal, the
    // text made only when asked. True when the value changed.
    bool LoadFloat(double value);

protected:
    QString TypedText() const override;

private:
    friend class TZelRowTemplate;
    double m_number = 0;
};

// Kind 8. The text is "1", "0" or empty.
class TZelBooleanField : public TZelField
{
public:
    TZelBooleanField(const QString& name, int kind);
    bool GetAsBoolean() const { return GetText() == QLatin1String("1"); }
    // Loader store: "1" or "0" without flag, event or OldText.
    void SetAsBoolean(bool value);
    // "1"/"TRUE" and "0"/"FALSE" in any case, or empty; anything else is an AbortError.
    void SetText(const QString& text) override;
    QString GetSQLValue() const override;
    int Compare(const TZelField& other) const override; // "" < "0" < "1"
    TZelSortKey SortKey() const override;
};

// Kind 7. Holds bytes beside the text; never empty.
class TZelStreamField : public TZelField
{
public:
    QString KindCaption() const override;
    TZelStreamField(const QString& name, int kind);
    QByteArray& Stream() { return m_stream; }
    const QByteArray& GetStream() const { return m_stream; }
    // Contents to be read from a device when the field is written, instead of bytes held here (a
    // large file goes into the blob in segments). Only a back-end that streams blobs
    // (TZelDBModel::StreamsBlobs) reads it; setting one clears the bytes and signals a change.
    void SetSource(std::shared_ptr<QIODevice> source);
    const std::shared_ptr<QIODevice>& Source() const { return m_source; }
    // Stores the trimmed text and signals a change; it never reads a file.
    void SetText(const QString& text) override;
    // Reads the stream from a file and signals a change. AbortError "File %s no found. %s" when
    // the file cannot be read (the stream is then unchanged).
    void LoadFromFile(const QString& path);
    bool IsEmpty() const override { return false; }
    QString GetSQLValue() const override { return QString(); }
    int Compare(const TZelField&) const override { return 0; }
    TZelSortKey SortKey() const override { return {}; }
    void Assign(const TZelField& other) override; // also copies the stream of a kind-7 field

private:
    friend class TZelRowTemplate;
    QByteArray m_stream;
    std::shared_ptr<QIODevice> m_source;
};

// The field of the class a kind code stands for, created on its own (no owner).
std::unique_ptr<TZelField> CreateZelField(const QString& name, int kind);

// The object a field list reports its changes to (TZelFields::SetObserver): a record that owns
// its list. The list keeps a plain pointer to it rather than a hook of its own, because a list of
// many records holds one field list per record and per parameter value, and a hook block each
// came to a fair part of their memory.
class TZelFieldsObserver
{
public:
    // A field of the observed list signalled a change (TZelField::Changed); nothing here.
    virtual void ObservedFieldChanged(TZelField& field);

protected:
    ~TZelFieldsObserver() = default;
};

class TZelFields
{
public:
    using FieldEvent = TZelField::FieldEvent;
    using Items = std::vector<std::unique_ptr<TZelField>, sharedblock::Allocator<std::unique_ptr<TZelField>>>;

    TZelFields();
    virtual ~TZelFields();
    TZelFields(const TZelFields&) = delete;
    TZelFields& operator=(const TZelFields&) = delete;
    // As for fields: a row of a select shares one block with its fields.
    static void* operator new(std::size_t size);
    static void operator delete(void* fields) noexcept;

    bool Modified() const { return m_modified; }
    // Sets the list's flag and every field's flag.
    void SetModified(bool flag);
    const FieldEvent& OnFieldAdded() const;
    void SetOnFieldAdded(FieldEvent handler);
    // Called by every field of the list that signals a change (TZelField::Changed), after the
    // field's own OnRecordChange: the one hook of a record on all its fields, also on fields added
    // later. A field taken out of the list no longer calls it.
    const FieldEvent& OnRecordChange() const;
    void SetOnRecordChange(FieldEvent handler);
    // Told of every change as OnRecordChange is, after it; nullptr for none. The caller keeps
    // the observer alive as long as it observes.
    TZelFieldsObserver* Observer() const { return m_observer; }
    void SetObserver(TZelFieldsObserver* observer) { m_observer = observer; }

    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    // Names the list's layout (the names and kinds of its fields in order): a new one after every
    // field added or taken out, the source's after Assign and in the rows of a TZelRowTemplate. Two
    // lists with one identity have one layout; 0 is the empty list's. What writes many lists of
    // one layout checks each layout once.
    std::uint64_t LayoutId() const { return m_layout; }
    // The field at a position; std::out_of_range outside the list.
    TZelField* GetField(int index) const;
    int IndexOf(const TZelField* field) const; // -1 when not in the list
    Items::const_iterator begin() const { return m_items.begin(); }
    Items::const_iterator end() const { return m_items.end(); }

    // Frees every field, last first.
    virtual void Clear();
    // A field of the class the kind stands for, its text stored raw; a kind-5 field goes first,
    // any other last. Calls OnFieldAdded.
    virtual TZelField* AddField(const QString& name, int kind, const QString& text = QString());
    // The first field of that name (case-insensitive); nullptr when absent.
    TZelField* FindField(const QString& name) const;
    virtual bool Contains(const QString& name) const;
    // Frees the first field of that name; nothing when absent.
    void RemoveField(const QString& name);
    // Takes a field out of the list without freeing it; empty when it is not in the list.
    std::unique_ptr<TZelField> TakeField(TZelField* field);
    // Appends a field taken out of another list, as AddField appends a new one (an auto-increment
    // field goes first), with its value and flags.
    TZelField* AdoptField(std::unique_ptr<TZelField> field);
    // Copies of the source's fields with their values, flags and WHERE parts.
    virtual void Assign(const TZelFields& source);
    // Nobody follows the list's changes: no record hook or observer on it and no change event on
    // a field. A loader may then store a row's values quietly and flag the row once
    // (SetModified(true) when one changed), which is what the change signal of every field would
    // have come to.
    bool Unobserved() const;
    // Whether Assign of the list into a new plain list would make a list equal to it: a plain list
    // of plain fields, each without events, references, old text or WHERE parts, whose texts are
    // their display texts. A loader that would copy such a list may keep it instead, with every
    // field's flag set to the list's (CopyFlags), as the copy's are.
    bool SameAsItsCopy() const;
    // Sets every field's flag to the list's own.
    void CopyFlags() { SetModified(m_modified); }

    // --- SQL fragments (kind-10 fields are skipped by all of them) ------------------------------
    // " p1name1 op1 value1s1 conn1 " ... "pNnameN opN valueNsN"; " 1=1" when nothing renders.
    virtual QString GetWhereClause() const;
    // Appends "name= :name, " per field that is neither kind 10 nor 5; the last one without ", ".
    virtual void GetParamAssignments(QStringList& lines) const;
    // " a,  b,  c"
    virtual QString GetNameList() const;
    // " value1,  value2" of the non-empty fields.
    virtual QString GetValueList() const;
    // " a DESC,  b" of the non-empty fields; the value 1 means descending.
    virtual QString GetOrderByList() const;

protected:
    // The field AddField creates for a kind; lists of special fields replace it.
    virtual std::unique_ptr<TZelField> CreateField(const QString& name, int kind);
    // Takes ownership of a field and places it as AddField does (kind 5 first, others last).
    TZelField* InsertField(std::unique_ptr<TZelField> field);

private:
    friend class TZelField;
    friend class TZelRowTemplate;
    void SetModifiedFlagOnly(bool flag) { m_modified = flag; }
    bool AnyFieldModified() const;

    // The list's hooks, made when one is set: the rows of a select never get one, and a record
    // hooks its list once instead of every field.
    struct Events
    {
        FieldEvent onFieldAdded;
        FieldEvent onRecordChange;
    };
    Events& MakeEvents();

    // The layout changed: a new identity.
    void NewLayout();

    Items m_items;
    bool m_modified = false;
    std::uint64_t m_layout = 0;
    std::unique_ptr<Events> m_events;
    TZelFieldsObserver* m_observer = nullptr;
};

// Many equal copies of one field list, as every row a select reads starts as a copy of its result
// template. The copy TZelFields::Assign makes is made once, on the first NewRow; each further row
// takes the fields of that first copy member by member, so no value is converted, checked or
// signalled again per row. The source is read at that first NewRow: later changes to it are not
// seen by the rows that follow.
class TZelRowTemplate
{
public:
    explicit TZelRowTemplate(const TZelFields& source);
    ~TZelRowTemplate();
    TZelRowTemplate(const TZelRowTemplate&) = delete;
    TZelRowTemplate& operator=(const TZelRowTemplate&) = delete;

    // A new plain list equal to a new TZelFields after Assign(source): same fields of the same
    // classes, in the same order, with the same texts, values, flags and WHERE parts (no hooks).
    // Fails as Assign fails (a field whose text its class refuses).
    std::unique_ptr<TZelFields> NewRow();
    // Reads the source now, as the first NewRow would; the source may go afterwards.
    void Prepare();
    // Makes a row this template made equal to a new row again, so that a row nobody kept can take
    // the next one's values without being freed and made again. False, with the row untouched,
    // when its fields are no longer the prototype's (names, kinds, count) or one of them is
    // referenced (TZelFieldRef).
    bool Recycle(TZelFields& row);

private:
    // The value a field keeps beside its text (a number, a date, bytes), copied from the
    // prototype's field of the same class.
    static void CopyValue(TZelField& field, const TZelField& prototype);

    const TZelFields* m_source;
    std::unique_ptr<TZelFields> m_prototype;
    // Rows are made in shared blocks of a few rows each (see sharedblock.h): the first block
    // holds one row, each next one twice as many, up to a limit, so a select of one row takes no
    // more than it needs and a large one few allocations.
    std::size_t m_rowBytes = 0;
    std::size_t m_rowsPerBlock = 1;
    std::unique_ptr<sharedblock::Builder> m_block;
};

// Whether the field's kind reads the text (as SetText would store it) as a valid value; the field
// itself is not touched. For checking a value before many records take it.
bool TextFitsField(const TZelField& field, const QString& text);

// The whole number a field holds: 0 when there is no field or its text is empty or not a whole
// number. For optional integer columns, where a missing value counts as 0.
int IntegerOrZero(const TZelField* field);
inline int IntegerOrZero(const TZelFields* fields, const QString& name)
{
    return IntegerOrZero(fields ? fields->FindField(name) : nullptr);
}
// A number column read as a whole number: its integer, or its float value rounded half away from
// zero (a back-end may hand integer columns over as floats); 0 when there is no field or its text
// is empty.
int RoundedIntegerOrZero(const TZelField* field);
inline int RoundedIntegerOrZero(const TZelFields& fields, const QString& name)
{
    return RoundedIntegerOrZero(fields.FindField(name));
}
// The field's stored text; empty when there is no field.
inline QString TextOrEmpty(const TZelField* field)
{
    return field ? field->GetText() : QString();
}
inline QString TextOrEmpty(const TZelFields& fields, const QString& name)
{
    return TextOrEmpty(fields.FindField(name));
}
// The field's display text; empty when there is no field.
inline QString DisplayTextOrEmpty(const TZelField* field)
{
    return field ? field->GetDisplayText() : QString();
}

} // namespace beacon
