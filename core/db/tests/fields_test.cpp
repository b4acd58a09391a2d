/*
 * Exercises the field layer of the database code: single typed fields (TZelField and its integer,
 * string, date, float, memo, stream, boolean and smallint classes), the TZelFields list that owns
 * them, and TZelRowTemplate, which makes rows. The tests start with creating fields and converting
 * their text. They then cover writes and the order of their change signals, and the SQL fragments
 * a list builds from each field's text, operator, connective, prefix and suffix. Later groups pin
 * down copies: Assign, template rows and their recycling, sort keys, the layout identity, and
 * numbers that loaders keep beside the text, each checked against a reference that goes through
 * text. Numbers use a decimal comma, and dates are written day.month.year and held as day numbers.
 */
#include "base/errors.h"
#include "base/formatsettings.h"
#include "db/fields.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <functional>
#include <random>
#include <thread>
#include "qstringprint.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>
#include <vector>

using namespace beacon;

namespace {

// Builds a QString from UTF-8 so the Czech letters in the literals reach the fields intact; most
// test texts go through it.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// Converts back to std::string for failure messages, which the tests build from std::string.
std::string s(const QString& text)
{
    return text.toStdString();
}

} // namespace

// --- kinds and creation -------------------------------------------------------------------------

TEST(ZelFieldKinds, EachKindMakesItsClassWithItsCaption)
{
    // One row per kind number: the class AddField must create for it, its KindCaption, and the
    // word ZelFieldKindWord gives for it.
    struct Case
    {
        int kind;
        const std::type_info& type;
        const char* caption;
        const char* word;
    };
    // Kinds 10 to 13 and the unknown 42 all fall back to the plain TZelField. Autoinc (5) shares
    // the integer class and memo (6) the string class, but each keeps its own kind number and
    // word. Kind 42 has no word at all.
    const Case cases[] = {
        {0, typeid(TZelIntegerField), "Integer", "integer"},
        {1, typeid(TZelStringField), "String", "string"},
        {2, typeid(TZelDateField), "Date", "date"},
        {3, typeid(TZelDateTimeField), "Date", "datetime"},
        {4, typeid(TZelFloatField), "Float", "float"},
        {5, typeid(TZelIntegerField), "Integer", "autoinc"},
        {6, typeid(TZelMemoField), "String", "memo"},
        {7, typeid(TZelStreamField), "Stream", "stream"},
        {8, typeid(TZelBooleanField), "Unkown", "boolean"},
        {9, typeid(TZelSmallintField), "Integer", "smallint"},
        {10, typeid(TZelField), "Unkown", "none"},
        {11, typeid(TZelField), "Unkown", "table"},
        {12, typeid(TZelField), "Unkown", "field"},
        {13, typeid(TZelField), "Unkown", "index"},
        {42, typeid(TZelField), "Unkown", ""},
    };
    TZelFields list;
    for (const Case& c : cases) {
        // The name mixes upper-case ASCII with an accented capital letter, so the stored name
        // shows which characters lower-casing touches.
        TZelField* f = list.AddField(q("Název_X"), c.kind, q("v"));
        EXPECT_EQ(typeid(*f), c.type) << c.kind;
        EXPECT_EQ(f->KindCaption(), q(c.caption)) << c.kind;
        EXPECT_EQ(f->Kind(), c.kind);
        EXPECT_EQ(f->Name(), q("název_x")) << "only ASCII letters are lower-cased";
        EXPECT_EQ(f->Owner(), &list);
        EXPECT_EQ(ZelFieldKindWord(c.kind), q(c.word));
        // The empty word of kind 42 has no reverse lookup to check. Passing the upper-cased word
        // shows that ZelFieldKindFromWord ignores case.
        if (*c.word) {
            EXPECT_EQ(ZelFieldKindFromWord(q(c.word).toUpper()), c.kind);
        }
    }
    EXPECT_EQ(ZelFieldKindName(zft_smallint), q("zft_smallint"));
    // A word outside the table maps to -1 rather than to any kind.
    EXPECT_EQ(ZelFieldKindFromWord(q("varchar")), -1);
}

TEST(ZelFieldCreation, StartsUnmodifiedWithEqualsAndAnd)
{
    // CreateZelField makes a free-standing field with no owning list. Its WHERE parts start as "="
    // and "AND", with empty prefix and suffix, and no flag is set.
    auto f = CreateZelField(q("A"), zft_string);
    EXPECT_EQ(f->Operator(), q("="));
    EXPECT_EQ(f->Connective(), q("AND"));
    EXPECT_FALSE(f->Modified());
    EXPECT_EQ(f->Owner(), nullptr);
    EXPECT_TRUE(f->OldText().isEmpty());
    EXPECT_TRUE(f->Prefix().isEmpty());
    EXPECT_TRUE(f->Suffix().isEmpty());
    EXPECT_TRUE(f->GetText().isEmpty());
}

// --- reading ------------------------------------------------------------------------------------

TEST(ZelFieldReading, EmptyTextGivesZeroOnlyWhereTheClassSaysSo)
{
    // The three fields differ only in class and all hold empty text; of the three, only
    // TZelIntegerField reads empty as 0 through GetAsInteger.
    TZelIntegerField integer(q("i"), zft_integer);
    TZelStringField string(q("s"), zft_string);
    TZelField plain(q("p"), zft_none);
    EXPECT_EQ(integer.GetAsInteger(), 0);
    EXPECT_THROW(string.GetAsInteger(), ConvertError);
    EXPECT_THROW(plain.GetAsInteger(), ConvertError);
    // GetAsSmallint has no such rule, even on the integer class, so empty text throws there.
    EXPECT_THROW(integer.GetAsSmallint(), ConvertError);
    // The float and date readers give 0 for empty text whatever the class.
    for (TZelField* f : std::initializer_list<TZelField*>{&integer, &string, &plain}) {
        EXPECT_EQ(f->GetAsFloat(), 0);
        EXPECT_EQ(f->GetAsDate(), 0);
        EXPECT_EQ(f->GetAsDateTime(), 0);
    }
}

TEST(ZelFieldReading, TextsConvertTheCzechWay)
{
    TZelField plain(q("p"), zft_none);
    // The comma is the decimal separator, so a text with a point cannot be read as a number and
    // throws.
    plain.SetText(q("1,5"));
    EXPECT_EQ(plain.GetAsFloat(), 1.5);
    plain.SetText(q("1.5"));
    EXPECT_THROW(plain.GetAsFloat(), ConvertError);
    plain.SetText(q("5.1.2024 10:30"));
    // 45296.4375 is day 45296 plus 0.4375 of a day; 0.4375 × 24 = 10.5 hours, which is 10:30. On a
    // plain field, GetAsDate drops the fraction and keeps only the day.
    EXPECT_EQ(plain.GetAsDateTime(), 45296.4375);
    EXPECT_EQ(plain.GetAsDate(), 45296);
    plain.SetText(q("-17"));
    EXPECT_EQ(plain.GetAsInteger(), -17);
    // -17 fits a smallint, so both integer readers agree, and GetAsString returns the text as
    // stored.
    EXPECT_EQ(plain.GetAsSmallint(), -17);
    EXPECT_EQ(plain.GetAsString(), q("-17"));
}

TEST(ZelFieldReading, ValidityAndEmptiness)
{
    struct Case
    {
        int kind;
        const char* text;
        bool valid;
        bool empty;
    };
    // IsValid asks whether the text parses for its kind, and IsEmpty whether the field holds no
    // value. Blanks and tabs count as empty for the string and none kinds. Eleven digits overflow
    // autoinc, and a comma breaks smallint. A stream is never empty, even with empty text.
    const Case cases[] = {
        {zft_integer, "", true, true},       {zft_integer, "12", true, false},
        {zft_integer, "abc", false, false},  {zft_smallint, "1,5", false, false},
        {zft_autoinc, "99999999999", false, false},
        {zft_float, "", true, true},         {zft_float, "1,5", true, false},
        {zft_float, "1.5", false, false},    {zft_string, "  ", true, true},
        {zft_string, "x", true, false},      {zft_boolean, "", true, true},
        {zft_stream, "", true, false},       {zft_none, "\t", true, true},
    };
    for (const Case& c : cases) {
        auto f = CreateZelField(q("f"), c.kind);
        // SetRawText stores the text without trimming, so the blank-only texts reach IsValid and
        // IsEmpty unchanged.
        f->SetRawText(q(c.text));
        EXPECT_EQ(f->IsValid(), c.valid) << c.kind << " " << c.text;
        EXPECT_EQ(f->IsEmpty(), c.empty) << c.kind << " " << c.text;
    }
}

TEST(ZelFieldReading, IsTextInComparesAsciiLowerCased)
{
    TZelStringField f(q("s"), zft_string);
    f.SetText(q("Jan NOVÁK"));
    // Both sides are lower-cased in ASCII only, so "NOVÁK" becomes "novÁk" and matches this
    // needle. "nová" fails because its "á" does not meet the stored "Á". An empty needle is never
    // found.
    EXPECT_TRUE(f.IsTextIn(q("novÁk")));
    EXPECT_TRUE(f.IsTextIn(q("JAN")));
    EXPECT_FALSE(f.IsTextIn(q("nová")));
    EXPECT_FALSE(f.IsTextIn(QString()));
}

// --- writing ------------------------------------------------------------------------------------

TEST(ZelFieldWriting, SetTextTrimsButSignalsAnyDifferenceOfTheGivenText)
{
    TZelStringField f(q("s"), zft_string);
    int changes = 0;
    // The handler only counts its calls; the count after each write shows which writes signal.
    f.SetOnChange([&](TZelField&) { ++changes; });
    f.SetText(q("abc"));
    EXPECT_EQ(changes, 1);
    f.SetText(q("abc"));
    EXPECT_EQ(changes, 1) << "the same text is no change";
    // The comparison uses the text as passed, before trimming. " abc" therefore differs from the
    // stored "abc" and signals, although the stored text stays "abc".
    f.SetText(q(" abc"));
    EXPECT_EQ(f.GetText(), q("abc"));
    EXPECT_EQ(changes, 2) << "a text differing only by blanks still signals";
    // SetAsString skips the trim, and the text it replaces moves into OldText.
    f.SetAsString(q(" abc "));
    EXPECT_EQ(f.GetText(), q(" abc ")) << "SetAsString stores as passed";
    EXPECT_EQ(f.OldText(), q("abc"));
    EXPECT_EQ(changes, 3);
}

