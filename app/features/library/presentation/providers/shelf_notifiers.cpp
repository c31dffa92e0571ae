/*
 * Holds the state behind the library tab: selected keys, shelf kind, covers per row and the books'
 * sort key. The values live in objects owned by the AppScope and announce changes by signal. Kind,
 * columns and sort are also written to the preference store, while selections stay in memory. For
 * columns and sort, a choice the user has already made wins over the stored one when restore()
 * runs.
 */
#include "features/library/presentation/providers/shelf_notifiers.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/preloaded.h"

#include <QSet>

// ---- LibrarySelection ----

void LibrarySelection::assign(QStringList keys)
{
    m_keys = std::move(keys);
    emit changed();
}

// A key switched off and on again moves to the end: from [a, b], toggling a twice gives [b], then
// [b, a].
void LibrarySelection::toggle(const QString &key)
{
    QStringList next = m_keys;
    if (!next.removeOne(key))
        next << key;
    // Joined, not filled in: a key made from an escaped address holds "%2F"-like runs.
    logLine(m_tag, QStringLiteral("toggle(") + key + QStringLiteral(") → ") + QString::number(next.size()) + QStringLiteral(" selected"));
    assign(std::move(next));
}

void LibrarySelection::clear()
{
    if (m_keys.isEmpty())
        return;
    logLine(m_tag, QStringLiteral("clear"));
    assign({});
}

// Replaces the earlier selection instead of adding to it. Repeats keep their first position, so
// [a, b, a] selects [a, b].
void LibrarySelection::selectAll(const QStringList &keys)
{
    QStringList next;
    for (const QString &key : keys)
        if (!next.contains(key))
            next << key;
    assign(std::move(next));
    logLine(m_tag, QStringLiteral("selectAll → %1 selected").arg(m_keys.size()));
}

void LibrarySelection::retainOnly(const QStringList &keys)
{
    if (m_keys.isEmpty())
        return;
    // A set for quick lookups; the result keeps the order of selection, not the order of the
    // shelf.
    const QSet<QString> shown(keys.begin(), keys.end());
    QStringList next;
    for (const QString &key : m_keys)
        if (shown.contains(key))
            next << key;
    // The new list is built only from selected keys, so an equal size means that nothing was
    // dropped.
    if (next.size() < m_keys.size())
        assign(std::move(next));
}

LibrarySelections &LibrarySelections::instance()
{
    return AppScope::instance().get<LibrarySelections>();
}

std::unique_ptr<LibrarySelections> LibrarySelections::create(AppScope &)
{
    return std::make_unique<LibrarySelections>();
}

// ---- LibraryShelfKindNotifier ----

namespace {

const QString kShelfKindKey = QStringLiteral("library_shelf_kind_v1");

// Built on first use and independent of the notifier, so the probe can be installed before the
// notifier exists.
LibraryShelfKindNotifier::SidebarHasBooks &sidebarProbe()
{
    static LibraryShelfKindNotifier::SidebarHasBooks probe;
    return probe;
}

using KindSlot = Preloaded<LibraryShelfKindNotifier, LibraryShelfKind>;

} // namespace

bool LibraryShelfKindNotifier::sidebarHasBooks()
{
    // Calling an empty std::function throws, so a probe that was never installed counts as no
    // books entry.
    return sidebarProbe() && sidebarProbe()();
}

// The notifier asks the probe only in its constructor; installing one later does not change a kind
// already in force.
void LibraryShelfKindNotifier::setSidebarHasBooks(SidebarHasBooks probe)
{
    sidebarProbe() = std::move(probe);
}

std::optional<LibraryShelfKind> LibraryShelfKindNotifier::load(PreferenceStore &store)
{
    // An unknown id gives no kind. The slot is then set to none as well, which sends the
    // constructor to the sidebar's answer.
    const std::optional<LibraryShelfKind> kind = shelfKindById(store.getString(kShelfKindKey).value_or(QString()));
    KindSlot::slot() = kind;
    return kind;
}

LibraryShelfKindNotifier::LibraryShelfKindNotifier()
{
    if (const auto preloaded = KindSlot::slot())
        m_kind = *preloaded;
    else
        m_kind = sidebarProbe() && sidebarProbe()() ? LibraryShelfKind::novels : LibraryShelfKind::all;
}

LibraryShelfKindNotifier &LibraryShelfKindNotifier::instance()
{
    return AppScope::instance().get<LibraryShelfKindNotifier>();
}

