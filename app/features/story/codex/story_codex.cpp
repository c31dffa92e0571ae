/*
 * Folds chapter digests, glossary terms and cast members into one list of entries that stays
 * inside the reader's horizon, joins the reader's notes to that list, and derives sort orders,
 * chapter lists, frequent companions and profile prompts from it. buildCodex comes first and
 * gathers everything in a Collector, which finds an entry by its key or by a further name;
 * mergeCodexNotes then works on the finished list. Names are looked up in lower case, and no codex
 * data outlives a call.
 */
#include "features/story/codex/story_codex.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// An entry while it is still being gathered. Its key is held by the collector's map, and entries()
// puts the two together.
struct Acc {
    QString name;
    QString kind;
    std::optional<int> first;
    std::optional<int> last;
    QStringList aliases; // insertion order, exact texts
    QString description;
    int mentions = 0;
    std::optional<QString> portrait;

    // Compares exact texts, so two spellings that differ only in case are both kept.
    void addAlias(const QString &alias)
    {
        if (!aliases.contains(alias))
            aliases.append(alias);
    }
};

// Keeps entries by key, the order in which they were created, and an index from further names to
// keys. Each indexed key must have an entry, which holds because buildCodex creates the entry
// before it registers names for it.
class Collector
{
public:
    // The key of the entry a name, or else one of the aliases, belongs to.
    std::optional<QString> find(const QString &name, const QStringList &aliases = {}) const
    {
        QStringList all{name};
        all += aliases;
        // The name is tried before the aliases, and for each text a key wins over an indexed name.
        // With an entry "li wei" also indexed as "master li", looking up "Master Li" gives "li
        // wei".
        for (const QString &text : all) {
            const QString lower = text.toLower();
            if (m_entries.contains(lower))
                return lower;
            const auto named = m_names.constFind(lower);
            if (named != m_names.cend())
                return *named;
        }
        return std::nullopt;
    }
    bool has(const QString &key) const { return m_entries.contains(key); }
    // Only for a key that exists: QHash would insert an empty value for an unknown one, and
    // entries() would not list it because m_order lacks it.
    Acc &at(const QString &key) { return m_entries[key]; }
    // Only for a new key, since a second call would list the entry twice. Use the returned
    // reference before the next creation, as inserting may move the stored values.
    Acc &create(const QString &key, const QString &name, const QString &kind, std::optional<int> chapter)
    {
        m_order.append(key);
        Acc &acc = m_entries[key];
        acc.name = name;
        acc.kind = kind;
        acc.first = chapter;
        acc.last = chapter;
        return acc;
    }
    // The first entry to claim a name keeps it, so an alias shared by two entries leads to the one
    // that claimed it earlier.
    void name(const QString &text, const QString &key)
    {
        const QString lower = text.toLower();
        if (!m_names.contains(lower))
            m_names.insert(lower, key);
    }
    QList<CodexEntry> entries() const
    {
        QList<CodexEntry> out;
        out.reserve(m_order.size());
        // QHash has no dependable iteration order; m_order gives the order of creation, which
        // later decides ties in the stable sorts.
        for (const QString &key : m_order) {
            const Acc &a = m_entries.value(key);
            CodexEntry e;
            e.key = key;
            e.name = a.name;
            e.kind = a.kind;
            e.aliases = a.aliases;
            e.description = a.description;
            e.firstSeen = a.first;
            e.lastSeen = a.last;
            e.mentions = a.mentions;
            e.portraitPath = a.portrait;
            out.append(e);
        }
        return out;
    }

private:
    QHash<QString, Acc> m_entries;
    QStringList m_order;
    QHash<QString, QString> m_names;
};

// Asks in both directions, because an alternative name may be known to the note alone or to the
// entry alone.
bool noteTouches(const CharacterNote &note, const CodexEntry &entry)
{
    if (entry.matches(note.name) || note.matches(entry.name))
        return true;
    for (const QString &alias : note.aliases) {
        if (entry.matches(alias))
            return true;
    }
    for (const QString &alias : entry.aliases) {
        if (note.matches(alias))
            return true;
    }
    return false;
}

