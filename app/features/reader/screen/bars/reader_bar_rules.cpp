/*
 * Layout and list calculations for the reader's bars, followed by the object that offers them to
 * QML. The namespace functions work from their arguments alone, in enums and structs; the
 * `ReaderBarsQml` methods turn string keys into actions, call them and turn the result back into
 * strings or a map. The one piece of state is a counter raised when key bindings change. Both
 * sheet functions start from `renderedReaderActions`, so a row index reported by the sheet means
 * the same row when the list is reordered.
 */
#include "features/reader/screen/bars/reader_bar_rules.h"

#include "core/shortcuts/app_shortcuts_host.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/state/app_scope.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace ReaderBarRules {

QString sleepRemaining(int seconds)
{
    // A negative count reads as 0:00.
    const int s = std::max(0, seconds);
    // The minutes stay unpadded and the seconds are filled with a zero: 125 s gives 2:05.
    return QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

bool topBarSplitsAt(const QRectF &crease, double screenWidth)
{
    // An empty rectangle, one without width or without height, means no split, so a crease
    // reported as a line of zero width leaves the bar whole.
    if (crease.isEmpty() || crease.height() <= crease.width())
        return false;
    return crease.left() > 160 && screenWidth - crease.right() > 160;
}

MetaCluster metaCluster(bool speedReadAvailable, bool scrollMode, bool autoScrolling)
{
    if (!scrollMode && !speedReadAvailable)
        return MetaCluster::none;
    if (speedReadAvailable && !scrollMode)
        return MetaCluster::speedRead;
    // From here on the page is in scroll mode. With speed reading available, a resting page gets
    // both and a moving one only the auto-scroll cluster; without it the answer is the auto-scroll
    // cluster either way.
    if (speedReadAvailable && !autoScrolling)
        return MetaCluster::both;
    return MetaCluster::autoScroll;
}

MenuPlacement actionMenuPlacement(double screenWidth, double screenHeight, double topInset, double bottomInset,
                                  const QRectF &anchor)
{
    MenuPlacement out;
    // Leaves 16 px on each side up to the cap: a 360 px screen gives 328, a 400 px screen gives
    // 340.
    out.width = std::clamp(screenWidth - 32, 0.0, 340.0);
    // On a window too short for both bounds the upper one wins: the menu keeps clear of the top, even if it then
    // covers its button.
    const auto clampSoft = [](double v, double lo, double hi) { return std::min(std::max(v, lo), hi); };
    // Centred on the button, then pushed inside the 16 px margins: on a 400 px screen a button
    // centred at 350 asks for 180 and gets 44. `std::clamp` is not used because its result is
    // undefined when the upper bound lies below the lower.
    out.left = clampSoft(anchor.center().x() - out.width / 2, 16, screenWidth - out.width - 16);
    // Counted up from the screen's bottom, 8 px above the button's top edge: with a height of 800
    // and a button top at 740 this is 68. The upper bound keeps 120 px between the top inset and
    // the menu's bottom edge.
    out.bottom = clampSoft(screenHeight - anchor.top() + 8, bottomInset + 8, screenHeight - topInset - 120);
    return out;
}

double stripNeededHeight(int utilities, int actions)
{
    // An empty group adds neither its buttons nor its fixed extra. Three utilities and four
    // actions need 54 + 156 + 16 + 192 = 418.
    return 54 + (utilities > 0 ? 46.0 * utilities + 18 : 0) + 16 + (actions > 0 ? 46.0 * actions + 8 : 0);
}

bool stripFoldsUtilities(int utilities, int actions, double available)
{
    if (utilities < 2)
        return false;
    const double needed = stripNeededHeight(utilities, actions);
    // Must come before the comparison: nothing finite exceeds positive infinity, and a comparison
    // with NaN is false, so either would leave the buttons unfolded.
    if (!std::isfinite(available) || std::isnan(available))
        return true;
    return needed > available;
}

QList<ReaderAction> stripActions(const QList<ReaderAction> &actions, bool hasDisplay)
{
    QList<ReaderAction> out = actions;
    if (hasDisplay && !out.contains(ReaderAction::display))
        out.append(ReaderAction::display);
    // Runs after display is appended, so listen ends up behind it: listen, contents with a display
    // callback becomes contents, display, listen. `removeAll` also reduces repeated entries to
    // one.
    if (out.removeAll(ReaderAction::tts) > 0)
        out.append(ReaderAction::tts);
    return out;
}

QString readerActionIcon(ReaderAction action, bool listening)
{
    // Without a default case the compiler can warn when a new action has no icon here.
    switch (action) {
    case ReaderAction::bookmark: return QStringLiteral("bookmark_border");
    case ReaderAction::comments: return QStringLiteral("chat_bubble_outline");
    case ReaderAction::ai: return QStringLiteral("auto_awesome");
    case ReaderAction::download: return QStringLiteral("cloud_download");
    case ReaderAction::tts: return QStringLiteral("headphones");
    case ReaderAction::toc: return QStringLiteral("format_list_bulleted");
    case ReaderAction::terms: return QStringLiteral("find_replace");
    case ReaderAction::ambience: return QStringLiteral("equalizer");
    case ReaderAction::search: return QStringLiteral("search");
    case ReaderAction::story: return QStringLiteral("history_edu");
    case ReaderAction::rsvp: return QStringLiteral("speed");
    case ReaderAction::display: return QStringLiteral("text_fields");
    }
    return {};
}

bool readerActionIconFilled(ReaderAction action, bool listening)
{
    if (action == ReaderAction::ai)
        return false;
    if (action == ReaderAction::tts)
        return listening;
    return true;
}

SheetRows actionsSheetRows(const QList<ReaderAction> &stored, const QList<ReaderAction> &available)
{
    SheetRows rows;
    rows.shown = renderedReaderActions(stored, available);
    for (ReaderAction a : rows.shown)
        if (a != ReaderAction::display)
            ++rows.shownCount;
    // Walks the enum by number, which relies on the values running from 0 without gaps and on
    // `display` being the last; an action declared after it would not be listed as hidden.
    for (int i = 0; i <= int(ReaderAction::display); ++i) {
        const auto a = ReaderAction(i);
        if (a != ReaderAction::display && available.contains(a) && !rows.shown.contains(a))
            rows.hidden.append(a);
    }
    return rows;
}

std::optional<QList<ReaderAction>> sheetReorder(const QList<ReaderAction> &stored,
                                                const QList<ReaderAction> &available, int from, int to)
{
    QList<ReaderAction> shown = renderedReaderActions(stored, available);
    if (from < 0 || from >= shown.size())
        return std::nullopt;
    // The drop index still counts the dragged row, so a move down lands one lower once that row is
    // taken out: in A B C D, dragging 0 to 3 becomes 2 and gives B C A D.
    if (from < to)
        --to;
    to = std::clamp(to, 0, int(shown.size()) - 1);
    // Tested after the shift and the clamp, so dropping row 1 at index 2, its own lower edge,
    // counts as no move.
    if (from == to)
        return std::nullopt;
    const ReaderAction moved = shown.takeAt(from);
    shown.insert(to, moved);
    // Stored actions without a row here are kept in their stored order; otherwise saving the
    // result would drop them from the user's list.
    for (ReaderAction a : stored)
        if (!shown.contains(a))
            shown.append(a);
    return shown;
}

} // namespace ReaderBarRules

