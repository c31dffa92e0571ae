#pragma once

#include "features/dictionary/domain/dictionary_model.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// What the entry view shows of one result, as plain values for QML. Texts stay plain: the gloss markup
// escapes every piece it is given.

// The pronunciations of all entries, each text once, with its tags ("/ræn/  US, UK").
QVariantList dictionaryPronunciationLines(const DictionaryResult &result);
// The first 8 forms of all entries, each word once with the tags of its first appearance: [{word, label}].
QVariantList dictionaryFormChips(const DictionaryResult &result);
// The entries with their senses flattened (a sense, then its subsenses, depth first), each base word under the
// first entry that names it: [{partOfSpeech, senses: [{number, depth, tags, definition, rangeStart, rangeEnd,
// examples, quotes: [{text, reference}], synonyms, antonyms}], baseWords, synonyms, antonyms}]. Word lists keep
// their first 12 words; a sense without a base-word range has rangeStart = rangeEnd = -1.
QVariantList dictionaryEntryRows(const DictionaryResult &result);
// The preview of a base word: up to three senses that are not forms of another word, with their part of
// speech where it changes ([{partOfSpeech, definition}]); empty when there is nothing to preview.
QVariantList dictionaryBaseCardSenses(const DictionaryResult &base);
// "Source: Wiktionary  ·  CC BY-SA 4.0" from the already formatted source part and the licence; "" for none.
QString dictionarySourceLine(const QString &sourcePart, const QString &licenseName);

// A gloss as rich text: the prefix, the text and the suffix escaped, the base-word range (none when
// rangeStart < 0) in the accent colour and underlined. The document's characters are those of
// prefix + text + suffix, so a position in it can be handed to `dictionaryGlossHit`.
QString dictionaryGlossHtml(const QString &text, int rangeStart, int rangeEnd, const QString &prefix,
                            const QString &suffix, const QString &accent);
// What a tap at `position` (a character index in prefix + text) reaches: {word, base: true} for a base word of
// the range (tappable whatever `tappable` says), {word, base: false} for a word of the text when tappable,
// else an empty map.
QVariantMap dictionaryGlossHit(const QString &text, int position, int rangeStart, int rangeEnd, int prefixLength,
                               bool tappable);
