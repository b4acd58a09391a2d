#pragma once
// Whether a line of text surely fits a width, told without laying the text out. Shaping a text
// (Qt's measure of a width, eliding, drawing) is the dearest step of drawing short texts; a page
// of a grid or a report measures hundreds of them only to find that nearly all fit. Most are short
// lines of Latin letters, digits and punctuation, each character one glyph: the sum of their
// characters' advances, well inside the width, shows them fitting (kerning and ligatures only
// narrow such a line), and far past it shows them too wide. Any other text is left to the exact
// measure.
#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <array>
#include <optional>

namespace beacon {

class TextFitCheck
{
public:
    explicit TextFitCheck(const QFont& font);

    const QFontMetricsF& Metrics() const { return m_metrics; }
    // True only when the text, on one line in the font, is surely no wider than `width` (in the
    // font's pixels). False says nothing: measure the text.
    bool SurelyFits(const QString& text, double width);
    // The text cut at the right to fit `width` on one line, ending in an ellipsis, or whole where
    // it fits, when the advances tell it surely (a text much wider than the width keeps a little
    // less than an exact measure would). Empty where they cannot: use QFontMetrics::elidedText.
    std::optional<QString> QuickElidedRight(const QString& text, double width);

private:
    // The share of the width within which the plain sum of advances counts as fitting.
    static constexpr double kSureShare = 0.97;
    // The share of the plain sum that counts as surely wider than the width: kerning takes up to
    // about 8 % off a line of capitals (AV, To, Wa).
    static constexpr double kSureWider = 0.85;
    static constexpr int kSlots = 0x300 + 0xC0;
    static int SimpleSlot(char16_t u);
    // The advance of a simple character; negative for any other.
    double Advance(QChar c);

    QFontMetricsF m_metrics;
    std::array<float, kSlots> m_advances; // negative: not asked yet
};

} // namespace beacon
