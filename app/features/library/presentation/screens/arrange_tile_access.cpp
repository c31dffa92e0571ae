/*
 * Exposes a cover of the arrange grid to screen readers as a button with move actions. Qt asks the
 * installed factory for an interface, which reads name, place and selection from the tile and
 * hands actions back to run(). The tile works out the target from its index and the count and
 * emits a request; it does not move itself. The new place arrives later through setIndex().
 */
#include "features/library/presentation/screens/arrange_tile_access.h"

#include "l10n/gen/keys/library.h"
#include "shared/components/leaf_button_accessible.h"

namespace {

// The interface of one tile: a leaf button whose actions move it.
class ArrangeTileAccessible : public LeafButtonAccessible
{
public:
    explicit ArrangeTileAccessible(ArrangeTileAccess *tile) : LeafButtonAccessible(tile) {}

    // The cast holds because the constructor takes nothing but an ArrangeTileAccess.
    ArrangeTileAccess *tile() const { return static_cast<ArrangeTileAccess *>(object()); }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = tile()->chosen();
        state.invisible = !tile()->isVisible();
        return state;
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return tile()->title();
        // The place serves as both value and description, so a reader that announces just one of
        // them still gives the position.
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return tile()->place();
        return {};
    }

    // The press comes first, then the moves possible from the present place, so the list changes
    // as the tile moves.
    QStringList actionNames() const override { return QStringList{pressAction()} + tile()->actions(); }
    QString localizedActionName(const QString &name) const override
    {
        if (name == pressAction())
            return QAccessibleActionInterface::localizedActionName(name);
        if (name == ArrangeTileAccess::toStartAction())
            return L10n::libraryArrangeMoveToStart();
        if (name == ArrangeTileAccess::upAction())
            return L10n::libraryArrangeMoveUp();
        if (name == ArrangeTileAccess::downAction())
            return L10n::libraryArrangeMoveDown();
        if (name == ArrangeTileAccess::toEndAction())
            return L10n::libraryArrangeMoveToEnd();
        return {};
    }
    void doAction(const QString &name) override { tile()->run(name); }
};

// Qt calls a factory with class names of many objects; null means this one has no interface for it
// and lets Qt look further. Qt owns the interface that is returned.
QAccessibleInterface *arrangeTileFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ArrangeTileAccess"))
        if (auto *tile = qobject_cast<ArrangeTileAccess *>(object))
            return new ArrangeTileAccessible(tile);
    return nullptr;
}

} // namespace

ArrangeTileAccess::ArrangeTileAccess(QQuickItem *parent) : QQuickItem(parent) {}

// The string is a function-local static, so the reference stays valid; actions() relies on this
// when it collects addresses of the four names.
const QString &ArrangeTileAccess::toStartAction()
{
    static const QString name = QStringLiteral("moveToStart");
    return name;
}

const QString &ArrangeTileAccess::upAction()
{
    static const QString name = QStringLiteral("moveUp");
    return name;
}

const QString &ArrangeTileAccess::downAction()
{
    static const QString name = QStringLiteral("moveDown");
    return name;
}

const QString &ArrangeTileAccess::toEndAction()
{
    static const QString name = QStringLiteral("moveToEnd");
    return name;
}

// Like the other setters, returns early on an equal value, because the shared changed signal makes
// every binding on the tile's properties evaluate again.
void ArrangeTileAccess::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit changed();
}

void ArrangeTileAccess::setPlace(const QString &place)
{
    if (m_place == place)
        return;
    m_place = place;
    emit changed();
}

void ArrangeTileAccess::setChosen(bool chosen)
{
    if (m_chosen == chosen)
        return;
    m_chosen = chosen;
    emit changed();
}

void ArrangeTileAccess::setIndex(int index)
{
    if (m_index == index)
        return;
    m_index = index;
    emit changed();
}

void ArrangeTileAccess::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    emit changed();
}

int ArrangeTileAccess::targetOf(const QString &action) const
{
    // Index and count are set one after the other, so they can disagree for a moment. Until the
    // index fits the count, no move is offered.
    if (m_index < 0 || m_index >= m_count)
        return -1;
    int to = -1;
    // With index 2 of 12 tiles, start gives 0, up 1, down 3 and end 11. At index 0 the first two
    // give -1, and at index 11 the last two do. An unknown action also stays at -1.
    if (action == toStartAction() || action == upAction()) {
        if (m_index > 0)
            to = action == toStartAction() ? 0 : m_index - 1;
    } else if (action == downAction() || action == toEndAction()) {
        if (m_index < m_count - 1)
            to = action == toEndAction() ? m_count - 1 : m_index + 1;
    }
    return to >= 0 && to < m_count && to != m_index ? to : -1;
}

QStringList ArrangeTileAccess::actions() const
{
    QStringList offered;
    for (const QString *action : {&toStartAction(), &upAction(), &downAction(), &toEndAction()})
        if (targetOf(*action) >= 0)
            offered << *action;
    return offered;
}

void ArrangeTileAccess::run(const QString &action)
{
    if (action == QAccessibleActionInterface::pressAction()) {
        emit activated();
        return;
    }
    // Worked out again here, since the tile may have moved after the screen reader fetched the
    // actions; a move that no longer leads anywhere is dropped.
    const int to = targetOf(action);
    if (to >= 0)
        emit moveRequested(m_index, to);
}

void ArrangeTileAccess::installAccessibility()
{
    // A local static is initialised once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(arrangeTileFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
