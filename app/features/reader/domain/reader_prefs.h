/*
 * Holds the reader's settings as plain value types built from one field list. READER_PREFS_FIELDS
 * is expanded once into the members of ReaderPrefs with their defaults and once into
 * ReaderPrefs::Changes, so a field's name, type and default are written in one place. To change a
 * setting, a caller fills a Changes value, passes it to copyWith and uses the new record in place
 * of the old one. The JSON helpers and the variant map carry the same values to storage text and
 * to QML. Theme, spacing and font fields are kept as text here; ReaderTheme gives them their
 * meaning.
 */
#pragma once

#include "features/reader/domain/reader_actions.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QRgb>
#include <QtGlobal>
#include <optional>

// One speech replacement rule: every literal occurrence of `pattern` is read as `replacement`.
struct TtsFilterRule {
    // Member order is part of the interface: the struct is an aggregate, so braces fill pattern,
    // replacement, enabled and description by position, and swapping the first two would still
    // compile.
    QString pattern;
    QString replacement;
    bool enabled = true;
    QString description;

    TtsFilterRule withEnabled(bool on) const
    {
        TtsFilterRule copy = *this;
        copy.enabled = on;
        return copy;
    }
    // Compares enabled and description as well, so toggling a rule or editing its note makes the
    // rule list, and the ReaderPrefs holding it, count as changed.
    bool operator==(const TtsFilterRule &) const = default;
};

// A user colour theme; colours are 32-bit ARGB.
struct CustomReaderTheme {
    // The part after "custom:" in dayTheme or nightTheme is compared with this text exactly, so a
    // changed id leaves such a slot without its theme and the slot's fallback is shown.
    QString id;
    QString name;
    // The three colours share one type and are filled by position in ReaderTheme::seedTheme, so
    // reordering them compiles but swaps colours. The default 0 has alpha 0, fully transparent; an
    // opaque value looks like 0xFF14110D.
    QRgb bg = 0;
    QRgb text = 0;
    QRgb accent = 0;

    // An unset optional and a set zero differ, so a change can ask for the colour 0 or an empty
    // name. Members that a designated initialiser leaves out start unset.
    struct Changes {
        // A theme copied to stand beside its source needs an id of its own, since
        // ReaderTheme::withSlotShown stops at the first theme whose id matches.
        std::optional<QString> id{};
        std::optional<QString> name{};
        std::optional<QRgb> bg{};
        std::optional<QRgb> text{};
        std::optional<QRgb> accent{};
    };
    CustomReaderTheme copyWith(const Changes &changes) const;
    bool operator==(const CustomReaderTheme &) const = default;
};

// The user's custom themes and the selected one's id, kept together in one stored document.
struct CustomThemeCollection {
    QList<CustomReaderTheme> themes;
    // Holds an id, not an index, so themes can be reordered without moving the selection.
    std::optional<QString> selected;

    // The theme whose id is `selected`, else the first; none for no themes.
    std::optional<CustomReaderTheme> active() const;
    QString encode() const;
    static CustomThemeCollection decode(const QString &text);
    bool operator==(const CustomThemeCollection &) const = default;
};

using SelectionActionList = QList<SelectionQuickAction>;
using ReaderActionList = QList<ReaderAction>;
using ColorList = QList<QRgb>;
using TtsFilterRuleList = QList<TtsFilterRule>;
using CustomThemeList = QList<CustomReaderTheme>;
using OptionalDateTime = std::optional<QDateTime>;
using OptionalString = std::optional<QString>;

// Handed out by reference, but the ttsFilterRules initialiser copies it into each record built
// with defaults. QList shares its data until one side is changed, so the copy is cheap and editing
// a record's rules leaves the defaults as they were.
const TtsFilterRuleList &defaultTtsFilterRules();