std::unique_ptr<LibraryShelfKindNotifier> LibraryShelfKindNotifier::create(AppScope &)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<LibraryShelfKindNotifier>(new LibraryShelfKindNotifier());
}

void LibraryShelfKindNotifier::select(LibraryShelfKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    // The slot follows the choice, so a notifier built later starts from it and not from what
    // load() found.
    KindSlot::slot() = kind;
    emit kindChanged();
    try {
        // Listeners already have the new kind; a failed save is only logged and the choice holds
        // for this run.
        AppScope::instance().prefs().setString(kShelfKindKey, shelfKindId(kind));
    } catch (...) {
        logLine(QStringLiteral("LibraryShelfKind"),
                QStringLiteral("could not save — ") + describeException(std::current_exception()));
    }
}

void LibraryShelfKindNotifier::selectId(const QString &id)
{
    if (const auto kind = shelfKindById(id))
        select(*kind);
}

void LibraryShelfKindNotifier::reveal(LibraryShelfKind kind)
{
    // Books and novels hide each other, and a narrowed shelf does not show everything. Revealing
    // books on the novels shelf widens it; revealing books on the books shelf changes nothing.
    const bool hidden = (kind == LibraryShelfKind::books && m_kind == LibraryShelfKind::novels)
                        || (kind == LibraryShelfKind::novels && m_kind == LibraryShelfKind::books)
                        || (kind == LibraryShelfKind::all && m_kind != LibraryShelfKind::all);
    if (hidden)
        select(LibraryShelfKind::all);
}

// ---- ShelfColumnsNotifier ----

namespace {
const QString kColumnsPortrait = QStringLiteral("shelf_columns_portrait");
const QString kColumnsLandscape = QStringLiteral("shelf_columns_landscape");
} // namespace

ShelfColumnsNotifier &ShelfColumnsNotifier::instance()
{
    return AppScope::instance().get<ShelfColumnsNotifier>();
}

std::unique_ptr<ShelfColumnsNotifier> ShelfColumnsNotifier::create(AppScope &)
{
    auto notifier = std::make_unique<ShelfColumnsNotifier>();
    notifier->restore();
    return notifier;
}

void ShelfColumnsNotifier::restore()
{
    if (m_userSet)
        return;
    try {
        PreferenceStore &store = AppScope::instance().prefs();
        const ShelfColumns stored{int(store.getInt(kColumnsPortrait).value_or(0)),
                                  int(store.getInt(kColumnsLandscape).value_or(0))};
        if (stored == m_value)
            return;
        m_value = stored;
        emit changed();
    } catch (...) {
        // an unreadable store leaves both counts automatic
    }
}

void ShelfColumnsNotifier::set(ShelfColumns::Orientation orientation, int count)
{
    // Set first, so that a later restore() returns early and cannot replace this choice.
    m_userSet = true;
    m_value = m_value.withValue(orientation, count);
    emit changed();
    AppScope::instance().prefs().setInt(
        orientation == ShelfColumns::Orientation::portrait ? kColumnsPortrait : kColumnsLandscape, count);
}

// ---- BooksSort ----

namespace {
const QString kBooksSortCustom = QStringLiteral("books_sort_custom");
} // namespace

BooksSort &BooksSort::instance()
{
    return AppScope::instance().get<BooksSort>();
}

std::unique_ptr<BooksSort> BooksSort::create(AppScope &)
{
    auto sort = std::make_unique<BooksSort>();
    sort->restore();
    return sort;
}

void BooksSort::restore()
{
    try {
        // Only the custom order is stored, as a flag. Without it the sort keeps its initial
        // "lastRead".
        if (!m_userSet && AppScope::instance().prefs().getBool(kBooksSortCustom).value_or(false)) {
            m_sort = QStringLiteral("custom");
            emit changed();
        }
    } catch (...) {
    }
}

void BooksSort::select(const QString &key)
{
    m_userSet = true;
    m_sort = key;
    emit changed();
    try {
        PreferenceStore &store = AppScope::instance().prefs();
        // Any other key removes the flag, so the next start falls back to the initial sort. A
        // failed write is ignored and the choice lasts for this run.
        if (key == QLatin1String("custom"))
            store.setBool(kBooksSortCustom, true);
        else
            store.remove(kBooksSortCustom);
    } catch (...) {
    }
}
