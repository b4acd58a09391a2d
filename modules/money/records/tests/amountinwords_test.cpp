// Amounts in words: one table from 0 to the largest 64-bit amount, with the receipts' empty
// separator, then the blank separator and the contract's edges.
#include "modules/money/records/amountinwords.h"

#include "qstringprint.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

using namespace beacon;

namespace {

// One row of a words table: the amount and its expected text as a UTF-16 literal, so the Czech
// letters reach QString::fromUtf16 as UTF-16 code units.
struct Case
{
    qint64 amount;
    const char16_t* words;
};

} // namespace

// Each row pins one agreement rule. 22000 ends in 22, not 2, 3 or 4, so it takes "tisíc"; 102000
// ends in 02, so "tisíce". 21000000 ends with "jeden", so the singular "milión", while 12000000
// takes "miliónů". The last row is qint64's maximum, the largest amount the function can be given.
TEST(AmountInWords, EveryMagnitudeRunTogether)
{
    const Case cases[] = {
        {0, u"nula"},
        {1, u"jeden"},
        {2, u"dva"},
        {9, u"devět"},
        {10, u"deset"},
        {11, u"jedenáct"},
        {14, u"čtrnáct"},
        {19, u"devatenáct"},
        {20, u"dvacet"},
        {21, u"dvacetjeden"},
        {99, u"devadesátdevět"},
        {100, u"jednosto"},
        {101, u"jednostojeden"},
        {110, u"jednostodeset"},
        {215, u"dvěstěpatnáct"},
        {999, u"devětsetdevadesátdevět"},
        {1000, u"jedentisíc"},
        {1234, u"jedentisícdvěstětřicetčtyři"},
        {2000, u"dvatisíce"},
        {3000, u"třitisíce"},
        {4000, u"čtyřitisíce"},
        {5000, u"pěttisíc"},
        {12000, u"dvanácttisíc"},
        {22000, u"dvacetdvatisíc"},
        {102000, u"jednostodvatisíce"},
        {999999, u"devětsetdevadesátdevěttisícdevětsetdevadesátdevět"},
        // Millions agree with the count's last word (the old table's "desetmilión",
        // "jedenáctmilión" and "dvanáctmilióny" were wrong).
        {1000000, u"jedenmilión"},
        {2000000, u"dvamilióny"},
        {4000000, u"čtyřimilióny"},
        {5000000, u"pětmiliónů"},
        {10000000, u"desetmiliónů"},
        {11000000, u"jedenáctmiliónů"},
        {12000000, u"dvanáctmiliónů"},
        {14000000, u"čtrnáctmiliónů"},
        {20000000, u"dvacetmiliónů"},
        {21000000, u"dvacetjedenmilión"},
        {22000000, u"dvacetdvamilióny"},
        {100000000, u"jednostomiliónů"},
        {101000000, u"jednostojedenmilión"},
        {112000000, u"jednostodvanáctmiliónů"},
        {1001001, u"jedenmiliónjedentisícjeden"},
        {2003004, u"dvamiliónytřitisícečtyři"},
        {999999999, u"devětsetdevadesátdevětmiliónůdevětsetdevadesátdevěttisícdevětsetdevadesátdevět"},
        // Milliards and biliards are feminine.
        {1000000000, u"jednamiliarda"},
        {2000000000, u"dvěmiliardy"},
        {3000000000, u"třimiliardy"},
        {5000000000, u"pětmiliard"},
        {12000000000, u"dvanáctmiliard"},
        {21000000000, u"dvacetjednamiliarda"},
        {22000000000, u"dvacetdvěmiliardy"},
        {2147483647, u"dvěmiliardyjednostočtyřicetsedmmiliónůčtyřistaosmdesáttřitisícšestsetčtyřicetsedm"},
        {1000000000000, u"jedenbilión"},
        {3000000000000, u"třibilióny"},
        {1000000000000000, u"jednabiliarda"},
        {2000000000000000, u"dvěbiliardy"},
        {1000000000000000000, u"jedentrilión"},
        {2000000000000000000, u"dvatrilióny"},
        {std::numeric_limits<qint64>::max(),
         u"devěttriliónůdvěstědvacettřibiliardytřistasedmdesátdvabiliónytřicetšestmiliard"
         u"osmsetpadesátčtyřimiliónysedmsetsedmdesátpěttisícosmsetsedm"},
    };
    // EXPECT_EQ keeps going after a mismatch, and the streamed amount names the failing row, so
    // one run reports every wrong entry.
    for (const Case& c : cases)
        EXPECT_EQ(AmountInWords(c.amount, u""), QString::fromUtf16(c.words)) << c.amount;
}