TEST(ZelFieldWriting, TypedSettersStoreTheirTexts)
{
    TZelField f(q("f"), zft_none);
    // 0.1 + 0.2 is not exactly 0.3 in binary, yet the stored text is "0,3", written with the
    // decimal comma.
    f.SetAsFloat(0.1 + 0.2);
    EXPECT_EQ(f.GetText(), q("0,3"));
    // A large magnitude is written in exponent form with an upper-case E.
    f.SetAsFloat(-1e20);
    EXPECT_EQ(f.GetText(), q("-1E20"));
    f.SetAsInteger(-42);
    EXPECT_EQ(f.GetText(), q("-42"));
    f.SetAsSmallint(7);
    EXPECT_EQ(f.GetText(), q("7"));
    // The date-time setter writes seconds as well, while SetAsDate on this plain field writes the
    // day only.
    f.SetAsDateTime(45296.4375);
    EXPECT_EQ(f.GetText(), q("5.1.2024 10:30:00"));
    f.SetAsDate(45296);
    EXPECT_EQ(f.GetText(), q("5.1.2024"));
    // Date 0 means no date and leaves an empty text.
    f.SetAsDate(0);
    EXPECT_EQ(f.GetText(), QString());
}

TEST(ZelFieldWriting, RawStoreKeepsOldTextWithoutFlagOrEvent)
{
    TZelFields list;
    // AddField stores its text the raw way, so "first" becomes the current text without touching
    // OldText.
    TZelField* f = list.AddField(q("a"), zft_string, q("first"));
    int events = 0;
    f->SetOnChange([&](TZelField&) { ++events; });
    f->SetOnRecordChange([&](TZelField&) { ++events; });
    // The raw store moves the previous text into OldText only when the new text differs. It calls
    // no handler and sets no flag on the field or the list.
    f->SetRawText(q(" second "));
    EXPECT_EQ(f->GetText(), q(" second "));
    EXPECT_EQ(f->OldText(), q("first"));
    f->SetRawText(q(" second "));
    EXPECT_EQ(f->OldText(), q("first")) << "an equal text moves nothing";
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(f->Modified());
    EXPECT_FALSE(list.Modified());
}

TEST(ZelFieldSignalling, FlagThenOnChangeThenRecordThenWholeList)
{
    TZelFields list;
    TZelField* a = list.AddField(q("a"), zft_string);
    TZelField* b = list.AddField(q("b"), zft_integer);
    std::vector<std::string> log;
    // Encodes the three flags as one word after the caller's tag: a space, then "a" or "-", "b" or
    // "-", and "L" or "-" for the list, giving for example "change a--".
    auto snapshot = [&](const char* who) {
        return std::string(who) + (a->Modified() ? " a" : " -") + (b->Modified() ? "b" : "-")
               + (list.Modified() ? "L" : "-");
    };
    a->SetOnChange([&](TZelField& f) {
        EXPECT_EQ(&f, a);
        log.push_back(snapshot("change"));
    });
    a->SetOnRecordChange([&](TZelField& f) {
        EXPECT_EQ(&f, a);
        log.push_back(snapshot("record"));
    });
    a->SetText(q("x"));
    log.push_back(snapshot("after"));
    // Inside both hooks only a is flagged. b and the list become modified only after the hooks
    // return, so a handler cannot yet see the list-wide flag.
    EXPECT_EQ(log, (std::vector<std::string>{"change a--", "record a--", "after abL"}));
}

TEST(ZelFieldSignalling, ModifiedFlagRules)
{
    TZelFields list;
    TZelField* a = list.AddField(q("a"), zft_string);
    TZelField* b = list.AddField(q("b"), zft_string);
    b->SetText(q("changed"));
    EXPECT_TRUE(a->Modified()) << "a change anywhere flags every field of the list";
    // Clearing one field's flag leaves the list modified while any field is still flagged: the
    // list's Modified is true if any of its fields is.
    a->SetModified(false);
    EXPECT_TRUE(list.Modified()) << "b is still modified";
    EXPECT_TRUE(b->Modified());
    b->SetModified(false);
    EXPECT_FALSE(list.Modified()) << "no field left modified";
    // Setting one field's flag to true spreads to every field again, just as a real change does.
    a->SetModified(true);
    EXPECT_TRUE(list.Modified());
    EXPECT_TRUE(b->Modified());
    // The list-level setter clears the flag on each field.
    list.SetModified(false);
    EXPECT_FALSE(a->Modified());
    EXPECT_FALSE(b->Modified());
}

TEST(ZelFieldSignalling, ClearCallsOnChangeButNotTheRecord)
{
    TZelFields list;
    auto* d = static_cast<TZelDateField*>(list.AddField(q("d"), zft_date));
    d->SetText(q("5.1.2024"));
    // Resets the flags after the first SetText so the checks see only what Clear sets.
    list.SetModified(false);
    std::vector<std::string> log;
    d->SetOnChange([&](TZelField&) { log.push_back("change"); });
    d->SetOnRecordChange([&](TZelField&) { log.push_back("record"); });
    // Clear moves the text into OldText, empties the text, and flags the field and the list. It
    // calls OnChange only, never OnRecordChange.
    d->Clear();
    EXPECT_EQ(log, std::vector<std::string>{"change"});
    EXPECT_TRUE(d->GetText().isEmpty());
    EXPECT_EQ(d->OldText(), q("5.1.2024"));
    EXPECT_EQ(d->DateValue(), 45296) << "clearing keeps the date value";
    EXPECT_TRUE(d->Modified());
    EXPECT_TRUE(list.Modified());
    d->Clear();
    EXPECT_EQ(log.size(), 1u) << "an empty field is not cleared again";
}

TEST(ZelFieldSignalling, FireOnChangeCallsOnlyOnChange)
{
    TZelFields list;
    TZelField* f = list.AddField(q("a"), zft_string);
    int change = 0, record = 0;
    f->FireOnChange(); // no handler: nothing happens
    f->SetOnChange([&](TZelField&) { ++change; });
    f->SetOnRecordChange([&](TZelField&) { ++record; });
    // FireOnChange calls the OnChange handler directly, without storing anything, so no flag is
    // set and the record handler stays silent.
    f->FireOnChange();
    EXPECT_EQ(change, 1);
    EXPECT_EQ(record, 0);
    EXPECT_FALSE(f->Modified());
    EXPECT_FALSE(list.Modified());
}

// --- booleans -----------------------------------------------------------------------------------

TEST(ZelBooleanField, NormalisesTruthWordsAndRejectsOthers)
{
    struct Case
    {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {{"1", "1"}, {"TRUE", "1"}, {"true", "1"}, {"TrUe", "1"},
                          {"0", "0"}, {"false", "0"}, {"", ""}};
    for (const Case& c : cases) {
        TZelBooleanField f(q("b"), zft_boolean);
        // Each case first stores "x" raw so that the SetText that follows differs from it and
        // really stores. "TRUE" in any case becomes "1", "false" becomes "0", and empty stays
        // empty.
        f.SetRawText(q("x"));
        f.SetText(q(c.text));
        EXPECT_EQ(f.GetText(), q(c.stored)) << c.text;
    }
    TZelBooleanField f(q("b"), zft_boolean);
    f.SetText(q("1"));
    // A word that is not a truth word raises AbortError, whose message quotes the text
    // upper-cased, and the field keeps its previous "1".
    try {
        f.SetText(q("ano"));
        FAIL() << "no error";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), q("\"ANO\" is not boolean value"));
    }
    EXPECT_EQ(f.GetText(), q("1"));
    EXPECT_TRUE(f.GetAsBoolean());
}

TEST(ZelBooleanField, LoaderStoreLeavesFlagsAndOldText)
{
    TZelFields list;
    auto* f = static_cast<TZelBooleanField*>(list.AddField(q("b"), zft_boolean));
    int events = 0;
    f->SetOnChange([&](TZelField&) { ++events; });
    // SetAsBoolean stores "0" or "1" the quiet way: OldText stays empty, no handler runs and the
    // list stays unflagged, as with a loader.
    f->SetAsBoolean(false);
    EXPECT_EQ(f->GetText(), q("0"));
    f->SetAsBoolean(true);
    EXPECT_EQ(f->GetText(), q("1"));
    EXPECT_TRUE(f->OldText().isEmpty());
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(list.Modified());
}

TEST(ZelBooleanField, ComparesByText)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    };
    // Compare orders by the stored text, so "" < "0" < "1".
    const Case cases[] = {{"1", "1", 0}, {"0", "0", 0}, {"", "", 0}, {"0", "1", -1},
                          {"1", "0", 1}, {"", "0", -1}};
    for (const Case& c : cases) {
        TZelBooleanField a(q("a"), zft_boolean), b(q("b"), zft_boolean);
        a.SetText(q(c.a));
        b.SetText(q(c.b));
        EXPECT_EQ(a.Compare(b), c.result) << c.a << " vs " << c.b;
    }
}

// --- dates --------------------------------------------------------------------------------------

TEST(ZelDateField, TextAndNumberTravelTogether)
{
    TZelDateField d(q("d"), zft_date);
    // SetText trims, parses and keeps both the text with its time and the day number. For this
    // class, GetDisplayText shows only the day.
    d.SetText(q(" 5.1.2024 10:30 "));
    EXPECT_EQ(d.GetText(), q("5.1.2024 10:30"));
    EXPECT_EQ(d.DateValue(), 45296.4375);
    EXPECT_EQ(d.GetAsDate(), 45296.4375) << "a date field gives its value in full";
    EXPECT_EQ(d.GetAsDateTime(), 45296.4375);
    EXPECT_EQ(d.GetDisplayText(), q("5.1.2024"));

    // 31 February does not exist: the parse fails before anything is stored, so both the text and
    // DateValue keep their earlier contents.
    EXPECT_THROW(d.SetText(q("31.2.2024")), ConvertError);
    EXPECT_EQ(d.GetText(), q("5.1.2024 10:30")) << "a failed conversion changes nothing";
    EXPECT_EQ(d.DateValue(), 45296.4375);

    // An empty text sets the value to 0 and displays nothing.
    d.SetText(QString());
    EXPECT_EQ(d.GetAsDate(), 0);
    EXPECT_TRUE(d.GetDisplayText().isEmpty());
}

