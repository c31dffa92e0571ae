#pragma once

#include "features/library/domain/novel_with_progress.h"

#include <QHash>
#include <QString>

// Copies of one work from several sources are recognised by a slug of their display titles.
namespace SeriesGrouping {
// Lower-case, accents of the fold table replaced, a..z and 0..9 kept, every other code point a separator; runs
// of separators become one hyphen, none at either end.
QString titleSlug(const QString &text);
// The accented letters of the fold table replaced by their base letter (code unit by code unit).
QString foldAccents(const QString &text);
// The slug of the display title when the key is syncable and the slug has at least 4 characters; else "".
QString seriesGroupKey(const NovelLocal &novel);
// Later read first, then more chapters, then the smaller key; never 0 for two different novels.
bool byMostRecentlyRead(const NovelWithProgress &a, const NovelWithProgress &b);
// Collapses the copies of each group of the sorted rows into the row of its primary (the pinned copy when the
// pin names a member, else the most recently read), placed where the group's first copy stood.
QList<NovelWithProgress> collapseBySeries(const QList<NovelWithProgress> &rows, const QHash<QString, QString> &pins);
} // namespace SeriesGrouping
