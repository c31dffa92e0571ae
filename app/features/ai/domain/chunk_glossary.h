#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class AppScope;

// What chapter translation needs of a novel's glossary. The glossary area owns the glossary itself; until it
// installs its source (ChunkGlossarySource) no chapter has one, so prompts carry no glossary and ask for no
// term list.
enum class GlossaryKind { character, place, org, skill, rank, item, other };
QString glossaryKindName(GlossaryKind kind);
// A kind from a stored or proposed name ("Sect" → org, "weapon" → item); anything unknown is other.
GlossaryKind glossaryKindFromName(const QString &name);

enum class GlossaryOrigin { ai, user };

// A term of a novel's glossary: how its source is rendered in translations, and what the glossary keeps about
// it (the prompt uses source, target and kind).
struct GlossaryTerm {
    QString source;
    QString target;
    GlossaryKind kind = GlossaryKind::other;
    QString note;
    GlossaryOrigin origin = GlossaryOrigin::ai;
    bool locked = false;  // saved by the reader: kept when the terms of an excerpt must be cut
    bool ignored = false; // never sent, never fixes text, never brought back by the model
    bool unseen = false;  // proposed by the model, not yet seen in the glossary sheet
    bool fixPrevious = true;
    QStringList previous; // earlier renderings, oldest first
    std::optional<int> firstChapterIdx;
    int hits = 0;
    bool operator==(const GlossaryTerm &) const = default;
};
// A term the model proposed for the glossary.
using GlossaryCandidate = GlossaryTerm;

class ChunkGlossary
{
public:
    virtual ~ChunkGlossary() = default;
    // The novel's active terms in the language that occur in the chunk.
    virtual QCoro::Task<QList<GlossaryTerm>> termsFor(QString chunk) = 0;
    // Stores the proposed terms and records the use of the listed ones (nothing when both are empty).
    virtual QCoro::Task<> absorb(QList<GlossaryCandidate> found, QList<GlossaryTerm> used) = 0;
};

class ChunkGlossarySource
{
public:
    virtual ~ChunkGlossarySource() = default;
    static ChunkGlossarySource &instance();
    static std::unique_ptr<ChunkGlossarySource> create(AppScope &);
    // The glossary of a novel and language for one chapter, none when it is off (always, until the glossary
    // area fills this).
    virtual QCoro::Task<std::shared_ptr<ChunkGlossary>> open(QString novelKey, QString lang, int chapterIdx);
    // The novel's terms in the language that occur in the text (titles and metadata prompts); none while the
    // glossary is off, and always none until the glossary area fills this.
    virtual QCoro::Task<QList<GlossaryTerm>> lookupTerms(QString novelKey, QString lang, QString text);
    // Whether the novel's glossary is in use (the remote switch and the novel's own setting); false until the
    // glossary area fills this.
    virtual QCoro::Task<bool> enabledFor(QString novelKey);
};

inline constexpr const char *kTermsMarker = "<<<TERMS>>>";

// "" for no terms; else the GLOSSARY heading and one "source → target (kind)" line per term.
QString glossaryPromptSection(const QList<GlossaryTerm> &terms);
// How the model appends the names it used that the glossary lacks.
QString glossaryAppendixInstructions();

struct TermsSplit {
    QList<GlossaryCandidate> found;
    QString text;
};
// Splits a reply at its last term-list marker; with `bareAllowed` a trailing run of "source|target|kind" lines
// counts as the list too. Candidates must occur in the chunk; at most 15. Never throws.
TermsSplit splitTermsAppendix(const QString &reply, bool bareAllowed, const QString &chunk);
