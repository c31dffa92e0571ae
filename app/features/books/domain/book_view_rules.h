#pragma once

#include "core/storage/book_storage.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

struct BookFormatFacet;
struct CoverStorageAccess;

// The small rules the book views share: card labels, the cover source chain, the book page's layout, buttons
// and routes, and the sheets' labels and save values. Pure functions (the cover chain reads the file system).
namespace BookViewRules {

// Progress clamped to 0..1, in whole percent (halves away from zero), and as "<n>%".
int progressPercent(double progress);
QString progressLabel(double progress);
// Short elapsed time from `then` until `now`: "3y", "11mo", "29d", "5h", "59m", or "now" under five minutes
// (also for a time in the future).
QString relativeTime(const QDateTime &then, const QDateTime &now);

// The format badge: the format in capitals, with a headphones icon for audiobooks ("m4b", "mp3").
QString formatBadgeText(const QString &format);
bool formatBadgeHasHeadphones(const QString &format);

// Where a cover comes from and the candidates in order (the book store's rule, which the shelf's pill uses too).
using CoverSource = BookCoverSource;
inline QList<CoverSource> coverSources(const std::optional<QString> &coverUrl, const std::optional<QString> &bookKey,
                                       const std::optional<QString> &customCoverPath, const QString &dataRoot)
{
    return bookCoverSources(coverUrl, bookKey, customCoverPath, dataRoot);
}
// Covers are decoded at this width whatever their stored size.
inline constexpr int kCoverDecodeWidth = 300;

// The random shelf pick's candidate: the synopsis on one line (every run of white space one blank, trimmed),
// the progress line's percent (none when not started) and the action's catalogue key (the listen label for an
// audiobook whatever its progress).
QString pickSynopsis(const QString &synopsis);
std::optional<int> pickPercent(double progress, bool started);
QString pickActionKey(const QString &format, bool started);

// Book page.
struct PageLayout
{
    bool twoPanes = false;
    double sidePaneWidth = 0;
    bool operator==(const PageLayout &other) const = default;
};
PageLayout pageLayout(double paneWidth, double windowWidth, double windowHeight, bool comicWithoutChapterMarks);
inline constexpr int kSectionSearchThreshold = 15;
bool showsStorySoFar(const QString &format, int currentSection);
bool showsBookSearch(const QString &format);
// "/audiobook/<encoded key>?ch=<n>&play=1" for audiobooks, else "/book/<key>" with "?idx=<n>" when given.
QString readerRoute(const QString &bookKey, const QString &format, std::optional<int> sectionIdx);
QString bookPageRoute(const QString &bookKey);
// More than four lines or more than 280 characters.
bool synopsisCollapsible(const QString &synopsis);

// Sort and filter sheet.
// The sheet starts at 72 % of its height when formats are offered (two or more on the shelf), else 62 %.
double sortSheetInitialSize(bool showFormats);
// The books the close button would show: the counts of the selected formats (all facets when none is).
int selectedFormatTotal(const QList<BookFormatFacet> &facets, const QSet<QString> &formats);
// Whether the button shows a count ("Show ...") rather than "Done".
bool sortSheetShowsCount(bool showFormats, const QSet<QString> &hiddenStatuses);
// A format row's icon: a PDF file, an article for plain text, headphones for audiobooks, a stack of images for
// comics, an open book for the rest (epub, mobi, docx).
QString formatIcon(const QString &format);

// Customise sheet.
// The stored extension of a picked image file: png, jpg, jpeg or webp from its name, else jpg.
QString pickedImageExtension(const QString &fileName);
inline constexpr int kPickedImageMaxWidth = 2000;
inline constexpr int kPickedImageQuality = 85;
struct MetadataToSave
{
    std::optional<QString> title;
    std::optional<QString> author;
    QString synopsis;
    std::optional<QStringList> tags;
    bool operator==(const MetadataToSave &other) const = default;
};
// What a save sends: the title and author trimmed, absent when empty or equal to the book's own; the tags
// absent when there are none.
MetadataToSave metadataToSave(const QString &titleField, const QString &authorField, const QString &synopsisField,
                              const QStringList &tags, const std::optional<QString> &originalTitle,
                              const QString &originalAuthor);

} // namespace BookViewRules