// Every field of the settings record in declaration order. X: a field copyWith can change; N: a field that
// only carries the row's value from one write to the next.
#define READER_PREFS_FIELDS(X, N)                                                                                      \
    X(double, fontSize, 20.0)                                                                                          \
    X(QString, lineHeight, QStringLiteral("normal"))                                                                   \
    X(QString, fontFamily, QStringLiteral("newsreader"))                                                               \
    X(QString, margin, QStringLiteral("normal"))                                                                       \
    X(QString, theme, QStringLiteral("sepia"))                                                                         \
    X(QString, scrollMode, QStringLiteral("continuous"))                                                               \
    X(QString, pageTurnStyle, QStringLiteral("curl"))                                                                  \
    X(bool, pageTurnHaptic, true)                                                                                      \
    X(int, keepScreenOnMinutes, 5)                                                                                     \
    X(int, toolbarTapCount, 1)                                                                                         \
    X(QString, selectionLongPressAction, QString())                                                                    \
    X(SelectionActionList, hiddenSelectionActions, SelectionActionList())                                              \
    X(SelectionActionList, mainSelectionActions, defaultMainSelectionActions())                                        \
    X(int, tapScrollPercent, 90)                                                                                       \
    X(double, autoScrollSpeed, 30.0)                                                                                   \
    X(QString, tapZoneMode, QStringLiteral("bottomOnly"))                                                              \
    N(QString, volumeKeyAction, QStringLiteral("off"))                                                                 \
    X(bool, seamlessScroll, true)                                                                                      \
    X(bool, swipeChapterNav, true)                                                                                     \
    X(bool, pinchFontSize, true)                                                                                       \
    X(QString, twoFingerTapAction, QStringLiteral("off"))                                                              \
    X(QString, twoFingerSwipeAction, QStringLiteral("off"))                                                            \
    X(QString, readingGoalKind, QStringLiteral("off"))                                                                 \
    X(int, readingGoalTarget, 0)                                                                                       \
    X(QString, dayTheme, QString())                                                                                    \
    X(QString, nightTheme, QString())                                                                                  \
    X(bool, themeFollowSystem, false)                                                                                  \
    X(bool, pinToolbarWithScreenReader, true)                                                                          \
    X(QString, spreadMode, QStringLiteral("auto"))                                                                     \
    X(QString, chapterMetric, QStringLiteral("off"))                                                                   \
    X(QString, statusOverlay, QStringLiteral("top"))                                                                   \
    X(bool, showBatteryPercent, false)                                                                                 \
    X(int, rsvpWpm, 300)                                                                                               \
    X(int, rsvpChunk, 0)                                                                                               \
    X(double, rsvpFontSize, 0.0)                                                                                       \
    X(bool, rsvpShowPage, true)                                                                                        \
    X(bool, rsvpPivotColour, true)                                                                                     \
    X(bool, rsvpAutoNext, true)                                                                                        \
    X(QString, rsvpAccent, QString())                                                                                  \
    X(bool, showPageHeader, true)                                                                                      \
    X(bool, showPageNumber, true)                                                                                      \
    X(bool, italicQuotes, true)                                                                                        \
    X(bool, dropCap, true)                                                                                             \
    X(bool, paragraphIndent, false)                                                                                    \
    X(bool, showChapterEndComments, true)                                                                              \
    X(bool, showChapterEndNote, true)                                                                                  \
    X(double, ttsSpeed, 1.0)                                                                                           \
    X(bool, ttsAutoAdvance, true)                                                                                      \
    X(bool, ttsMixWithOtherAudio, false)                                                                               \
    X(bool, ttsDuckOtherAudio, false)                                                                                  \
    X(QString, ttsFollowAlignment, QStringLiteral("center"))                                                           \
    X(bool, ttsOpenPlayerOnStart, false)                                                                               \
    X(bool, ttsTapToJump, false)                                                                                       \
    X(bool, ttsDimInactiveText, false)                                                                                 \
    X(bool, ttsWordHighlight, true)                                                                                    \
    X(bool, ttsReadChapterTitle, true)                                                                                 \
    X(bool, ttsMultiVoice, false)                                                                                      \
    X(bool, ttsMultiVoiceAi, false)                                                                                    \
    X(bool, ttsCinematic, false)                                                                                       \
    N(QString, ttsDeviceEngine, QString())                                                                             \
    X(bool, downloadWifiOnly, true)                                                                                    \
    X(int, autoDownloadAhead, 0)                                                                                       \
    X(int, autoDeleteKeepBehind, 0)                                                                                    \
    X(bool, autoDownloadNew, false)                                                                                    \
    X(bool, openBookAfterImport, true)                                                                                 \
    X(QString, libraryView, QStringLiteral("grid"))                                                                    \
    X(QString, librarySort, QStringLiteral("lastRead"))                                                                \
    X(bool, libraryGroupSeries, false)                                                                                 \
    X(QString, libraryDefaultCategory, QString())                                                                      \
    X(QString, textAlign, QStringLiteral("left"))                                                                      \
    X(QString, paragraphSpacing, QStringLiteral("normal"))                                                             \
    X(QString, translateTargetLang, QStringLiteral("vi"))                                                              \
    X(QString, translateSourceLang, QStringLiteral("auto"))                                                            \
    X(QString, dictLookupLang, QStringLiteral("en"))                                                                   \
    X(ColorList, customHighlightColors, ColorList())                                                                   \
    X(QStringList, hiddenBuiltInHighlightKeys, QStringList())                                                          \
    X(TtsFilterRuleList, ttsFilterRules, defaultTtsFilterRules())                                                      \
    X(OptionalDateTime, ttsFilterRulesUpdatedAt, std::nullopt)                                                         \
    N(OptionalDateTime, ttsFilterRulesSyncedAt, std::nullopt)                                                          \
    X(CustomThemeList, customThemes, CustomThemeList())                                                                \
    X(OptionalString, selectedCustomThemeId, std::nullopt)                                                             \
    X(QString, bgImage, QString())                                                                                     \
    X(double, bgOpacity, 0.18)                                                                                         \
    X(QString, aiModel, QStringLiteral("gemini-2.5-flash"))                                                            \
    X(QString, aiProvider, QStringLiteral("gemini"))                                                                   \
    X(QString, aiBaseUrl, QString())                                                                                   \
    X(ReaderActionList, visibleReaderActions, defaultReaderActions())                                                  \
    X(QString, ambientTrack, QString())                                                                                \
    X(bool, ambientEnabled, false)                                                                                     \
    X(double, ambientVolume, 0.25)                                                                                     \
    X(QString, musicTrack, QString())                                                                                  \
    X(bool, musicEnabled, false)                                                                                       \
    X(double, musicVolume, 0.15)                                                                                       \
    X(bool, musicShuffle, false)                                                                                       \
    X(bool, ambienceAutoStart, false)                                                                                  \
    X(bool, ambienceDuckUnderTts, true)

