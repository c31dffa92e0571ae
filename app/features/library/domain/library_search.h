#pragma once

#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "features/glossary/domain/term_rule.h"
#include "features/library/domain/search_folding.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

// One searchable item of the shelf: a novel, or a book under the reader key "book:" + its key.
struct LibrarySearchEntry
{
    QString readerKey;
    QString title;
    QString author;
    int chapterCount = 0;
    QDateTime lastActivity;
    std::optional<NovelLocal> novel;
    std::optional<UserBookLocal> book;
    // Folded title and author, filled when the entries are loaded so that a keystroke only compares (null:
    // folded when needed).
    QString foldedTitle;
    QString foldedAuthor;

    bool isBook() const { return book.has_value(); }
    // The key of the item's page: the book key without its prefix, or the novel key.
    QString key() const { return book ? book->bookKey : readerKey; }
};

// A range of UTF-16 units, end exclusive.
struct TextRange
{
    int start = 0;
    int end = 0;
    bool operator==(const TextRange &) const = default;
};

enum class LibraryMatchField { title, author };
QString toString(LibraryMatchField field);

struct LibraryEntryMatch
{
    LibrarySearchEntry entry;
    LibraryMatchField field = LibraryMatchField::title;
    TextRange range;
};

struct ChapterTitleMatch
{
    LibrarySearchEntry entry;
    int chapterIndex = 0;
    QString title;
    TextRange range;
};

// Where the folded query first occurs in the folded text, mapped back to the text; a match that starts or
// ends inside the fold of one character covers that whole character.
std::optional<TextRange> findLoose(const QString &text, const QString &query);

// Fills the folded title and author of an entry.
void foldEntry(LibrarySearchEntry &entry);
// Title matches in entry order, then author matches; an entry matches once, by title first.
QList<LibraryEntryMatch> matchEntries(const QList<LibrarySearchEntry> &entries, const QString &query);

// Every titled chapter of the library with its folded title. Folded titles sit in one UTF-8 buffer, each
// followed by a separator no folded query holds, so one byte scan over the buffer answers a query (a UTF-8
// substring match is a code-point substring match).
class ChapterTitleIndex
{
public:
    static constexpr int kHeldMatches = 100;

    ChapterTitleIndex() = default;
    // `entryOf[i]` is the position in `entries` of title i.
    static ChapterTitleIndex build(QList<LibrarySearchEntry> entries, QList<int> entryOf, QList<int> chapterIndexes,
                                   QList<QString> titles);

    qsizetype length() const { return m_titles.size(); }
    bool isEmpty() const { return m_titles.isEmpty(); }
    const LibrarySearchEntry &entry(qsizetype i) const { return (*m_entries)[m_entryOf[i]]; }
    int chapterIndex(qsizetype i) const { return m_chapterIndexes[i]; }
    const QString &title(qsizetype i) const { return m_titles[i]; }
    QString foldedTitle(qsizetype i) const;

    // At most 100 held matches (with highlights) and the number of titles that contain the query.
    std::pair<QList<ChapterTitleMatch>, int> match(const QString &query) const;

private:
    std::shared_ptr<const QList<LibrarySearchEntry>> m_entries = std::make_shared<const QList<LibrarySearchEntry>>();
    QList<int> m_entryOf;
    QList<int> m_chapterIndexes;
    QList<QString> m_titles;
    QByteArray m_folded;       // folded titles in UTF-8, each followed by the separator
    QList<qsizetype> m_starts; // where each folded title starts in m_folded
};

// ---- Text search over stored chapter files ----

struct SearchHit
{
    int chapterIndex = 0;
    int start = 0; // in the chapter text
    int end = 0;
    QString snippet;
    int snippetStart = 0; // of the match in the snippet
    int snippetEnd = 0;
    bool operator==(const SearchHit &) const = default;
};

struct ChapterFile
{
    int index = 0;
    QString path;
};

// The hits of a prepared query in one chapter's text, in text order, at most `limit`, never overlapping; none
// on image lines. Each carries a snippet cut at a sentence end or a space (with "…" where it was cut).
QList<SearchHit> findInChapter(const QString &text, const PreparedQuery &query, int chapterIdx, int limit);

// Reads each file as UTF-8 (unreadable or undecodable ones are skipped), applies the term rules and collects the
// hits in file order until `limit` hits were found; offsets point into the text after the rules. Safe in a
// background worker.
QList<SearchHit> searchFiles(const QList<ChapterFile> &files, const QString &query, SearchMatchMode mode,
                             const QList<TermRule> &rules, int limit);

struct LibraryTextGroup
{
    LibrarySearchEntry entry;
    QList<SearchHit> hits;
    int chapterFiles = 0;
    bool capped = false;
};

struct LibraryTextProgress
{
    QList<LibraryTextGroup> groups;
    int searched = 0;
    int total = 0;
    bool done = false;
};
