#include "textfit.h"

namespace beacon {

TextFitCheck::TextFitCheck(const QFont& font)
    : m_metrics(font)
{
    m_advances.fill(-1);
}

// A slot for a character that is one glyph of a simple script: Latin with its accents, and the
// dashes, quotes, ellipsis and currency signs of general punctuation (no spaces of zero width, no
// marks of direction or line breaks); -1 for the others (and for control characters).
int TextFitCheck::SimpleSlot(char16_t u)
{
    if (u >= 0x20 && u < 0x300)
        return u == 0xAD ? -1 : u; // a soft hyphen may or may not show
    if ((u >= 0x2010 && u < 0x2028) || (u >= 0x2030 && u < 0x205F) || (u >= 0x20A0 && u < 0x20C0))
        return 0x300 + (u - 0x2000);
    return -1;
}

double TextFitCheck::Advance(QChar c)
{
    const int slot = SimpleSlot(c.unicode());
    if (slot < 0)
        return -1;
    float& advance = m_advances[static_cast<size_t>(slot)];
    if (advance < 0)
        advance = static_cast<float>(m_metrics.horizontalAdvance(c));
    return advance;
}

bool TextFitCheck::SurelyFits(const QString& text, double width)
{
    const double limit = width * kSureShare;
    double sum = 0;
    for (const QChar c : text) {
        const double advance = Advance(c);
        if (advance < 0)
            return false;
        sum += advance;
        if (sum > limit)
            return false;
    }
    return true;
}

std::optional<QString> TextFitCheck::QuickElidedRight(const QString& text, double width)
{
    double sum = 0;
    for (const QChar c : text) {
        const double advance = Advance(c);
        if (advance < 0)
            return std::nullopt;
        sum += advance;
    }
    if (sum <= width * kSureShare)
        return text;
    if (sum * kSureWider <= width)
        return std::nullopt; // kerning may bring it into the width
    // Surely too wide: as many characters as surely fit beside the ellipsis.
    const QString ellipsis = m_metrics.inFont(QChar(0x2026)) ? QStringLiteral("\u2026") : QStringLiteral("...");
    double room = width * kSureShare;
    for (const QChar c : ellipsis)
        room -= Advance(c);
    qsizetype kept = 0;
    for (double used = 0; kept < text.size(); ++kept) {
        used += Advance(text.at(kept));
        if (used > room)
            break;
    }
    return text.left(kept) + ellipsis;
}

} // namespace beacon
