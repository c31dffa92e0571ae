#pragma once

#include "features/story/domain/story_records.h"
#include "features/story/domain/story_horizon.h"
#include "features/story/notes/character_notes.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// One person, place or thing of the codex, as far as the reader's horizon tells of it.
struct CodexEntry {
    QString key; // the lower-cased name it was first collected under
    QString name;
    QString kind;
    QStringList aliases;
    QString description;
    std::optional<int> firstSeen;
    std::optional<int> lastSeen;
    int mentions = 0;
    std::optional<QString> portraitPath; // a file name in the portrait store
    std::optional<CharacterNote> note;

    // Trimmed and lower-cased, equal to the lower-cased name or an alias; an empty text never matches.
    bool matches(const QString &text) const;
    // The joined note's text when it is not blank, else the description.
    QString subtitle() const;
    bool operator==(const CodexEntry &) const = default;
};

enum class CodexGroup { people, places, factions, techniques, other };
QString codexGroupName(CodexGroup group);
CodexGroup codexGroupOf(const QString &kind);
// The groups in chip order.
const QList<CodexGroup> &codexGroups();

struct CodexCastMember {
    QStringList aliases;
    int lastSeenChapter = -1;
    QString name;
    std::optional<QString> portraitPath;
};

struct CodexGlossaryTerm {
    std::optional<int> firstChapterIdx;
    QString kind;
    QString name;
    QString note;
};

// What the codex was built from and what it holds; a profile sheet works on the same record as its list.
struct StoryCodex {
    QMap<int, ChapterDigest> digests;
    QList<CodexEntry> entries;
    StoryHorizon horizon;
};

// Digest entities in chapter order, then glossary terms first seen inside the horizon, then cast members seen
// inside it; names and aliases fold entries together.
QList<CodexEntry> buildCodex(const QList<CodexCastMember> &cast, const QMap<int, ChapterDigest> &digests,
                             const QList<CodexGlossaryTerm> &glossary, const StoryHorizon &horizon);
// Joins each note to the first entry without a note that it touches, or adds it as an entry of its own.
QList<CodexEntry> mergeCodexNotes(const QList<CodexEntry> &entries, const QList<CharacterNote> &notes);
QList<CodexEntry> sortCodexRecent(QList<CodexEntry> entries);
QList<CodexEntry> sortCodexFrequent(QList<CodexEntry> entries);
// The chapters inside the horizon whose digests name the entry, ascending.
QList<int> codexChaptersOf(const CodexEntry &entry, const QMap<int, ChapterDigest> &digests, const StoryHorizon &horizon);
// At most three other entries, by the number of chapters they share with the entry.
QList<CodexEntry> codexOftenWith(const CodexEntry &entry, const QList<CodexEntry> &entries,
                                 const QMap<int, ChapterDigest> &digests, const StoryHorizon &horizon);
// The cast's stored aliases JSON, leniently.
QStringList codexCastAliases(const std::optional<QString> &json);

// The chapters a profile draws on: the first three and the last ten that name the entry.
QList<int> codexProfileChapters(const QList<int> &chapters);
QString codexProfilePrompt(const QString &excerpts, const CodexEntry &entry, int chapterNumber, const QString &langLabel);
// A stored profile is offered an update once the horizon is more than 30 chapters past it.
bool codexProfileStale(std::optional<int> throughIdx, const StoryHorizon &horizon);
