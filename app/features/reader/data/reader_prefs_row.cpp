/*
 * Converts between row 1 of reader_prefs and the settings record, one function for each direction.
 * Reading repairs numbers and keywords and decodes the JSON columns; writing copies the record as
 * it stands and encodes the lists through a small per-thread cache. A setting that is to survive a
 * restart needs a line in both functions, and its range or allowed words belong on the reading
 * side.
 */
#include "features/reader/data/reader_prefs_row.h"

#include <cmath>
#include <optional>
#include <utility>

namespace {

// The comparison is exact and case-sensitive, so "Off" or an empty string gives the fallback. The
// fallback itself is not checked against the allowed words.
QString oneOf(const QString &value, std::initializer_list<const char *> allowed, const char *fallback)
{
    for (const char *key : allowed) {
        if (value == QLatin1String(key))
            return value;
    }
    return QString::fromLatin1(fallback);
}

// Clamps in 64 bits before narrowing, so a stored 5,000,000,000 becomes the upper bound instead of
// some wrapped int.
int clampInt(qint64 value, int low, int high)
{
    return int(std::clamp<qint64>(value, low, high));
}

// The finiteness test has to come first because std::clamp lets NaN through: its comparisons with
// NaN are all false. Infinity also gives the fallback, not the upper bound.
double clampReal(double value, double low, double high, double fallback)
{
    if (!std::isfinite(value))
        return fallback;
    return std::clamp(value, low, high);
}

// A size or speed of zero, below zero or not a number would leave the reader unreadable or silent.
double positiveOr(double value, double fallback)
{
    return std::isfinite(value) && value > 0 ? value : fallback;
}

} // namespace