namespace reader_prefs_detail {
// The argument type of a copyWith change: an optional of the field, or the optional itself for a nullable field
// (so passing null keeps the value: a nullable field cannot be cleared through copyWith).
template <class T>
struct ChangeOf {
    using type = std::optional<T>;
};
// OptionalString and OptionalDateTime match here, since an alias is the same type as its
// std::optional. Without this case selectedCustomThemeId would get an optional inside an optional.
// A plain field such as int rsvpWpm takes the general template and gets std::optional<int>.
template <class T>
struct ChangeOf<std::optional<T>> {
    using type = std::optional<T>;
};
} // namespace reader_prefs_detail

// The application-wide settings record: the in-memory form of row 1 of `reader_prefs`. Immutable by use:
// changes go through copyWith, which builds a new record.
struct ReaderPrefs {
// Turns a list entry into a member with its default: X(double, fontSize, 20.0) becomes `double
// fontSize = 20.0;`. A default-built ReaderPrefs is therefore the full set of defaults. A type
// with a bare comma in it would be split into two macro arguments, so it needs an alias like those
// above the list.
#define READER_PREFS_DECLARE(T, name, init) T name = init;
    // Passing one macro for both X and N makes both kinds ordinary members. Several text fields
    // have a small format that ReaderTheme reads: lineHeight, margin and paragraphSpacing hold a
    // preset name or a number such as "1.6"; fontFamily holds a built-in key, "gf:" plus a name or
    // "lf:" plus an id; dayTheme and nightTheme hold a preset key, "custom" or "custom:" plus an
    // id, and empty text there means sepia by day and dark by night.
    READER_PREFS_FIELDS(READER_PREFS_DECLARE, READER_PREFS_DECLARE)
#undef READER_PREFS_DECLARE

