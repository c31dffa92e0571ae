#pragma once

#include <cstdint>

class QString;

// The catalogue's generated data (app/l10n/gen/catalogue_*.cpp, made by tools/l10n/gen_l10n.py). Internal to
// app/l10n: code that shows texts uses the typed keys of l10n/gen/keys/<area>.h. Plain arrays, so the generated
// files compile without the toolkit's headers.

// The message programs' instructions: L10nOp in l10n/app_localizations.h.

// One language's messages: read-only, in the program's data for the whole run.
struct L10nLanguageData
{
    const char *code;        // "en"
    const char16_t *pool;    // every literal piece, UTF-16
    const std::uint32_t *program;  // the messages
    const std::uint32_t *entries;  // where each key's message starts in program, in key order
};

// The keys by name and their argument kinds, for callers that name a key at run time (QML).
struct L10nKeyIndex
{
    int keyCount;
    const char *names;           // the key names in key (sorted) order, each ended by a NUL
    const std::uint32_t *nameOffsets;  // where each key's name starts in names
    const char *kinds;           // argument kinds, one letter each ('i' int, 's' String, 'o' Object), NUL-ended
    const std::uint16_t *kindOffsets;  // where each key's kinds start in kinds
};

extern const L10nKeyIndex l10nKeyIndex;

// The data of an offered language code ("de"), none for any other code.
const L10nLanguageData *l10nLanguageData(const QString &code);