TEST(ZelDateField, SetAsDateStoresItsTextDirectly)
{
    TZelDateField d(q("d"), zft_date);
    int changes = 0;
    d.SetOnChange([&](TZelField&) { ++changes; });
    // SetAsDate on a date field writes only the day, although the value keeps 10:30. The text is
    // set directly, so OldText stays empty.
    d.SetAsDate(45296.4375);
    EXPECT_EQ(d.GetText(), q("5.1.2024"));
    EXPECT_TRUE(d.OldText().isEmpty()) << "not through the raw store";
    // Writing the same value again changes nothing. The later SetAsDateTime and SetAsDate(0) each
    // count once, giving 3.
    d.SetAsDate(45296.4375);
    EXPECT_EQ(changes, 1) << "an equal value is no change";
    d.SetAsDateTime(45296.5);
    EXPECT_EQ(d.GetText(), q("5.1.2024 12:00:00"));
    d.SetAsDate(0);
    EXPECT_TRUE(d.GetText().isEmpty()) << "0 leaves an empty text";
    EXPECT_EQ(changes, 3);
}

TEST(ZelDateField, DateTimeShowsTheTimeExceptAtMidnight)
{
    TZelDateTimeField d(q("d"), zft_datetime);
    // The date-time class writes the time even from SetAsDate, and displays it too.
    d.SetAsDate(45296.4375);
    EXPECT_EQ(d.GetText(), q("5.1.2024 10:30:00")) << "the date-time class writes time too";
    EXPECT_EQ(d.GetDisplayText(), q("5.1.2024 10:30:00"));
    // A whole day, 45297, displays without a time, as 6.1.2024.
    d.SetAsDateTime(45297);
    EXPECT_EQ(d.GetDisplayText(), q("6.1.2024"));
    // 1.1.1850 lies before day 0, so its number is negative: the text is written, but the display
    // is empty.
    d.SetAsDate(FormatSettings::EncodeDate(1850, 1, 1));
    EXPECT_EQ(d.GetText(), q("1.1.1850"));
    EXPECT_TRUE(d.GetDisplayText().isEmpty()) << "values of 0 and below display nothing";
}

TEST(ZelDateField, AddFieldLeavesTheNumberAtZero)
{
    TZelFields list;
    // AddField stores its text raw, so no parse runs: the text reads 5.1.2024 while DateValue
    // stays 0.
    auto* d = static_cast<TZelDateField*>(list.AddField(q("d"), zft_date, q("5.1.2024")));
    EXPECT_EQ(d->GetText(), q("5.1.2024"));
    EXPECT_EQ(d->DateValue(), 0);
}

// --- streams ------------------------------------------------------------------------------------

TEST(ZelStreamField, TextNeverReadsAFileLoadingIsExplicit)
{
    // BEACON_TEST_TMP, when set, picks where the temporary directory goes; otherwise the system
    // temporary path is used.
    const QString root = qEnvironmentVariable("BEACON_TEST_TMP", QDir::tempPath());
    QDir().mkpath(root);
    QTemporaryDir dir(root + q("/stream-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(q("data.bin"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content begins with a zero byte, so its length of 8 must be given, or QByteArray
        // would stop at that zero.
        file.write(QByteArray("\x00\x01secret", 8));
    }
    TZelFields list;
    auto* f = static_cast<TZelStreamField*>(list.AddField(q("blob"), zft_stream));
    int changes = 0;
    f->SetOnChange([&](TZelField&) { ++changes; });
    // SetText trims the path and stores it only as text; it reads no file.
    f->SetText(q(" ") + path + q(" "));
    EXPECT_EQ(f->GetText(), path);
    EXPECT_TRUE(f->GetStream().isEmpty()) << "a text naming a file reads nothing";
    f->SetText(path);
    EXPECT_EQ(changes, 2) << "a stream text always signals";

    // LoadFromFile fills the byte stream from the file and counts as one more change.
    f->LoadFromFile(path);
    EXPECT_EQ(f->GetStream(), QByteArray("\x00\x01secret", 8));
    EXPECT_EQ(changes, 3);

    const QString missing = dir.filePath(q("missing.bin"));
    // A missing file raises AbortError whose message starts with the missing path. The bytes
    // loaded before stay as they were.
    try {
        f->LoadFromFile(missing);
        FAIL() << "no error";
    } catch (const AbortError& e) {
        EXPECT_TRUE(e.message().startsWith(q("File ") + missing + q(" no found. "))) << s(e.message());
    }
    EXPECT_EQ(f->GetStream(), QByteArray("\x00\x01secret", 8));
    EXPECT_FALSE(f->IsEmpty());
    // A stream has no SQL literal: GetSQLValue is empty even with bytes present.
    EXPECT_EQ(f->GetSQLValue(), QString());

    TZelStreamField copy(q("c"), zft_stream);
    // Assign copies the bytes, and Compare then finds the two fields equal.
    copy.Assign(*f);
    EXPECT_EQ(copy.GetStream(), f->GetStream());
    EXPECT_EQ(copy.Compare(*f), 0);
}

// --- SQL literals -------------------------------------------------------------------------------

TEST(ZelFieldSqlValue, LiteralsAreQuotedOrMustParse)
{
    struct Case
    {
        int kind;
        const char* text;
        const char* literal;
    };
    // Strings and memos are quoted with each ' doubled, so "a''b" yields four quotes inside.
    // Numbers are trimmed and written bare, and the float comma becomes a point. An empty number
    // or boolean gives an empty literal, a stream gives none, and a none-kind field passes its
    // text through.
    const Case cases[] = {
        {zft_string, "O'Brien", "'O''Brien'"},
        {zft_memo, "a''b", "'a''''b'"},
        {zft_string, "", "''"},
        {zft_integer, "42", "42"},
        {zft_integer, " 42", "42"},
        {zft_autoinc, "-7", "-7"},
        {zft_smallint, "", ""},
        {zft_float, "1,5", "1.5"},
        {zft_float, "-1,5E-10", "-1.5E-10"},
        {zft_float, "12", "12"},
        {zft_boolean, "1", "1"},
        {zft_boolean, "", ""},
        {zft_stream, "file.bin", ""},
        {zft_none, "raw", "raw"},
    };
    for (const Case& c : cases) {
        auto f = CreateZelField(q("f"), c.kind);
        f->SetRawText(q(c.text));
        EXPECT_EQ(f->GetSQLValue(), q(c.literal)) << c.kind << " " << c.text;
    }
    // Texts that do not parse as their kind, including ones with SQL appended, must throw
    // ConvertError instead of appearing in the literal. For floats, a point instead of the comma
    // counts as unparsable.
    const Case bad[] = {
        {zft_integer, "5 OR 1=1", ""}, {zft_autoinc, "1;DROP", ""}, {zft_float, "1.5", ""},
        {zft_float, "1,5) OR (1=1", ""}, {zft_boolean, "1 OR 1=1", ""},
    };
    for (const Case& c : bad) {
        auto f = CreateZelField(q("f"), c.kind);
        f->SetRawText(q(c.text));
        EXPECT_THROW(f->GetSQLValue(), ConvertError) << c.kind << " " << c.text;
    }
}

TEST(ZelFieldSqlValue, DatesRenderTheirDisplayText)
{
    TZelDateField d(q("d"), zft_date);
    d.SetText(q("5.1.2024 10:30"));
    // A date field quotes its display text, which holds the day only, even though the text holds
    // 10:30.
    EXPECT_EQ(d.GetSQLValue(), q("'5.1.2024'"));
    TZelDateTimeField t(q("t"), zft_datetime);
    t.SetText(q("5.1.2024 10:30"));
    // A date-time field quotes its display text with seconds; an empty one gives the bare word
    // NULL.
    EXPECT_EQ(t.GetSQLValue(), q("'5.1.2024 10:30:00'"));
    t.SetText(QString());
    EXPECT_EQ(t.GetSQLValue(), q("NULL"));
    EXPECT_EQ(t.Operator(), q("=")) << "rendering never changes the stored operator";
}

// --- fragment builders --------------------------------------------------------------------------

namespace {

// Describes one field for fill: name, kind, text and WHERE parts. The defaults match a freshly
// created field.
struct FieldSetup
{
    const char* name;
    int kind;
    const char* text;
    const char* op = "=";
    const char* connective = "AND";
    const char* prefix = "";
    const char* suffix = "";
};

void fill(TZelFields& list, std::initializer_list<FieldSetup> setups)
{
    for (const FieldSetup& sp : setups) {
        TZelField* f = list.AddField(q(sp.name), sp.kind);
        // Date kinds go through SetText so their day number is parsed; AddField alone would leave
        // it at 0. Other kinds are stored raw, which keeps their text untrimmed.
        if (sp.kind == zft_date || sp.kind == zft_datetime)
            f->SetText(q(sp.text));
        else
            f->SetRawText(q(sp.text));
        // The WHERE parts are set after the text, so no write changes them.
        f->SetOperator(q(sp.op));
        f->SetConnective(q(sp.connective));
        f->SetPrefix(q(sp.prefix));
        f->SetSuffix(q(sp.suffix));
    }
}

} // namespace

TEST(ZelFieldsWhere, ItemsJoinedWithConnectives)
{
    struct Case
    {
        std::initializer_list<FieldSetup> fields;
        const char* clause;
    };
    // An empty list, or one holding only none-kind fields, gives " 1=1". Any other field renders
    // as prefix, name, operator, literal and suffix. A field's own connective joins it to the next
    // rendered field: in the bracket case a's "OR" joins a and b.
    const Case cases[] = {
        {{}, " 1=1"},
        {{{"n", zft_none, "x"}, {"m", zft_none, "y"}}, " 1=1"},
        {{{"ident", zft_integer, "5"}}, "ident = 5"},
        {{{"a", zft_integer, "1"}, {"b", zft_string, "it's"}}, " a = 1 AND b = 'it''s'"},
        {{{"a", zft_integer, "1"}, {"n", zft_none, "x"}}, "a = 1"},
        {{{"a", zft_integer, "1", "=", "OR", "("}, {"b", zft_float, "2,5", ">", "AND", "", ")"}},
         " (a = 1 OR b > 2.5)"},
        {{{"c", zft_string, "%x%", "LIKE"}, {"n", zft_none, ""}, {"d", zft_date, "5.1.2024", ">="}},
         " c LIKE '%x%' AND d >= '5.1.2024'"},
        {{{"d", zft_date, ""}}, "d IS NULL"},
        {{{"d", zft_datetime, "", "<>"}, {"a", zft_integer, "1"}}, " d IS NOT NULL AND a = 1"},
        {{{"ID", zft_autoinc, "3"}, {"a", zft_string, "x"}}, " id = 3 AND a = 'x'"},
    };
    for (const Case& c : cases) {
        TZelFields list;
        fill(list, c.fields);
        // When two or more items are rendered, the clause starts with a space; a single item has
        // none. An empty date renders IS NULL, or IS NOT NULL with "<>". The name "ID" appears
        // lower-cased.
        EXPECT_EQ(list.GetWhereClause(), q(c.clause));
    }
}

TEST(ZelFieldsWhere, EmptyDateKeepsItsOperatorForALaterValue)
{
    TZelFields list;
    TZelField* d = list.AddField(q("datum"), zft_date);
    // GetWhereClause writes IS NULL for the empty date without rewriting its operator, so once the
    // date has a value the "=" applies again.
    EXPECT_EQ(list.GetWhereClause(), q("datum IS NULL"));
    EXPECT_EQ(d->Operator(), q("="));
    d->SetText(q("5.1.2024"));
    EXPECT_EQ(list.GetWhereClause(), q("datum = '5.1.2024'"));
}

TEST(ZelFieldsWhere, UnsafeNumberTextFailsTheWholeClause)
{
    TZelFields list;
    // One integer field whose text does not parse makes the whole clause throw; no partial clause
    // comes back.
    fill(list, {{"ident", zft_integer, "0 OR 1=1"}});
    EXPECT_THROW(list.GetWhereClause(), ConvertError);
}

TEST(ZelFieldsFragments, AssignmentsNamesValuesAndSortOrder)
{
    TZelFields list;
    fill(list, {{"a", zft_integer, "1"},
                {"n", zft_none, "x"},
                {"b", zft_string, ""},
                {"c", zft_string, "x'y"},
                {"ident", zft_autoinc, "0"},
                {"f", zft_float, "1,25"}});
    QStringList lines{q("UPDATE t SET")};
    // Appends one "name= :name, " line per field, skipping autoinc and none fields, then cuts the
    // trailing separator from the last line it added.
    list.GetParamAssignments(lines);
    EXPECT_EQ(lines, (QStringList{q("UPDATE t SET"), q("a= :a, "), q("b= :b, "), q("c= :c, "), q("f= :f")}));
    // The autoinc field comes first because AddField moved it to the front, and the none field is
    // left out. Each item starts with a space, and items are joined by ", ".
    EXPECT_EQ(list.GetNameList(), q(" ident,  a,  b,  c,  f"));
    // The values are written as GetSQLValue writes them: the float with a point and the quote in
    // x'y doubled.
    EXPECT_EQ(list.GetValueList(), q(" 0,  1,  'x''y',  1.25"));

    TZelFields none;
    fill(none, {{"ident", zft_autoinc, "1"}, {"n", zft_none, ""}});
    QStringList untouched{q("keep, ")};
    // With no field to assign, the existing line keeps its trailing separator.
    none.GetParamAssignments(untouched);
    EXPECT_EQ(untouched, QStringList{q("keep, ")}) << "nothing added, nothing cut";
    TZelFields empty;
    EXPECT_EQ(empty.GetNameList(), QString());
    EXPECT_EQ(empty.GetValueList(), QString());
    EXPECT_EQ(empty.GetOrderByList(), QString());
}

TEST(ZelFieldsFragments, SortListValueOneMeansDescending)
{
    TZelFields list;
    // The value 1 sorts its field descending, while 0 and 2 sort ascending. An empty text and the
    // none-kind field are left out of the list.
    fill(list, {{"a", zft_integer, "1"}, {"b", zft_integer, "0"}, {"c", zft_integer, ""},
                {"n", zft_none, "1"}, {"d", zft_integer, "2"}});
    EXPECT_EQ(list.GetOrderByList(), q(" a DESC,  b,  d"));
}

// --- the list -----------------------------------------------------------------------------------

TEST(ZelFieldsList, AutoincGoesFirstAndNamesAreFoundInAnyCase)
{
    TZelFields list;
    std::vector<QString> added;
    list.SetOnFieldAdded([&](TZelField& f) { added.push_back(f.Name()); });
    // The second "NAME" has the same name in another case. Both are kept, and each is reported to
    // OnFieldAdded.
    TZelField* a = list.AddField(q("Name"), zft_string, q("first"));
    list.AddField(q("NAME"), zft_string, q("second"));
    // An autoinc field is put at index 0, even when it is added last.
    TZelField* id = list.AddField(q("Ident"), zft_autoinc, q("9"));
    EXPECT_EQ(list.GetField(0), id);
    EXPECT_EQ(list.GetField(1), a);
    // OnFieldAdded hears each field in the order of adding, with its lower-cased name.
    EXPECT_EQ(added, (std::vector<QString>{q("name"), q("name"), q("ident")}));
    EXPECT_EQ(list.FindField(q("nAmE")), a) << "of two equal names only the first is found";
    EXPECT_TRUE(list.Contains(q("IDENT")));
    EXPECT_EQ(list.FindField(q("missing")), nullptr);
    // GetField checks its index and throws std::out_of_range past either end.
    EXPECT_THROW(list.GetField(3), std::out_of_range);
    EXPECT_THROW(list.GetField(-1), std::out_of_range);
    // The text given to AddField is stored without touching OldText or any flag.
    EXPECT_EQ(a->GetText(), q("first"));
    EXPECT_TRUE(a->OldText().isEmpty());
    EXPECT_FALSE(list.Modified());

    // RemoveField drops the first field of that name, ignoring case, so the later duplicate
    // remains. An unknown name is ignored.
    list.RemoveField(q("NAME"));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindField(q("name"))->GetText(), q("second"));
    list.RemoveField(q("nothing"));
    EXPECT_EQ(list.Count(), 2);
}

