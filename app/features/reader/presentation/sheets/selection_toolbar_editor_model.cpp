/*
 * Turns the stored hidden and main action lists into chips for the views and sends each move back
 * through the preferences notifier. The getters read the notifier's state afresh, and its
 * prefsChanged signal is passed on as changed, which makes the views read again. A move runs as a
 * coroutine that the caller does not wait for, so the notifier's refusal may arrive after move has
 * returned.
 */
#include "features/reader/presentation/sheets/selection_toolbar_editor_model.h"

#include "core/logging/log.h"
#include "core/state/owner_guard.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/sheet_choices.h"
#include "l10n/gen/keys/discover.h"
#include "l10n/gen/keys/reader.h"

#include <QCoro/QCoroTask>

namespace {

// Keeps the order of the given actions; an action that has no toolbar option yields no chip.
QVariantList chips(const QList<SelectionQuickAction> &actions)
{
    const QList<SelectionChoice> choices = selectionToolbarActionOptions();
    QVariantList out;
    for (SelectionQuickAction action : actions) {
        for (const SelectionChoice &choice : choices) {
            if (choice.action == action)
                out << QVariantMap{{"key", selectionQuickActionKey(action)}, {"icon", choice.icon},
                                   {"outlined", selectionActionIconOutlined(action)}, {"label", choice.label}};
        }
    }
    return out;
}

// An unknown name gives no value, and the caller decides what that means: heading falls back to
// the toolbar, move refuses.
std::optional<SelectionToolbarPlacement> placementOf(const QString &name)
{
    if (name == QLatin1String("toolbar"))
        return SelectionToolbarPlacement::toolbar;
    if (name == QLatin1String("more"))
        return SelectionToolbarPlacement::more;
    if (name == QLatin1String("off"))
        return SelectionToolbarPlacement::off;
    return std::nullopt;
}

} // namespace

SelectionToolbarEditorModel::SelectionToolbarEditorModel(QObject *parent) : QObject(parent) {}

SelectionToolbarEditorModel::~SelectionToolbarEditorModel() = default;

void SelectionToolbarEditorModel::setNotifier(ReaderPrefsNotifier *notifier)
{
    // Without this, a change in the former notifier would still emit changed.
    disconnect(m_connection);
    m_notifier = notifier;
    connectNotifier();
    emit changed();
}

ReaderPrefsNotifier &SelectionToolbarEditorModel::notifier() const
{
    // Binds on first use. The QPointer also turns null when its notifier is destroyed, so the next
    // call falls back to the application's one.
    if (!m_notifier) {
        m_notifier = &ReaderPrefsNotifier::instance();
        connectNotifier();
    }
    return *m_notifier;
}

void SelectionToolbarEditorModel::connectNotifier() const
{
    // Const getters reach this through notifier(), while connect needs a non-const receiver.
    auto *self = const_cast<SelectionToolbarEditorModel *>(this);
    m_connection = connect(m_notifier.data(), &ReaderPrefsNotifier::prefsChanged, self,
                           &SelectionToolbarEditorModel::changed);
}

bool SelectionToolbarEditorModel::highlightOn() const
{
    return !notifier().state().hiddenSelectionActions.contains(SelectionQuickAction::highlight);
}

QVariantMap SelectionToolbarEditorModel::highlight() const
{
    const QVariantList one = chips({SelectionQuickAction::highlight});
    // value(0) on an empty list gives an invalid QVariant, so a missing chip becomes an empty map.
    return one.value(0).toMap();
}

QVariantList SelectionToolbarEditorModel::toolbar() const
{
    const ReaderPrefs &p = notifier().state();
    return chips(selectionToolbarTrays(p.hiddenSelectionActions, p.mainSelectionActions).toolbar);
}

QVariantList SelectionToolbarEditorModel::more() const
{
    const ReaderPrefs &p = notifier().state();
    return chips(selectionToolbarTrays(p.hiddenSelectionActions, p.mainSelectionActions).more);
}

QVariantList SelectionToolbarEditorModel::off() const
{
    const ReaderPrefs &p = notifier().state();
    return chips(selectionToolbarTrays(p.hiddenSelectionActions, p.mainSelectionActions).off);
}

QString SelectionToolbarEditorModel::heading(const QString &placement) const
{
    switch (placementOf(placement).value_or(SelectionToolbarPlacement::toolbar)) {
    case SelectionToolbarPlacement::toolbar:
        return L10n::readerToolbarTrayMain();
    case SelectionToolbarPlacement::more:
        return L10n::readerToolbarTrayMore();
    case SelectionToolbarPlacement::off:
        return L10n::discoverSectionHidden();
    }
    return {};
}

void SelectionToolbarEditorModel::move(const QString &key, const QString &placement, const QString &before, bool toEnd)
{
    const auto action = selectionQuickActionFromKey(key);
    const auto where = placementOf(placement);
    if (!action || !where) {
        emit refused();
        return;
    }
    // An unrecognised anchor key counts as no anchor, just like an empty one; the move still goes
    // ahead.
    const auto anchor = before.isEmpty() ? std::nullopt : selectionQuickActionFromKey(before);
    auto placing = notifier().setSelectionToolbarPlacement(*action, *where, anchor, toEnd);
    // Task and guard are parameters, not captures: parameters live in the coroutine frame, whereas
    // captures would die with the lambda at the end of this statement. The guard is tested after
    // the wait because the model may be gone by then.
    [](QCoro::Task<bool> running, OwnerGuard<SelectionToolbarEditorModel> owner) -> QCoro::Task<> {
        try {
            const bool placed = co_await running;
            if (!placed && owner)
                emit owner->refused();
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReaderPrefs"), QStringLiteral("selection toolbar failed: ") + e.what());
        }
    }(std::move(placing), OwnerGuard<SelectionToolbarEditorModel>(this));
}

void SelectionToolbarEditorModel::setHighlightOn(bool on)
{
    move(QStringLiteral("highlight"), on ? QStringLiteral("toolbar") : QStringLiteral("off"));
}
