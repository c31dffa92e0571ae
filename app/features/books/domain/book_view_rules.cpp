/*
 * Turns book data into what the book views show or do: labels, layout sizes, routes, icon names
 * and the values a save sends. Each function works from its arguments alone, so the order of calls
 * does not matter. Format decides much of it, with audiobooks and comics split off from text
 * books, and progressPercent() is the one place where progress is rounded, for both the label and
 * the shelf pick.
 */
#include "features/books/domain/book_view_rules.h"

#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/cover_storage.h"
#include "features/books/data/book_formats.h"
#include "features/books/domain/book_shelf.h"
#include "shared/utils/novel_utils.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace BookViewRules {

int progressPercent(double progress)
{
    // Clamped before scaling, so 1.2 gives 100 and -0.1 gives 0; 0.125 gives 12.5 and rounds to
    // 13.
    return int(std::lround(std::clamp(progress, 0.0, 1.0) * 100.0));
}

QString progressLabel(double progress) { return QString::number(progressPercent(progress)) + u'%'; }

QString relativeTime(const QDateTime &then, const QDateTime &now)
{
    // The divisions drop the remainder and the largest unit that fits wins: 45 days give "1mo",
    // and 364 days still give "12mo". A future time makes the counts zero or negative, so it falls
    // through to "now".
    const qint64 seconds = then.secsTo(now);
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60;
    if (days >= 365)
        return QString::number(days / 365) + u'y';
    if (days >= 30)
        return QString::number(days / 30) + QStringLiteral("mo");
    if (days >= 1)
        return QString::number(days) + u'd';
    if (hours >= 1)
        return QString::number(hours) + u'h';
    if (minutes < 5)
        return QStringLiteral("now");
    return QString::number(minutes) + u'm';
}

QString formatBadgeText(const QString &format) { return format.toUpper(); }

bool formatBadgeHasHeadphones(const QString &format) { return bookFormatIsAudioName(format); }

PageLayout pageLayout(double paneWidth, double windowWidth, double windowHeight, bool comicWithoutChapterMarks)
{
    PageLayout layout;
    // All three conditions must hold: a pane of 760 in a window that is square or taller than wide
    // stays single.
    layout.twoPanes = paneWidth >= 760 && windowWidth > windowHeight && !comicWithoutChapterMarks;
    // Set for a single pane too. The share gives 364.8 at a width of 760 and meets the 460 cap
    // from about 958.
    layout.sidePaneWidth = std::min(0.48 * paneWidth, 460.0);
    return layout;
}

bool showsStorySoFar(const QString &format, int currentSection)
{
    return !bookFormatIsAudioName(format) && !isComicFormat(format) && currentSection >= 2;
}

bool showsBookSearch(const QString &format) { return !bookFormatIsAudioName(format) && !isComicFormat(format); }

QString readerRoute(const QString &bookKey, const QString &format, std::optional<int> sectionIdx)
{
    // The key "a b" with section 3 gives "/audiobook/a%20b?ch=3&play=1"; without a section only
    // play=1 remains.
    if (bookFormatIsAudioName(format)) {
        QStringList params;
        if (sectionIdx)
            params << QStringLiteral("ch=") + QString::number(*sectionIdx);
        params << QStringLiteral("play=1");
        return QStringLiteral("/audiobook/") + QString::fromLatin1(QUrl::toPercentEncoding(bookKey)) + u'?'
            + params.join(u'&');
    }
    QString route = QStringLiteral("/book/") + bookKey;
    if (sectionIdx)
        route += QStringLiteral("?idx=") + QString::number(*sectionIdx);
    return route;
}

QString bookPageRoute(const QString &bookKey) { return QStringLiteral("/books/") + bookKey; }

bool synopsisCollapsible(const QString &synopsis)
{
    // Splitting gives one piece more than there are line breaks, and blank lines count, so four
    // breaks are enough to collapse even a very short text.
    return synopsis.split(u'\n').size() > 4 || synopsis.size() > 280;
}

double sortSheetInitialSize(bool showFormats) { return showFormats ? 0.72 : 0.62; }

int selectedFormatTotal(const QList<BookFormatFacet> &facets, const QSet<QString> &formats)
{
    int total = 0;
    // Each facet holds a distinct format, so no book is counted twice; a selected format without a
    // facet adds nothing.
    for (const BookFormatFacet &facet : facets)
        if (formats.isEmpty() || formats.contains(facet.format))
            total += facet.count;
    return total;
}

bool sortSheetShowsCount(bool showFormats, const QSet<QString> &hiddenStatuses)
{
    // The total from selectedFormatTotal() knows formats only, so with statuses hidden it could
    // exceed the books listed.
    return showFormats && hiddenStatuses.isEmpty();
}

QString formatIcon(const QString &format)
{
    const QString f = format.toLower();
    if (f == QLatin1String("pdf"))
        return QStringLiteral("picture_as_pdf");
    if (f == QLatin1String("txt"))
        return QStringLiteral("article");
    if (f == QLatin1String("m4b") || f == QLatin1String("mp3"))
        return QStringLiteral("headphones");
    if (f == QLatin1String("cbz") || f == QLatin1String("cbt") || f == QLatin1String("cbr"))
        return QStringLiteral("collections_bookmark");
    return QStringLiteral("menu_book");
}

QString pickedImageExtension(const QString &fileName)
{
    // Only the text after the last dot counts: "a.b.PNG" gives "png", while "scan.bmp", "scan."
    // and "scan" all give "jpg".
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return QStringLiteral("jpg");
    const QString ext = fileName.mid(dot + 1).toLower();
    static const QStringList kept{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("webp")};
    return kept.contains(ext) ? ext : QStringLiteral("jpg");
}

MetadataToSave metadataToSave(const QString &titleField, const QString &authorField, const QString &synopsisField,
                              const QStringList &tags, const std::optional<QString> &originalTitle,
                              const QString &originalAuthor)
{
    MetadataToSave out;
    const QString title = titleField.trimmed();
    // An absent original title is unequal to any text, so a typed title is then sent. A cleared
    // title field sends nothing, which leaves the title out of the save.
    if (!title.isEmpty() && title != originalTitle)
        out.title = title;
    const QString author = authorField.trimmed();
    // Unlike the title, a cleared author is sent as empty text when the book had one.
    if (author != originalAuthor)
        out.author = author;
    // Sent as typed, untrimmed and without comparing it to an earlier value.
    out.synopsis = synopsisField;
    if (!tags.isEmpty())
        out.tags = tags;
    return out;
}

QString pickSynopsis(const QString &synopsis) { return synopsis.simplified(); }

std::optional<int> pickPercent(double progress, bool started)
{
    // None and 0 differ: a started book at 0.0 gives 0, an unstarted one gives no percent at all.
    if (!started)
        return std::nullopt;
    return progressPercent(progress);
}

QString pickActionKey(const QString &format, bool started)
{
    if (bookFormatIsAudioName(format))
        return QStringLiteral("readerActionListen");
    return started ? QStringLiteral("shelfPickContinueReading") : QStringLiteral("shelfPickStartReading");
}

} // namespace BookViewRules
