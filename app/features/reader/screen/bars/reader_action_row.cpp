/*
 * Handles editing of the reader's action row by press and hold: a hold that moves sideways
 * reorders the buttons, one that stays put opens a menu. holdStart copies the rendered order into
 * m_order, holdMove rearranges that copy, and holdEnd saves it or shows the menu. Menu commands
 * change the stored list through the same save(). Nothing here updates m_stored or m_rendered
 * after a save; the new lists come back through the setters. The editing signal brackets the whole
 * interaction, so each path out has to end it.
 */
#include "features/reader/screen/bars/reader_action_row.h"

#include "core/state/app_scope.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <cmath>

ReaderActionRowModel::ReaderActionRowModel(QObject *parent) : QObject(parent) {}

ReaderActionRowModel::~ReaderActionRowModel() = default;

Clock &ReaderActionRowModel::clock() const
{
    // A clock set on the model takes precedence, which lets the menu delay be driven without real
    // time.
    return m_clock ? *m_clock : AppScope::instance().clock();
}

void ReaderActionRowModel::setRendered(const QStringList &keys)
{
    if (keys == m_rendered)
        return;
    m_rendered = keys;
    emit renderedChanged();
    // During a hold the working copy in m_order stands, so a new rendered list is kept but
    // announces no new order until clearHold.
    if (!m_order)
        emit orderChanged();
}

void ReaderActionRowModel::setStored(const QStringList &keys)
{
    // Compared after conversion to actions, so key lists that convert to the same actions cause no
    // signal.
    const QList<ReaderAction> next = readerActionsFromKeys(keys);
    if (next == m_stored)
        return;
    m_stored = next;
    emit storedChanged();
}

void ReaderActionRowModel::setAvailable(const QStringList &keys)
{
    const QList<ReaderAction> next = readerActionsFromKeys(keys);
    if (next == m_available)
        return;
    m_available = next;
    // Shares the signal with setStored because the swap candidates are worked out from both lists.
    emit storedChanged();
}

void ReaderActionRowModel::holdStart(const QString &action, double globalX, double, const QVariantList &centres)
{
    // A second hold cannot start under an open menu, and a key that names no action never begins
    // an edit.
    if (!readerActionFromKey(action) || m_menuOpen)
        return;
    emit editing(true);
    m_centres.clear();
    // A button without a known centre gets the press position, so the list keeps one entry per
    // centre passed in and later slots do not shift.
    for (const QVariant &c : centres)
        m_centres << (c.isValid() && !c.isNull() ? c.toDouble() : globalX);
    m_held = action;
    m_order = m_rendered;
    m_dragged = false;
    m_pressing = true;
    m_pressX = globalX;
    emit orderChanged();
    // The callback tests the state again, so the menu opens only if the same button is still
    // pressed and has not been dragged.
    m_menuTimer.start(clock(), std::chrono::milliseconds(kMenuDelayMs), [this, action] {
        if (m_held == action && !m_dragged && m_pressing)
            showMenu(action);
    });
}

void ReaderActionRowModel::holdMove(double globalX)
{
    if (!m_held || !m_order || m_menuOpen)
        return;
    if (!m_dragged) {
        // Only sideways travel counts.
        if (!(std::abs(globalX - m_pressX) >= kDragSlop))
            return;
        // From here the hold is a drag to its end, even if the finger returns to where it began,
        // so the pending menu is cancelled.
        m_dragged = true;
        m_menuTimer.cancel();
    }
    // The centres are those measured at the start of the hold; slots stay fixed while the buttons
    // change places.
    const int target = slotAt(m_centres, globalX);
    const int from = int(m_order->indexOf(*m_held));
    // The target comes from the centres and not from the order, so it is checked against the
    // order's size before the move.
    if (from < 0 || target == from || target < 0 || target >= m_order->size())
        return;
    // The others close up around the moved button: with a, b, c, taking a to slot 2 gives b, c, a.
    m_order->move(from, target);
    emit orderChanged();
}

void ReaderActionRowModel::clearHold()
{
    m_held.reset();
    m_order.reset();
    m_dragged = false;
    m_pressing = false;
    emit orderChanged();
}