ReaderPrefs readerPrefsFromRow(const ReaderPrefsLocal &row)
{
    ReaderPrefs p;
    // There is a lower limit only: 0 becomes 20, but 500 stays 500.
    p.fontSize = positiveOr(row.fontSize, 20.0);
    p.lineHeight = row.lineHeight;
    p.fontFamily = row.fontFamily;
    p.margin = row.margin;
    p.theme = row.theme;
    p.scrollMode = row.scrollMode;
    p.pageTurnStyle = row.pageTurnStyle;
    p.pageTurnHaptic = row.pageTurnHaptic;
    // Only 0, 5, 15 and -1 are accepted; a stored 10 becomes 5, not the nearest choice. The test
    // runs on the 64-bit value, so narrowing cannot turn a large number into an accepted one.
    const qint64 keepOn = row.keepScreenOnMinutes;
    p.keepScreenOnMinutes = (keepOn == 0 || keepOn == 5 || keepOn == 15 || keepOn == -1) ? int(keepOn) : 5;
    // Two taps must be stored exactly; 0, 3 or a negative number means one.
    p.toolbarTapCount = row.toolbarTapCount == 2 ? 2 : 1;
    // The record keeps the key as text, and the lookup only tests whether it is known. An unknown
    // key becomes a null string.
    p.selectionLongPressAction =
        selectionQuickActionFromKey(row.selectionLongPressAction) ? row.selectionLongPressAction : QString();
    p.hiddenSelectionActions = decodeHiddenSelectionActions(row.hiddenSelectionActionsJson);
    p.mainSelectionActions = decodeMainSelectionActions(row.selectionMainActionsJson);
    // Out-of-range values move to the nearer bound: 5 becomes 20 and 150 becomes 100.
    p.tapScrollPercent = clampInt(row.tapScrollPercent, 20, 100);
    // A finite value is clamped, so 5 becomes 10, while NaN or infinity gives the default of 30.
    p.autoScrollSpeed = clampReal(row.autoScrollSpeed, 10.0, 300.0, 30.0);
    p.tapZoneMode = oneOf(row.tapZoneMode, {"bottomOnly", "topBottom", "off"}, "bottomOnly");
    p.volumeKeyAction = oneOf(row.volumeKeyAction, {"off", "scroll", "chapter"}, "off");
    p.seamlessScroll = row.seamlessScroll;
    p.swipeChapterNav = row.swipeChapterNav;
    p.pinchFontSize = row.pinchFontSize;
    p.twoFingerTapAction =
        oneOf(row.twoFingerTapAction, {"off", "tts", "toolbar", "bookmark", "nightDay", "rsvp"}, "off");
    p.twoFingerSwipeAction = oneOf(row.twoFingerSwipeAction, {"off", "brightness", "chapter"}, "off");
    // The target is kept as stored, even when it is below 1; only the kind reacts to it. A row
    // with target 0 and kind "dailyMinutes" loads as kind "off" with target 0.
    p.readingGoalTarget = int(row.readingGoalTarget);
    p.readingGoalKind = row.readingGoalTarget < 1
        ? QStringLiteral("off")
        : oneOf(row.readingGoalKind, {"off", "dailyMinutes", "weeklyChapters"}, "off");
    p.dayTheme = row.dayTheme;
    p.nightTheme = row.nightTheme;
    p.themeFollowSystem = row.themeFollowSystem;
    p.pinToolbarWithScreenReader = row.pinToolbarWithScreenReader;
    p.spreadMode = oneOf(row.spreadMode, {"auto", "one", "two"}, "auto");
    p.chapterMetric = oneOf(row.chapterMetric, {"off", "words", "time"}, "off");
    // The fallback here is "top" and not "off", so an unrecognised word leaves the overlay
    // showing.
    p.statusOverlay = oneOf(row.statusOverlay, {"off", "bottom", "top"}, "top");
    p.showBatteryPercent = row.showBatteryPercent;
    // A stored 50 becomes 100 and 2,000 becomes 1,000.
    p.rsvpWpm = clampInt(row.rsvpWpm, 100, 1000);
    // Zero is a valid value here, so only negative numbers are raised to it.
    p.rsvpChunk = clampInt(row.rsvpChunk, 0, 3);
    p.rsvpFontSize = row.rsvpFontSize;
    p.rsvpShowPage = row.rsvpShowPage;
    p.rsvpPivotColour = row.rsvpPivotColour;
    p.rsvpAutoNext = row.rsvpAutoNext;
    p.rsvpAccent = row.rsvpAccent;
    p.showPageHeader = row.showPageHeader;
    p.showPageNumber = row.showPageNumber;
    p.italicQuotes = row.italicQuotes;
    p.dropCap = row.dropCap;
    p.paragraphIndent = row.paragraphIndent;
    p.showChapterEndComments = row.showChapterEndComments;
    p.showChapterEndNote = row.showChapterEndNote;
    // Zero, negative and non-finite speeds become 1.0; there is no upper limit at this point.
    p.ttsSpeed = positiveOr(row.ttsSpeed, 1.0);
    p.ttsAutoAdvance = row.ttsAutoAdvance;
    p.ttsMixWithOtherAudio = row.ttsMixWithOtherAudio;
    p.ttsDuckOtherAudio = row.ttsDuckOtherAudio;
    // Any word other than "top" counts as "center".
    p.ttsFollowAlignment = row.ttsFollowAlignment == QLatin1String("top") ? QStringLiteral("top")
                                                                          : QStringLiteral("center");
    p.ttsOpenPlayerOnStart = row.ttsOpenPlayerOnStart;
    p.ttsTapToJump = row.ttsTapToJump;
    p.ttsDimInactiveText = row.ttsDimInactiveText;
    p.ttsWordHighlight = row.ttsWordHighlight;
    p.ttsReadChapterTitle = row.ttsReadChapterTitle;
    p.ttsMultiVoice = row.ttsMultiVoice;
    p.ttsMultiVoiceAi = row.ttsMultiVoiceAi;
    p.ttsCinematic = row.ttsCinematic;
    p.ttsDeviceEngine = row.ttsDeviceEngine;
    p.downloadWifiOnly = row.downloadWifiOnly;
    p.autoDownloadAhead = int(row.autoDownloadAhead);
    p.autoDeleteKeepBehind = int(row.autoDeleteKeepBehind);
    p.autoDownloadNew = row.autoDownloadNew;
    p.openBookAfterImport = row.openBookAfterImport;
    p.libraryView = row.libraryView;
    p.librarySort = row.librarySort;
    p.libraryGroupSeries = row.libraryGroupSeries;
    p.libraryDefaultCategory = row.libraryDefaultCategory;
    p.textAlign = row.textAlign;
    p.paragraphSpacing = row.paragraphSpacing;
    p.translateTargetLang = row.translateTargetLang;
    p.translateSourceLang = row.translateSourceLang;
    p.dictLookupLang = row.dictLookupLang;
    p.customHighlightColors = ReaderPrefs::decodeCustomHighlightColors(row.customHighlightColorsJson);
    p.hiddenBuiltInHighlightKeys = ReaderPrefs::decodeHiddenBuiltInHighlightKeys(row.hiddenBuiltInHighlightKeysJson);
    p.ttsFilterRules = ReaderPrefs::decodeTtsFilterRules(row.ttsFilterRulesJson);
    // The stamps are loaded with the rules because readerPrefsCompanion puts all three into each
    // write.
    p.ttsFilterRulesUpdatedAt = row.ttsFilterRulesUpdatedAt;
    p.ttsFilterRulesSyncedAt = row.ttsFilterRulesSyncedAt;
    // One JSON column holds both the theme list and the selected id. They become two fields here
    // and are joined again in readerPrefsCompanion.
    const CustomThemeCollection themes = CustomThemeCollection::decode(row.customThemeJson);
    p.customThemes = themes.themes;
    p.selectedCustomThemeId = themes.selected;
    p.bgImage = row.bgImage;
    p.bgOpacity = row.bgOpacity;
    p.aiModel = row.aiModel;
    p.aiProvider = row.aiProvider;
    p.aiBaseUrl = row.aiBaseUrl;
    p.visibleReaderActions = decodeVisibleReaderActions(row.visibleReaderActionsJson);
    p.ambientTrack = row.ambientTrack;
    p.ambientEnabled = row.ambientEnabled;
    p.ambientVolume = row.ambientVolume;
    p.musicTrack = row.musicTrack;
    p.musicEnabled = row.musicEnabled;
    p.musicVolume = row.musicVolume;
    p.musicShuffle = row.musicShuffle;
    p.ambienceAutoStart = row.ambienceAutoStart;
    p.ambienceDuckUnderTts = row.ambienceDuckUnderTts;
    return p;
}