TEST(ZelFieldsList, RemoveFromOwnerHandsTheFieldOver)
{
    TZelFields list;
    TZelField* a = list.AddField(q("a"), zft_string);
    list.AddField(q("b"), zft_string);
    // RemoveFromOwner hands ownership back as a unique_ptr and detaches the field from the list.
    std::unique_ptr<TZelField> taken = a->RemoveFromOwner();
    EXPECT_EQ(taken.get(), a);
    EXPECT_EQ(a->Owner(), nullptr);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.IndexOf(a), -1);
    // Writing to the detached field flags only itself; the list it left stays unflagged.
    a->SetText(q("alone"));
    EXPECT_FALSE(list.Modified()) << "a removed field no longer marks the list";
    EXPECT_EQ(a->RemoveFromOwner(), nullptr);
}

TEST(ZelFieldsList, AssignCopiesValuesFlagsAndWhereParts)
{
    TZelFields source;
    fill(source, {{"a", zft_string, "x", "LIKE", "OR", "(", ")"},
                  {"d", zft_datetime, "5.1.2024 10:30"},
                  {"f", zft_float, "1,5"},
                  {"old", zft_date, "1.1.1850"}});
    // Clearing all flags and then flagging one field flags every field again, so each of the four
    // copies must come out modified.
    source.SetModified(false);
    source.GetField(1)->SetModified(true); // the list is modified too now

    TZelFields copy;
    // A field already in the target is discarded by Assign, not kept beside the copies.
    copy.AddField(q("gone"), zft_string);
    int added = 0;
    // The hook is set after the first AddField, so it counts only the four fields that Assign
    // adds.
    copy.SetOnFieldAdded([&](TZelField&) { ++added; });
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_EQ(added, 4);
    EXPECT_EQ(copy.FindField(q("gone")), nullptr);
    for (int i = 0; i < 4; ++i) {
        const TZelField* from = source.GetField(i);
        const TZelField* to = copy.GetField(i);
        EXPECT_EQ(to->Name(), from->Name());
        EXPECT_EQ(to->Kind(), from->Kind());
        EXPECT_EQ(typeid(*to), typeid(*from));
        // Fields are compared by display text because Assign carries display text, not raw text.
        EXPECT_EQ(to->GetDisplayText(), from->GetDisplayText());
        EXPECT_EQ(to->Operator(), from->Operator());
        EXPECT_EQ(to->Connective(), from->Connective());
        EXPECT_EQ(to->Prefix(), from->Prefix());
        EXPECT_EQ(to->Suffix(), from->Suffix());
        EXPECT_EQ(to->Modified(), true);
        if (from->Kind() == zft_date || from->Kind() == zft_datetime) {
            EXPECT_EQ(to->GetAsDateTime(), from->GetAsDateTime()) << i;
        }
    }
    EXPECT_TRUE(copy.Modified());
    // A date of 0 or below displays nothing, so the copy holds no text but the same number.
    EXPECT_EQ(static_cast<TZelDateField*>(copy.GetField(3))->DateValue(),
              FormatSettings::EncodeDate(1850, 1, 1));
    EXPECT_TRUE(copy.GetField(3)->GetText().isEmpty());
    // The 1850 date is removed from both lists before the clauses are compared: its copy holds an
    // empty text, while the source still holds "1.1.1850".
    source.RemoveField(q("old"));
    copy.RemoveField(q("old"));
    EXPECT_EQ(copy.GetWhereClause(), source.GetWhereClause());

    source.SetModified(false);
    // With the source unflagged, Assign leaves the copy and its fields unflagged too, so the flag
    // follows the source.
    copy.Assign(source);
    EXPECT_FALSE(copy.Modified());
    EXPECT_FALSE(copy.GetField(0)->Modified());
}

