/*
 * Splits text into user-perceived characters, tests them for letters and scripts, and picks the
 * one character that marks the pivot of a flash. Both pivot functions gather the ranges of the
 * letters through lettersOf and then choose an index into that list, so punctuation between
 * letters does not shift the count. Offsets are code units relative to the view passed in, and
 * nothing is remembered between calls.
 */
#include "features/reader/rsvp/rsvp_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// Calls f(codePoint) for each code point of the text until f returns true; reports whether one did.
template <typename F>
bool anyCodePoint(QStringView text, F f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        // A surrogate without its partner is passed on as its own value, so broken text neither
        // ends the walk nor causes a read past the end.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (f(cp))
            return true;
    }
    return false;
}

bool letterCodePoint(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool cjkCodePoint(char32_t cp)
{
    const QChar::Script script = QChar::script(cp);
    return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
}

// The letter ranges stand in text order; cjk counts those that are CJK letters and stays 0 for
// plain ASCII.
struct LetterRun {
    QVarLengthArray<RsvpPivot, 32> letters;
    int cjk = 0;
};

LetterRun lettersOf(QStringView text)
{
    LetterRun run;
    run.letters.reserve(text.size());
    if (isRsvpPlainAscii(text)) {
        for (int i = 0; i < int(text.size()); ++i)
            if (isRsvpAsciiLetter(text[i].unicode()))
                run.letters.append({i, i + 1});
        return run;
    }
    for (const RsvpGrapheme &g : rsvpGraphemes(text)) {
        const QStringView ch = text.mid(g.start, g.length);
        if (!isRsvpLetter(ch))
            continue;
        run.letters.append({g.start, g.start + g.length});
        if (isRsvpCjk(ch))
            ++run.cjk;
    }
    return run;
}

// Index into the letters, not into the characters: "reading" has 7 letters and gets index 2, the
// "a".
int pivotIndexForLetterCount(qsizetype n)
{
    if (n <= 1)
        return 0;
    if (n <= 5)
        return 1;
    if (n <= 9)
        return 2;
    if (n <= 13)
        return 3;
    return 4;
}

} // namespace

RsvpGraphemes rsvpGraphemes(QStringView text)
{
    RsvpGraphemes out;
    if (text.isEmpty())
        return out;
    // Plain ASCII letters never combine with their neighbours except CR LF; skip the boundary finder for them.
    if (isRsvpPlainAscii(text)) {
        out.reserve(text.size());
        for (int i = 0; i < int(text.size()); ++i)
            out.append({i, 1});
        return out;
    }
    out.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    int from = 0;
    // The finder reports -1 once it has passed the end, which stops the loop.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        out.append({from, int(at) - from});
        from = int(at);
    }
    // Covers a tail the finder left over, so the ranges span the whole text without gaps.
    if (from < text.size())
        out.append({from, int(text.size()) - from});
    return out;
}

bool isRsvpLetter(QStringView character)
{
    if (character.size() == 1 && character[0].unicode() < 0x80)
        return isRsvpAsciiLetter(character[0].unicode());
    return anyCodePoint(character, letterCodePoint);
}

bool isRsvpCjk(QStringView character)
{
    if (character.size() == 1 && character[0].unicode() < 0x80)
        return false;
    // Both tests are needed: a CJK radical symbol is of Han script but its category is a symbol,
    // so it is no letter.
    return isRsvpLetter(character) && anyCodePoint(character, cjkCodePoint);
}

bool isRsvpUnsegmented(QStringView character)
{
    return anyCodePoint(character, [](char32_t cp) {
        const QChar::Script s = QChar::script(cp);
        return s == QChar::Script_Thai || s == QChar::Script_Lao || s == QChar::Script_Khmer ||
               s == QChar::Script_Myanmar;
    });
}

bool isEcmaSpaceOutsideAscii(char16_t c)
{
    switch (c) {
    case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

RsvpPivot rsvpPivotRange(QStringView text, bool rtl)
{
    if (text.isEmpty())
        return {};
    const LetterRun run = lettersOf(text);
    const auto n = run.letters.size();
    if (n == 0) {
        const RsvpGraphemes chars = rsvpGraphemes(text);
        return {0, chars.first().length};
    }
    // Text that is at least half CJK takes its middle letter: 3 CJK of 6 letters give index 2.
    // With 2 of 5 the length table decides and gives index 1.
    const int i = 2 * run.cjk < n ? pivotIndexForLetterCount(n) : int((n - 1) / 2);
    // Right-to-left mirrors the index: 7 letters with index 2 take letter 4.
    return run.letters.at(rtl ? n - 1 - i : i);
}

RsvpPivot rsvpChunkPivotRange(QStringView text, bool rtl)
{
    const LetterRun run = lettersOf(text);
    const auto n = run.letters.size();
    // Text without letters, the empty one included, gets its answer from rsvpPivotRange.
    if (n == 0)
        return rsvpPivotRange(text, rtl);
    // 10 letters give floor(3.5), index 3; a single letter gives 0.
    const qsizetype k = std::clamp<qsizetype>(qsizetype(std::floor(double(n) * 0.35)), 0, n - 1);
    return run.letters.at(rtl ? n - 1 - k : k);
}
