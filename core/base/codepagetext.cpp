#include "codepagetext.h"

#include <QHash>
#include <QMutex>
#include <QStringDecoder>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <bitset>
#include <memory>

namespace beacon {

namespace {

// The characters of windows-1250 as its 256 bytes decode; a byte the code page leaves unassigned
// decodes to a replacement or a C1 control and holds nothing.
const std::bitset<0x10000>& HeldCharacters()
{
    static const std::bitset<0x10000> held = [] {
        std::bitset<0x10000> set;
        for (int byte = 0; byte < 0x80; ++byte)
            set.set(static_cast<size_t>(byte));
        QByteArray high;
        for (int byte = 0x80; byte < 0x100; ++byte)
            high.append(static_cast<char>(byte));
        QStringDecoder win1250("windows-1250");
        const QString decoded = win1250.decode(high);
        for (const QChar c : decoded) {
            const char16_t unit = c.unicode();
            if (unit != 0xFFFD && (unit < 0x80 || unit > 0x9F) && !c.isSurrogate())
                set.set(unit);
        }
        return set;
    }();
    return held;
}

// Letters without a decomposition to a held letter, and Cyrillic in Czech transliteration.
const QHash<char32_t, QString>& NearestLetters()
{
    static const QHash<char32_t, QString> table = [] {
        QHash<char32_t, QString> t;
        const auto add = [&t](char32_t c, const char* text) { t.insert(c, QString::fromUtf8(text)); };
        add(U'ø', "o"), add(U'Ø', "O"), add(U'æ', "ae"), add(U'Æ', "AE"), add(U'œ', "oe"), add(U'Œ', "OE");
        add(U'ħ', "h"), add(U'Ħ', "H"), add(U'ı', "i"), add(U'ŀ', "l"), add(U'Ŀ', "L"), add(U'ŧ', "t"), add(U'Ŧ', "T");
        add(U'þ', "th"), add(U'Þ', "Th"), add(U'ð', "d"), add(U'ĸ', "k"), add(U'ſ', "s"), add(U'ŋ', "n"), add(U'Ŋ', "N");
        add(U'‐', "-"), add(U'‑', "-"), add(U'‒', "-"), add(U'−', "-"), add(U'′', "'"), add(U'″', "\"");
        // Russian, Ukrainian, Belarusian, Serbian and Bulgarian letters as Czech writes them.
        const char* cyrillic[][2] = {
            {"А", "A"}, {"Б", "B"}, {"В", "V"}, {"Г", "G"}, {"Д", "D"}, {"Е", "E"}, {"Ё", "Jo"}, {"Ж", "Ž"},
            {"З", "Z"}, {"И", "I"}, {"Й", "J"}, {"К", "K"}, {"Л", "L"}, {"М", "M"}, {"Н", "N"}, {"О", "O"},
            {"П", "P"}, {"Р", "R"}, {"С", "S"}, {"Т", "T"}, {"У", "U"}, {"Ф", "F"}, {"Х", "Ch"}, {"Ц", "C"},
            {"Ч", "Č"}, {"Ш", "Š"}, {"Щ", "Šč"}, {"Ъ", "'"}, {"Ы", "Y"}, {"Ь", "'"}, {"Э", "E"}, {"Ю", "Ju"},
            {"Я", "Ja"}, {"Є", "Je"}, {"І", "I"}, {"Ї", "Ji"}, {"Ґ", "G"}, {"Ў", "U"}, {"Ђ", "Đ"}, {"Ј", "J"},
            {"Љ", "Lj"}, {"Њ", "Nj"}, {"Ћ", "Ć"}, {"Џ", "Dž"}, {"Ѕ", "Dz"},
        };
        for (const auto& [upper, latin] : cyrillic) {
            const QString capital = QString::fromUtf8(upper);
            const QString letters = QString::fromUtf8(latin);
            t.insert(capital.toUcs4().front(), letters);
            // The small letter: the whole transliteration in small letters ("Ж" -> "Ž", "ж" -> "ž").
            t.insert(capital.toLower().toUcs4().front(), letters.toLower());
        }
        return t;
    }();
    return table;
}

bool AllHeld(const QString& text)
{
    // Called for every text a mail import stores: the set is fetched once, not per character.
    const std::bitset<0x10000>& held = HeldCharacters();
    for (const QChar c : text)
        if (!held.test(c.unicode()) || c.isSurrogate())
            return false;
    return true;
}

bool HeldByWindows1250(QStringView character)
{
    return character.size() == 1 && !character.front().isSurrogate() && HeldCharacters().test(character.front().unicode());
}

bool AllHeldBy(const QString& text, const CharacterHeld& holds)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        if (!holds(QStringView(text).mid(i, length)))
            return false;
        i += length;
    }
    return true;
}

