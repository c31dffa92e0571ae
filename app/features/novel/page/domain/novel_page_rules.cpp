/*
 * Turns a novel row, a reading index or a window size into what the page shows: labels, tags,
 * badge texts, menu entries and widths. The functions keep no state and need no order of calls, so
 * the page can ask again after each change. Reading indexes are zero-based, and index 0 is treated
 * like no position at all. Some results are finished texts and others are catalogue keys that the
 * caller still has to look up.
 */
#include "features/novel/page/domain/novel_page_rules.h"

#include "core/state/novel_key.h"
#include "features/novel/page/data/novel_quick_links.h"
#include "l10n/gen/keys/library.h"
#include "shared/navigation/navigation_requests.h"
#include "shared/utils/content_variant.h"
#include "shared/utils/novel_utils.h"
#include "shared/utils/source_url.h"
#include "shared/utils/text_utils.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

namespace NovelPage {

bool scrollToFirstNewFrom(const std::optional<QString> &value)
{
    return value && *value == QLatin1String("1");
}

bool twoPanes(double paneWidth, double windowWidth, double windowHeight)
{
    // A square window keeps one pane: 900 by 900 fails the second test although the pane is wide
    // enough.
    return paneWidth >= 760 && windowWidth > windowHeight;
}

double leftPaneWidth(double paneWidth)
{
    // The share rules up to a pane of about 958. At 760 the left pane gets 364.8; at 1200 it gets
    // 460 instead of 576.
    return std::min(paneWidth * 0.48, 460.0);
}

bool isLocal(const QString &novelKey)
{
    return isLocalNovel(novelKey);
}

// Judges NovelUpdates by the key alone, while isNovelUpdatesNovel also accepts the source address,
// so the two can differ for one row.
bool needsByoKeepAlive(const NovelLocal &row)
{
    return row.isByoHtml || isNovelUpdatesNovelKey(row.novelKey);
}

bool isNovelUpdatesNovel(const NovelLocal &row)
{
    return isNovelUpdatesNovelKey(row.novelKey) || isNovelUpdatesUrl(row.sourceUrl);
}

QString capsuleSubtitle(const NovelLocal &row, std::optional<int> lastReadIndex)
{
    // The chapter count test also keeps the division below from dividing by zero.
    if (!lastReadIndex || *lastReadIndex <= 0 || row.chapterCount <= 0)
        return NovelDisplay::displayAuthor(row);
    const int n = *lastReadIndex + 1;
    // The numerator is the index, not n, so it counts the chapters before this one. Index 49 of
    // 200 reads as chapter 50 with 24.5, rounded to 25 %; the last of 10 chapters shows 90 %.
    const qint64 percent = std::llround(double(*lastReadIndex) * 100.0 / double(row.chapterCount));
    return L10n::libraryChapterNumber(QVariant(n)) + QStringLiteral(" · ") + QString::number(percent)
           + QStringLiteral("%");
}

QString primaryActionLabel(std::optional<int> lastReadIndex)
{
    if (!lastReadIndex || *lastReadIndex <= 0)
        return L10n::libraryReadButton();
    return L10n::libraryContinueChapter(qint64(*lastReadIndex + 1));
}

// Uses the same test as primaryActionLabel, so the label and the chapter opened agree: index 11 is
// labelled 12 and opens 11. A missing or negative index opens 0.
int primaryChapterIndex(std::optional<int> lastReadIndex)
{
    return lastReadIndex && *lastReadIndex > 0 ? *lastReadIndex : 0;
}

bool showsStoryButton(std::optional<int> lastReadIndex)
{
    return lastReadIndex && *lastReadIndex >= 2;
}

QStringList heroTags(const NovelLocal &row)
{
    const QStringList &all = row.customTags ? *row.customTags : row.tags;
    return all.mid(0, 8);
}

// Keep the branches in step with statusTone: a status known to only one of them would give a word
// and a colour that disagree.
QString statusWordKey(const QString &displayStatus)
{
    if (displayStatus == QLatin1String("completed"))
        return QStringLiteral("libraryStatusComplete");
    if (displayStatus == QLatin1String("hiatus"))
        return QStringLiteral("libraryStatusHiatus");
    return QStringLiteral("libraryStatusOngoing");
}

QString statusTone(const QString &displayStatus)
{
    if (displayStatus == QLatin1String("completed"))
        return QStringLiteral("complete");
    if (displayStatus == QLatin1String("hiatus"))
        return QStringLiteral("hiatus");
    return QStringLiteral("ongoing");
}

bool synopsisNeedsToggle(const QString &cleanText)
{
    // Blank lines and a final newline count too: four lines ending in a newline split into five
    // parts and get the toggle. Exactly 4 parts and exactly 280 characters do not.
    return cleanText.split(QLatin1Char('\n')).size() > 4 || cleanText.size() > 280;
}

TranslationSource translationSource(const NovelLocal &row)
{
    TranslationSource source;
    source.title = NovelDisplay::hasCustomTitle(row) ? QString() : row.title;
    source.synopsis = NovelDisplay::hasCustomSynopsis(row) ? QString() : stripHtml(row.synopsis);
    return source;
}

// Setting or clearing a custom value counts because it switches that field between empty and the
// source text. The synopsis is compared with its HTML, so a change in markup alone counts as well.
bool translationSourceChanged(const NovelLocal &before, const NovelLocal &after)
{
    return before.title != after.title || before.synopsis != after.synopsis || before.customTitle != after.customTitle
           || before.customSynopsis != after.customSynopsis;
}

QStringList offeredVariants(const NovelLocal &row)
{
    QStringList offered;
    if (!row.sourceVariants)
        return offered;
    // Unknown tokens are dropped before the count below, so one known and one unknown token offer
    // nothing.
    for (const QString &token : *row.sourceVariants)
        if (const auto variant = tryParseContentVariant(token))
            offered << contentVariantToken(*variant);
    return offered.size() < 2 ? QStringList() : offered;
}

// An unset flag means not known and does not count as unavailable; only an explicit false does.
bool aiUnavailable(const NovelLocal &row)
{
    return row.aiEnabled.has_value() && !*row.aiEnabled;
}

// Needs both numbers: 40 unlocked of 100 is partial, 100 of 100 is not, and neither is a row
// without an unlock count or without chapters.
bool aiPartial(const NovelLocal &row)
{
    return row.unlockCount && row.chapterCount > 0 && *row.unlockCount < row.chapterCount;
}

// The order matters: a row that is both unavailable and partial gets the note that it is
// unavailable. An AI variant with neither limit falls through to the general note, while web has
// none.
QString variantNoteKey(const NovelLocal &row)
{
    const ContentVariant current = contentVariantFromStored(row.contentVariant.value_or(QString()));
    if (current == ContentVariant::ai && aiUnavailable(row))
        return QStringLiteral("variantAiUnavailable");
    if (current == ContentVariant::ai && aiPartial(row))
        return QStringLiteral("variantAiPartial");
    if (current == ContentVariant::web)
        return QString();
    return QStringLiteral("variantSwitchNote");
}

QList<MenuEntry> actionMenuEntries(const NovelLocal &row, bool translationOptedIn)
{
    QList<MenuEntry> entries{
        {QStringLiteral("bookmarks"), QStringLiteral("readerBookmarksTab"), QStringLiteral("bookmark_border")},
        {QStringLiteral("notebook"), QStringLiteral("notebookTitle"), QStringLiteral("edit_note")},
        {},
        {QStringLiteral("edit"), QStringLiteral("libraryEditNovel"), QStringLiteral("edit")},
        {QStringLiteral("termRules"), QStringLiteral("readerTermReplacer"), QStringLiteral("find_replace")},
        {QStringLiteral("translateMetadata"), QStringLiteral("aiTranslateMetadata"), QStringLiteral("translate"),
         translationOptedIn},
    };
    // Added before the second divider, so it closes the group of editing entries; without a source
    // address the divider follows directly.
    if (!row.sourceUrl.isEmpty())
        entries << MenuEntry{QStringLiteral("openSource"), QStringLiteral("libraryOpenSourcePage"), QStringLiteral("open_in_new")};
    entries << MenuEntry{}
            << MenuEntry{QStringLiteral("epub"), QStringLiteral("epubExportAction"), QStringLiteral("menu_book")}
            << MenuEntry{QStringLiteral("autoDownload"), QStringLiteral("autoDownloadSheetTitle"), QStringLiteral("downloading")}
            << MenuEntry{QStringLiteral("markAllRead"), QStringLiteral("libraryMarkAllRead"), QStringLiteral("done_all")}
            << MenuEntry{QStringLiteral("category"), QStringLiteral("libraryAddToCategory"), QStringLiteral("folder_open")}
            << MenuEntry{}
            << MenuEntry{QStringLiteral("remove"), QStringLiteral("libraryRemoveFromLibrary"), QStringLiteral("delete_outline"),
                         false, true};
    return entries;
}

std::optional<QString> openableSourceUrl(const QString &address)
{
    const QString text = normalizeLinkUrl(address.trimmed());
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

QString commentBadgeText(int loaded, bool more)
{
    // Without loaded comments there is no badge, even when `more` is set.
    if (loaded <= 0)
        return {};
    return QString::number(loaded) + (more ? QStringLiteral("+") : QString());
}

int bestAlternateChapterCount(const QList<NovelAlternate> &alternates)
{
    int best = 0;
    for (const NovelAlternate &alternate : alternates) {
        if (!alternate.isBroken())
            best = std::max(best, alternate.chapterCount);
    }
    return best;
}

// Strictly more is needed: with sources at 120 and 90 and a broken one at 300, the best is 120, so
// a row with 120 chapters gets no highlight.
bool alternatesBadgeHighlighted(const QList<NovelAlternate> &alternates, int rowChapterCount)
{
    return bestAlternateChapterCount(alternates) > rowChapterCount;
}

} // namespace NovelPage
