/*
 * Gives the marks lists their times and search texts, and narrows, orders and summarises
 * highlights for the highlights pane. The overloads of markTime and markTexts are what the
 * MarkEntry template calls, so grouping and search work alike for the three item types.
 */
#include "features/marks/domain/marks_model.h"

QDateTime markTime(const MarkHighlightItem &item)
{
    return item.createdAt;
}

QDateTime markTime(const BookmarkItem &item)
{
    return item.createdAt;
}

// A note counts from its last change, so editing it moves it up in groupMarks().
QDateTime markTime(const ChapterNoteItem &item)
{
    return item.updatedAt;
}

QStringList markTexts(const MarkHighlightItem &item)
{
    QStringList out{item.snippet, item.note};
    if (item.chapterTitle)
        out << *item.chapterTitle;
    return out;
}

QStringList markTexts(const BookmarkItem &item)
{
    return {item.label};
}

QStringList markTexts(const ChapterNoteItem &item)
{
    QStringList out{item.body};
    if (item.chapterTitle)
        out << *item.chapterTitle;
    return out;
}

QList<MarkHighlightItem> applyHighlightFilter(QList<MarkHighlightItem> items, const HighlightFilter &f)
{
    // Conditions left at their defaults remove nothing; the others must all hold for a highlight
    // to stay.
    items.removeIf([&](const MarkHighlightItem &h) {
        return (f.chapter != -1 && h.chapterIdx != f.chapter) || (!f.color.isEmpty() && h.color != f.color)
               || (f.withNote && h.note.isEmpty());
    });
    // Both sorts are stable: highlights with equal keys keep the order they came in.
    if (f.sort == HighlightSort::chapter)
        std::stable_sort(items.begin(), items.end(), [](const MarkHighlightItem &a, const MarkHighlightItem &b) {
            return a.chapterIdx != b.chapterIdx ? a.chapterIdx < b.chapterIdx : a.startOffset < b.startOffset;
        });
    else
        std::stable_sort(items.begin(), items.end(),
                         [](const MarkHighlightItem &a, const MarkHighlightItem &b) { return a.createdAt > b.createdAt; });
    return items;
}

QList<int> highlightChapters(const QList<MarkHighlightItem> &items)
{
    QList<int> out;
    for (const MarkHighlightItem &h : items)
        if (!out.contains(h.chapterIdx))
            out << h.chapterIdx;
    std::sort(out.begin(), out.end());
    return out;
}

QStringList highlightColorKeys(const QList<MarkHighlightItem> &items)
{
    QStringList out;
    for (const MarkHighlightItem &h : items)
        if (!out.contains(h.color))
            out << h.color;
    return out;
}