    // One optional per changeable field; fields left out keep their value. Use designated initialisers:
    // `prefs.copyWith({.fontSize = 22.0})`.
    struct Changes {
// The default is ignored here, because an unset optional means no change rather than a reset:
// X(int, rsvpWpm, 300) becomes `std::optional<int> rsvpWpm{};`.
#define READER_PREFS_CHANGE(T, name, init) typename reader_prefs_detail::ChangeOf<T>::type name{};
// Expands to nothing, so N fields have no member in Changes and `.volumeKeyAction = ...` fails to
// compile.
#define READER_PREFS_SKIP(T, name, init)
        // List order is also initialiser order: C++ wants designators in declaration order, so
        // `.theme` must come before `.selectedCustomThemeId`, as in ReaderTheme::withSlotShown.
        // Moving a line in the list can break such calls.
        READER_PREFS_FIELDS(READER_PREFS_CHANGE, READER_PREFS_SKIP)
#undef READER_PREFS_CHANGE
#undef READER_PREFS_SKIP
    };
    // A set optional is a change even when its value is empty. To empty a list write
    // `.customThemes = CustomThemeList()`; `.customThemes = {}` leaves the optional itself unset
    // and so asks for no change.
    ReaderPrefs copyWith(const Changes &changes) const;

    // A record equal to this one but with the carried-only fields set (the row mapping's own use).
    ReaderPrefs withCarried(QString volumeKey, QString deviceEngine, OptionalDateTime syncedAt) const;

    // No result is a normal case, not an error: ReaderTheme::colorsForPrefs then draws with its
    // seed theme. Whether custom colours are in use at all is told by `theme` being "custom",
    // which that method tests first.
    std::optional<CustomReaderTheme> activeCustomTheme() const;
    bool twoFingerGesturesOn() const;
    double ttsFollowViewportAlignment() const;

    // The record as a map keyed by field name (QML reads it; colours as ARGB numbers, lists as key lists).
    QVariantMap toVariantMap() const;
    // The record that toVariantMap gave, every field read back (lists and optional values too); fields the map
    // lacks keep their defaults.
    static ReaderPrefs fromVariantMap(const QVariantMap &map);
    // A copy with the plain (number, text, flag) fields named in `changes` replaced; unknown names and fields
    // of other kinds are reported in `rejected`.
    ReaderPrefs withVariantChanges(const QVariantMap &changes, QStringList *rejected = nullptr) const;

    // Covers the N fields too, so two records that differ only in ttsFilterRulesSyncedAt are
    // unequal. Doubles are compared exactly: font sizes one rounding step apart count as
    // different, and a NaN in a field makes a record unequal even to itself.
    bool operator==(const ReaderPrefs &) const = default;

    // Documents of the JSON-valued columns. Decoders never fail: bad text gives the fallback.
    static QString encodeTtsFilterRules(const TtsFilterRuleList &rules);
    static TtsFilterRuleList decodeTtsFilterRules(const QString &text);
    // Keys are the names in builtInHighlightSwatches, such as "gold". mergedHighlightPalette
    // compares them exactly, so "Gold" or a name with no swatch hides nothing.
    static QString encodeHiddenBuiltInHighlightKeys(const QStringList &keys);
    static QStringList decodeHiddenBuiltInHighlightKeys(const QString &text);
    // Order and repeats matter: mergedHighlightPalette adds one swatch per entry, in list order,
    // and drops no duplicates. Alpha sits in the top byte, so 0x60D4A574 and 0xFFD4A574 are two
    // colours.
    static QString encodeCustomHighlightColors(const ColorList &colors);
    static ColorList decodeCustomHighlightColors(const QString &text);
};

// The stored form of one rule (keys in order; description only when not empty) and its tolerant reading.
QString ttsFilterRuleJson(const TtsFilterRule &rule);
// Naming `class QJsonValue` inside the parameter declares the type without its header, so code
// that calls this must include <QJsonValue> itself. The result may hold no rule and has to be
// checked before use.
std::optional<TtsFilterRule> ttsFilterRuleFromJson(const class QJsonValue &value);
