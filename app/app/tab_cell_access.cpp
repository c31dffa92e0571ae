/*
 * Connects a QML item to Qt's accessibility layer. The adapter keeps no state of its own: it reads
 * the label, the flags and the action list from the cell whenever it is asked, and hands a chosen
 * action back to the cell, which turns it into a signal. Constructing a cell makes sure the
 * factory that creates these adapters is installed.
 */
#include "app/tab_cell_access.h"

#include "l10n/gen/keys/discover.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/localizations.h"
#include "shared/components/leaf_button_accessible.h"

namespace {

// A leaf button; its inner content (icon, label) is not read separately.
class TabCellAccessible : public LeafButtonAccessible
{
public:
    explicit TabCellAccessible(TabCellAccess *cell) : LeafButtonAccessible(cell) {}

    // The cast needs no check because the factory below builds this adapter only around a
    // TabCellAccess.
    TabCellAccess *cell() const { return static_cast<TabCellAccess *>(object()); }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.checkable = true;
        state.checked = cell()->selected();
        // A cell squeezed to zero width is reported as invisible even while its visible property
        // is still true.
        state.invisible = !cell()->isVisible() || cell()->width() <= 0;
        return state;
    }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? cell()->label() : QString();
    }

    QStringList actionNames() const override { return cell()->actions(); }
    QString localizedActionName(const QString &name) const override
    {
        const AppLocalizations &l10n = AppLocalizations::of();
        // Action names are fixed identifiers, so the two custom ones are translated here; press
        // goes to Qt's own wording.
        if (name == TabCellAccess::searchAction())
            return l10n.text(L10n::discoverSearchNovels);
        if (name == TabCellAccess::changeAction())
            return l10n.text(L10n::settingsTabBarChangeAction);
        return QAccessibleActionInterface::localizedActionName(name);
    }
    void doAction(const QString &name) override { cell()->run(name); }
};

QAccessibleInterface *tabCellFactory(const QString &className, QObject *object)
{
    // Qt tries the class names up the inheritance chain, so a type derived from TabCellAccess is
    // matched too. A null answer lets the search go on.
    if (className == QLatin1String("TabCellAccess"))
        if (auto *cell = qobject_cast<TabCellAccess *>(object))
            return new TabCellAccessible(cell);
    return nullptr;
}

} // namespace

TabCellAccess::TabCellAccess(QQuickItem *parent) : QQuickItem(parent)
{
    installAccessibility();
}

const QString &TabCellAccess::searchAction()
{
    static const QString name = QStringLiteral("searchNovels");
    return name;
}

const QString &TabCellAccess::changeAction()
{
    static const QString name = QStringLiteral("changeTab");
    return name;
}

void TabCellAccess::setLabel(const QString &label)
{
    // All four properties share one notify signal, so an emission re-evaluates bindings on each of
    // them; unchanged values stop here.
    if (m_label == label)
        return;
    m_label = label;
    emit changed();
}

void TabCellAccess::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    emit changed();
}

void TabCellAccess::setOffersSearch(bool on)
{
    if (m_offersSearch == on)
        return;
    m_offersSearch = on;
    emit changed();
}

void TabCellAccess::setOffersChange(bool on)
{
    if (m_offersChange == on)
        return;
    m_offersChange = on;
    emit changed();
}

QStringList TabCellAccess::actions() const
{
    // Press is always offered and comes first. With both flags set the list is press,
    // searchNovels, changeTab.
    QStringList names{QAccessibleActionInterface::pressAction()};
    if (m_offersSearch)
        names << searchAction();
    if (m_offersChange)
        names << changeAction();
    return names;
}

void TabCellAccess::run(const QString &action)
{
    // The flags are tested again, so a custom action that is no longer offered does nothing, as
    // does an unknown name.
    if (action == QAccessibleActionInterface::pressAction())
        emit activated();
    else if (action == searchAction() && m_offersSearch)
        emit searchRequested();
    else if (action == changeAction() && m_offersChange)
        emit changeRequested();
}

void TabCellAccess::installAccessibility()
{
    // The initialiser of a local static runs once, so later cells do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(tabCellFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
