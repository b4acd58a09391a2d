#pragma once
// Whole amounts of crowns written in Czech words, as receipts print them ("jedentisícdvěstě...").
//
// Every word is followed by the separator, so with the empty separator the words run together and
// with " " they stand apart (the text then ends with the blank). An ending belongs to its word:
// "tři tisíce ", never "tři tisíc e".
//
// Counts of thousands: "tisíc", or "tisíce" when the last two digits of the count are 2, 3 or 4
// (22 000 is "dvacetdvatisíc"). Counts of millions and the greater units agree with the count's
// last word, as Czech grammar has it: after "jeden"/"jedna" the singular ("jedenmilión",
// "dvacetjedenmilión"), after "dva"/"dvě", "tři" or "čtyři" the plural ("dvamilióny",
// "dvacetdvamilióny"), otherwise the genitive plural ("pětmiliónů", "desetmiliónů",
// "dvanáctmiliónů"). "miliarda" and "biliarda" are feminine: "jednamiliarda", "dvěmiliardy".
// The units up to the largest 64-bit amount: milión, miliarda, bilión, biliarda, trilión.
//
// An amount of money in words says the crowns and the haléře the figure shows, each followed by its
// noun in the form Czech gives it after that number: "jedna koruna česká", "dvě koruny české",
// "pět korun českých", "dvacetjedna korun českých", "dvacetdvě koruny české" (after a compound
// number the noun agrees with its last word, and a last "jedna" takes the genitive plural);
// "jeden haléř", "dva haléře", "padesát haléřů".
#include "modules/money/records/moneyrounding.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace beacon {

// The amount in words: "nula" for 0; an empty text for a negative amount (the receipts print
// amounts that are never negative). The separator has at most one character
// (std::invalid_argument otherwise).
QString AmountInWords(qint64 amount, QStringView separator);

// The amount of money in words, to the haléř: the crowns' words run together, then a blank and
// "koruna česká" / "koruny české" / "korun českých"; then, when the amount has haléře, a blank,
// their words and "haléř" / "haléře" / "haléřů". 1234.50 gives "jedentisícdvěstětřicetčtyři koruny
// české padesát haléřů", 0.50 "padesát haléřů", 0 "nula korun českých", -1 "minus jedna koruna
// česká".
QString MoneyInWords(Money amount);

// The text with the words of n (1 to 999) appended, each followed by the separator: hundreds,
// then a teen, or tens and units. std::invalid_argument for n outside 0 to 999 or a longer
// separator; 0 appends nothing.
QString HundredsInWords(int n, const QString& text, QStringView separator);

} // namespace beacon
