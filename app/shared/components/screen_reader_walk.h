#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>

// Prepares the entries of a long list for a screen reader: each entry but the spacers and dividers is put inside
// its own reader stop (ScreenReaderAutoScroll), in the entry's place in the list, so a screen reader walks the
// list entry by entry and the list scrolls each one into view. An entry is read as one stop unless its type is
// one of `multiStop`, whose parts (a row's controls) stay stops of their own.
class ScreenReaderWalk : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    enum class Stop { None, Merged, Separate };
    // What becomes of one entry: left as it is (a spacer, a divider or a repeater), one merged stop, or a stop
    // whose parts stay separate. A loader stands for the view it loads.
    static Stop stopFor(const QQuickItem *entry, const QStringList &multiStop);
    // The QML type names of an item, most derived first ("GestureRow", "ItemDelegate", "Item").
    static QStringList typeNames(const QObject *object);

    // The entries in their order, each wrapped entry replaced by its stop. The stops take the entries' places
    // under their old parent; the entries are moved inside them.
    QList<QQuickItem *> screenReaderWalkable(const QList<QQuickItem *> &children, const QStringList &multiStop = {});
    // The same for QML: the entries as a list of items (an array or an item's `children`).
    Q_INVOKABLE QJSValue screenReaderWalkable(const QJSValue &children, const QStringList &multiStop = {});
};