QList<ReaderAction> readerActionsFromKeys(const QStringList &keys)
{
    QList<ReaderAction> out;
    // Unknown keys are skipped, so the result can be shorter than the input; order and repeats are
    // kept.
    for (const QString &k : keys)
        if (const std::optional<ReaderAction> a = readerActionFromKey(k))
            out.append(*a);
    return out;
}

QStringList readerActionKeysOf(const QList<ReaderAction> &actions)
{
    QStringList out;
    for (ReaderAction a : actions)
        out << readerActionKey(a);
    return out;
}

QString ReaderBarsQml::metaCluster(bool speedReadAvailable, bool scrollMode, bool autoScrolling) const
{
    switch (ReaderBarRules::metaCluster(speedReadAvailable, scrollMode, autoScrolling)) {
    case ReaderBarRules::MetaCluster::none: return QStringLiteral("none");
    case ReaderBarRules::MetaCluster::speedRead: return QStringLiteral("speedRead");
    case ReaderBarRules::MetaCluster::autoScroll: return QStringLiteral("autoScroll");
    case ReaderBarRules::MetaCluster::both: return QStringLiteral("both");
    }
    return QStringLiteral("none");
}

QVariantMap ReaderBarsQml::actionMenuPlacement(double screenWidth, double screenHeight, double topInset,
                                               double bottomInset, const QRectF &anchor) const
{
    const ReaderBarRules::MenuPlacement p =
        ReaderBarRules::actionMenuPlacement(screenWidth, screenHeight, topInset, bottomInset, anchor);
    return {{QStringLiteral("width"), p.width}, {QStringLiteral("left"), p.left}, {QStringLiteral("bottom"), p.bottom}};
}

