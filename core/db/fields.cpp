#include "db/fields.h"

#include <cmath>

#include "base/asciitext.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/sharedblock.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <typeinfo>

#include <unicode/ucol.h>

namespace beacon {

namespace {

struct KindInfo
{
    const char* word;
    const char* name;
};

constexpr std::array<KindInfo, 14> kKinds{{
    {"integer", "zft_integer"},
    {"string", "zft_string"},
    {"date", "zft_date"},
    {"datetime", "zft_datetime"},
    {"float", "zft_float"},
    {"autoinc", "zft_autoinc"},
    {"memo", "zft_memo"},
    {"stream", "zft_stream"},
    {"boolean", "zft_boolean"},
    {"smallint", "zft_smallint"},
    {"none", "zft_none"},
    {"table", "zft_table"},
    {"field", "zft_field"},
    {"index", "zft_index"},
}};

// Czech collation; one per thread because a collator is not meant to be shared across threads.
QCollator& czechCollator(Qt::CaseSensitivity cs)
{
    thread_local QCollator sensitive = [] {
        QCollator c(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return cs == Qt::CaseSensitive ? sensitive : insensitive;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

template <typename T>
int compareValues(T a, T b)
{
    return (a > b) - (a < b);
}

QString quoted(const QString& text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// An integer literal in its canonical decimal text; nothing for an empty text.
QString integerLiteral(const QString& text)
{
    if (text.isEmpty())
        return QString();
    return QString::number(Fmt().StrToInt64(text));
}

// A float literal with a decimal point; the text must read as a number first.
QString floatLiteral(const QString& text)
{
    if (text.isEmpty())
        return QString();
    Fmt().StrToFloat(text); // throws when it does not read
    QString literal = TrimBlanks(text);
    const qsizetype comma = literal.indexOf(QLatin1Char(','));
    if (comma >= 0)
        literal[comma] = QLatin1Char('.');
    return literal;
}

} // namespace

QString ZelFieldKindWord(int kind)
{
    if (kind < 0 || kind >= static_cast<int>(kKinds.size()))
        return QString();
    return QString::fromLatin1(kKinds[kind].word);
}

int ZelFieldKindFromWord(const QString& word)
{
    for (size_t i = 0; i < kKinds.size(); ++i)
        if (word.compare(QLatin1String(kKinds[i].word), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

QString ZelFieldKindName(int kind)
{
    if (kind < 0 || kind >= static_cast<int>(kKinds.size()))
        return QString();
    return QString::fromLatin1(kKinds[kind].name);
}

// --- TZelField ----------------------------------------------------------------------------------

TZelField::TZelField(const QString& name, int kind)
    : m_name(AsciiLower(name))
    , m_kind(kind)
{
}

TZelField::~TZelField()
{
    if (m_extras && m_extras->life)
        *m_extras->life = nullptr;
}

TZelFieldRef::TZelFieldRef(TZelField* field)
{
    if (!field)
        return;
    auto& life = field->Extra().life;
    if (!life)
        life = std::make_shared<TZelField*>(field);
    m_cell = life;
}

QString TZelField::KindCaption() const
{
    return QStringLiteral("Unkown");
}

TZelField::Extras& TZelField::Extra()
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

namespace {
// What a field without its extra block answers.
const TZelField::FieldEvent& noEvent()
{
    static const TZelField::FieldEvent none;
    return none;
}
const QString& emptyText()
{
    static const QString empty;
    return empty;
}
const QString& defaultOperator()
{
    static const QString equals = QStringLiteral("=");
    return equals;
}
const QString& defaultConnective()
{
    static const QString conjunction = QStringLiteral("AND");
    return conjunction;
}
} // namespace

// Each setter makes the extra block only for a value other than what a field without one answers.

const QString& TZelField::Operator() const
{
    return m_extras ? m_extras->op : defaultOperator();
}

void TZelField::SetOperator(const QString& op)
{
    if (m_extras || op != defaultOperator())
        Extra().op = op;
}

const QString& TZelField::Connective() const
{
    return m_extras ? m_extras->connective : defaultConnective();
}

void TZelField::SetConnective(const QString& connective)
{
    if (m_extras || connective != defaultConnective())
        Extra().connective = connective;
}

const QString& TZelField::Prefix() const
{
    return m_extras ? m_extras->prefix : emptyText();
}

void TZelField::SetPrefix(const QString& prefix)
{
    if (m_extras || !prefix.isEmpty())
        Extra().prefix = prefix;
}

const QString& TZelField::Suffix() const
{
    return m_extras ? m_extras->suffix : emptyText();
}

void TZelField::SetSuffix(const QString& suffix)
{
    if (m_extras || !suffix.isEmpty())
        Extra().suffix = suffix;
}

const QString& TZelField::OldText() const
{
    return m_extras ? m_extras->oldText : emptyText();
}

const TZelField::FieldEvent& TZelField::OnChange() const
{
    return m_extras ? m_extras->onChange : noEvent();
}

void TZelField::SetOnChange(FieldEvent handler)
{
    if (m_extras || handler)
        Extra().onChange = std::move(handler);
}

const TZelField::FieldEvent& TZelField::OnRecordChange() const
{
    return m_extras ? m_extras->onRecordChange : noEvent();
}

void TZelField::SetOnRecordChange(FieldEvent handler)
{
    if (m_extras || handler)
        Extra().onRecordChange = std::move(handler);
}

void TZelField::Changed()
{
    m_modified = true;
    if (m_extras) {
        if (m_extras->onChange)
            m_extras->onChange(*this);
        if (m_extras->onRecordChange)
            m_extras->onRecordChange(*this);
    }
    if (m_owner && m_owner->m_events && m_owner->m_events->onRecordChange)
        m_owner->m_events->onRecordChange(*this);
    if (m_owner && m_owner->m_observer)
        m_owner->m_observer->ObservedFieldChanged(*this);
    if (m_owner)
        m_owner->SetModified(true);
}

void TZelField::FireOnChange()
{
    if (m_extras && m_extras->onChange)
        m_extras->onChange(*this);
}

void TZelField::SetModified(bool flag)
{
    m_modified = flag;
    if (!m_owner)
        return;
    if (flag)
        m_owner->SetModified(true);
    else if (!m_owner->AnyFieldModified())
        m_owner->SetModified(false);
}

QString TZelField::GetText() const
{
    return CurrentText();
}

QString TZelField::TypedText() const
{
    throw std::logic_error("a field of this class keeps no value to make its text from");
}

void TZelField::StoreTyped(const QString& old)
{
    if (m_extras || !old.isEmpty())
        Extra().oldText = old;
    MakeTextWhenAsked();
}

bool TZelField::StoreTextQuietly(const QString& text)
{
    if (text == CurrentText())
        return false;
    SetRawText(TrimBlanks(text));
    return true;
}

bool TZelField::StoreRawQuietly(const QString& text)
{
    if (text == CurrentText())
        return false;
    SetRawText(text);
    return true;
}

int TZelField::GetAsInteger() const
{
    return Fmt().StrToInt(GetText());
}

int TZelField::GetAsSmallint() const
{
    return Fmt().StrToInt(GetText());
}

QString TZelField::GetDisplayText() const
{
    return GetText();
}

double TZelField::GetAsDate() const
{
    const QString text = GetText();
    if (text.isEmpty())
        return 0;
    return std::trunc(Fmt().StrToDateTime(text));
}

double TZelField::GetAsDateTime() const
{
    const QString text = GetText();
    if (text.isEmpty())
        return 0;
    return Fmt().StrToDateTime(text);
}

double TZelField::GetAsFloat() const
{
    const QString text = GetText();
    if (text.isEmpty())
        return 0;
    return Fmt().StrToFloat(text);
}

bool TZelField::IsEmpty() const
{
    if (m_lazy)
        return false; // the text of a kept value is never blank
    // Blank as TrimBlanks sees it, without making the trimmed copy.
    const QString text = GetText();
    for (const QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

bool TZelField::IsValid() const
{
    return true;
}

bool TZelField::IsTextIn(const QString& text) const
{
    if (text.isEmpty())
        return false; // an empty text is found nowhere, as with a position search
    return AsciiLower(GetText()).contains(AsciiLower(text));
}

void TZelField::SetText(const QString& text)
{
    if (text == CurrentText())
        return;
    SetRawText(TrimBlanks(text));
    Changed();
}

void TZelField::SetAsString(const QString& text)
{
    if (text == CurrentText())
        return;
    SetRawText(text);
    Changed();
}

void TZelField::SetAsInteger(int value)
{
    const QString text = QString::number(value);
    if (text == CurrentText())
        return;
    SetRawText(text);
    Changed();
}

void TZelField::SetAsSmallint(int value)
{
    SetAsInteger(value);
}

void TZelField::SetAsDate(double value)
{
    // A plain field keeps dates as their date-and-time text; 0 means no value.
    const QString text = value == 0 ? QString() : Fmt().DateTimeToStr(value);
    if (text == CurrentText())
        return;
    SetRawText(text);
    Changed();
}

void TZelField::SetAsDateTime(double value)
{
    TZelField::SetAsDate(value);
}

void TZelField::SetAsFloat(double value)
{
    const QString text = Fmt().FloatToStr(value);
    if (text == CurrentText())
        return;
    SetRawText(text);
    Changed();
}

void TZelField::SetRawText(const QString& text)
{
    const QString old = CurrentText();
    if (text == old)
        return;
    // An empty old text needs no block: without one, OldText is empty anyway.
    if (m_extras || !old.isEmpty())
        Extra().oldText = old;
    m_text = text;
    m_typed = false;
    m_lazy = false;
}

void TZelField::Clear()
{
    if (TextIsEmpty())
        return;
    SetRawText(QString());
    m_modified = true;
    FireOnChange();
    if (m_owner)
        m_owner->SetModified(true);
}

QString TZelField::GetSQLValue() const
{
    switch (m_kind) {
    case zft_string:
    case zft_date:
        return quoted(GetText());
    case zft_integer:
    case zft_autoinc:
    case zft_smallint:
        return integerLiteral(GetText());
    case zft_float:
        return floatLiteral(GetText());
    default:
        return GetText();
    }
}

QString TZelField::GetWhereOperator() const
{
    return Operator();
}

int TZelField::Compare(const TZelField& other) const
{
    switch (m_kind) {
    case zft_integer:
    case zft_float:
    case zft_autoinc:
        return compareValues(GetAsInteger(), other.GetAsInteger());
    case zft_string:
    case zft_memo:
        return sign(czechCollator(Qt::CaseSensitive).compare(GetDisplayText(), other.GetDisplayText()));
    case zft_date:
        return compareValues(GetAsDate(), other.GetAsDate());
    default:
        return 0;
    }
}

TZelSortKey TZelField::SortKey() const
{
    switch (m_kind) {
    case zft_integer:
    case zft_float:
    case zft_autoinc:
        return qint64(GetAsInteger());
    case zft_string:
    case zft_memo:
        return czechCollator(Qt::CaseSensitive).sortKey(GetDisplayText());
    case zft_date:
        return GetAsDate();
    default:
        return {};
    }
}

int CompareSortKeys(const TZelSortKey& a, const TZelSortKey& b)
{
    if (a.index() != b.index())
        throw std::logic_error("CompareSortKeys: keys of fields of different classes");
    switch (a.index()) {
    case 1: return compareValues(std::get<qint64>(a), std::get<qint64>(b));
    case 2: return compareValues(std::get<double>(a), std::get<double>(b));
    case 3: return sign(std::get<QString>(a).compare(std::get<QString>(b)));
    case 4: return sign(std::get<QCollatorSortKey>(a).compare(std::get<QCollatorSortKey>(b)));
    default: return 0;
    }
}

namespace {

// The collator every TTextCollationKeys clones: set up as QCollator sets up its ICU collator for the
// case-insensitive collator above (normalisation on, secondary strength so that case does not
// count, digits compared one by one, punctuation not ignored), so that keys order as Compare does.
const UCollator& caseInsensitiveCzechTemplate()
{
    static const std::unique_ptr<UCollator, void (*)(UCollator*)> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray locale = QLocale(QLocale::Czech, QLocale::CzechRepublic).name().toLatin1();
        std::unique_ptr<UCollator, void (*)(UCollator*)> opened(ucol_open(locale.constData(), &status), ucol_close);
        ucol_setAttribute(opened.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(opened.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(opened.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(opened.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        if (U_FAILURE(status) || !opened)
            throw std::runtime_error(std::string("The Czech collation is not available: ") + u_errorName(status));
        return opened;
    }();
    return *collator;
}

} // namespace

TTextCollationKeys::TTextCollationKeys()
{
    // A clone per maker: ICU lets any number of threads clone one collator at once, while one
    // collator making keys for several threads at once is not promised to be safe.
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_clone(&caseInsensitiveCzechTemplate(), &status);
    if (U_FAILURE(status) || !m_collator) {
        ucol_close(m_collator);
        throw std::runtime_error(std::string("The Czech collation cannot be copied: ") + u_errorName(status));
    }
}

TTextCollationKeys::~TTextCollationKeys()
{
    ucol_close(m_collator);
}

std::size_t TTextCollationKeys::Write(QStringView text, char* out, std::size_t room)
{
    // QCollator puts the empty text before every other, even before one the collator ignores
    // whole (whose key would equal the empty text's): the shortest possible key does the same.
    if (text.isEmpty()) {
        if (room > 0)
            out[0] = '\0';
        return 1;
    }
    if (text.size() > std::numeric_limits<int32_t>::max())
        throw std::length_error("A text too long to sort by");
    const auto written = ucol_getSortKey(m_collator, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()),
                                         reinterpret_cast<uint8_t*>(out),
                                         int32_t(std::min<std::size_t>(room, std::numeric_limits<int32_t>::max())));
    if (written <= 0)
        throw std::runtime_error("The collation key of a text could not be made");
    return std::size_t(written);
}

bool TTextCollationKeys::MakesKeyOf(const TZelField& field)
{
    const std::type_info& type = typeid(field);
    return type == typeid(TZelStringField) || type == typeid(TZelMemoField);
}

void TZelField::Assign(const TZelField& other)
{
    SetText(other.GetDisplayText());
    SetOperator(other.Operator());
    SetConnective(other.Connective());
    SetModified(other.Modified());
    SetPrefix(other.Prefix());
    SetSuffix(other.Suffix());
}

std::unique_ptr<TZelField> TZelField::RemoveFromOwner()
{
    if (!m_owner)
        return nullptr;
    return m_owner->TakeField(this);
}

// --- string -------------------------------------------------------------------------------------

TZelStringField::TZelStringField(const QString& name, int kind)
    : TZelField(name, kind)
{
}

QString TZelStringField::KindCaption() const
{
    return QStringLiteral("String");
}

QString TZelStringField::GetSQLValue() const
{
    return quoted(GetText());
}

int TZelStringField::Compare(const TZelField& other) const
{
    return sign(czechCollator(Qt::CaseInsensitive).compare(GetDisplayText(), other.GetDisplayText()));
}

TZelSortKey TZelStringField::SortKey() const
{
    return czechCollator(Qt::CaseInsensitive).sortKey(GetDisplayText());
}

// --- integer ------------------------------------------------------------------------------------

TZelIntegerField::TZelIntegerField(const QString& name, int kind)
    : TZelField(name, kind)
{
}

QString TZelIntegerField::KindCaption() const
{
    return QStringLiteral("Integer");
}

int TZelIntegerField::GetAsInteger() const
{
    // A kept value beyond 32 bits goes through its text, whose conversion fails as it always did.
    if (m_lazy && m_number >= std::numeric_limits<int>::min() && m_number <= std::numeric_limits<int>::max())
        return int(m_number);
    const QString text = GetText();
    if (text.isEmpty())
        return 0;
    return Fmt().StrToInt(text);
}

QString TZelIntegerField::GetSQLValue() const
{
    return integerLiteral(GetText());
}

int TZelIntegerField::Compare(const TZelField& other) const
{
    return compareValues(GetAsInteger(), other.GetAsInteger());
}

TZelSortKey TZelIntegerField::SortKey() const
{
    return qint64(GetAsInteger());
}

void TZelIntegerField::SetAsInteger(int value)
{
    // Into an empty field or one that keeps its number, a field of the plain classes takes the
    // number as a kept value (no text made).
    const std::type_info& type = typeid(*this);
    if ((m_lazy || TextIsEmpty()) && (type == typeid(TZelIntegerField) || type == typeid(TZelSmallintField))) {
        if (LoadInteger(value))
            Changed();
        return;
    }
    const QString text = QString::number(value);
    if (text == GetText())
        return;
    SetRawText(text);
    m_number = value;
    m_typed = true;
    Changed();
}

void TZelIntegerField::Assign(const TZelField& other)
{
    TZelField::Assign(other);
    const auto* integer = dynamic_cast<const TZelIntegerField*>(&other);
    if (integer && integer->m_typed && GetText() == integer->GetText()) {
        m_number = integer->m_number;
        m_typed = true;
    }
}

QString TZelIntegerField::TypedText() const
{
    return QString::number(m_number);
}

bool TZelIntegerField::LoadInteger(qint64 value)
{
    QString old;
    if (m_lazy) {
        if (m_number == value)
            return false;
        old = TypedText();
    } else if (!TextIsEmpty()) {
        // The plain way: a class below may read its text otherwise.
        return StoreTextQuietly(QString::number(value));
    }
    m_number = value;
    m_typed = true;
    StoreTyped(old);
    return true;
}

bool TZelIntegerField::StoredInteger(qint64& value) const
{
    if (!m_typed)
        return false;
    value = m_number;
    return true;
}

bool TZelIntegerField::IsValid() const
{
    int value;
    const QString text = GetText();
    return text.isEmpty() || Fmt().TryStrToInt(text, value);
}

// --- date ---------------------------------------------------------------------------------------

TZelDateField::TZelDateField(const QString& name, int kind)
    : TZelField(name, kind)
{
}

QString TZelDateField::KindCaption() const
{
    return QStringLiteral("Date");
}

QString TZelDateField::GetDisplayText() const
{
    if (m_dateValue <= 0)
        return QString();
    return Fmt().DateToStr(m_dateValue);
}

double TZelDateField::GetAsDate() const
{
    return m_dateValue;
}

double TZelDateField::GetAsDateTime() const
{
    return m_dateValue;
}

void TZelDateField::SetText(const QString& text)
{
    if (text == GetText())
        return;
    // The text first: the old one, made from the old value while the text is made when asked,
    // goes to OldText.
    if (text.isEmpty()) {
        SetRawText(QString());
        m_dateValue = 0;
    } else {
        const double value = Fmt().StrToDateTime(text); // throws before anything changes
        SetRawText(TrimBlanks(text));
        m_dateValue = value;
    }
    Changed();
}

QString TZelDateField::TypedText() const
{
    return Fmt().DateToStr(m_dateValue);
}

QString TZelDateTimeField::TypedText() const
{
    return Fmt().DateTimeToStr(DateValue());
}

bool TZelDateField::LoadDate(double value)
{
    if (value == m_dateValue)
        return false;
    const double before = m_dateValue;
    m_dateValue = value;
    if (value == 0) {
        StoreText(QString()); // as StoreDate: no OldText
    } else if (FormatSettings::IsDateTimeInRange(value)) {
        // Within the years 1 to 9999 the text can always be made later.
        m_typed = false;
        MakeTextWhenAsked();
    } else {
        // Beyond them the conversion decides now, as SetAsDate's did.
        try {
            StoreText(TypedText());
        } catch (...) {
            m_dateValue = before;
            throw;
        }
    }
    return true;
}

void TZelDateField::StoreDate(double value, const QString& text)
{
    m_dateValue = value;
    StoreText(value == 0 ? QString() : text);
    Changed();
}

// The plain class whose own text form a setter stores keeps the value and makes the text when
// asked (LoadDate); others store the text now.
void TZelDateField::SetAsDate(double value)
{
    if (value == m_dateValue)
        return;
    if (typeid(*this) == typeid(TZelDateField)) {
        LoadDate(value);
        Changed();
        return;
    }
    StoreDate(value, Fmt().DateToStr(value));
}

void TZelDateField::SetAsDateTime(double value)
{
    if (value == m_dateValue)
        return;
    if (typeid(*this) == typeid(TZelDateTimeField)) {
        LoadDate(value);
        Changed();
        return;
    }
    StoreDate(value, Fmt().DateTimeToStr(value));
}

QString TZelDateField::GetSQLValue() const
{
    if (IsEmpty())
        return QStringLiteral("NULL");
    return quoted(GetDisplayText());
}

QString TZelDateField::GetWhereOperator() const
{
    if (!IsEmpty())
        return Operator();
    // Comparing with NULL needs IS; the stored operator stays for when a value comes back.
    const QString op = TrimBlanks(Operator()).toUpper();
    if (op == QLatin1String("<>") || op == QLatin1String("!=") || op == QLatin1String("IS NOT"))
        return QStringLiteral("IS NOT");
    return QStringLiteral("IS");
}

int TZelDateField::Compare(const TZelField& other) const
{
    const auto* date = dynamic_cast<const TZelDateField*>(&other);
    return compareValues(m_dateValue, date ? date->m_dateValue : other.GetAsDateTime());
}

TZelSortKey TZelDateField::SortKey() const
{
    return m_dateValue;
}

void TZelDateField::Assign(const TZelField& other)
{
    TZelField::Assign(other);
    if (const auto* date = dynamic_cast<const TZelDateField*>(&other))
        m_dateValue = date->m_dateValue;
}

TZelDateTimeField::TZelDateTimeField(const QString& name, int kind)
    : TZelDateField(name, kind)
{
}

QString TZelDateTimeField::GetDisplayText() const
{
    if (DateValue() <= 0)
        return QString();
    return Fmt().DateTimeToStr(DateValue());
}

void TZelDateTimeField::SetAsDate(double value)
{
    TZelDateField::SetAsDateTime(value);
}

// --- float --------------------------------------------------------------------------------------

TZelFloatField::TZelFloatField(const QString& name, int kind)
    : TZelField(name, kind)
{
}

QString TZelFloatField::KindCaption() const
{
    return QStringLiteral("Float");
}

QString TZelFloatField::GetSQLValue() const
{
    return floatLiteral(GetText());
}

int TZelFloatField::Compare(const TZelField& other) const
{
    return compareValues(GetAsFloat(), other.GetAsFloat());
}

TZelSortKey TZelFloatField::SortKey() const
{
    return GetAsFloat();
}

void TZelFloatField::SetAsFloat(double value)
{
    // Into an empty field or one that keeps its number, a field of the plain class takes a finite
    // number as a kept value (no text made).
    if ((m_lazy || TextIsEmpty()) && std::isfinite(value) && typeid(*this) == typeid(TZelFloatField)) {
        if (LoadFloat(value))
            Changed();
        return;
    }
    const QString text = Fmt().FloatToStr(value);
    if (text == GetText())
        return;
    SetRawText(text);
    m_number = value;
    m_typed = std::isfinite(value);
    Changed();
}

void TZelFloatField::Assign(const TZelField& other)
{
    TZelField::Assign(other);
    const auto* number = dynamic_cast<const TZelFloatField*>(&other);
    if (number && number->m_typed && GetText() == number->GetText()) {
        m_number = number->m_number;
        m_typed = true;
    }
}

QString TZelFloatField::TypedText() const
{
    return Fmt().FloatToStr(m_number);
}

double TZelFloatField::GetAsFloat() const
{
    double value = 0;
    if (m_lazy && StoredFloat(value))
        return value; // what reading the text gives
    return TZelField::GetAsFloat();
}

bool TZelFloatField::LoadFloat(double value)
{
    QString old;
    if (m_lazy) {
        if (m_number == value)
            return false;
        old = TypedText();
        // SetAsFloat compares texts: another number of the same 15 digits changes nothing.
        if (Fmt().FloatToStr(value) == old)
            return false;
    } else if (!TextIsEmpty() || !std::isfinite(value)) {
        const QString text = Fmt().FloatToStr(value);
        if (text == CurrentText())
            return false;
        SetRawText(text);
        m_number = value;
        m_typed = std::isfinite(value);
        return true;
    }
    m_number = value;
    m_typed = true;
    StoreTyped(old);
    return true;
}

namespace {

// Whether the number is the double nearest to a decimal of at most 15 significant digits and at
// most 6 after the point (a price, a quantity, a half or a quarter: most numbers a program sets).
// Such a number is its own rounding to 15 digits: it lies within half a unit of its 53 bits of that
// decimal, far nearer than half a step of the 15th digit, so the decimal is its 15 digits and reads
// back as the same double. Found with a few multiplications instead of writing the digits out and
// reading them back.
bool NearestToAShortDecimal(double number)
{
    static constexpr double kScales[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    for (const double scale : kScales) {
        const double scaled = number * scale;
        if (!(std::fabs(scaled) < 1e15))
            return false;
        // The division is correctly rounded: equal only when the number is the double nearest to
        // the decimal scaled / scale.
        if (scaled == std::trunc(scaled) && scaled / scale == number)
            return true;
    }
    return false;
}

} // namespace

bool TZelFloatField::StoredFloat(double& value) const
{
    if (!m_typed)
        return false;
    value = TextValue(m_number);
    return true;
}

double TZelFloatField::TextValue(double number)
{
    // The text holds the number rounded to 15 significant digits (FormatSettings::FloatToStr),
    // and reading the text gives the double nearest to those digits: the same digits read here.
    if (NearestToAShortDecimal(number))
        return number == 0 ? 0.0 : number; // the text of a negative zero is "0"
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, number, std::chars_format::scientific, 14);
    double rounded = 0;
    if (written.ec != std::errc() || std::from_chars(digits, written.ptr, rounded).ec != std::errc())
        rounded = number; // past the largest double the text has the shortest exact digits
    return rounded == 0 ? 0.0 : rounded; // the text of a negative zero is "0"
}

bool TZelFloatField::IsValid() const
{
    double value;
    const QString text = GetText();
    return text.isEmpty() || Fmt().TryStrToFloat(text, value);
}

// --- boolean ------------------------------------------------------------------------------------

TZelBooleanField::TZelBooleanField(const QString& name, int kind)
    : TZelField(name, kind)
{
}

void TZelBooleanField::SetAsBoolean(bool value)
{
    const QString text = GetText();
    if (text.isEmpty() || (text == QLatin1String("1")) != value)
        StoreText(value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TZelBooleanField::SetText(const QString& text)
{
    const QString upper = text.toUpper();
    QString normal;
    if (upper == QLatin1String("1") || upper == QLatin1String("TRUE"))
        normal = QStringLiteral("1");
    else if (upper == QLatin1String("0") || upper == QLatin1String("FALSE"))
        normal = QStringLiteral("0");
    else if (!upper.isEmpty())
        throw AbortError(QStringLiteral("\"%1\" is not boolean value").arg(upper));
    TZelField::SetText(normal);
}

QString TZelBooleanField::GetSQLValue() const
{
    // Loaders can store any text raw; only a boolean one becomes a literal.
    const QString text = GetText();
    if (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("1"))
        return text;
    throw ConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

int TZelBooleanField::Compare(const TZelField& other) const
{
    return sign(GetText().compare(other.GetText()));
}

TZelSortKey TZelBooleanField::SortKey() const
{
    return GetText();
}

// --- stream -------------------------------------------------------------------------------------

TZelStreamField::TZelStreamField(const QString& name, int kind)
    : TZelField(name, kind)
{
}

QString TZelStreamField::KindCaption() const
{
    return QStringLiteral("Stream");
}

void TZelStreamField::SetText(const QString& text)
{
    SetRawText(TrimBlanks(text));
    Changed();
}

void TZelStreamField::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AbortError(QStringLiteral("File %1 no found. %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AbortError(QStringLiteral("File %1 no found. %2").arg(path, file.errorString()));
    m_stream = std::move(bytes);
    Changed();
}

void TZelStreamField::SetSource(std::shared_ptr<QIODevice> source)
{
    m_source = std::move(source);
    m_stream.clear();
    Changed();
}

void TZelStreamField::Assign(const TZelField& other)
{
    TZelField::Assign(other);
    if (other.Kind() == zft_stream)
        if (const auto* stream = dynamic_cast<const TZelStreamField*>(&other)) {
            m_stream = stream->m_stream;
            m_source = stream->m_source;
        }
}

// --- factory ------------------------------------------------------------------------------------

namespace {

// Calls make.template operator()<C>() with the field class C that stands for the kind.
template <typename Make>
decltype(auto) withFieldClass(int kind, Make&& make)
{
    switch (kind) {
    case zft_integer:
    case zft_autoinc: return make.template operator()<TZelIntegerField>();
    case zft_string: return make.template operator()<TZelStringField>();
    case zft_date: return make.template operator()<TZelDateField>();
    case zft_datetime: return make.template operator()<TZelDateTimeField>();
    case zft_float: return make.template operator()<TZelFloatField>();
    case zft_memo: return make.template operator()<TZelMemoField>();
    case zft_stream: return make.template operator()<TZelStreamField>();
    case zft_boolean: return make.template operator()<TZelBooleanField>();
    case zft_smallint: return make.template operator()<TZelSmallintField>();
    default: return make.template operator()<TZelField>();
    }
}

} // namespace

std::unique_ptr<TZelField> CreateZelField(const QString& name, int kind)
{
    return withFieldClass(kind, [&]<typename C>() -> std::unique_ptr<TZelField> {
        return std::make_unique<C>(name, kind);
    });
}

void* TZelField::operator new(std::size_t size)
{
    return sharedblock::AllocateOne(size);
}

void TZelField::operator delete(void* field) noexcept
{
    sharedblock::Free(field);
}

// --- TZelFields ---------------------------------------------------------------------------------

TZelFields::TZelFields() = default;

void* TZelFields::operator new(std::size_t size)
{
    return sharedblock::AllocateOne(size);
}

void TZelFields::operator delete(void* fields) noexcept
{
    sharedblock::Free(fields);
}

namespace {
std::atomic<std::uint64_t> g_lastLayout{0};

// Every field added names a new layout, and a caller that builds a list per row adds a dozen
// fields a row: each thread takes its identities in runs, so that naming one is no atomic
// operation on a word every thread shares. Identities stay unique, only no longer in order.
constexpr std::uint64_t kLayoutRun = 4096;
thread_local std::uint64_t t_nextLayout = 0;
thread_local std::uint64_t t_layoutRunEnd = 0;

std::uint64_t NextLayoutId()
{
    if (t_nextLayout == t_layoutRunEnd) {
        t_nextLayout = g_lastLayout.fetch_add(kLayoutRun, std::memory_order_relaxed) + 1;
        t_layoutRunEnd = t_nextLayout + kLayoutRun;
    }
    return t_nextLayout++;
}
} // namespace

void TZelFields::NewLayout()
{
    m_layout = m_items.empty() ? 0 : NextLayoutId();
}

void TZelFieldsObserver::ObservedFieldChanged(TZelField&) {}

TZelFields::Events& TZelFields::MakeEvents()
{
    if (!m_events)
        m_events = std::make_unique<Events>();
    return *m_events;
}

const TZelFields::FieldEvent& TZelFields::OnFieldAdded() const
{
    return m_events ? m_events->onFieldAdded : noEvent();
}

void TZelFields::SetOnFieldAdded(FieldEvent handler)
{
    if (m_events || handler)
        MakeEvents().onFieldAdded = std::move(handler);
}

const TZelFields::FieldEvent& TZelFields::OnRecordChange() const
{
    return m_events ? m_events->onRecordChange : noEvent();
}

void TZelFields::SetOnRecordChange(FieldEvent handler)
{
    if (m_events || handler)
        MakeEvents().onRecordChange = std::move(handler);
}

TZelFields::~TZelFields()
{
    // Last first, as Clear does; a derived list's Clear is no longer reachable here.
    while (!m_items.empty())
        m_items.pop_back();
}

void TZelFields::SetModified(bool flag)
{
    m_modified = flag;
    for (const auto& field : m_items)
        field->m_modified = flag;
}

bool TZelFields::AnyFieldModified() const
{
    for (const auto& field : m_items)
        if (field->m_modified)
            return true;
    return false;
}

TZelField* TZelFields::GetField(int index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[static_cast<size_t>(index)].get();
}

int TZelFields::IndexOf(const TZelField* field) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == field)
            return static_cast<int>(i);
    return -1;
}

void TZelFields::Clear()
{
    while (!m_items.empty())
        m_items.pop_back();
    m_layout = 0;
}

std::unique_ptr<TZelField> TZelFields::CreateField(const QString& name, int kind)
{
    return CreateZelField(name, kind);
}

TZelField* TZelFields::InsertField(std::unique_ptr<TZelField> field)
{
    TZelField* raw = field.get();
    raw->m_owner = this;
    // Lists are built field by field and a row has a handful to a few dozen: room for 16 from
    // the start saves the reallocations of growing one by one.
    if (m_items.capacity() == 0)
        m_items.reserve(16);
    if (raw->Kind() == zft_autoinc)
        m_items.insert(m_items.begin(), std::move(field));
    else
        m_items.push_back(std::move(field));
    NewLayout();
    return raw;
}

TZelField* TZelFields::AddField(const QString& name, int kind, const QString& text)
{
    std::unique_ptr<TZelField> field = CreateField(name, kind);
    field->SetRawText(text);
    TZelField* raw = InsertField(std::move(field));
    if (m_events && m_events->onFieldAdded)
        m_events->onFieldAdded(*raw);
    return raw;
}

TZelField* TZelFields::AdoptField(std::unique_ptr<TZelField> field)
{
    TZelField* raw = InsertField(std::move(field));
    if (m_events && m_events->onFieldAdded)
        m_events->onFieldAdded(*raw);
    return raw;
}

TZelField* TZelFields::FindField(const QString& name) const
{
    for (const auto& field : m_items)
        if (EqualsAsciiLowered(field->Name(), name))
            return field.get();
    return nullptr;
}

bool TZelFields::Contains(const QString& name) const
{
    return FindField(name) != nullptr;
}

void TZelFields::RemoveField(const QString& name)
{
    if (TZelField* field = FindField(name))
        TakeField(field).reset();
}

std::unique_ptr<TZelField> TZelFields::TakeField(TZelField* field)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->get() == field) {
            std::unique_ptr<TZelField> taken = std::move(*it);
            m_items.erase(it);
            taken->m_owner = nullptr;
            NewLayout();
            return taken;
        }
    }
    return nullptr;
}

void TZelFields::Assign(const TZelFields& source)
{
    Clear();
    for (const auto& src : source.m_items) {
        std::unique_ptr<TZelField> made = CreateField(src->Name(), src->Kind());
        // A kept number or date of a field of the same class goes over as the value, its text
        // still made when asked: what the copy through the text would hold (the text shown is the
        // text kept), without making the text of every field of every copied row.
        const bool keptValue = src->m_lazy && !src->m_extras && typeid(*made) == typeid(*src);
        if (keptValue && (src->m_kind == zft_integer || src->m_kind == zft_autoinc || src->m_kind == zft_smallint)) {
            qint64 number = 0;
            static_cast<const TZelIntegerField&>(*src).StoredInteger(number);
            static_cast<TZelIntegerField&>(*made).LoadInteger(number);
        } else if (keptValue && src->m_kind == zft_float) {
            double number = 0;
            static_cast<const TZelFloatField&>(*src).StoredFloat(number);
            static_cast<TZelFloatField&>(*made).LoadFloat(number);
        } else if (keptValue && (src->m_kind == zft_date || src->m_kind == zft_datetime)
                   && static_cast<const TZelDateField&>(*src).DateValue() > 0) {
            static_cast<TZelDateField&>(*made).LoadDate(static_cast<const TZelDateField&>(*src).DateValue());
        } else {
            made->SetRawText(src->GetText());
            TZelField* field = InsertField(std::move(made));
            if (m_events && m_events->onFieldAdded)
                m_events->onFieldAdded(*field);
            field->Assign(*src);
            field->SetModified(src->Modified());
            continue;
        }
        TZelField* field = InsertField(std::move(made));
        if (m_events && m_events->onFieldAdded)
            m_events->onFieldAdded(*field);
        field->SetModified(src->Modified());
    }
    SetModified(source.Modified());
    // The copy has the source's layout unless placing the fields reordered them (several keys).
    bool same = m_items.size() == source.m_items.size();
    for (std::size_t i = 0; same && i < m_items.size(); ++i)
        same = m_items[i]->m_kind == source.m_items[i]->m_kind && m_items[i]->m_name == source.m_items[i]->m_name;
    if (same)
        m_layout = source.m_layout;
}

bool TZelFields::Unobserved() const
{
    if ((m_events && m_events->onRecordChange) || m_observer)
        return false;
    for (const auto& field : m_items)
        if (field->m_extras && (field->m_extras->onChange || field->m_extras->onRecordChange))
            return false;
    return true;
}

bool TZelFields::SameAsItsCopy() const
{
    if (typeid(*this) != typeid(TZelFields) || m_events || m_observer)
        return false;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const TZelField& f = *m_items[i];
        if (f.m_extras)
            return false;
        // The copy puts every kind-5 field first.
        if (f.m_kind == zft_autoinc && i > 0)
            return false;
        // The class Assign makes for the kind, which takes the display text through its SetText.
        const bool plain = withFieldClass(f.m_kind, [&]<typename C>() { return typeid(f) == typeid(C); });
        if (!plain)
            return false;
        switch (f.m_kind) {
        case zft_date:
        case zft_datetime:
            if (f.m_lazy ? static_cast<const TZelDateField&>(f).DateValue() <= 0 : f.GetDisplayText() != f.m_text)
                return false;
            break;
        case zft_boolean:
            if (!f.m_text.isEmpty() && f.m_text != QLatin1String("0") && f.m_text != QLatin1String("1"))
                return false;
            break;
        case zft_stream:
            if (TrimBlanks(f.m_text) != f.m_text)
                return false;
            break;
        default: break; // the display text is the text
        }
    }
    return true;
}

// --- TZelRowTemplate ----------------------------------------------------------------------------

TZelRowTemplate::TZelRowTemplate(const TZelFields& source) : m_source(&source) {}

TZelRowTemplate::~TZelRowTemplate() = default;

void TZelRowTemplate::Prepare()
{
    if (m_prototype)
        return;
    auto prototype = std::make_unique<TZelFields>();
    prototype->Assign(*m_source);
    using Item = TZelFields::Items::value_type;
    m_rowBytes = sharedblock::Builder::SlotBytes(sizeof(TZelFields), alignof(TZelFields))
                 + sharedblock::Builder::SlotBytes(prototype->m_items.size() * sizeof(Item), alignof(Item));
    for (const auto& p : prototype->m_items)
        m_rowBytes += withFieldClass(p->m_kind, []<typename C>() { return sharedblock::Builder::SlotBytes(sizeof(C), alignof(C)); });
    m_prototype = std::move(prototype);
    m_source = nullptr;
}

std::unique_ptr<TZelFields> TZelRowTemplate::NewRow()
{
    if (!m_prototype) {
        auto first = std::make_unique<TZelFields>();
        first->Assign(*m_source);
        // The prototype is made the same way from the same source, so it equals the first row,
        // which is handed out; every member-wise copy below equals it too.
        Prepare();
        return first;
    }
    if (!m_block || !m_block->Fits(m_rowBytes)) {
        constexpr std::size_t kMostRowsPerBlock = 64;
        m_block = std::make_unique<sharedblock::Builder>(m_rowBytes * m_rowsPerBlock);
        m_rowsPerBlock = std::min(m_rowsPerBlock * 2, kMostRowsPerBlock);
    }
    sharedblock::Builder& block = *m_block;
    std::unique_ptr<TZelFields> row(block.Make<TZelFields>());
    const std::size_t count = m_prototype->m_items.size();
    using Item = TZelFields::Items::value_type;
    block.OfferSlot(count * sizeof(Item), alignof(Item), [&] { row->m_items.reserve(count); });
    for (const auto& p : m_prototype->m_items) {
        // The class the kind stands for is the prototype field's own class.
        std::unique_ptr<TZelField> f(withFieldClass(p->m_kind, [&]<typename C>() -> TZelField* {
            return block.Make<C>(p->m_name, p->m_kind);
        }));
        f->m_text = p->m_text;
        f->m_lazy = p->m_lazy;
        f->m_modified = p->m_modified;
        if (p->m_extras)
            f->m_extras = std::make_unique<TZelField::Extras>(*p->m_extras);
        CopyValue(*f, *p);
        f->m_owner = row.get();
        row->m_items.push_back(std::move(f));
    }
    row->m_modified = m_prototype->m_modified;
    row->m_layout = m_prototype->m_layout;
    return row;
}

void TZelRowTemplate::CopyValue(TZelField& f, const TZelField& p)
{
    // The class the kind stands for is the prototype field's own class (withFieldClass).
    f.m_typed = p.m_typed;
    switch (p.m_kind) {
    case zft_integer:
    case zft_autoinc:
    case zft_smallint:
        static_cast<TZelIntegerField&>(f).m_number = static_cast<const TZelIntegerField&>(p).m_number;
        break;
    case zft_float:
        static_cast<TZelFloatField&>(f).m_number = static_cast<const TZelFloatField&>(p).m_number;
        break;
    case zft_date:
    case zft_datetime:
        static_cast<TZelDateField&>(f).m_dateValue = static_cast<const TZelDateField&>(p).m_dateValue;
        break;
    case zft_stream:
        static_cast<TZelStreamField&>(f).m_stream = static_cast<const TZelStreamField&>(p).m_stream;
        break;
    default: break;
    }
}

bool TZelRowTemplate::Recycle(TZelFields& row)
{
    if (!m_prototype || row.m_items.size() != m_prototype->m_items.size())
        return false;
    for (std::size_t i = 0; i < row.m_items.size(); ++i) {
        const TZelField& f = *row.m_items[i];
        const TZelField& p = *m_prototype->m_items[i];
        if (f.m_kind != p.m_kind || f.m_name != p.m_name || (f.m_extras && f.m_extras->life))
            return false;
    }
    for (std::size_t i = 0; i < row.m_items.size(); ++i) {
        TZelField& f = *row.m_items[i];
        const TZelField& p = *m_prototype->m_items[i];
        f.m_text = p.m_text;
        f.m_lazy = p.m_lazy;
        f.m_modified = p.m_modified;
        if (p.m_extras)
            f.m_extras = std::make_unique<TZelField::Extras>(*p.m_extras);
        else
            f.m_extras.reset();
        CopyValue(f, p);
        if (p.m_kind == zft_stream)
            static_cast<TZelStreamField&>(f).m_source.reset();
    }
    row.m_modified = m_prototype->m_modified;
    row.m_layout = m_prototype->m_layout;
    row.m_events.reset();
    row.m_observer = nullptr;
    return true;
}

QString TZelFields::GetWhereClause() const
{
    QStringList items;
    QList<const TZelField*> rendered;
    for (const auto& field : m_items)
        if (field->Kind() != zft_none)
            rendered.append(field.get());
    QString clause;
    for (qsizetype i = 0; i < rendered.size(); ++i) {
        const TZelField* f = rendered[i];
        const QString value = f->GetSQLValue();
        if (i + 1 < rendered.size())
            clause += QStringLiteral(" %1%2 %3 %4%5 %6 ")
                          .arg(f->Prefix(), f->Name(), f->GetWhereOperator(), value, f->Suffix(),
                               f->Connective());
        else
            clause += QStringLiteral("%1%2 %3 %4%5")
                          .arg(f->Prefix(), f->Name(), f->GetWhereOperator(), value, f->Suffix());
    }
    if (rendered.isEmpty())
        return QStringLiteral(" 1=1");
    return clause;
}

void TZelFields::GetParamAssignments(QStringList& lines) const
{
    bool added = false;
    for (const auto& field : m_items) {
        if (field->Kind() == zft_none || field->Kind() == zft_autoinc)
            continue;
        lines.append(field->Name() + QLatin1String("= :") + field->Name() + QLatin1String(", "));
        added = true;
    }
    if (added)
        lines.last().chop(2);
}

QString TZelFields::GetNameList() const
{
    QString text;
    for (const auto& field : m_items)
        if (field->Kind() != zft_none)
            text += QLatin1Char(' ') + field->Name() + QLatin1String(", ");
    text.chop(2);
    return text;
}

QString TZelFields::GetValueList() const
{
    QString text;
    for (const auto& field : m_items)
        if (field->Kind() != zft_none && !field->IsEmpty())
            text += QLatin1Char(' ') + field->GetSQLValue() + QLatin1String(", ");
    text.chop(2);
    return text;
}

QString TZelFields::GetOrderByList() const
{
    QString text;
    for (const auto& field : m_items) {
        if (field->Kind() == zft_none || field->IsEmpty())
            continue;
        text += QLatin1Char(' ') + field->Name()
                + (field->GetAsInteger() == 1 ? QLatin1String(" DESC, ") : QLatin1String(", "));
    }
    text.chop(2);
    return text;
}

int IntegerOrZero(const TZelField* field)
{
    if (!field || field->IsEmpty())
        return 0;
    bool ok = false;
    const int value = field->GetText().toInt(&ok);
    return ok ? value : 0;
}

int RoundedIntegerOrZero(const TZelField* field)
{
    if (!field || field->GetText().isEmpty())
        return 0;
    bool ok = false;
    const int value = field->GetText().toInt(&ok);
    return ok ? value : static_cast<int>(std::lround(field->GetAsFloat()));
}

bool TextFitsField(const TZelField& field, const QString& text)
{
    TZelFields scratch;
    TZelField* probe = scratch.AddField(field.Name(), field.Kind());
    probe->StoreTextQuietly(text.trimmed());
    return probe->IsValid();
}

} // namespace beacon
