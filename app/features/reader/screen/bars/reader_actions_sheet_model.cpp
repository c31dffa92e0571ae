/*
 * Keeps no copy of the user's choice: each read takes the stored list from the settings notifier
 * and splits it against the offered actions, and each edit goes back to the notifier. The offered
 * set, supplied by the view as keys, is the one thing held here. A settings change arrives as
 * `prefsChanged` and is passed on as `changed`, on which the bound properties read again.
 */
#include "features/reader/screen/bars/reader_actions_sheet_model.h"

#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/bars/reader_bar_rules.h"

ReaderActionsSheetModel::ReaderActionsSheetModel(QObject *parent) : QObject(parent)
{
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, this,
            &ReaderActionsSheetModel::changed);
}

QList<ReaderAction> ReaderActionsSheetModel::stored() const
{
    return ReaderPrefsNotifier::instance().state().visibleReaderActions;
}

QStringList ReaderActionsSheetModel::available() const
{
    return readerActionKeysOf(m_available);
}

void ReaderActionsSheetModel::setAvailable(const QStringList &keys)
{
    const QList<ReaderAction> next = readerActionsFromKeys(keys);
    // Compared after parsing, so a list that differs only in unknown keys raises no signal.
    if (next == m_available)
        return;
    m_available = next;
    emit changed();
}

QStringList ReaderActionsSheetModel::shown() const
{
    return readerActionKeysOf(ReaderBarRules::actionsSheetRows(stored(), m_available).shown);
}

QStringList ReaderActionsSheetModel::hidden() const
{
    return readerActionKeysOf(ReaderBarRules::actionsSheetRows(stored(), m_available).hidden);
}

int ReaderActionsSheetModel::shownCount() const
{
    return ReaderBarRules::actionsSheetRows(stored(), m_available).shownCount;
}

void ReaderActionsSheetModel::toggle(const QString &action, bool on)
{
    const std::optional<ReaderAction> a = readerActionFromKey(action);
    if (!a || *a == ReaderAction::display)
        return;
    // Not awaited; a refused switch shows the unchanged list on the next change.
    auto write = ReaderPrefsNotifier::instance().toggleReaderAction(*a, on);
    Q_UNUSED(write);
}

void ReaderActionsSheetModel::reorder(int from, int to)
{
    // Both indexes count the shown rows, not the stored list; `sheetReorder` translates them, and
    // a drop that moves nothing writes nothing.
    if (const std::optional<QList<ReaderAction>> next = ReaderBarRules::sheetReorder(stored(), m_available, from, to)) {
        auto write = ReaderPrefsNotifier::instance().setReaderActions(*next);
        Q_UNUSED(write);
    }
}

void ReaderActionsSheetModel::reset()
{
    auto write = ReaderPrefsNotifier::instance().resetReaderActions();
    Q_UNUSED(write);
}