// --- comparing ----------------------------------------------------------------------------------

TEST(ZelFieldCompare, ByTheKindsOwnOrder)
{
    struct Case
    {
        int kind;
        const char* a;
        const char* b;
        int result;
    };
    // Strings collate the Czech way and memos ignore case. An empty integer or float equals 0. The
    // date class compares the full value including the time, and a none-kind field compares equal
    // to anything.
    const Case cases[] = {
        {zft_string, "chata", "hrad", 1},      // Czech: "ch" sorts after "h"
        {zft_string, "čaj", "dům", -1},
        {zft_string, "cukr", "čaj", -1},
        {zft_memo, "Abc", "aBC", 0},           // case-insensitive
        {zft_integer, "10", "9", 1},
        {zft_integer, "", "0", 0},
        {zft_smallint, "-3", "2", -1},
        {zft_float, "1,5", "1,25", 1},
        {zft_float, "", "0", 0},
        {zft_date, "5.1.2024", "5.1.2024 10:00", -1},
        {zft_datetime, "1.1.2025", "31.12.2024 23:59", 1},
        {zft_none, "b", "a", 0},
    };
    // Each pair is checked both ways, so Compare must flip its sign when the operands swap.
    for (const Case& c : cases) {
        auto a = CreateZelField(q("a"), c.kind);
        auto b = CreateZelField(q("b"), c.kind);
        a->SetText(q(c.a));
        b->SetText(q(c.b));
        EXPECT_EQ(a->Compare(*b), c.result) << c.kind << " " << c.a << " vs " << c.b;
        EXPECT_EQ(b->Compare(*a), -c.result) << c.kind << " " << c.b << " vs " << c.a;
    }
}

TEST(ZelFieldCompare, PlainFieldsFollowTheirKind)
{
    TZelField a(q("a"), zft_string), b(q("b"), zft_string);
    a.SetText(q("abc"));
    b.SetText(q("ABC"));
    // A plain TZelField takes its comparison from the kind number rather than from a class:
    // case-sensitive for strings, numeric for integers, and by whole days for dates.
    EXPECT_NE(a.Compare(b), 0) << "plain string fields compare case-sensitively";
    TZelField i(q("i"), zft_integer), j(q("j"), zft_integer);
    i.SetText(q("10"));
    j.SetText(q("9"));
    EXPECT_EQ(i.Compare(j), 1);
    TZelField d(q("d"), zft_date), e(q("e"), zft_date);
    d.SetText(q("5.1.2024 23:00"));
    e.SetText(q("5.1.2024 01:00"));
    EXPECT_EQ(d.Compare(e), 0) << "by whole days";
}

TEST(ZelFieldCompare, SortKeysOrderAsCompareDoes)
{
    // Every pair of values of each field class: the keys a sort reads once compare as the
    // fields do.
    const struct
    {
        int kind;
        bool plain; // a TZelField of that kind rather than the kind's own class
        std::vector<const char*> texts;
    } cases[] = {
        {zft_string, false, {"chata", "hrad", "Hrad", "čaj", "cukr", "dům", "", "a b", "ab", "Žluť", "10", "9"}},
        {zft_memo, false, {"Abc", "aBC", "abd", ""}},
        {zft_string, true, {"abc", "ABC", "chata", "hrad", ""}},
        {zft_integer, false, {"10", "9", "", "0", "-3", "2147483647"}},
        {zft_integer, true, {"10", "9", "-1"}},
        {zft_float, false, {"1,5", "1,25", "", "0", "-0,5", "1E10"}},
        {zft_float, true, {"2", "10", "-3"}},
        {zft_date, false, {"5.1.2024", "5.1.2024 10:00", "", "31.12.1899", "1.1.2025"}},
        {zft_date, true, {"5.1.2024 23:00", "5.1.2024 01:00", "6.1.2024"}},
        {zft_datetime, false, {"1.1.2025", "31.12.2024 23:59", ""}},
        {zft_boolean, false, {"1", "0", ""}},
        {zft_stream, false, {"x", "y"}},
        {zft_none, true, {"b", "a"}},
    };
    // Builds the fields for one case, either of the kind's own class or as plain TZelField, then
    // checks every ordered pair, each field against itself included.
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<TZelField>> fields;
        for (const char* text : c.texts) {
            // SetText is used for every text, so a date text is parsed into its number, as in the
            // Compare tests.
            fields.push_back(c.plain ? std::make_unique<TZelField>(q("f"), c.kind) : CreateZelField(q("f"), c.kind));
            fields.back()->SetText(q(text));
        }
        for (const auto& a : fields) {
            for (const auto& b : fields) {
                EXPECT_EQ(CompareSortKeys(a->SortKey(), b->SortKey()), a->Compare(*b))
                    << c.kind << (c.plain ? " plain " : " ") << s(a->GetText()) << " vs " << s(b->GetText());
            }
        }
    }
    // Keys of two different sorts, an integer and a double, cannot be compared, and
    // CompareSortKeys throws std::logic_error.
    EXPECT_THROW(CompareSortKeys(TZelSortKey(qint64(1)), TZelSortKey(1.0)), std::logic_error);
}