namespace {

// Every settings change writes the whole row, but most changes leave these lists as they were, still shared
// with the record before (so comparing them is a pointer check). Each call site keeps, per thread, the last list
// it encoded and its text, and encodes again only when the list differs. Each call site passes its own lambda:
// the lambda's type is what gives it a cache of its own.
template <class T, class Encode>
QString encodedOnce(const T &value, Encode encode)
{
    // The optional starts empty, so the first call on a thread encodes even an empty list. Without
    // it, a default value would compare equal to an empty list and return text that was never
    // encoded.
    thread_local std::optional<std::pair<T, QString>> last;
    // The arguments are evaluated before emplace replaces the pair, so an exception from encode
    // leaves the earlier list and its text together.
    if (!last || !(last->first == value))
        last.emplace(value, encode(value));
    return last->second;
}

} // namespace

ReaderPrefsCompanion readerPrefsCompanion(const ReaderPrefs &p)
{
    ReaderPrefsCompanion c;
    // The row is always the one with id 1, the same row that the speech filter setting selects and
    // updates.
    c.id = qint64(1);
    c.fontSize = p.fontSize;
    c.lineHeight = p.lineHeight;
    c.fontFamily = p.fontFamily;
    c.margin = p.margin;
    c.theme = p.theme;
    c.scrollMode = p.scrollMode;
    c.pageTurnStyle = p.pageTurnStyle;
    c.pageTurnHaptic = p.pageTurnHaptic;
    // The int settings are widened to 64 bits here, the reverse of the narrowing in
    // readerPrefsFromRow.
    c.keepScreenOnMinutes = qint64(p.keepScreenOnMinutes);
    c.toolbarTapCount = qint64(p.toolbarTapCount);
    c.selectionLongPressAction = p.selectionLongPressAction;
    c.hiddenSelectionActionsJson = encodedOnce(p.hiddenSelectionActions,
                   [](const auto &v) { return encodeHiddenSelectionActions(v); });
    c.selectionMainActionsJson = encodedOnce(p.mainSelectionActions,
                   [](const auto &v) { return encodeMainSelectionActions(v); });
    c.tapScrollPercent = qint64(p.tapScrollPercent);
    // Ranges are not checked on the way out: a record holding 500 writes 500, and the next load
    // brings it down to 300.
    c.autoScrollSpeed = p.autoScrollSpeed;
    c.tapZoneMode = p.tapZoneMode;
    c.seamlessScroll = p.seamlessScroll;
    c.volumeKeyAction = p.volumeKeyAction;
    c.spreadMode = p.spreadMode;
    c.swipeChapterNav = p.swipeChapterNav;
    c.pinchFontSize = p.pinchFontSize;
    c.twoFingerTapAction = p.twoFingerTapAction;
    c.twoFingerSwipeAction = p.twoFingerSwipeAction;
    // Kind and target are written as the record has them. A kind that loading turned into "off"
    // because its target was below 1 is therefore stored as "off" by the next save, and the
    // earlier kind is gone.
    c.readingGoalKind = p.readingGoalKind;
    c.readingGoalTarget = qint64(p.readingGoalTarget);
    c.dayTheme = p.dayTheme;
    c.nightTheme = p.nightTheme;
    c.themeFollowSystem = p.themeFollowSystem;
    c.pinToolbarWithScreenReader = p.pinToolbarWithScreenReader;
    c.chapterMetric = p.chapterMetric;
    c.showPageHeader = p.showPageHeader;
    c.showPageNumber = p.showPageNumber;
    c.italicQuotes = p.italicQuotes;
    c.dropCap = p.dropCap;
    c.paragraphIndent = p.paragraphIndent;
    c.showChapterEndComments = p.showChapterEndComments;
    c.showChapterEndNote = p.showChapterEndNote;
    c.ttsSpeed = p.ttsSpeed;
    c.ttsAutoAdvance = p.ttsAutoAdvance;
    c.ttsMixWithOtherAudio = p.ttsMixWithOtherAudio;
    c.ttsDuckOtherAudio = p.ttsDuckOtherAudio;
    c.ttsFollowAlignment = p.ttsFollowAlignment;
    c.ttsOpenPlayerOnStart = p.ttsOpenPlayerOnStart;
    c.ttsTapToJump = p.ttsTapToJump;
    c.ttsDimInactiveText = p.ttsDimInactiveText;
    c.ttsWordHighlight = p.ttsWordHighlight;
    c.ttsReadChapterTitle = p.ttsReadChapterTitle;
    c.ttsMultiVoice = p.ttsMultiVoice;
    c.ttsMultiVoiceAi = p.ttsMultiVoiceAi;
    c.ttsCinematic = p.ttsCinematic;
    c.downloadWifiOnly = p.downloadWifiOnly;
    c.autoDownloadAhead = qint64(p.autoDownloadAhead);
    c.autoDeleteKeepBehind = qint64(p.autoDeleteKeepBehind);
    c.autoDownloadNew = p.autoDownloadNew;
    c.openBookAfterImport = p.openBookAfterImport;
    c.libraryView = p.libraryView;
    c.librarySort = p.librarySort;
    c.libraryGroupSeries = p.libraryGroupSeries;
    c.libraryDefaultCategory = p.libraryDefaultCategory;
    c.textAlign = p.textAlign;
    c.paragraphSpacing = p.paragraphSpacing;
    c.ttsDeviceEngine = p.ttsDeviceEngine;
    c.translateTargetLang = p.translateTargetLang;
    c.translateSourceLang = p.translateSourceLang;
    c.dictLookupLang = p.dictLookupLang;
    c.customHighlightColorsJson = encodedOnce(p.customHighlightColors,
                   [](const auto &v) { return ReaderPrefs::encodeCustomHighlightColors(v); });
    c.hiddenBuiltInHighlightKeysJson = encodedOnce(p.hiddenBuiltInHighlightKeys,
                   [](const auto &v) { return ReaderPrefs::encodeHiddenBuiltInHighlightKeys(v); });
    // The rules and both stamps go out with each save, whichever setting changed. After
    // TtsFilterRulesSetting has written the row directly, the record must be reloaded before the
    // next save, or that save puts the old rules back.
    c.ttsFilterRulesJson = encodedOnce(p.ttsFilterRules,
                   [](const auto &v) { return ReaderPrefs::encodeTtsFilterRules(v); });
    c.ttsFilterRulesUpdatedAt = p.ttsFilterRulesUpdatedAt;
    c.ttsFilterRulesSyncedAt = p.ttsFilterRulesSyncedAt;
    // The list and the selected id share one column, so they are combined into one value that
    // serves both as the cache key and as the thing to encode. The cache keeps its own copy, so
    // the temporary may end with the call.
    c.customThemeJson = encodedOnce(CustomThemeCollection{p.customThemes, p.selectedCustomThemeId},
                   [](const auto &v) { return v.encode(); });
    c.bgImage = p.bgImage;
    c.bgOpacity = p.bgOpacity;
    c.ambientTrack = p.ambientTrack;
    c.ambientEnabled = p.ambientEnabled;
    c.ambientVolume = p.ambientVolume;
    c.musicTrack = p.musicTrack;
    c.musicEnabled = p.musicEnabled;
    c.musicVolume = p.musicVolume;
    c.musicShuffle = p.musicShuffle;
    c.ambienceAutoStart = p.ambienceAutoStart;
    c.ambienceDuckUnderTts = p.ambienceDuckUnderTts;
    c.aiModel = p.aiModel;
    c.aiProvider = p.aiProvider;
    c.aiBaseUrl = p.aiBaseUrl;
    c.statusOverlay = p.statusOverlay;
    c.showBatteryPercent = p.showBatteryPercent;
    c.rsvpWpm = qint64(p.rsvpWpm);
    c.rsvpChunk = qint64(p.rsvpChunk);
    c.rsvpFontSize = p.rsvpFontSize;
    c.rsvpShowPage = p.rsvpShowPage;
    c.rsvpPivotColour = p.rsvpPivotColour;
    c.rsvpAutoNext = p.rsvpAutoNext;
    c.rsvpAccent = p.rsvpAccent;
    c.visibleReaderActionsJson = encodedOnce(p.visibleReaderActions,
                   [](const auto &v) { return encodeVisibleReaderActions(v); });
    return c;
}
