#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Decorations stand aside below this marker: names are plain, and author avatars show their emoji with neither a
// worn frame nor worn art. The chapter comments sheet is one, so nothing over the reader's page moves or glitters.
// Views ask by walking up their parent items; the answer never changes for a mounted item, so nothing listens.
class NameEffectsSuppressed : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit NameEffectsSuppressed(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    static bool of(const QQuickItem *item);
};

// The question as views ask it from QML, once they reach a window (a delegate is parented late).
class NameEffectsScope : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit NameEffectsScope(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE bool suppressed(QQuickItem *item) const { return NameEffectsSuppressed::of(item); }
};