QString Character(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// The nearest held letters of a character the set lacks, from the table above or the character's
// compatibility decomposition without its marks; empty when there are none.
QString Nearest(char32_t c, const CharacterHeld& holds)
{
    const auto known = NearestLetters().constFind(c);
    if (known != NearestLetters().constEnd())
        return AllHeldBy(*known, holds) ? *known : QString();
    // "ñ" -> "n", "ﬁ" -> "fi", "Ａ" -> "A".
    const QString decomposed = Character(c).normalized(QString::NormalizationForm_KD);
    QString letters;
    for (const QChar part : decomposed) {
        const QChar::Category category = part.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining && category != QChar::Mark_Enclosing)
            letters += part;
    }
    if (letters.isEmpty() || letters == Character(c))
        return {};
    if (AllHeldBy(letters, holds))
        return letters;
    // A decomposition into other characters the set lacks ("ǻ" -> "å" is held; "ǖ" may not be).
    QString again;
    for (const uint part : letters.toUcs4()) {
        const QString single = Character(part);
        if (holds(single)) {
            again += single;
            continue;
        }
        const QString inner = Nearest(part, holds);
        if (inner.isEmpty())
            return {};
        again += inner;
    }
    return again;
}

// Other scripts (Greek, Arabic, Chinese ...) in plain Latin letters, as ICU transliterates them;
// empty when ICU has no such letters for the character.
QString Transliterated(const QString& character)
{
    static QMutex mutex;
    static const std::unique_ptr<icu::Transliterator> latin = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    if (!latin)
        return {};
    icu::UnicodeString value(reinterpret_cast<const UChar*>(character.utf16()), int32_t(character.size()));
    {
        const QMutexLocker lock(&mutex); // a transliterator is not safe to share between threads
        latin->transliterate(value);
    }
    const QString letters(reinterpret_cast<const QChar*>(value.getBuffer()), value.length());
    return letters == character ? QString() : letters;
}

} // namespace

bool CodePageHolds(char32_t c)
{
    return c < 0x10000 && !QChar::isSurrogate(c) && HeldCharacters().test(c);
}

FittedText FitToCodePage(const QString& text)
{
    if (AllHeld(text))
        return {text, 0};
    return FitToCharacterSet(text, HeldByWindows1250);
}

FittedText FitToCharacterSet(const QString& text, const CharacterHeld& holds)
{
    FittedText fitted;
    fitted.text.reserve(text.size());
    // A lone surrogate reads as U+FFFD here, so it too becomes "?".
    for (const uint code : text.toUcs4()) {
        const QString character = Character(code);
        if (code != 0xFFFD && holds(character)) {
            fitted.text += character;
            continue;
        }
        ++fitted.replaced;
        QString nearest = Nearest(code, holds);
        if (nearest.isEmpty()) {
            nearest = Transliterated(character);
            if (!AllHeldBy(nearest, holds))
                nearest.clear();
        }
        fitted.text += nearest.isEmpty() ? QStringLiteral("?") : nearest;
    }
    return fitted;
}

} // namespace beacon
