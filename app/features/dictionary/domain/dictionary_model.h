#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// A string field of a dictionary answer that holds another JSON type: the whole answer is unreadable.
class DictionaryReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Pronunciation {
    QString text;
    QStringList tags;
    static std::optional<Pronunciation> fromJson(const QJsonObject &json); // none for a blank text
    bool operator==(const Pronunciation &) const = default;
};

struct WordForm {
    QString word;
    QStringList tags;
    static std::optional<WordForm> fromJson(const QJsonObject &json);
    bool operator==(const WordForm &) const = default;
};

struct Quote {
    QString text;
    QString reference;
    static std::optional<Quote> fromJson(const QJsonObject &json);
    bool operator==(const Quote &) const = default;
};

struct TextSpan {
    int start = 0;
    int end = 0;
    bool operator==(const TextSpan &) const = default;
};

struct DictionarySense {
    QString definition;
    QStringList tags;
    QStringList examples;
    QList<Quote> quotes;
    QStringList synonyms;
    QStringList antonyms;
    QList<DictionarySense> subsenses;

    static DictionarySense fromJson(const QJsonObject &json);
    // Tagged "form of" or "alt of".
    bool isFormOf() const;
    // The base-word part of a form-of definition ("plural of cat" → "cat").
    std::optional<TextSpan> formOfRange() const;
    // Look-up keys of the base words in that range.
    QStringList formOfTargets() const;
};

struct DictionaryEntry {
    QString partOfSpeech;
    QList<Pronunciation> pronunciations;
    QList<WordForm> forms;
    QList<DictionarySense> senses;
    QStringList synonyms;
    QStringList antonyms;

    static DictionaryEntry fromJson(const QJsonObject &json);
    // The targets of every sense, depth first, each once.
    QStringList formOfTargets() const;
};

struct DictionaryResult {
    QString word;
    QList<DictionaryEntry> entries;
    QString sourceLabel;
    QString licenseName;
    QJsonArray rawEntries; // the answer's entries as received, for saving

    bool isEmpty() const { return entries.isEmpty(); }
    // Throws DictionaryReadError for a string field of another type.
    static DictionaryResult fromJson(const QJsonObject &json);
    // A saved word's entries; empty (with the word) for text that is not JSON or does not read.
    static DictionaryResult fromEntriesJson(const QString &word, const QString &entriesJson);
    static DictionaryResult fromTranslation(const QString &word, const QString &translation);

    // At most two base words of the entries, the result's own word left out.
    QStringList formOfTargets() const;
    QString primaryPhonetic() const;
    QString primaryPartOfSpeech() const;
    QString primaryDefinition() const;
    QString toEntriesJson() const;
};

// The look-up form of a word: trimmed, lower-cased, inner white space as one blank, no leading non-letters
// and no trailing characters other than letters, apostrophes and hyphens.
QString normalizeHeadword(const QString &word);
// Without combining grave and acute accents, then normalised (words tapped or typed in the sheet).
QString formOfLookupKey(const QString &word);
// "pt-BR" → "pt"; the obsolete codes iw, in, ji and jw become he, id, yi and jv.
QString dictionaryLangOf(const QString &code);
// "cat and dog" → cat, dog.
QStringList splitFormOfBases(const QString &text);
// The sentence around a selected range, for a saved word.
QString contextSentenceAround(const QString &text, int start, int end);
// The short name of a source from its address ("Wiktionary", "Example" for en.example.org).
QString dictionarySourceLabel(const QString &address);
