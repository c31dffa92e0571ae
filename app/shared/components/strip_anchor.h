#pragma once

#include <QObject>
#include <memory>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class AppScope;
class QQmlEngine;
class QJSEngine;
#include <optional>

// The rectangle of the side-strip button tapped last. The strip records it on tap; the next strip-aware
// sheet takes it (within 2 seconds) to grow its panel out of that button. Taking always empties the slot,
// so one tap serves at most one panel.
class StripAnchor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Created by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<StripAnchor> create(AppScope &);
    static StripAnchor &instance();
    static StripAnchor *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void record(const QRectF &sceneRect);
    std::optional<QRectF> take();
    // QML form of take(): an empty rectangle when there is no fresh anchor.
    Q_INVOKABLE QRectF takeRect();

private:
    StripAnchor() = default;
    std::optional<QRectF> m_rect;
    qint64 m_recordedAtUs = 0;
};
