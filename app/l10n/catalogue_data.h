#pragma once

#include <QString>
#include <QStringList>

// The catalogue's generated data (app/l10n/gen/catalogue_*.cpp, made by tools/l10n/gen_l10n.py). Internal to
// app/l10n: code that shows texts uses the typed keys of l10n/gen/keys/<area>.h.

// The instructions of a message program: 32-bit words, the operand above the low 8 bits.
//   Text   (length << 8 | 1), pool offset   a literal piece of the pool
//   Arg    (index << 8 | 2)                  an argument: an int as plain digits, a String as is, an Object by
//                                             its text form
//   Number (index << 8 | 3)                  an int argument in the locale's grouped pattern
//   Plural (index << 8 | 4), form mask, the start of each form present (zero, one, two, few, many, other order),
//          the continuation after the plural
//   End    0                                 ends a message and each plural form
enum class L10nOp : quint32 { End = 0, Text = 1, Arg = 2, Number = 3, Plural = 4 };

// One language's messages: read-only, in the program's data for the whole run.
struct L10nLanguageData
{
    const char *code;        // "en"
    const char16_t *pool;    // every literal piece, UTF-16
    const quint32 *program;  // the messages
    const quint32 *entries;  // where each key's message starts in program, in key order
};

// The keys by name and their argument kinds, for callers that name a key at run time (QML).
struct L10nKeyIndex
{
    int keyCount;
    const char *names;           // the key names in key (sorted) order, each ended by a NUL
    const quint32 *nameOffsets;  // where each key's name starts in names
    const char *kinds;           // argument kinds, one letter each ('i' int, 's' String, 'o' Object), NUL-ended
    const quint16 *kindOffsets;  // where each key's kinds start in kinds
};

extern const L10nKeyIndex l10nKeyIndex;

// The data of an offered language code ("de"), none for any other code.
const L10nLanguageData *l10nLanguageData(const QString &code);

// The offered catalogue languages, in lookup order.
QStringList l10nOfferedLanguageCodes();
