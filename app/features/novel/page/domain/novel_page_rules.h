#pragma once

#include "core/database/tables/generated/novels_table.h"

#include <QString>
#include <QStringList>
#include <optional>

// The plain rules of the novel page: the layout, the labels that depend on the reading position, the hero's
// chips, the synopsis toggle, the variant picker and the actions menu.
struct NovelAlternate;

namespace NovelPage {

// The route's query value: only "1" asks for the scroll to the new chapters.
bool scrollToFirstNewFrom(const std::optional<QString> &value);

// Two panes when the pane is at least 760 wide and the window is wider than high.
bool twoPanes(double paneWidth, double windowWidth, double windowHeight);
// The left pane of two: 48 % of the pane, at most 460.
double leftPaneWidth(double paneWidth);

// A "local:" novel has no quick links and no download button.
bool isLocal(const QString &novelKey);
// The page holds the shared web view while the row is client-fetched or the novel comes from NovelUpdates.
bool needsByoKeepAlive(const NovelLocal &row);
// A NovelUpdates novel by key or by its source address (the warm-up captures it even without a hint).
bool isNovelUpdatesNovel(const NovelLocal &row);

// The capsule's subtitle: the author while there is no position past the first chapter (or no chapters),
// else "Chapter n · p%".
QString capsuleSubtitle(const NovelLocal &row, std::optional<int> lastReadIndex);
// "Read" or "Continue Ch. n".
QString primaryActionLabel(std::optional<int> lastReadIndex);
// The chapter the primary button opens.
int primaryChapterIndex(std::optional<int> lastReadIndex);
// "Story so far" shows from the third chapter on.
bool showsStoryButton(std::optional<int> lastReadIndex);

// The first 8 tags: the custom tags when set (even empty), else the source tags.
QStringList heroTags(const NovelLocal &row);
// The catalogue key of a status word: only the exact "completed" is complete, "hiatus" is hiatus, the rest ongoing.
QString statusWordKey(const QString &displayStatus);
// "complete", "hiatus" or "ongoing": the chip's colour.
QString statusTone(const QString &displayStatus);

// The synopsis needs "Show more" past 4 lines or 280 characters.
bool synopsisNeedsToggle(const QString &cleanText);

// What the metadata translation is asked to translate: empty for a custom value, the synopsis without HTML.
struct TranslationSource {
    QString title;
    QString synopsis;
};
TranslationSource translationSource(const NovelLocal &row);
// A change of any of these asks the translation again.
bool translationSourceChanged(const NovelLocal &before, const NovelLocal &after);

// The variant picker: the known tokens of `source_variants` in their order (none below two).
QStringList offeredVariants(const NovelLocal &row);
bool aiUnavailable(const NovelLocal &row);
bool aiPartial(const NovelLocal &row);
// The note under the picker for the current variant: a catalogue key, or empty for none.
QString variantNoteKey(const NovelLocal &row);

// The actions menu, in its order; empty ids are dividers.
struct MenuEntry {
    QString id;
    QString labelKey;
    QString icon;
    bool checked = false;
    bool destructive = false;
};
QList<MenuEntry> actionMenuEntries(const NovelLocal &row, bool translationOptedIn);

// Only http and https addresses (a "www." address gains "https://") with a host open in the in-app browser.
std::optional<QString> openableSourceUrl(const QString &address);

// The quick links' badges: the comment count ("" for none, "12+" when more exist than were loaded); the
// alternates' badge is highlighted when a source that is not broken has more chapters than this row.
QString commentBadgeText(int loaded, bool more);
int bestAlternateChapterCount(const QList<NovelAlternate> &alternates);
bool alternatesBadgeHighlighted(const QList<NovelAlternate> &alternates, int rowChapterCount);

} // namespace NovelPage