void ReaderActionRowModel::holdEnd()
{
    m_menuTimer.cancel();
    // Copied before clearHold resets them, because the decisions below depend on how the hold
    // ended.
    const std::optional<QString> held = m_held;
    const std::optional<QStringList> order = m_order;
    const bool dragged = m_dragged;
    clearHold();
    // Letting go without a drag opens the menu at once, without waiting for the rest of the delay.
    if (held && !dragged) {
        // Editing goes on until the menu closes.
        if (!m_menuOpen)
            showMenu(*held);
        return;
    }
    if (held && dragged) {
        // Dragging a button away and back leaves the order as rendered, and then nothing is
        // written.
        if (order && *order != m_rendered)
            save(applyRenderedOrder(m_stored, readerActionsFromKeys(*order)));
        emit editing(false);
        return;
    }
    if (!m_menuOpen)
        emit editing(false);
}

void ReaderActionRowModel::holdCancel()
{
    m_menuTimer.cancel();
    if (!m_held)
        return;
    // The trial order is dropped unsaved. If the menu has already opened, editing continues until
    // menuClosed.
    clearHold();
    if (!m_menuOpen)
        emit editing(false);
}

void ReaderActionRowModel::showMenu(const QString &action)
{
    m_menuOpen = true;
    m_menuFromRow = true;
    emit menuOpenChanged();
    emit menuRequested(action);
}

void ReaderActionRowModel::openMenuFor(const QString &action)
{
    // Opens the menu without a press, and only for a button now in the row. m_menuFromRow stays
    // false, so closing the menu ends the edit whatever m_pressing says.
    if (m_menuOpen || !m_rendered.contains(action))
        return;
    emit editing(true);
    m_menuOpen = true;
    m_menuFromRow = false;
    emit menuOpenChanged();
    emit menuRequested(action);
}

void ReaderActionRowModel::menuClosed()
{
    if (!m_menuOpen)
        return;
    m_menuOpen = false;
    emit menuOpenChanged();
    // A finger pressing again has begun a new hold, which ends the edit itself.
    if (!m_menuFromRow || !m_pressing)
        emit editing(false);
}

bool ReaderActionRowModel::canMoveLeft(const QString &action) const
{
    // A missing action has index −1 and so cannot move.
    return m_rendered.indexOf(action) > 0;
}

bool ReaderActionRowModel::canMoveRight(const QString &action) const
{
    const qsizetype i = m_rendered.indexOf(action);
    // The lower bound is needed here: −1 for a missing action would otherwise pass as less than
    // the last index.
    return i >= 0 && i < m_rendered.size() - 1;
}

QStringList ReaderActionRowModel::candidates(const QString &action) const
{
    // An empty list means the display button offers no replacement.
    if (action == QLatin1String("display"))
        return {};
    return readerActionKeysOf(readerActionSwapCandidates(m_stored, m_available));
}

void ReaderActionRowModel::moveBy(const QString &action, int by)
{
    const std::optional<ReaderAction> a = readerActionFromKey(action);
    const qsizetype i = m_rendered.indexOf(action);
    if (!a || i < 0)
        return;
    // The target is a place in the rendered row, not in the stored list. With three buttons, index
    // 1 moved by 1 reaches 2; moved by 2 it would reach 3 and is refused, not clamped.
    const qsizetype target = i + by;
    if (target < 0 || target >= m_rendered.size())
        return;
    save(moveRenderedAction(m_stored, readerActionsFromKeys(m_rendered), *a, int(target)));
}

void ReaderActionRowModel::changeTo(const QString &action, const QString &replacement)
{
    const std::optional<ReaderAction> from = readerActionFromKey(action);
    const std::optional<ReaderAction> to = readerActionFromKey(replacement);
    // Both keys must name known actions; otherwise nothing is saved.
    if (from && to)
        save(replaceReaderAction(m_stored, *from, *to));
}

void ReaderActionRowModel::remove(const QString &action)
{
    if (const std::optional<ReaderAction> a = readerActionFromKey(action))
        save(removeReaderAction(m_stored, *a));
}

void ReaderActionRowModel::save(const QList<ReaderAction> &next)
{
    // A writer, when set, takes the place of the preferences entirely, so the notifier is not
    // touched.
    if (writer) {
        writer(next);
        return;
    }
    // Not awaited: the bar rebuilds from the settings when they come back.
    auto write = ReaderPrefsNotifier::instance().setReaderActions(next);
    Q_UNUSED(write);
}