// Everything in the set is lower case, so callers must lower-case a text before looking it up.
QSet<QString> namesOfEntry(const CodexEntry &entry)
{
    QSet<QString> names{entry.key};
    for (const QString &alias : entry.aliases)
        names.insert(alias.toLower());
    return names;
}

// Places an entry without a last chapter behind one last seen in chapter 0.
int lastOrMinus(const CodexEntry &e)
{
    return e.lastSeen.value_or(-1);
}

} // namespace

bool CodexEntry::matches(const QString &text) const
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return false;
    if (t == name.toLower())
        return true;
    return std::any_of(aliases.cbegin(), aliases.cend(), [&t](const QString &a) { return a.toLower() == t; });
}

QString CodexEntry::subtitle() const
{
    if (note && !note->note.trimmed().isEmpty())
        return note->note.trimmed();
    return description;
}

QString codexGroupName(CodexGroup group)
{
    switch (group) {
    case CodexGroup::people: return QStringLiteral("people");
    case CodexGroup::places: return QStringLiteral("places");
    case CodexGroup::factions: return QStringLiteral("factions");
    case CodexGroup::techniques: return QStringLiteral("techniques");
    case CodexGroup::other: return QStringLiteral("other");
    }
    // Serves values outside the enumeration. As the switch has no default case, a compiler can
    // warn when a new group has no name.
    return QStringLiteral("other");
}

// Kinds are compared exactly, including case, and an unknown kind lands in the last group instead
// of failing.
CodexGroup codexGroupOf(const QString &kind)
{
    if (kind == QLatin1String("character"))
        return CodexGroup::people;
    if (kind == QLatin1String("place"))
        return CodexGroup::places;
    if (kind == QLatin1String("org"))
        return CodexGroup::factions;
    if (kind == QLatin1String("skill") || kind == QLatin1String("rank"))
        return CodexGroup::techniques;
    return CodexGroup::other;
}

const QList<CodexGroup> &codexGroups()
{
    static const QList<CodexGroup> groups{CodexGroup::people, CodexGroup::places, CodexGroup::factions,
                                          CodexGroup::techniques, CodexGroup::other};
    return groups;
}

// The order of the passes sets precedence: digests decide key and name, while glossary and cast
// only fill gaps in an entry they find or add one that is absent.
QList<CodexEntry> buildCodex(const QList<CodexCastMember> &cast, const QMap<int, ChapterDigest> &digests,
                             const QList<CodexGlossaryTerm> &glossary, const StoryHorizon &horizon)
{
    Collector c;
    // QMap runs in ascending chapter order, so the first digest with an entry fixes its first
    // chapter and each later one moves its last chapter forward.
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        const int chapter = it.key();
        if (!horizon.reaches(chapter))
            continue;
        for (const DigestEntity &e : it->entities) {
            // An entity already known under another name is counted on the existing entry; only an
            // unknown one gets its own lower-cased name as key.
            const QString key = c.find(e.name, e.aliases).value_or(e.name.toLower());
            Acc &acc = c.has(key) ? c.at(key) : c.create(key, e.name, e.kind, chapter);
            // A specific kind replaces "other" once; after that, a different kind from a later
            // digest changes nothing.
            if (acc.kind == QLatin1String("other") && e.kind != QLatin1String("other"))
                acc.kind = e.kind;
            for (const QString &alias : e.aliases) {
                if (alias.toLower() != key)
                    acc.addAlias(alias);
            }
            // The latest chapter with a note wins, so the description keeps up with the story as
            // far as the horizon. An empty note leaves the earlier text.
            if (!e.note.isEmpty())
                acc.description = e.note;
            acc.last = chapter;
            // Counts entities, not chapters: two entities of one digest that fold into the same
            // entry add 2.
            acc.mentions += 1;
            // Makes this chapter's names findable for later digests and for the glossary and cast
            // passes.
            c.name(e.name, key);
            for (const QString &alias : e.aliases)
                c.name(alias, key);
        }
    }

    for (const CodexGlossaryTerm &t : glossary) {
        if (!horizon.allowsFirstSeen(t.firstChapterIdx))
            continue;
        const std::optional<QString> found = c.find(t.name);
        if (!found) {
            // The first chapter also stands as the last one known. Mentions stay 0, which puts the
            // term behind every digest entry in the frequent order.
            Acc &acc = c.create(t.name.toLower(), t.name, t.kind, t.firstChapterIdx);
            if (!t.note.isEmpty())
                acc.description = t.note;
            continue;
        }
        Acc &acc = c.at(*found);
        if (acc.description.isEmpty() && !t.note.isEmpty())
            acc.description = t.note;
        if (acc.kind == QLatin1String("other"))
            acc.kind = t.kind;
    }

    for (const CodexCastMember &m : cast) {
        const std::optional<QString> found = c.find(m.name, m.aliases);
        if (!found) {
            // A negative chapter, the default, means the member has no known sighting to hold
            // against the horizon, so it gets no entry of its own.
            if (m.lastSeenChapter < 0 || !horizon.reaches(m.lastSeenChapter))
                continue;
            // The cast tells only the last sighting, so the first chapter stays unset.
            Acc &acc = c.create(m.name.toLower(), m.name, QStringLiteral("character"), std::nullopt);
            acc.last = m.lastSeenChapter;
            for (const QString &alias : m.aliases)
                acc.addAlias(alias);
            acc.portrait = m.portraitPath;
            continue;
        }
        Acc &acc = c.at(*found);
        // When several cast members fold into one entry, the first portrait found stays.
        if (!acc.portrait)
            acc.portrait = m.portraitPath;
    }
    return c.entries();
}

