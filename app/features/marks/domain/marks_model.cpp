#include "features/marks/domain/marks_model.h"

QDateTime markTime(const MarkHighlightItem &item)
{
    return item.createdAt;
}

QDateTime markTime(const BookmarkItem &item)
{
    return item.createdAt;
}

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
