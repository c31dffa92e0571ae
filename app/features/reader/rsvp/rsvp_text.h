#pragma once

#include <QList>
#include <QVarLengthArray>
#include <QString>
#include <QStringView>

// The character tests of speed reading. A "character" is an extended grapheme cluster; a letter is a character
// holding a code point of category L or N (any script); a CJK letter is a letter holding a Han, Hiragana or
// Katakana code point by the Script property (not Script_Extensions: the prolonged sound mark U+30FC is Common
// and so is no CJK letter). The word, sentence and clause tests follow ECMAScript's classes, written out.

struct RsvpPivot {
    int start = 0;
    int end = 0;
    bool operator==(const RsvpPivot &) const = default;
};

// One user-perceived character of a text: its code-unit offset and length.
struct RsvpGrapheme {
    int start = 0;
    int length = 0;
};
// Words are short: their characters stay off the heap.
using RsvpGraphemes = QVarLengthArray<RsvpGrapheme, 32>;
RsvpGraphemes rsvpGraphemes(QStringView text);

// Plain ASCII without CR: every code unit is a character of its own, no letter is CJK, and the letters are
// the ASCII letters and digits. Most words of most chapters are such text, and take the short ways below.
inline bool isRsvpPlainAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80 || c.unicode() == u'\r')
            return false;
    return true;
}
inline bool isRsvpAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isRsvpLetter(QStringView character);
bool isRsvpCjk(QStringView character);
// A character of Thai, Lao, Khmer or Myanmar script (the scripts written without spaces between words).
bool isRsvpUnsegmented(QStringView character);

// ECMAScript white space and line terminators (what "\s" matches): tab, VT, FF, space, U+00A0, U+FEFF, every
// space separator, LF, CR, U+2028 and U+2029.
bool isEcmaSpaceOutsideAscii(char16_t c);
inline bool isEcmaSpace(char16_t c)
{
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return isEcmaSpaceOutsideAscii(c);
}

// Pivot of one word or word piece: the letter at the optimal recognition point, counted from the end in a
// right-to-left text; 0..0 for an empty text, the first character when there is no letter.
RsvpPivot rsvpPivotRange(QStringView text, bool rtl);
// Pivot of a flash of several words: the letter 35 % into its letters.
RsvpPivot rsvpChunkPivotRange(QStringView text, bool rtl);
