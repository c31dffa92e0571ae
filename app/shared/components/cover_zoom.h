#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <memory>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AppScope;
class QQmlEngine;
class QJSEngine;
#include <optional>

// The cover zoom: a screen opened from a cover grows out of it and shrinks back into it. This file holds the
// process-wide registry of covers on screen (which ones may be zoom origins, which are hidden while their
// screen is in flight or open) and the per-frame geometry of the transition.

// One frame of the transition.
struct CoverZoomFrameInput {
    QSizeF full;                      // the transition's box
    double value = 0;                 // the route animation's raw value
    double curved = 0;                // the value through the standard easing (or its flipped reverse)
    bool animationsDisabled = false;
    bool quick = false;               // lite performance tier
    bool completed = false;           // the route animation has completed
    std::optional<QPointF> drag;      // current swipe offset
    std::optional<QRectF> dismissRect;
    std::optional<QRectF> source;     // where the cover is, relative to the navigator
    std::optional<double> launchRadius; // corner radius at the start of the flight (6 when absent)
};

struct CoverZoomFrame {
    QRectF rect;
    double radius = 0;
    double pageOpacity = 1;
    double coverOpacity = 0;
    double pageScale = 1;
    double scrimAlpha = 0;
    bool usesSource = false; // the source had to be looked up for this frame
};

CoverZoomFrame coverZoomFrame(const CoverZoomFrameInput &in);
// Whether this frame needs the cover source at all (not plain, not settled, no drag).
bool coverZoomNeedsSource(const CoverZoomFrameInput &in);
// The page's rectangle while it is swiped: shrinks to 78 % at the full width, follows 0.9 of the finger.
QRectF coverZoomDragRect(QSizeF full, QPointF drag);
// A released swipe dismisses past 30 % of the width or faster than 650 px/s.
bool coverZoomSwipeDismisses(double dragX, double width, double velocityX);

// The registry, reached from QML as the singleton CoverZoom.
class CoverZoomRegistry : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CoverZoom)
    QML_SINGLETON
    // Bumped on every change of the hidden set; covers bind their opacity through it.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    // Created by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<CoverZoomRegistry> create(AppScope &);
    static CoverZoomRegistry &instance();
    static CoverZoomRegistry *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE static QString novel(const QString &key) { return QStringLiteral("novel:") + key; }
    Q_INVOKABLE static QString book(const QString &key) { return QStringLiteral("book:") + key; }

    // One more (hidden true) or one fewer (false) hold on a tag's covers.
    Q_INVOKABLE void hold(const QString &tag, bool hidden);
    int holdCount(const QString &tag) const { return m_hidden.value(tag); }

    Q_INVOKABLE void registerSource(QQuickItem *source, const QString &tag);
    Q_INVOKABLE void unregisterSource(QQuickItem *source);
    // A pointer press on a source: it becomes the touched source of its tag.
    Q_INVOKABLE void touch(QQuickItem *source);
    // Whether a source is drawn invisible right now.
    Q_INVOKABLE bool isHidden(QQuickItem *source) const;
    // Scene rectangle of the on-screen source of `tag` overlapping `area`, or an empty rectangle.
    Q_INVOKABLE QRectF rectOf(const QString &tag, const QRectF &area) const;
    Q_INVOKABLE QQuickItem *visibleSource(const QString &tag, const QRectF &area) const;

    int revision() const { return m_revision; }

    // A zoom that starts from a place that is not a registered cover (the shelf pick's hero): the next page
    // opened under `tag` takes it once and flies `cover` out of the scene rectangle `rect`.
    Q_INVOKABLE void launch(const QString &tag, const QRectF &rect, double radius, QQuickItem *cover);
    // {rect, radius, cover} of the launch waiting for `tag`, or an empty map; a launch is used once, and only
    // within a second (an action that did not navigate leaves none behind for a later open).
    Q_INVOKABLE QVariantMap takeLaunch(const QString &tag);

    // Frame geometry for QML: the transition view passes its inputs as a map and binds to the result.
    Q_INVOKABLE QVariantMap frame(const QVariantMap &input) const;
    // The standard easing cubic (0.2, 0, 0, 1) of a route value; while closing, the same curve flipped.
    Q_INVOKABLE static double standardCurve(double value, bool closing);
    Q_INVOKABLE bool swipeDismisses(double dragX, double width, double velocityX) const
    {
        return coverZoomSwipeDismisses(dragX, width, velocityX);
    }

signals:
    void revisionChanged();

private:
    CoverZoomRegistry() = default;
    static std::optional<QRectF> sceneRectOf(QQuickItem *item);
    void changed();

    QHash<QString, int> m_hidden;
    QHash<QString, QList<QPointer<QQuickItem>>> m_sources;
    QHash<QString, QPointer<QQuickItem>> m_touched;
    QHash<QQuickItem *, QString> m_tagOf;
    struct Launch {
        QRectF rect;
        double radius = 6;
        QPointer<QQuickItem> cover;
        qint64 at = 0;
    };
    QHash<QString, Launch> m_launches;
    int m_revision = 0;
    bool m_changePending = false;
};
