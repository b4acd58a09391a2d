// The quick fit check may say "fits" only where the laid-out text does fit, whatever the font,
// kerning pairs, ligatures, accents and punctuation; texts it cannot judge are left to the
// exact measure.
#include "textfit.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <string>

using beacon::TextFitCheck;

namespace {

// Pixel sizes make the widths the test compares plain font pixels.
QFont Font(const QString& family, int pixels, bool bold, bool italic)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

TEST(TextFitCheck, SaysFitsOnlyWhereTheLaidOutTextFits)
{
    const QFont fonts[] = {Font(QStringLiteral("DejaVu Sans"), 12, false, false),
                           Font(QStringLiteral("DejaVu Sans"), 150, true, false),
                           Font(QStringLiteral("DejaVu Serif"), 13, false, true),
                           Font(QStringLiteral("Lato"), 40, false, false)};
    // The texts stress kerning pairs (AV, To, Wa), ligatures (ffi, ffl, fi), Czech accents,
    // typographic quotes, dashes and currency signs. "WWWWWWWWWW" and "iiiiiiiiiiiiiiii" give the
    // widest and narrowest letters.
    const QString texts[] = {QStringLiteral("Řádek 12345 sloupec 3"), QStringLiteral("AVAVAVAV To Wa Yo LT"),
                             QStringLiteral("office affluent ffi ffl fi"), QStringLiteral("1 234 567,50 Kč"),
                             QStringLiteral("„uvozovky“ — pomlčka… 15 €"), QStringLiteral("WWWWWWWWWW"),
                             QStringLiteral("iiiiiiiiiiiiiiii"), QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy")};
    for (const QFont& font : fonts) {
        TextFitCheck check(font);
        for (const QString& text : texts) {
            // The exact width comes from the check's own metrics, so both sides measure the same
            // font.
            const double exact = check.Metrics().horizontalAdvance(text);
            int sure = 0;
            // The widths run from 80 % to just under 120 % of the exact width, in steps of 1/200
            // of it. A sure answer needs sum ≤ 0.97 × width, so with a sum near the exact width
            // the first sure width is about 1.031 × exact, inside the range.
            for (double width = exact * 0.8; width < exact * 1.2; width += exact / 200) {
                if (check.SurelyFits(text, width)) {
                    ++sure;
                    EXPECT_LE(exact, width) << text.toStdString() << " in " << font.family().toStdString();
                }
            }
            // Every text here uses only simple characters, so the roomiest widths must give at
            // least one sure answer.
            EXPECT_GT(sure, 0) << "a simple text in a roomy box: " << text.toStdString();
        }
    }
}

// The quick eliding keeps the text whole where it fits and otherwise a start of it with an
// ellipsis that fits the width, about what Qt's exact eliding keeps: Qt keeps a few more where
// capitals kern, drops a ligature of two or three letters whole.
TEST(TextFitCheck, QuickElidingFitsAndKeepsAboutWhatTheExactOneKeeps)
{
    const QFont fonts[] = {Font(QStringLiteral("DejaVu Sans"), 12, false, false),
                           Font(QStringLiteral("DejaVu Sans"), 13, true, false),
                           Font(QStringLiteral("Lato"), 15, false, true)};
    const QString texts[] = {QStringLiteral("Řádek 12345 sloupec 3"), QStringLiteral("AVAVAVAV To Wa Yo LT"),
                             QStringLiteral("office affluent ffi ffl fi"), QStringLiteral("„uvozovky“ — pomlčka… 15 €")};
    for (const QFont& font : fonts) {
        TextFitCheck check(font);
        const QFontMetrics exact(font);
        for (const QString& text : texts) {
            // The widths start at 20 px and end 20 px past the exact advance, so the last ones
            // keep the whole text.
            for (int width = 20; width < exact.horizontalAdvance(text) + 20; width += 3) {
                const std::optional<QString> quick = check.QuickElidedRight(text, width);
                // An empty answer comes for widths between 0.85 × sum and sum / 0.97, which are
                // left to Qt's exact eliding.
                if (!quick)
                    continue;
                const QString byQt = exact.elidedText(text, Qt::ElideRight, width);
                const std::string what = text.toStdString() + " in " + std::to_string(width) + " px";
                EXPECT_LE(exact.horizontalAdvance(*quick), width) << what;
                if (*quick != text) {
                    EXPECT_TRUE(quick->endsWith(u'\u2026')) << what;
                    EXPECT_TRUE(text.startsWith(quick->chopped(1))) << what;
                }
                // Both must agree on whether the text is kept whole.
                EXPECT_EQ(*quick == text, byQt == text) << what;
                // The quick result may be up to 2 characters longer than Qt's, where Qt drops a
                // ligature whole, and no shorter than 85 % of Qt's length minus one. If Qt keeps
                // 20 characters, the quick one must keep 16 to 22.
                EXPECT_LE(quick->size(), byQt.size() + 2) << what << ": " << quick->toStdString();
                EXPECT_GE(quick->size(), byQt.size() * 0.85 - 1) << what << ": " << quick->toStdString()
                                                                 << " against " << byQt.toStdString();
            }
        }
    }
}

TEST(TextFitCheck, LeavesTextsOfOtherScriptsMarksAndControlsToTheExactMeasure)
{
    TextFitCheck check(Font(QStringLiteral("DejaVu Sans"), 12, false, false));
    // Each text holds at least one character without a slot (Greek, Arabic, a combining accent,
    // tab, newline, soft hyphen, zero-width space, or a surrogate pair), so both calls refuse even
    // at a width of 1e6.
    const QString texts[] = {QStringLiteral("Ωμέγα"), QStringLiteral("مرحبا"), QStringLiteral("e\u0301"),
                             QStringLiteral("a\tb"), QStringLiteral("a\nb"), QStringLiteral("roz\u00ADdělit"),
                             QStringLiteral("a\u200Bb"), QStringLiteral("\U0001F600")};
    for (const QString& text : texts) {
        EXPECT_FALSE(check.SurelyFits(text, 1e6)) << text.toStdString();
        EXPECT_FALSE(check.QuickElidedRight(text, 1e6).has_value()) << text.toStdString();
    }
    // An empty text sums to 0, and 0 ≤ 0 × 0.97, so it surely fits even at width 0.
    EXPECT_TRUE(check.SurelyFits(QString(), 0));
}

} // namespace