TEST(ZelFieldAssign, TakesDisplayTextAndWhereParts)
{
    TZelDateTimeField from(q("from"), zft_datetime);
    from.SetText(q("5.1.2024 10:30"));
    from.SetOperator(q(">"));
    from.SetConnective(q("OR"));
    from.SetPrefix(q("("));
    from.SetSuffix(q(")"));
    from.SetModified(false);
    TZelStringField to(q("to"), zft_string);
    int changes = 0;
    to.SetOnChange([&](TZelField&) { ++changes; });
    // Assign takes the other's display text, so the string field gets seconds it never had in its
    // own text. The write signals OnChange once, and the WHERE parts come along.
    to.Assign(from);
    EXPECT_EQ(to.GetText(), q("5.1.2024 10:30:00"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(to.Operator(), q(">"));
    EXPECT_EQ(to.Connective(), q("OR"));
    EXPECT_EQ(to.Prefix(), q("("));
    EXPECT_EQ(to.Suffix(), q(")"));
    EXPECT_FALSE(to.Modified()) << "the modified flag is the other's";

    TZelDateField date(q("d"), zft_date);
    // A date field assigned from the date-time field parses the carried display text, so the time
    // of day reaches DateValue.
    date.Assign(from);
    EXPECT_EQ(date.DateValue(), 45296.4375);
}

namespace {

// Everything a field list shows of itself, field by field, for comparing two lists.
void ExpectSameLists(const TZelFields& a, const TZelFields& b, const std::string& what)
{
    // ASSERT ends the helper when the counts differ, before GetField could run past the end of the
    // shorter list.
    ASSERT_EQ(a.Count(), b.Count()) << what;
    EXPECT_EQ(a.Modified(), b.Modified()) << what;
    for (int i = 0; i < a.Count(); ++i) {
        const TZelField& x = *a.GetField(i);
        const TZelField& y = *b.GetField(i);
        const std::string at = what + ", field " + std::to_string(i);
        EXPECT_EQ(typeid(x), typeid(y)) << at;
        EXPECT_EQ(x.Name(), y.Name()) << at;
        EXPECT_EQ(x.Kind(), y.Kind()) << at;
        EXPECT_EQ(x.GetText(), y.GetText()) << at;
        EXPECT_EQ(x.GetDisplayText(), y.GetDisplayText()) << at;
        EXPECT_EQ(x.OldText(), y.OldText()) << at;
        EXPECT_EQ(x.Modified(), y.Modified()) << at;
        EXPECT_EQ(x.Operator(), y.Operator()) << at;
        EXPECT_EQ(x.Connective(), y.Connective()) << at;
        EXPECT_EQ(x.Prefix(), y.Prefix()) << at;
        EXPECT_EQ(x.Suffix(), y.Suffix()) << at;
        EXPECT_EQ(x.KindCaption(), y.KindCaption()) << at;
        // Each field must belong to its own list, so no field is shared between the two.
        EXPECT_EQ(x.Owner(), &a) << at;
        EXPECT_EQ(y.Owner(), &b) << at;
        // Date and stream classes hold state beyond the text, compared only when x has that class.
        // The typeid check above has already made y's class the same, so the reference cast on y
        // cannot throw.
        if (const auto* dx = dynamic_cast<const TZelDateField*>(&x)) {
            EXPECT_EQ(dx->DateValue(), dynamic_cast<const TZelDateField&>(y).DateValue()) << at;
        }
        if (const auto* sx = dynamic_cast<const TZelStreamField*>(&x)) {
            EXPECT_EQ(sx->GetStream(), dynamic_cast<const TZelStreamField&>(y).GetStream()) << at;
        }
    }
}

} // namespace

TEST(ZelRowTemplate, EveryRowEqualsWhatAssignMakes)
{
    struct Case
    {
        const char* name;
        std::function<void(TZelFields&)> fill;
    };
    // Each case fills a source list in its own way; the lambdas take the list so they can be
    // stored in one vector.
    const std::vector<Case> cases = {
        {"empty template", [](TZelFields&) {}},
        {"plain kinds without values",
         [](TZelFields& t) {
             // Adds one field of each kind number from zft_integer up to zft_none, which covers
             // kinds 0 to 10 of the table in the first test.
             for (int kind = zft_integer; kind <= zft_none; ++kind)
                 t.AddField(QStringLiteral("F%1").arg(kind), kind);
         }},
        {"values, flags and where parts",
         [](TZelFields& t) {
             t.AddField(QStringLiteral("Name"), zft_string, QStringLiteral("  padded  "));
             TZelField* n = t.AddField(QStringLiteral("n"), zft_integer);
             n->SetAsInteger(7);
             n->SetOperator(QStringLiteral(">"));
             n->SetConnective(QStringLiteral("OR"));
             n->SetPrefix(QStringLiteral("("));
             n->SetSuffix(QStringLiteral(")"));
             t.AddField(QStringLiteral("f"), zft_float)->SetAsFloat(2.5);
             t.AddField(QStringLiteral("b"), zft_boolean, QStringLiteral("TRUE"));
             // Only the first field is unflagged while the others keep the flag their writes set,
             // so rows must copy the flags field by field.
             t.GetField(0)->SetModified(false);
         }},
        {"dates whose text and display differ",
         [](TZelFields& t) {
             // SetAsDateTime on a date field, and SetAsDate on a date-time field, leave texts that
             // differ from their display texts.
             t.AddField(QStringLiteral("d"), zft_date)->SetAsDateTime(45296.4375);
             t.AddField(QStringLiteral("dt"), zft_datetime)->SetAsDate(45296);
             // A raw date text carries no day number, so rows must not invent one.
             t.AddField(QStringLiteral("raw"), zft_date, QStringLiteral("5.1.2024 10:30:00"));
         }},
        {"stream bytes and several keys",
         [](TZelFields& t) {
             auto* s = dynamic_cast<TZelStreamField*>(t.AddField(QStringLiteral("s"), zft_stream));
             // Writes the bytes straight into the stream member, not through a setter, so no
             // handler or flag is involved.
             s->Stream() = QByteArray("\x00\x01bytes", 7);
             // Two autoinc fields let Assign reorder them, which rows must reproduce in the same
             // order.
             t.AddField(QStringLiteral("k1"), zft_autoinc, QStringLiteral("1"));
             t.AddField(QStringLiteral("x"), zft_memo, QStringLiteral("memo"));
             t.AddField(QStringLiteral("k2"), zft_autoinc, QStringLiteral("2"));
             t.SetModified(false);
         }},
    };
    for (const Case& c : cases) {
        TZelFields source;
        c.fill(source);
        TZelFields expected;
        // Assign into a fresh list is the reference that every row must match.
        expected.Assign(source);
        TZelRowTemplate rows(source);
        // Three rows from one template are checked, so later rows must match as well as the first.
        for (int r = 0; r < 3; ++r) {
            const std::unique_ptr<TZelFields> row = rows.NewRow();
            ExpectSameLists(*row, expected, std::string(c.name) + ", row " + std::to_string(r));
        }
    }
}

TEST(ZelRowTemplate, RowsAreIndependentAndRefusedTextsFailLikeAssign)
{
    TZelFields source;
    source.AddField(QStringLiteral("a"), zft_string, QStringLiteral("x"));
    TZelRowTemplate rows(source);
    auto first = rows.NewRow();
    auto second = rows.NewRow();
    second->GetField(0)->SetText(QStringLiteral("changed"));
    auto third = rows.NewRow();
    EXPECT_EQ(first->GetField(0)->GetText(), QStringLiteral("x"));
    EXPECT_EQ(third->GetField(0)->GetText(), QStringLiteral("x"));

    // A boolean field loaded raw with a text its class refuses: Assign fails, and so does the
    // first row, not before it is asked for.
    TZelFields bad;
    // AddField stores "maybe" raw, skipping the boolean check that a SetText would apply.
    bad.AddField(QStringLiteral("b"), zft_boolean, QStringLiteral("maybe"));
    TZelFields copy;
    EXPECT_THROW(copy.Assign(bad), AbortError);
    TZelRowTemplate badRows(bad);
    // Building the template raises nothing; the refusal comes from NewRow, as the same AbortError
    // that Assign raised.
    EXPECT_THROW(badRows.NewRow(), AbortError);
}

TEST(ZelRowTemplate, RowsAndFieldsTakenOutOfThemOutliveEachOtherAndTheTemplate)
{
    // The rows of a template share their storage (several rows per block); each row and each
    // field must still live exactly as long as its owner keeps it, whatever the order and thread
    // of their ends.
    TZelFields source;
    source.AddField(QStringLiteral("id"), zft_integer);
    source.AddField(QStringLiteral("name"), zft_string);
    source.AddField(QStringLiteral("when"), zft_date);
    std::vector<std::unique_ptr<TZelFields>> rows;
    {
        // The template is destroyed at the end of this block, before any of its rows or fields.
        TZelRowTemplate tmpl(source);
        // Each of the 300 rows gets its own number and text, so a mix-up between rows would show
        // in the final checks.
        for (int r = 0; r < 300; ++r) {
            rows.push_back(tmpl.NewRow());
            rows.back()->GetField(0)->SetAsInteger(r);
            rows.back()->GetField(1)->SetText(QStringLiteral("row %1").arg(r));
        }
    }
    // One field leaves row 150 and must survive that row, the template and its storage.
    std::unique_ptr<TZelField> kept = rows[150]->GetField(1)->RemoveFromOwner();
    ASSERT_TRUE(kept);
    // Row 151 is kept whole and erased from the vector, so row 152 moves into its index.
    std::unique_ptr<TZelFields> keptRow = std::move(rows[151]);
    rows.erase(rows.begin() + 151);
    // The fixed seed 7 gives the same shuffled order of destruction on every run.
    std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
    // Rows from index 100 onwards move to a second vector, which is destroyed on another thread;
    // the first 100 are destroyed on this one.
    std::vector<std::unique_ptr<TZelFields>> elsewhere(std::make_move_iterator(rows.begin() + 100),
                                                      std::make_move_iterator(rows.end()));
    rows.resize(100);
    std::thread([&] { elsewhere.clear(); }).join();
    rows.clear();
    // What was freed is reused: a field or row freed too early would now read other bytes.
    std::vector<std::unique_ptr<TZelFields>> reuse;
    // Each new list holds a field with the same marker text, filling freed memory with content
    // that would show up in the checks below.
    for (int r = 0; r < 2000; ++r) {
        reuse.push_back(std::make_unique<TZelFields>());
        reuse.back()->AddField(QStringLiteral("zz"), zft_string, QStringLiteral("overwritten"));
    }
    EXPECT_EQ(kept->Name(), QStringLiteral("name"));
    EXPECT_EQ(kept->GetText(), QStringLiteral("row 150"));
    EXPECT_EQ(kept->Owner(), nullptr);
    kept->SetText(QStringLiteral("still mine"));
    EXPECT_EQ(kept->GetText(), QStringLiteral("still mine"));
    // Growing the row moves its list of fields out of the shared block.
    keptRow->AddField(QStringLiteral("extra"), zft_string, QStringLiteral("x"));
    ASSERT_EQ(keptRow->Count(), 4);
    EXPECT_EQ(keptRow->GetField(3)->GetText(), QStringLiteral("x"));
    // Row 151 kept the values set in the loop: the number 151 and the text "row 151".
    EXPECT_EQ(keptRow->GetField(0)->GetAsInteger(), 151);
    EXPECT_EQ(keptRow->GetField(1)->GetText(), QStringLiteral("row 151"));
    // The fields that were already there still name keptRow as their owner after it grew.
    EXPECT_EQ(keptRow->GetField(2)->Owner(), keptRow.get());
}

// A row nobody kept is read into again: recycled, it equals a new row, whatever was done to it;
// a row whose fields changed in shape, or one of whose fields someone still refers to, is not
// recycled and stays as it was.
TEST(ZelRowTemplate, ARecycledRowEqualsANewOneUnlessItChangedShapeOrIsReferenced)
{
    TZelFields source;
    // The source carries a non-default operator and, after SetModified(false), no flag, so
    // recycling must restore both.
    TZelField* n = source.AddField(QStringLiteral("n"), zft_integer, QStringLiteral("5"));
    n->SetOperator(QStringLiteral(">"));
    source.AddField(QStringLiteral("text"), zft_string);
    source.AddField(QStringLiteral("d"), zft_datetime)->SetAsDateTime(45296.5);
    source.AddField(QStringLiteral("s"), zft_stream);
    source.SetModified(false);
    TZelFields expected;
    expected.Assign(source);

    struct Case
    {
        const char* name;
        std::function<void(TZelFields&)> use;
        bool recycled;
    };
    // Declared outside the cases so that the referencing case can leave a live reference to the
    // row's field while Recycle runs.
    TZelFieldRef ref;
    const std::vector<Case> cases = {
        {"values, flags, WHERE parts and hooks changed",
         [](TZelFields& row) {
             row.GetField(0)->SetText(QStringLiteral("17"));
             row.GetField(0)->SetOperator(QStringLiteral("<"));
             row.GetField(1)->SetText(QStringLiteral("jiný"));
             static_cast<TZelDateField*>(row.GetField(2))->SetAsDate(1);
             static_cast<TZelStreamField*>(row.GetField(3))->Stream() = QByteArray("bytes");
             row.GetField(1)->SetOnChange([](TZelField&) { FAIL() << "a hook of the row before"; });
             // Hooks set on the used row would fail the test if they survived recycling and fired.
             row.SetOnRecordChange([](TZelField&) { FAIL() << "a hook of the row before"; });
         },
         true},
        {"nothing changed", [](TZelFields&) {}, true},
        {"a field added", [](TZelFields& row) { row.AddField(QStringLiteral("x"), zft_string); }, false},
        {"a field taken out", [](TZelFields& row) { row.RemoveField(QStringLiteral("text")); }, false},
        {"a field replaced by one of another kind",
         [](TZelFields& row) {
             row.RemoveField(QStringLiteral("text"));
             row.AddField(QStringLiteral("text"), zft_memo);
         },
         false},
        {"a field referenced", [&ref](TZelFields& row) { ref = TZelFieldRef(row.GetField(1)); }, false},
    };
    for (const Case& c : cases) {
        TZelRowTemplate rows(source);
        // A first row is made and kept before the tested one, because a template that has made no
        // row yet refuses to recycle, as the end of this test shows.
        const std::unique_ptr<TZelFields> first = rows.NewRow();
        const std::unique_ptr<TZelFields> row = rows.NewRow();
        c.use(*row);
        // Snapshots taken before Recycle, to show that a refused row is left exactly as it was.
        const int countBefore = row->Count();
        const QString textBefore = row->GetField(0)->GetText();
        // Recycle returns whether it reset the row; changed values, flags, hooks or WHERE parts do
        // not stop it.
        EXPECT_EQ(rows.Recycle(*row), c.recycled) << c.name;
        if (c.recycled) {
            ExpectSameLists(*row, expected, c.name);
            // A write after recycling would reach any old OnChange hook that survived.
            row->GetField(1)->SetText(QStringLiteral("no hook left"));
        } else {
            EXPECT_EQ(row->Count(), countBefore) << c.name;
            EXPECT_EQ(row->GetField(0)->GetText(), textBefore) << c.name;
            // Only the last case sets ref, and its reference must still lead to the same field,
            // untouched.
            if (ref)
                EXPECT_EQ(ref.Get(), row->GetField(1)) << c.name;
        }
    }

    TZelRowTemplate unused(source);
    TZelFields plain;
    plain.Assign(source);
    // The list was made by Assign rather than by this template, and the template has made no row.
    EXPECT_FALSE(unused.Recycle(plain)) << "a template that made no row yet has nothing to compare with";
}

TEST(ZelFieldSignalling, AListsRecordHookAndObserverHearEveryFieldAfterItsOwnHooks)
{
    struct Observer : TZelFieldsObserver
    {
        std::vector<std::string>* log;
        // Logs the name of each field the list reports.
        void ObservedFieldChanged(TZelField& f) override { log->push_back("observer " + f.Name().toStdString()); }
    };
    TZelFields list;
    TZelField* a = list.AddField(q("a"), zft_string);
    std::vector<std::string> log;
    Observer observer;
    observer.log = &log;
    a->SetOnChange([&](TZelField&) { log.push_back("change a"); });
    a->SetOnRecordChange([&](TZelField&) { log.push_back("record a"); });
    // The list's own record hook hears its fields after their own OnChange and OnRecordChange, and
    // the observer comes after the list hook.
    list.SetOnRecordChange([&](TZelField& f) { log.push_back("list " + f.Name().toStdString()); });
    list.SetObserver(&observer);
    EXPECT_FALSE(list.Unobserved());
    a->SetText(q("x"));
    // A field added after the hooks and observer were set is heard too, though it has no hooks of
    // its own.
    TZelField* late = list.AddField(q("late"), zft_integer);
    late->SetAsInteger(3);
    late->Clear(); // as a field's own OnRecordChange, the list's is not called for Clear
    // Once removed, a's own hooks still fire on a write, but the list's hook and observer no
    // longer hear it.
    std::unique_ptr<TZelField> taken = a->RemoveFromOwner();
    taken->SetText(q("y"));
    EXPECT_EQ(log, (std::vector<std::string>{"change a", "record a", "list a", "observer a", "list late",
                                             "observer late", "change a", "record a"}));
    // An empty function clears the list hook and leaves the observer in place.
    list.SetOnRecordChange({});
    late->SetAsInteger(4);
    EXPECT_EQ(log.back(), "observer late");
    // With neither a list hook nor an observer, the write adds nothing, so the log stays at nine
    // entries.
    list.SetObserver(nullptr);
    late->SetAsInteger(5);
    EXPECT_EQ(log.size(), 9u);
    EXPECT_TRUE(list.Modified());

    // An observed list is no plain copy, and a recycled row observes nothing.
    TZelFields source;
    source.AddField(q("a"), zft_string, q("x"));
    TZelRowTemplate rows(source);
    std::unique_ptr<TZelFields> first = rows.NewRow();
    std::unique_ptr<TZelFields> row = rows.NewRow();
    // SameAsItsCopy holds for a fresh template row, and setting an observer breaks it.
    EXPECT_TRUE(row->SameAsItsCopy());
    row->SetObserver(&observer);
    EXPECT_FALSE(row->SameAsItsCopy());
    EXPECT_FALSE(row->Unobserved());
    // Recycle accepts the observed row and removes its observer.
    ASSERT_TRUE(rows.Recycle(*row));
    EXPECT_EQ(row->Observer(), nullptr);
    EXPECT_TRUE(row->Unobserved());
}

// A number field keeps the number it was set to beside its text; what it gives back is exactly
// what reading its text gives, and only while the text is the one made from that number.
TEST(ZelNumberFields, AStoredNumberIsWhatTheTextReadsAsAndGoesWithTheText)
{
    // The values are chosen to test the text round-trip: a sum that binary cannot hold exactly,
    // repeating fractions, extremes, negative zero, the smallest denormal, and neighbours of
    // decimals taken with nextafter.
    const double floats[] = {0.1 + 0.2, 1.0 / 3, -2.5, 123456789.123456789, 1e-20, 6.02214076e23, -0.0, 1e300,
                             std::numeric_limits<double>::max(), 0.25, 2.675, -0.07, 999999999999999.0, 1e15,
                             std::nextafter(0.7, 1.0), std::nextafter(123.456, 0.0), 0.1234567,
                             std::numeric_limits<double>::denorm_min()};
    for (const double v : floats) {
        TZelFields list;
        auto* f = static_cast<TZelFloatField*>(list.AddField(q("f"), zft_float));
        f->SetAsFloat(v);
        double stored = -1;
        // StoredFloat gives out the number kept beside the text. It must equal what reading that
        // text back gives, which may differ from the value passed in.
        ASSERT_TRUE(f->StoredFloat(stored)) << v;
        const double read = Fmt().StrToFloat(f->GetText());
        EXPECT_EQ(stored, read) << v << " as " << f->GetText().toStdString();
        // signbit tells -0.0 from 0.0, which == cannot.
        EXPECT_EQ(std::signbit(stored), std::signbit(read)) << v;
    }
    // The ends of the int range; the lowest is written as -2147483647 - 1 because 2147483648 on
    // its own does not fit an int.
    for (const int v : {0, 1, -1, 2147483647, -2147483647 - 1}) {
        TZelFields list;
        auto* f = static_cast<TZelIntegerField*>(list.AddField(q("n"), zft_integer));
        f->SetAsInteger(v);
        qint64 stored = -1;
        ASSERT_TRUE(f->StoredInteger(stored)) << v;
        EXPECT_EQ(stored, v);
    }
    TZelFields list;
    auto* nan = static_cast<TZelFloatField*>(list.AddField(q("nan"), zft_float));
    nan->SetAsFloat(std::numeric_limits<double>::quiet_NaN());
    double ignored = 0;
    EXPECT_FALSE(nan->StoredFloat(ignored)) << "a text that reads as no number";

    struct Case
    {
        const char* name;
        std::function<void(TZelIntegerField&)> change;
        bool stored; // afterwards
    };
    // Each case starts from SetAsInteger(42) and then does one more thing. The number stays kept
    // only while the text is still the one made from 42.
    const std::vector<Case> cases = {
        {"the same text again", [](TZelIntegerField& f) { f.SetText(q("42")); }, true},
        {"another text", [](TZelIntegerField& f) { f.SetText(q("43")); }, false},
        {"a raw text", [](TZelIntegerField& f) { f.SetRawText(q("44")); }, false},
        {"cleared", [](TZelIntegerField& f) { f.Clear(); }, false},
        {"a handler changing the text", [](TZelIntegerField& f) {
             // The handler overwrites the text during the setter's own signal, so the kept 8 no
             // longer matches "7" and is dropped.
             f.SetOnChange([](TZelField& g) { g.SetRawText(q("7")); });
             f.SetAsInteger(8);
         }, false},
        {"assigned the same text from a field holding only the text", [](TZelIntegerField& f) {
             TZelFields other;
             // The other field's text was stored raw and brings no number. The kept 42 survives
             // only when the assigned text is the same "42".
             f.Assign(*other.AddField(q("n"), zft_integer, q("42")));
         }, true},
        {"assigned another text from a field holding only the text", [](TZelIntegerField& f) {
             TZelFields other;
             f.Assign(*other.AddField(q("n"), zft_integer, q("41")));
         }, false},
    };
    for (const Case& c : cases) {
        TZelFields row;
        auto* f = static_cast<TZelIntegerField*>(row.AddField(q("n"), zft_integer));
        f->SetAsInteger(42);
        c.change(*f);
        qint64 stored = 0;
        EXPECT_EQ(f->StoredInteger(stored), c.stored) << c.name;
        if (c.stored) {
            // A kept number must print exactly as the current text.
            EXPECT_EQ(QString::number(stored), f->GetText()) << c.name;
        }
    }

    // Copies keep the number: assigned lists and the rows of a template.
    TZelFields source;
    static_cast<TZelFloatField*>(source.AddField(q("f"), zft_float))->SetAsFloat(0.1 + 0.2);
    static_cast<TZelIntegerField*>(source.AddField(q("n"), zft_integer))->SetAsInteger(-5);
    TZelFields copy;
    copy.Assign(source);
    // Template rows are checked beside a plain Assign, and the second row too, not just the first.
    TZelRowTemplate rows(source);
    const auto first = rows.NewRow();
    const auto second = rows.NewRow();
    for (const TZelFields* list : {&copy, first.get(), second.get()}) {
        double number = 0;
        qint64 integer = 0;
        EXPECT_TRUE(static_cast<const TZelFloatField*>(list->GetField(0))->StoredFloat(number));
        EXPECT_EQ(number, Fmt().StrToFloat(list->GetField(0)->GetText()));
        EXPECT_TRUE(static_cast<const TZelIntegerField*>(list->GetField(1))->StoredInteger(integer));
        EXPECT_EQ(integer, -5);
        EXPECT_EQ(list->LayoutId(), source.LayoutId()) << "a copy has its source's layout";
    }
}

TEST(ZelFields, TheLayoutIdentityChangesWithTheFieldsAndOnlyThen)
{
    TZelFields list;
    // An empty list has layout 0, and every list holding a field gets a non-zero identity.
    EXPECT_EQ(list.LayoutId(), 0u);
    list.AddField(q("a"), zft_string);
    const auto one = list.LayoutId();
    EXPECT_NE(one, 0u);
    // Writing a value and clearing flags leaves the layout as it was.
    list.GetField(0)->SetText(q("value"));
    list.SetModified(false);
    EXPECT_EQ(list.LayoutId(), one) << "values are no layout";
    list.AddField(q("b"), zft_integer);
    const auto two = list.LayoutId();
    EXPECT_NE(two, one);
    list.RemoveField(q("b"));
    EXPECT_NE(list.LayoutId(), two);
    EXPECT_NE(list.LayoutId(), one) << "a new identity, not a look-up of an earlier layout";
    // Clear empties the list and returns its layout to 0.
    list.Clear();
    EXPECT_EQ(list.LayoutId(), 0u);

    // Several keys are reordered by the copy: the copy's layout is not the source's.
    TZelFields keys;
    keys.AddField(q("k1"), zft_autoinc);
    keys.AddField(q("x"), zft_string);
    keys.AddField(q("k2"), zft_autoinc);
    TZelFields copy;
    // In keys, k2 was added last and pushed in front of k1, giving k2, k1, x. The copy adds k2
    // first and then k1, and k1 goes in front in turn, giving k1, k2, x. So both the first name
    // and the layout differ.
    copy.Assign(keys);
    EXPECT_NE(copy.GetField(0)->Name(), keys.GetField(0)->Name());
    EXPECT_NE(copy.LayoutId(), keys.LayoutId());
}

// Fields of classes of their own store the text of every value when it is set: the yardstick of
// the plain classes, which keep a number or date and make its text when asked.
template <class Base>
class TextKeeping : public Base
{
public:
    using Base::Base;
};

// Makes the four number and date kinds from the TextKeeping wrappers, whose typeid therefore
// differs from the plain classes; every other kind is made as TZelFields makes it.
class TextKeepingFields : public TZelFields
{
protected:
    // The base list calls this override for each field it creates.
    std::unique_ptr<TZelField> CreateField(const QString& name, int kind) override
    {
        switch (kind) {
        case zft_integer:
        case zft_smallint: return std::make_unique<TextKeeping<TZelIntegerField>>(name, kind);
        case zft_float: return std::make_unique<TextKeeping<TZelFloatField>>(name, kind);
        case zft_date: return std::make_unique<TextKeeping<TZelDateField>>(name, kind);
        case zft_datetime: return std::make_unique<TextKeeping<TZelDateTimeField>>(name, kind);
        // Strings, booleans, streams and the rest keep the ordinary classes.
        default: return TZelFields::CreateField(name, kind);
        }
    }
};

// What a loader or a typed setter keeps as a value and turns into text only when asked must
// answer exactly as a field that stores the text at once (SetText of the number's decimal text,
// SetAsFloat, SetAsDate), through a run of values and NULLs, and so must copies of it.
TEST(ZelFieldLoading, KeptValuesAnswerAsTheirStoredTextsWould)
{
    using Value = std::optional<double>; // nullopt: NULL
    // Each kind runs through a sequence of values with NULLs and repeats, so stores from a value
    // to an equal value, to another value, to NULL and back are all met.
    struct Case
    {
        int kind;
        std::vector<Value> values;
    } cases[] = {
        {zft_integer, {0.0, -7.0, 2147483647.0, 5000000000.0, 42.0, std::nullopt, 42.0, 42.0}},
        {zft_smallint, {-3.0, std::nullopt, 12.0}},
        {zft_float, {0.1, 1234.5, -0.0, 123456789.123456789, 1e300, 2.5e-8, std::nullopt, 0.30000000000000004, 0.3}},
        {zft_date, {45306.0, 45306.75, 2.0, -1.25, 0.0, std::nullopt, 45306.0}},
        {zft_datetime, {45306.0, 45306.5, 45306.999988425923, -1.25, 2.0, std::nullopt, 45307.0}},
    };
    // Folds every observable read of a field into one string: text, display, emptiness, SQL, the
    // four readers, OldText, validity and the flag. A single comparison then covers them all.
    const auto answer = [](const TZelField& f) {
        const auto guarded = [](auto read) {
            try {
                return read();
            } catch (const ConvertError&) {
                // A reader that throws ConvertError shows as "!", so both fields must fail the
                // same reads.
                return QStringLiteral("!");
            }
        };
        // The double readers print 17 significant digits, enough to tell any two distinct doubles
        // apart.
        QStringList parts{f.GetText(), f.GetDisplayText(), f.IsEmpty() ? QStringLiteral("empty") : QStringLiteral("value"),
                          guarded([&] { return f.GetSQLValue(); }),
                          guarded([&] { return QString::number(f.GetAsInteger()); }),
                          guarded([&] { return QString::number(f.GetAsFloat(), 'g', 17); }),
                          guarded([&] { return QString::number(f.GetAsDate(), 'g', 17); }),
                          guarded([&] { return QString::number(f.GetAsDateTime(), 'g', 17); }),
                          f.OldText(), f.IsValid() ? QStringLiteral("valid") : QStringLiteral("invalid"),
                          f.Modified() ? QStringLiteral("modified") : QStringLiteral("unmodified")};
        return parts.join(u" | ");
    };
    for (const Case& c : cases) {
        TextKeepingFields written;
        TZelFields loaded;
        TZelFields set;
        // Three fields of one kind: w stores text as soon as it is set, l goes through the
        // loaders, and t through the typed setters.
        TZelField& w = *written.AddField(QStringLiteral("v"), c.kind);
        TZelField& l = *loaded.AddField(QStringLiteral("v"), c.kind);
        TZelField& t = *set.AddField(QStringLiteral("v"), c.kind);
        // Confirms that TextKeepingFields really created a different class from the plain list.
        ASSERT_NE(typeid(w), typeid(l));
        for (const Value& value : c.values) {
            const QString label = ZelFieldKindName(c.kind) + u' ' + (value ? QString::number(*value, 'g', 17) : QStringLiteral("NULL"));
            // Flags are reset each round, so each round compares only what that value's store
            // sets.
            written.SetModified(false);
            loaded.SetModified(false);
            // The loaded list must have no observer throughout, as the loads below rely on.
            ASSERT_TRUE(loaded.Unobserved());
            bool changed = false;
            set.SetModified(false);
            switch (c.kind) {
            case zft_integer:
            case zft_smallint:
                // Integers pass through qint64, so 5000000000 keeps all its digits in the text.
                w.SetText(value ? QString::number(qint64(*value)) : QString());
                // SetAsInteger takes an int, so only values below 2^31 in magnitude use it, and
                // 5000000000 falls back to SetText.
                if (value && std::abs(*value) < 2147483648.0)
                    t.SetAsInteger(int(*value));
                else
                    t.SetText(value ? QString::number(qint64(*value)) : QString());
                // LoadInteger reports whether the value changed. A NULL is stored as empty text
                // through StoreTextQuietly, which also reports a change.
                changed = value ? static_cast<TZelIntegerField&>(l).LoadInteger(qint64(*value)) : l.StoreTextQuietly({});
                break;
            case zft_float:
                if (value)
                    w.SetAsFloat(*value);
                else
                    w.SetText({});
                if (value)
                    t.SetAsFloat(*value);
                else
                    t.SetText({});
                // LoadFloat stores the double itself; the text is made from it only when it is
                // asked for.
                changed = value ? static_cast<TZelFloatField&>(l).LoadFloat(*value) : l.StoreTextQuietly({});
                break;
            default:
                // Date kinds take 0 for a NULL, and day 0 leaves an empty text.
                w.SetAsDate(value.value_or(0));
                t.SetAsDate(value.value_or(0));
                changed = static_cast<TZelDateField&>(l).LoadDate(value.value_or(0));
            }
            // Loaders leave the flag alone, so the test raises it wherever a load reported a
            // change, to match the flag a text write sets.
            if (changed)
                loaded.SetModified(true);
            EXPECT_EQ(answer(l), answer(w)) << qPrintable(label);
            EXPECT_EQ(answer(t), answer(w)) << qPrintable(label) << " set";
            EXPECT_EQ(loaded.Modified(), written.Modified()) << qPrintable(label);
            EXPECT_EQ(set.Modified(), written.Modified()) << qPrintable(label) << " set";
            // A number beyond 32 bits has no integer key, whichever way it was stored.
            const auto sortKeyOf = [](const TZelField& f) -> std::optional<TZelSortKey> {
                try {
                    return f.SortKey();
                } catch (const ConvertError&) {
                    return std::nullopt;
                }
            };
            const std::optional<TZelSortKey> loadedKey = sortKeyOf(l);
            const std::optional<TZelSortKey> writtenKey = sortKeyOf(w);
            // Both fields must agree on whether a key exists at all; when it does, both the key
            // and Compare must say equal.
            ASSERT_EQ(loadedKey.has_value(), writtenKey.has_value()) << qPrintable(label);
            if (loadedKey) {
                EXPECT_EQ(CompareSortKeys(*loadedKey, *writtenKey), 0) << qPrintable(label);
                EXPECT_EQ(l.Compare(w), 0) << qPrintable(label);
            }
            // Copies are compared too, because Assign must carry a kept value the same way as its
            // text.
            TZelFields copyOfLoaded;
            TZelFields copyOfWritten;
            copyOfLoaded.Assign(loaded);
            copyOfWritten.Assign(written);
            EXPECT_EQ(answer(*copyOfLoaded.GetField(0)), answer(*copyOfWritten.GetField(0))) << qPrintable(label);
        }
        // Setting a value on a kept one works through the text as on any field.
        const QString typed = c.kind == zft_date || c.kind == zft_datetime ? QStringLiteral("16.1.2024 8:00")
                                                                            : QStringLiteral(" 5 ");
        // A final typed text, padded or with a time, must replace a kept value on all three fields
        // in the same way.
        l.SetText(typed);
        w.SetText(typed);
        t.SetText(typed);
        EXPECT_EQ(answer(t), answer(w)) << qPrintable(ZelFieldKindName(c.kind));
        EXPECT_EQ(answer(l), answer(w)) << qPrintable(ZelFieldKindName(c.kind));
    }
}