QList<CodexEntry> mergeCodexNotes(const QList<CodexEntry> &entries, const QList<CharacterNote> &notes)
{
    if (notes.isEmpty())
        return entries;
    QList<CodexEntry> out = entries;
    for (const CharacterNote &note : notes) {
        // An entry takes one note at most. A second note touching it goes on to the next match, or
        // becomes an entry of its own.
        const auto touched = std::find_if(out.begin(), out.end(),
                                          [&note](const CodexEntry &e) { return !e.note && noteTouches(note, e); });
        if (touched == out.end()) {
            CodexEntry e;
            e.key = characterNameKey(note.name);
            e.name = note.name;
            e.kind = note.kind;
            e.aliases = note.aliases;
            e.lastSeen = note.chapterIdx;
            e.note = note;
            out.append(e);
            continue;
        }
        CodexEntry &e = *touched;
        // A copy from before the join, so that the tests below ask what the entry already knew and
        // not what this note has just added.
        const CodexEntry before = e;
        // The reader's kind overrides the collected one, while key, name and description stay as
        // they were.
        e.kind = note.kind;
        if (!e.lastSeen)
            e.lastSeen = note.chapterIdx;
        if (!before.matches(note.name))
            e.aliases.append(note.name);
        for (const QString &alias : note.aliases) {
            if (!before.matches(alias))
                e.aliases.append(alias);
        }
        e.note = note;
    }
    return out;
}

QList<CodexEntry> sortCodexRecent(QList<CodexEntry> entries)
{
    // Mentions settle equal chapters, and full ties keep their incoming order.
    std::stable_sort(entries.begin(), entries.end(), [](const CodexEntry &a, const CodexEntry &b) {
        if (lastOrMinus(a) != lastOrMinus(b))
            return lastOrMinus(a) > lastOrMinus(b);
        return a.mentions > b.mentions;
    });
    return entries;
}

QList<CodexEntry> sortCodexFrequent(QList<CodexEntry> entries)
{
    // An entry with 5 mentions last seen in chapter 2 precedes one with 3 mentions last seen in
    // chapter 40; the recent order turns them round.
    std::stable_sort(entries.begin(), entries.end(), [](const CodexEntry &a, const CodexEntry &b) {
        if (a.mentions != b.mentions)
            return a.mentions > b.mentions;
        return lastOrMinus(a) > lastOrMinus(b);
    });
    return entries;
}

