#include "modules/money/records/amountinwords.h"

#include <QStringList>

#include <array>
#include <stdexcept>

namespace beacon {

namespace {

using Words = std::array<const char16_t*, 10>;

constexpr Words kUnits = {u"", u"jeden", u"dva", u"tři", u"čtyři", u"pět", u"šest", u"sedm", u"osm", u"devět"};
constexpr Words kTeens = {u"deset",    u"jedenáct", u"dvanáct",  u"třináct",    u"čtrnáct",
                          u"patnáct",  u"šestnáct", u"sedmnáct", u"osmnáct",    u"devatenáct"};
constexpr Words kTens = {u"", u"", u"dvacet", u"třicet", u"čtyřicet", u"padesát", u"šedesát", u"sedmdesát",
                         u"osmdesát", u"devadesát"};
constexpr Words kHundreds = {u"",      u"jednosto", u"dvěstě", u"třista", u"čtyřista",
                             u"pětset", u"šestset", u"sedmset", u"osmset", u"devětset"};

// The form the units of a count take: "jeden"/"dva" (milión, tisíc, haléř), "jedna"/"dvě"
// (miliarda, koruna). A count of haléře ending in one above twenty takes "jedna" whatever the
// gender ("dvacetjedna haléřů"), as crowns do.
enum class Gender { Masculine, Feminine, MasculineCounted };

// One unit above the thousands: its size, its three forms (singular, plural after 2-4, genitive
// plural) and the gender its count takes.
struct Scale
{
    qint64 size;
    std::array<const char16_t*, 3> forms;
    Gender gender;
};

constexpr qint64 kMillion = 1000000;
constexpr std::array<Scale, 5> kScales = {{
    {kMillion * kMillion * kMillion, {u"trilión", u"trilióny", u"triliónů"}, Gender::Masculine},
    {kMillion * kMillion * 1000, {u"biliarda", u"biliardy", u"biliard"}, Gender::Feminine},
    {kMillion * kMillion, {u"bilión", u"bilióny", u"biliónů"}, Gender::Masculine},
    {kMillion * 1000, {u"miliarda", u"miliardy", u"miliard"}, Gender::Feminine},
    {kMillion, {u"milión", u"milióny", u"miliónů"}, Gender::Masculine},
}};

void CheckSeparator(QStringView separator)
{
    if (separator.size() > 1)
        throw std::invalid_argument("the separator of amounts in words has at most one character");
}

void AppendWord(QString& text, const char16_t* word, QStringView separator)
{
    text += QStringView(word);
    text += separator;
}

void AppendHundreds(QString& text, int n, QStringView separator, Gender gender)
{
    if (n < 0 || n > 999)
        throw std::invalid_argument("HundredsInWords takes a number from 0 to 999");
    if (n >= 100)
        AppendWord(text, kHundreds[size_t(n / 100)], separator);
    const int rest = n % 100;
    if (rest >= 10 && rest <= 19) {
        AppendWord(text, kTeens[size_t(rest - 10)], separator);
        return;
    }
    if (rest >= 20)
        AppendWord(text, kTens[size_t(rest / 10)], separator);
    const int unit = rest % 10;
    if (unit == 0)
        return;
    if ((gender == Gender::Feminine && unit == 1) || (gender == Gender::MasculineCounted && unit == 1 && n > 20))
        AppendWord(text, u"jedna", separator);
    else if (gender == Gender::Feminine && unit == 2)
        AppendWord(text, u"dvě", separator);
    else
        AppendWord(text, kUnits[size_t(unit)], separator);
}

// The form of a unit above the thousands after a count of 1 to 999: it agrees with the count's
// last word.
const char16_t* FormAfter(int count, const Scale& scale)
{
    const int lastTwo = count % 100;
    const int last = count % 10;
    if (lastTwo >= 11 && lastTwo <= 19)
        return scale.forms[2];
    if (last == 1)
        return scale.forms[0];
    if (last >= 2 && last <= 4)
        return scale.forms[1];
    return scale.forms[2];
}

} // namespace

QString HundredsInWords(int n, const QString& text, QStringView separator)
{
    CheckSeparator(separator);
    QString result = text;
    AppendHundreds(result, n, separator, Gender::Masculine);
    return result;
}

namespace {

// The words of a count of 0 or more; the units of the last three digits take the gender given.
QString CountInWords(qint64 amount, QStringView separator, Gender gender)
{
    if (amount == 0)
        return QStringLiteral("nula");
    QString text;
    for (const Scale& scale : kScales) {
        const int count = int(amount / scale.size % 1000);
        if (count == 0)
            continue;
        AppendHundreds(text, count, separator, scale.gender);
        AppendWord(text, FormAfter(count, scale), separator);
    }
    const int thousands = int(amount / 1000 % 1000);
    if (thousands > 0) {
        AppendHundreds(text, thousands, separator, Gender::Masculine);
        const int lastTwo = thousands % 100;
        AppendWord(text, lastTwo >= 2 && lastTwo <= 4 ? u"tisíce" : u"tisíc", separator);
    }
    AppendHundreds(text, int(amount % 1000), separator, gender);
    return text;
}

// The form of a noun after a count: the singular after exactly one, the plural after a count whose
// last word is "dva"/"dvě", "tři" or "čtyři" (2, 22, 102 ...), otherwise the genitive plural
// (0, 5 to 21, 101 ...).
QString NounAfter(qint64 count, const char16_t* one, const char16_t* few, const char16_t* many)
{
    const qint64 lastTwo = count % 100;
    const qint64 last = count % 10;
    if (count == 1)
        return QString::fromUtf16(one);
    if (last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14))
        return QString::fromUtf16(few);
    return QString::fromUtf16(many);
}

} // namespace

QString AmountInWords(qint64 amount, QStringView separator)
{
    CheckSeparator(separator);
    if (amount < 0)
        return QString();
    return CountInWords(amount, separator, Gender::Masculine);
}

QString MoneyInWords(Money amount)
{
    const qint64 halere = amount.Halere();
    if (halere < 0)
        return QStringLiteral("minus ") + MoneyInWords(-amount);
    const qint64 crowns = halere / 100;
    const qint64 rest = halere % 100;
    QStringList parts;
    if (crowns > 0 || rest == 0)
        parts << CountInWords(crowns, u"", Gender::Feminine) + u' ' +
                     NounAfter(crowns, u"koruna česká", u"koruny české", u"korun českých");
    if (rest > 0)
        parts << CountInWords(rest, u"", Gender::MasculineCounted) + u' ' + NounAfter(rest, u"haléř", u"haléře", u"haléřů");
    return parts.join(u' ');
}

} // namespace beacon
