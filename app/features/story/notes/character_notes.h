#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A reader's own note on a person, place or other named thing of one novel, identified by its name key.
struct CharacterNote {
    QString name; // cleaned; never empty once stored
    QStringList aliases;
    QString kind = QStringLiteral("character");
    QString note; // trimmed, at most kCharacterNoteMaxLength once stored
    std::optional<int> chapterIdx; // where the note was first made

    QString key() const;
    // Whether the text names this note: its key is the name's key or one alias's key.
    bool matches(const QString &text) const;
    bool operator==(const CharacterNote &) const = default;
};

inline constexpr int kCharacterNoteMaxLength = 2000;

// White space collapsed, surrounding punctuation and one trailing possessive ("Mara’s.") dropped.
QString cleanCharacterName(const QString &text);
// The cleaned name lower-cased: "MARA", "mara" and "Mara’s" share the key "mara".
QString characterNameKey(const QString &text);
// The first note whose key, or one of whose alias keys, is the text's key.
std::optional<CharacterNote> findCharacterNote(const QList<CharacterNote> &notes, const QString &text);
// Other names separated by commas (Latin, Arabic, ideographic, full-width) or semicolons, each cleaned; the
// name itself and repeats (by key) are dropped, the first form written wins.
QStringList parseCharacterAliases(const QString &text, const QString &name);
// One line, a non-empty cleaned name of at most 40 code points and at most six words.
bool isCharacterNoteCandidate(const QString &selected);

// The stored aliases JSON read leniently: the text elements of an array, nothing for anything else.
QStringList decodeNameList(const QString &json);
QString encodeNameList(const QStringList &names);
