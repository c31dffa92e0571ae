#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>

// A bookmark as the lists show it: the row's columns without the sync stamps.
struct BookmarkItem
{
    qint64 id = 0;
    QString novelKey;
    int chapterIdx = 0;
    double scrollPercent = 0;
    QString label;
    QDateTime createdAt;
    bool operator==(const BookmarkItem &) const = default;
};

// A live chapter note; `updatedAt` is the last local change (else the creation), in local time.
struct ChapterNoteItem
{
    qint64 id = 0;
    QString novelKey;
    int chapterIdx = 0;
    QString body;
    QDateTime updatedAt;
    std::optional<QString> chapterTitle;
    bool operator==(const ChapterNoteItem &) const = default;
};

// A highlight as the marks lists, the notebook and the notes export read it.
struct MarkHighlightItem
{
    qint64 id = 0;
    QString novelKey;
    int chapterIdx = 0;
    int startOffset = 0;
    int endOffset = 0;
    QString color;
    QString note;
    QDateTime createdAt;
    QString snippet;
    std::optional<QString> chapterTitle;
    bool unanchored = false;
    bool operator==(const MarkHighlightItem &) const = default;
};

// The novel or imported book a mark belongs to; `title` is none when neither is in the library.
struct MarkOwner
{
    QString novelKey;
    std::optional<QString> title;
    QString coverUrl;
    std::optional<QString> cdnCoverUrl;
    // A novel's own cover as the absolute path of its file, only while that file is in the cover folder; a
    // book's as its stored column (the book store resolves it).
    std::optional<QString> customCoverPath;
    std::optional<QString> source;

    bool isBook() const { return novelKey.startsWith(QLatin1String("book:")); }
    std::optional<QString> bookKey() const
    {
        return isBook() ? std::optional<QString>(novelKey.mid(5)) : std::nullopt;
    }
    bool operator==(const MarkOwner &) const = default;
};

enum class MarksKind { highlights, bookmarks, notes };

// The highlights pane's narrowing of one owner's highlights: a chapter (-1: all), a colour key (empty: all),
// only those with a note; and its order (reading order, or newest first). The order is not a filter.
enum class HighlightSort { chapter, dateDesc };
struct HighlightFilter
{
    int chapter = -1;
    QString color;
    bool withNote = false;
    HighlightSort sort = HighlightSort::chapter;
    bool active() const { return chapter != -1 || !color.isEmpty() || withNote; }
};
QList<MarkHighlightItem> applyHighlightFilter(QList<MarkHighlightItem> items, const HighlightFilter &filter);
// The distinct chapter indexes, ascending; the distinct colour keys in the order they first appear.
QList<int> highlightChapters(const QList<MarkHighlightItem> &items);
QStringList highlightColorKeys(const QList<MarkHighlightItem> &items);

QDateTime markTime(const MarkHighlightItem &item);
QDateTime markTime(const BookmarkItem &item);
QDateTime markTime(const ChapterNoteItem &item);
QStringList markTexts(const MarkHighlightItem &item);
QStringList markTexts(const BookmarkItem &item);
QStringList markTexts(const ChapterNoteItem &item);

template <class T>
struct MarkEntry
{
    MarkOwner owner;
    T item;

    QDateTime createdAt() const { return markTime(item); }
    // The owner's title and the item's own texts, lower-cased, one per line; what a search looks through.
    QString searchText() const
    {
        QStringList parts;
        if (owner.title)
            parts << *owner.title;
        parts << markTexts(item);
        return parts.join(QLatin1Char('\n')).toLower();
    }
    bool operator==(const MarkEntry &) const = default;
};

template <class T>
struct MarkGroup
{
    std::optional<MarkOwner> owner; // none: the marks whose book has left the library
    QList<MarkEntry<T>> entries;
};

// The entries that match `query` (trimmed, case-insensitive, a plain substring), newest first, grouped by owner in
// the order of each group's newest mark; marks without an owner title come last in one ownerless group.
template <class T>
QList<MarkGroup<T>> groupMarks(QList<MarkEntry<T>> entries, const QString &query)
{
    const QString q = query.trimmed().toLower();
    if (!q.isEmpty())
        entries.removeIf([&](const MarkEntry<T> &e) { return !e.searchText().contains(q); });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MarkEntry<T> &a, const MarkEntry<T> &b) { return a.createdAt() > b.createdAt(); });
    QList<MarkGroup<T>> groups;
    QHash<QString, qsizetype> at;
    MarkGroup<T> orphans;
    for (MarkEntry<T> &e : entries) {
        if (!e.owner.title) {
            orphans.entries << std::move(e);
            continue;
        }
        auto found = at.constFind(e.owner.novelKey);
        if (found == at.cend()) {
            at.insert(e.owner.novelKey, groups.size());
            groups << MarkGroup<T>{e.owner, {}};
            groups.last().entries << std::move(e);
        } else {
            groups[*found].entries << std::move(e);
        }
    }
    if (!orphans.entries.isEmpty())
        groups << std::move(orphans);
    return groups;
}