QList<int> codexChaptersOf(const CodexEntry &entry, const QMap<int, ChapterDigest> &digests, const StoryHorizon &horizon)
{
    const QSet<QString> names = namesOfEntry(entry);
    QList<int> chapters;
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        // A horizon of -1 lets no chapter through.
        if (it.key() < 0 || it.key() > horizon.chapterIdx)
            continue;
        const bool named = std::any_of(it->entities.cbegin(), it->entities.cend(), [&names](const DigestEntity &e) {
            if (names.contains(e.name.toLower()))
                return true;
            return std::any_of(e.aliases.cbegin(), e.aliases.cend(),
                               [&names](const QString &a) { return names.contains(a.toLower()); });
        });
        if (named)
            chapters.append(it.key());
    }
    return chapters;
}

QList<CodexEntry> codexOftenWith(const CodexEntry &entry, const QList<CodexEntry> &entries,
                                 const QMap<int, ChapterDigest> &digests, const StoryHorizon &horizon)
{
    const auto present = [](const CodexEntry &e, const QSet<QString> &names) {
        if (names.contains(e.key))
            return true;
        return std::any_of(e.aliases.cbegin(), e.aliases.cend(), [&names](const QString &a) { return names.contains(a.toLower()); });
    };
    QHash<QString, int> counts;
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        if (it.key() < 0 || it.key() > horizon.chapterIdx)
            continue;
        QSet<QString> names;
        for (const DigestEntity &e : it->entities)
            names.insert(e.name.toLower());
        if (!present(entry, names))
            continue;
        for (const CodexEntry &other : entries) {
            // Adds one for each shared chapter, however many of the entry's names occur in it.
            if (other.key != entry.key && present(other, names))
                counts[other.key] += 1;
        }
    }
    QList<CodexEntry> partners;
    // Walks the list instead of the hash, so partners with equal counts keep the order of the
    // given entries.
    for (const CodexEntry &other : entries) {
        if (counts.contains(other.key))
            partners.append(other);
    }
    std::stable_sort(partners.begin(), partners.end(), [&counts](const CodexEntry &a, const CodexEntry &b) {
        return counts.value(a.key) > counts.value(b.key);
    });
    return partners.mid(0, 3);
}

QStringList codexCastAliases(const std::optional<QString> &json)
{
    return json ? decodeNameList(*json) : QStringList();
}

QList<int> codexProfileChapters(const QList<int> &chapters)
{
    // Up to 13 chapters the first three and last ten would meet or overlap, so the list is used
    // whole. With 20 chapters, positions 0 to 2 and 10 to 19 are taken.
    if (chapters.size() <= 13)
        return chapters;
    QList<int> chosen = chapters.mid(0, 3);
    chosen += chapters.mid(chapters.size() - 10);
    return chosen;
}

// Expects a one-based chapter number; storyProfile passes the horizon's index plus one.
QString codexProfilePrompt(const QString &excerpts, const CodexEntry &entry, int chapterNumber, const QString &langLabel)
{
    const QString n = QString::number(chapterNumber);
    QString prompt = QStringLiteral("A reader of a novel has read up to chapter ") + n + QStringLiteral(". Write, in ")
        + langLabel + QStringLiteral(", a short profile of ") + entry.name;
    if (!entry.aliases.isEmpty())
        prompt += QStringLiteral(" (also called ") + entry.aliases.join(QStringLiteral(", ")) + QLatin1Char(')');
    prompt += QStringLiteral(" for them, from the excerpts below only.\n\nRules:\n- 3 or 4 sentences, at most 80 "
                             "words: who or what this is, what they have done that matters, and where things stand "
                             "as of chapter ")
        + n
        + QStringLiteral(".\n- Use only the excerpts. Never guess or hint at what happens later.\n- No chapter "
                         "numbers, no headers, no preamble. Output only the profile.\n\nEXCERPTS:\n")
        + excerpts;
    return prompt;
}

bool codexProfileStale(std::optional<int> throughIdx, const StoryHorizon &horizon)
{
    // A profile through chapter 20 is still current at horizon 50, as 30 is not more than 30, and
    // stale at 51. Without a stored chapter it is never stale.
    return throughIdx && horizon.chapterIdx - *throughIdx > 30;
}