QStringList ReaderBarsQml::stripActions(const QStringList &actions, bool hasDisplay) const
{
    return readerActionKeysOf(ReaderBarRules::stripActions(readerActionsFromKeys(actions), hasDisplay));
}

QString ReaderBarsQml::icon(const QString &action, bool listening) const
{
    const std::optional<ReaderAction> a = readerActionFromKey(action);
    return a ? ReaderBarRules::readerActionIcon(*a, listening) : QString();
}

bool ReaderBarsQml::iconFilled(const QString &action, bool listening) const
{
    const std::optional<ReaderAction> a = readerActionFromKey(action);
    // An unknown key counts as filled, the same answer the rule gives for ordinary actions, while
    // `icon` returns an empty string for it.
    return !a || ReaderBarRules::readerActionIconFilled(*a, listening);
}

QString ReaderBarsQml::labelKey(const QString &action) const
{
    static const QHash<QString, QString> keys{
        {"bookmark", "readerActionBookmark"}, {"comments", "readerActionComments"}, {"ai", "readerActionAi"},
        {"download", "readerActionDownload"}, {"tts", "readerActionListen"}, {"toc", "readerActionChapters"},
        {"terms", "readerActionTerms"}, {"ambience", "readerActionAmbience"}, {"search", "readerActionSearch"},
        {"story", "readerActionStory"}, {"rsvp", "readerActionSpeedRead"}, {"display", "readerActionDisplay"}};
    // An unknown key gives an empty string.
    return keys.value(action);
}

ReaderBarsQml::ReaderBarsQml(QObject *parent) : QObject(parent)
{
    // The counter rises before the signal, so a binding that reads it in answer sees the new
    // value. Passing `this` as context ends the connection with this object.
    connect(&ShortcutBindingsNotifier::instance(), &ShortcutBindingsNotifier::bindingsChanged, this, [this] {
        ++m_shortcutsRevision;
        emit shortcutsChanged();
    });
}

namespace {

// The reader key that does the same as a bar action, for the actions that have one.
std::optional<AppShortcut> shortcutOfAction(const QString &action)
{
    static const QHash<QString, AppShortcut> keys{{QStringLiteral("toc"), AppShortcut::contents},
                                                  {QStringLiteral("display"), AppShortcut::displayOptions},
                                                  {QStringLiteral("tts"), AppShortcut::toggleTts},
                                                  {QStringLiteral("rsvp"), AppShortcut::speedRead},
                                                  {QStringLiteral("search"), AppShortcut::findInBook}};
    // An action outside the table, such as bookmark, has no reader key, which leaves its tooltip
    // as the bare label.
    const auto it = keys.constFind(action);
    if (it == keys.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

QString ReaderBarsQml::tooltipFor(const QString &label, const QString &action, int revision) const
{
    // The value has no effect on the text; it only gives the calling binding something to depend
    // on.
    Q_UNUSED(revision);
    const std::optional<AppShortcut> shortcut = shortcutOfAction(action);
    if (!shortcut)
        return label;
    return AppScope::instance().get<ShortcutsQml>().tooltipText(label, QString::fromLatin1(shortcutInfo(*shortcut).id));
}

bool ReaderBarsQml::hasShortcut(const QString &action) const
{
    return shortcutOfAction(action).has_value();
}

bool ReaderBarsQml::chapterPanelFromLeft(const QStringList &rendered, bool rightToLeft) const
{
    return chapterPanelOpensFromLeft(readerActionsFromKeys(rendered), rightToLeft);
}
