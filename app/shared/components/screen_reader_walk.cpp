#include "shared/components/screen_reader_walk.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>

namespace {

const QUrl kStopUrl(QStringLiteral("qrc:/qt/qml/Velmora/Components/ScreenReaderWalkStop.qml"));

// A QML-made type carries its name before a "_QMLTYPE_n" or "_QML_n" mark; an inline component's class is
// named after the component. The toolkit's own classes go by their QML names without the "QQuick" mark.
QString qmlName(const char *className)
{
    static const QRegularExpression mark(QStringLiteral("_QML(TYPE)?_\\d+$"));
    QString name = QString::fromLatin1(className);
    name.remove(mark);
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    if (scope >= 0)
        name = name.mid(scope + 2);
    if (name.startsWith(QLatin1String("QQuick")))
        name = name.mid(6);
    return name;
}

bool isSpacer(const QQuickItem *item)
{
    return item->metaObject() == &QQuickItem::staticMetaObject && item->childItems().isEmpty();
}

bool isDivider(const QQuickItem *item, const QStringList &names)
{
    for (const QString &name : names)
        if (name.endsWith(QLatin1String("Divider")))
            return true;
    // A bare hairline: a rectangle a couple of pixels thin with nothing on it.
    return names.contains(QLatin1String("Rectangle")) && names.first() == QLatin1String("Rectangle")
           && item->childItems().isEmpty() && (item->height() <= 2 || item->width() <= 2);
}

} // namespace

QStringList ScreenReaderWalk::typeNames(const QObject *object)
{
    QStringList names;
    for (const QMetaObject *meta = object ? object->metaObject() : nullptr; meta; meta = meta->superClass()) {
        const QString name = qmlName(meta->className());
        if (!names.contains(name))
            names << name;
        if (meta == &QQuickItem::staticMetaObject)
            break;
    }
    return names;
}

ScreenReaderWalk::Stop ScreenReaderWalk::stopFor(const QQuickItem *entry, const QStringList &multiStop)
{
    if (!entry)
        return Stop::None;
    const QStringList names = typeNames(entry);
    // A repeater shows nothing itself and puts the entries it makes beside itself in the list, where they are
    // walked as entries of their own: inside a stop they would all pile up at its top.
    if (isSpacer(entry) || isDivider(entry, names) || names.first() == QLatin1String("Repeater"))
        return Stop::None;
    QStringList own = names;
    if (names.first() == QLatin1String("Loader"))
        if (auto *loaded = entry->property("item").value<QQuickItem *>())
            own = typeNames(loaded);
    for (const QString &name : own)
        if (multiStop.contains(name))
            return Stop::Separate;
    return Stop::Merged;
}

QList<QQuickItem *> ScreenReaderWalk::screenReaderWalkable(const QList<QQuickItem *> &children,
                                                            const QStringList &multiStop)
{
    QList<QQuickItem *> out;
    for (QQuickItem *child : children) {
        if (!child)
            continue;
        const Stop stop = stopFor(child, multiStop);
        QQmlEngine *engine = qmlEngine(child);
        QQuickItem *parent = child->parentItem();
        if (stop == Stop::None || !engine || !parent || child->property("walkStop").toBool()) {
            out << child;
            continue;
        }
        QQmlComponent component(engine, kStopUrl);
        QQmlContext *context = qmlContext(child);
        QObject *made = component.beginCreate(context ? context : engine->rootContext());
        auto *wrapper = qobject_cast<QQuickItem *>(made);
        if (!wrapper) {
            qWarning("[ScreenReader] walk stop not made: %s", qPrintable(component.errorString()));
            delete made;
            out << child;
            continue;
        }
        wrapper->setProperty("mergeDescendants", stop == Stop::Merged);
        wrapper->setProperty("span", QVariant::fromValue(parent));
        wrapper->setParentItem(parent);
        wrapper->stackBefore(child);
        component.completeCreate();
        // The stop belongs to the list and goes when its entry goes (a loader's view replaced).
        wrapper->setParent(parent);
        connect(child, &QObject::destroyed, wrapper, &QObject::deleteLater);
        auto *holder = wrapper->property("holder").value<QQuickItem *>();
        child->setParentItem(holder ? holder : wrapper);
        // A column placed the entry by its top; inside the stop it stands at the stop's top.
        child->setY(0);
        wrapper->setProperty("entry", QVariant::fromValue(child));
        out << wrapper;
    }
    return out;
}

QJSValue ScreenReaderWalk::screenReaderWalkable(const QJSValue &children, const QStringList &multiStop)
{
    QList<QQuickItem *> items;
    const int count = children.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < count; ++i)
        if (auto *item = qobject_cast<QQuickItem *>(children.property(quint32(i)).toQObject()))
            items << item;
    const QList<QQuickItem *> walked = screenReaderWalkable(items, multiStop);
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return {};
    QJSValue out = engine->newArray(quint32(walked.size()));
    for (qsizetype i = 0; i < walked.size(); ++i)
        out.setProperty(quint32(i), engine->newQObject(walked[i]));
    return out;
}