// With a blank separator every word, the last one included, carries a trailing blank, and an
// ending stays on its word. The zero row shows "nula" with no blank after it.
TEST(AmountInWords, BlankSeparatorKeepsEndingsOnTheirWords)
{
    const Case cases[] = {
        {0, u"nula"},
        {101, u"jednosto jeden "},
        {1234, u"jeden tisíc dvěstě třicet čtyři "},
        {3000, u"tři tisíce "},
        {2000000, u"dva milióny "},
        {5000000, u"pět miliónů "},
        {2000000000, u"dvě miliardy "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AmountInWords(c.amount, u" "), QString::fromUtf16(c.words)) << c.amount;
}

// Negative amounts give an empty QString, not words and not an exception.
TEST(AmountInWords, NegativeAmountsAndTheContract)
{
    EXPECT_EQ(AmountInWords(-1, u""), QString());
    // The smallest qint64 has no positive counterpart, so it gets its own check.
    EXPECT_EQ(AmountInWords(std::numeric_limits<qint64>::min(), u" "), QString());
    // A two-character separator breaks the one-character contract.
    EXPECT_THROW(AmountInWords(5, u", "), std::invalid_argument);

    // The given text stays as a prefix, and each word, the last one too, is followed by the
    // separator: 342 gives třista, čtyřicet, dva.
    EXPECT_EQ(HundredsInWords(342, QStringLiteral("x:"), u"-"), QStringLiteral("x:třista-čtyřicet-dva-"));
    // 0 appends nothing and returns the text unchanged.
    EXPECT_EQ(HundredsInWords(0, QStringLiteral("x"), u""), QStringLiteral("x"));
    // 17 is a teen, so it is one word, not tens plus units.
    EXPECT_EQ(HundredsInWords(17, QString(), u""), QStringLiteral("sedmnáct"));
    // Both values just outside 0 to 999 throw.
    EXPECT_THROW(HundredsInWords(1000, QString(), u""), std::invalid_argument);
    EXPECT_THROW(HundredsInWords(-1, QString(), u""), std::invalid_argument);
}

// Each amount passes through Money::FromDouble before MoneyInWords. 0.995 enters as 9950
// ten-thousandths, which is 99.5 haléře, and the expected text is exactly one crown, so the half
// haléř rounds away from zero. 0.004 is 0.4 haléř and gives "nula korun českých".
TEST(MoneyInWords, CrownsAndHalereInCzechGrammar)
{
    // The figure to the haléř, each number with its noun in the form Czech gives it: "koruna" is
    // feminine ("jedna", "dvě"), "haléř" masculine ("jeden", "dva"); after 2-4 the plural, after 5
    // and more (and after a compound ending in one) the genitive plural.
    const struct
    {
        // long double, the type FromDouble takes, which is why the fractional literals carry the L
        // suffix.
        long double amount;
        const char16_t* words;
    } cases[] = {
        {0, u"nula korun českých"},
        {0.01L, u"jeden haléř"},
        {0.02L, u"dva haléře"},
        {0.05L, u"pět haléřů"},
        {0.21L, u"dvacetjedna haléřů"},
        {0.22L, u"dvacetdva haléře"},
        {0.50L, u"padesát haléřů"},
        {1, u"jedna koruna česká"},
        {1.50L, u"jedna koruna česká padesát haléřů"},
        {2, u"dvě koruny české"},
        {3, u"tři koruny české"},
        {4, u"čtyři koruny české"},
        {5, u"pět korun českých"},
        {11, u"jedenáct korun českých"},
        {12, u"dvanáct korun českých"},
        {14, u"čtrnáct korun českých"},
        {21, u"dvacetjedna korun českých"},
        {22, u"dvacetdvě koruny české"},
        {25, u"dvacetpět korun českých"},
        {101, u"jednostojedna korun českých"},
        {102.02L, u"jednostodvě koruny české dva haléře"},
        {112, u"jednostodvanáct korun českých"},
        {999.99L, u"devětsetdevadesátdevět korun českých devadesátdevět haléřů"},
        {1000, u"jedentisíc korun českých"},
        {1001, u"jedentisícjedna korun českých"},
        {1234.50L, u"jedentisícdvěstětřicetčtyři koruny české padesát haléřů"},
        {2002, u"dvatisícedvě koruny české"},
        {21000, u"dvacetjedentisíc korun českých"},
        {1000000, u"jedenmilión korun českých"},
        {2000000002, u"dvěmiliardydvě koruny české"},
        {-1, u"minus jedna koruna česká"},
        {-0.5L, u"minus padesát haléřů"},
        {-1234.5L, u"minus jedentisícdvěstětřicetčtyři koruny české padesát haléřů"},
        // A fraction of a haléř is no part of the figure.
        {0.004L, u"nula korun českých"},
        {0.995L, u"jedna koruna česká"},
    };
    // The failing amount is streamed as a double for the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(MoneyInWords(Money::FromDouble(c.amount)), QString::fromUtf16(c.words)) << double(c.amount);
}
