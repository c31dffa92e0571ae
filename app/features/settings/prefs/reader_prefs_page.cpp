/*
 * Turns a reader setting's field name and stored value into the list of pills that the page draws.
 * The choices come from a lookup by field name, and a second pass compares the stored value with
 * them in the same order to find the selected position. The QML-facing method joins the two
 * results into maps. Nothing is cached or written here: the lists and their labels are built again
 * on each call, so the outcome depends on the arguments and the label texts at that moment.
 */
#include "features/settings/prefs/reader_prefs_page.h"

#include "l10n/gen/keys/discover.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/settings.h"

namespace ReaderPrefsRules {

namespace {

QList<Choice> onOff()
{
    return {{true, L10n::readerTextStyleOn(), {}}, {false, L10n::readerTextStyleOff(), {}}};
}

QList<Choice> showHide()
{
    return {{true, L10n::readerPageLabelShow(), {}}, {false, L10n::discoverHideAction(), {}}};
}

// Compares by kind first, since QVariant converts freely between bools, strings and numbers. Two
// bools or two strings are compared as such, a mixed pair is never equal, and whatever is left is
// compared as numbers.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Without this branch a stored true would convert to 1.0 and select the single-tap pill of
    // "toolbarTapCount", whose value is 1.
    if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool)
        return a.typeId() == b.typeId() && a.toBool() == b.toBool();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.typeId() == b.typeId() && a.toString() == b.toString();
    // Comparing as doubles lets an integer choice match however the number was stored: 50 and 50.0
    // are equal. An unset variant fails the conversion, so it matches no pill.
    bool okA = false;
    bool okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    return okA && okB && x == y;
}

} // namespace

QList<Choice> choices(const QString &field)
{
    if (field == QLatin1String("textAlign"))
        return {{QStringLiteral("left"), L10n::settingsReaderAlignLeft(), QStringLiteral("format_align_left")},
                {QStringLiteral("justify"), L10n::settingsReaderAlignJustify(), QStringLiteral("format_align_justify")}};
    if (field == QLatin1String("scrollMode"))
        return {{QStringLiteral("continuous"), L10n::settingsReaderModeScroll(), {}},
                {QStringLiteral("paginated"), L10n::settingsReaderModePages(), {}}};
    if (field == QLatin1String("statusOverlay"))
        return {{QStringLiteral("off"), L10n::readerTextStyleOff(), {}},
                {QStringLiteral("bottom"), L10n::readerStatusOverlayBottom(), {}},
                {QStringLiteral("top"), L10n::readerStatusOverlayTop(), {}}};
    if (field == QLatin1String("italicQuotes") || field == QLatin1String("dropCap")
        || field == QLatin1String("paragraphIndent") || field == QLatin1String("swipeChapterNav")
        || field == QLatin1String("seamlessScroll"))
        return onOff();
    // The pinch setting's "on" has a text of its own (its wording differs from the generic "on" in some languages).
    if (field == QLatin1String("pinchFontSize"))
        return {{true, L10n::readerPinchFontSizeOn(), {}}, {false, L10n::readerTextStyleOff(), {}}};
    if (field == QLatin1String("showChapterEndComments") || field == QLatin1String("showChapterEndNote")
        || field == QLatin1String("showPageHeader") || field == QLatin1String("showPageNumber"))
        return showHide();
    if (field == QLatin1String("chapterMetric"))
        return {{QStringLiteral("off"), L10n::readerTextStyleOff(), {}},
                {QStringLiteral("words"), L10n::readerChapterMetricWords(), {}},
                {QStringLiteral("time"), L10n::readerChapterMetricTime(), {}}};
    if (field == QLatin1String("twoFingerTapAction"))
        return {{QStringLiteral("off"), L10n::readerTwoFingerOff(), {}},
                {QStringLiteral("tts"), L10n::readerActionListen(), {}},
                {QStringLiteral("toolbar"), L10n::readerTwoFingerToolbar(), {}},
                {QStringLiteral("bookmark"), L10n::readerActionBookmark(), {}},
                {QStringLiteral("nightDay"), L10n::readerTwoFingerNightDay(), {}},
                {QStringLiteral("rsvp"), L10n::readerActionSpeedRead(), {}}};
    if (field == QLatin1String("twoFingerSwipeAction"))
        return {{QStringLiteral("off"), L10n::readerTwoFingerOff(), {}},
                {QStringLiteral("brightness"), L10n::readerTwoFingerBrightness(), {}},
                {QStringLiteral("chapter"), L10n::readerTwoFingerChapter(), {}}};
    if (field == QLatin1String("pinToolbarWithScreenReader"))
        return {{true, L10n::readerScreenReaderToolbarOn(), {}}, {false, L10n::readerScreenReaderToolbarOff(), {}}};
    // The values are integers and are matched exactly: a stored 50 selects the middle pill, a
    // stored 40 selects none.
    if (field == QLatin1String("tapScrollPercent"))
        return {{30, L10n::readerTapScrollShort(), {}}, {50, L10n::readerTapScrollMedium(), {}},
                {90, L10n::readerTapScrollFull(), {}}};
    if (field == QLatin1String("tapZoneMode"))
        return {{QStringLiteral("bottomOnly"), L10n::readerTapZoneBottomOnly(), {}},
                {QStringLiteral("topBottom"), L10n::readerTapZoneTopBottom(), {}},
                {QStringLiteral("off"), L10n::readerTapZoneOff(), {}}};
    if (field == QLatin1String("toolbarTapCount"))
        return {{1, L10n::readerToolbarTapSingle(), {}}, {2, L10n::readerToolbarTapDouble(), {}}};
    return {};
}

// Returns the first match in the order of choices(). An unknown field has an empty list, so the
// loop does not run and the result is -1.
int selectedIndex(const QString &field, const QVariant &stored)
{
    const QList<Choice> list = choices(field);
    for (int i = 0; i < list.size(); ++i) {
        if (sameValue(list.at(i).value, stored))
            return i;
    }
    return -1;
}

} // namespace ReaderPrefsRules

QVariantList ReaderPrefsPage::options(const QString &field, const QVariant &stored)
{
    const QList<ReaderPrefsRules::Choice> list = ReaderPrefsRules::choices(field);
    // The index refers to a second list built by the same function for the same field, so the
    // positions agree as long as choices() keeps a fixed order per field.
    const int selected = ReaderPrefsRules::selectedIndex(field, stored);
    QVariantList out;
    for (int i = 0; i < list.size(); ++i) {
        // With selected at -1 no position compares equal, so the pills are still listed, with none
        // marked.
        out << QVariantMap{{"value", list.at(i).value}, {"label", list.at(i).label}, {"icon", list.at(i).icon},
                           {"selected", i == selected}};
    }
    return out;
}
