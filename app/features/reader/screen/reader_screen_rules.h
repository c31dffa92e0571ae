#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class ChapterParseException;
struct BookTocEntry;

// The reader screen's rules that need no view: reading speed, the edge zones and timings of the bars, the
// font steps of the keys, the return places, the go-to field, the error view's texts, the loading footer, the
// scrubber and the chapter drawer's geometry.
namespace ReaderScreenRules {

// Bars and timers.
inline constexpr int kHideBarsMs = 3000;
inline constexpr int kReadingFlushMs = 30000;
inline constexpr int kRemoteCheckThrottleMs = 15000;
inline constexpr int kRemoteChipMs = 45000;
inline constexpr int kReturnChipMs = 30000;
inline constexpr int kSearchMarkMs = 4500;
inline constexpr int kPlaceMarkMs = 1800;
inline constexpr int kAutoListenMs = 600;
inline constexpr int kSkeletonStatusMs = 1800;
inline constexpr double kTopBarHiddenY = -120;
inline constexpr double kBottomBarHiddenY = -180;
inline constexpr double kHoverTopZone = 96;
inline constexpr double kHoverBottomZone = 120;
inline constexpr int kMaxReturnPlaces = 10;
inline constexpr double kSeekRememberDistance = 0.05;

// True when a hover at `y` in a view `height` tall lies in the top or bottom edge zone (edges included).
bool inHoverZone(double y, double height);
// The font size after one key step: clamp(clamp(current, 15, 60) + delta, 15, 60).
double stepFontSize(double current, int delta);

// Reading speed.
int resolveWpm(double seconds, double words);
int remainingReadMinutes(int words, int wpm, double fraction);
QString ttsLocaleForLang(const QString &code);

// A remembered reading place.
struct ReturnPlace {
    int chapterIdx = 0;
    double fraction = 0;
    QString title;
    bool operator==(const ReturnPlace &) const = default;
};
// Appends a place, dropping the oldest beyond ten.
void pushReturnPlace(QList<ReturnPlace> &places, ReturnPlace place);
// A seek remembers the place it leaves only when it moves by 5 % or more.
bool seekRemembers(double from, double to);

// The go-to-chapter field: the number typed, when it names a chapter (1..count).
std::optional<int> parseGoToChapter(const QString &text, int chapterCount);

// The chapter error view.
struct ErrorViewTexts {
    QString headline;
    QString message;
    QString serviceMessage; // the service's own words, "" when none
    bool parseFailure = false;
    bool openOriginal = false;  // a parse failure with an address
    bool retryAnyway = false;   // "Retry anyway" in place of the plain retry label
    bool cachedNote = false;
};
// `chapterIdx` is the index of the chapter that failed.
ErrorViewTexts errorViewTexts(const QString &errorText, const ChapterParseException *parse, int chapterIdx);
QString userFacingMessage(const ChapterParseException &parse);
QString humanise(const QString &errorText);
// The report's context map (keys as the feedback sheet takes them).
QVariantMap errorReportContext(const QString &familyKey, int chapterIdx, const QString &detail,
                               const ChapterParseException *parse);
// Skip ahead is possible unless the count is known and this is the last chapter.
bool errorSkipAheadEnabled(int chapterIdx, int knownChapterCount);

// The loading footer.
std::optional<QString> byoStatusText(const QString &phase);
QString loadingStatusText(const QString &phase, int step);
QString loadingSwitchKey(const QString &phase, int step);
QString loadingTipText(int tipIndex);

// Book links with an outside address.
enum class BookLinkAction {
    ignore,      // does not parse, or a scheme nothing here opens
    appLink,     // the application's own scheme: runs only after the user confirms it
    mailto,      // handed to the platform
    open,        // http(s) whose visible text shows its host
    confirmOpen, // http(s) whose visible text does not show where it leads
};
BookLinkAction classifyBookLink(const QString &address, const QString &linkText);
// The label a link is given: "Link: " and the address, the footnote label, or the place it leads to (the title of
// the last contents entry at the start of that section, else the chapter number).
QString bookLinkLabel(const QString &address, bool footnote, int section, const QList<BookTocEntry> &toc);
// The text a footnote link shows: from `offset`, the first two non-empty lines (an image line skipped), the
// second only when the first is a short one such as the note's number, joined by a space; cut at a space to at
// most 1,200 units with "…". "" outside the text.
QString footnoteTextAt(const QString &text, int offset);

// The progress scrubber.
double scrubberShareAt(double x, double width);
int wholePercent(double fraction);

// The chapter drawer.
inline constexpr int kDrawerGroupSize = 100;
inline constexpr double kDrawerHeaderHeight = 56;
inline constexpr double kDrawerRowHeight = 48;
inline constexpr int kDrawerPlaceholderRows = 20;
int drawerGroupCount(int total);
// First and last index (zero-based, inclusive) of group g.
std::pair<int, int> drawerGroupRange(int group, int total);
// Where the list first jumps to bring the current chapter near the middle; none when it stays at the top.
std::optional<double> drawerInitialOffset(int currentIdx, int total, bool descending, double viewportHeight,
                                          double maxExtent);
// The table entry of a book's contents treated as current, or -1.
int bookContentsCurrentEntry(const QList<BookTocEntry> &toc, int currentSection);

} // namespace ReaderScreenRules
