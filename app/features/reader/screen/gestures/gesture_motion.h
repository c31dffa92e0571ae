#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <utility>

// The gestures guide's small looping demonstrations: every value of a frame is a function of the loop time t
// (0 to 1) alone, made of piecewise-linear tracks, so a still frame and a running loop draw the same scenes.
enum class GestureDemoKind {
    tapEdge,
    swipe,
    tapBottom,
    swipeSideways,
    pullPastEnd,
    tapMiddle,
    longPress,
    doubleTap,
    image,
    pinch,
    twoFingerTap,
    twoFingerSwipe,
    ttsTap,
};

namespace GestureMotion {

using Track = QList<std::pair<double, double>>;
// The value of a track at t: the first value at or before the first point, the last after the last point,
// linear in between (two points at one time give the later value).
double track(const Track &points, double t);

double tapOpacity(double t);
double tapScale(double t);
double rippleOpacity(double t);
double rippleScale(double t);
double swipeOpacity(double t);
double swipeX(double t);
double turnOpacity(double t);
// The page's horizontal slide of the page-turning scenes, as a share of the page's width.
double pageSlide(double t);
double holdOpacity(double t);
double holdRingScale(double t);
double holdRingOpacity(double t);
double selectOpacity(double t);
double selectReveal(double t);
double wordOpacity(double t);
double doubleTapOpacity(double t);
double pinchOpacity(double t);
double pinchSpread(double t);
double pinchGrowth(double t);
double dimOpacity(double t);
double twoUpOpacity(double t);
double twoUpY(double t);
// The frame shown when animations are off.
double stillFrame(GestureDemoKind kind);

} // namespace GestureMotion

std::optional<GestureDemoKind> gestureDemoKindFromName(const QString &name);

// The zones of the guide's tap map, as shares of the map: the paginated reader's thirds, or the continuous
// reader's bands, or one zone when tap zones are off.
struct GestureZone {
    double left = 0, top = 0, right = 1, bottom = 1;
    QString labelKey;
    QString icon;
    bool operator==(const GestureZone &) const = default;
};
QList<GestureZone> gestureZones(const QString &tapZoneMode, bool pages, int toolbarTapCount);

// The labels of the two-finger settings' values, in the current catalogue ("Off" for any value not offered).
QString twoFingerTapActionLabel(const QString &action);
QString twoFingerSwipeActionLabel(const QString &action);
// Their catalogue keys, for the views.
QString twoFingerTapActionLabelKey(const QString &action);
QString twoFingerSwipeActionLabelKey(const QString &action);

// One demonstration painted for the frame at `t` (52 × 64 by default).
class GestureDemoItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GestureDemo)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(double t READ t WRITE setT NOTIFY tChanged)
    // page, border, lines, accent, blocks.
    Q_PROPERTY(QColor pageColor MEMBER m_page NOTIFY colorsChanged)
    Q_PROPERTY(QColor borderColor MEMBER m_border NOTIFY colorsChanged)
    Q_PROPERTY(QColor linesColor MEMBER m_lines NOTIFY colorsChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accent NOTIFY colorsChanged)
    Q_PROPERTY(QColor blocksColor MEMBER m_blocks NOTIFY colorsChanged)
    // The still frame of this kind.
    Q_PROPERTY(double stillTime READ stillTime NOTIFY kindChanged)
public:
    explicit GestureDemoItem(QQuickItem *parent = nullptr);
    QString kind() const { return m_kindName; }
    void setKind(const QString &kind);
    double t() const { return m_t; }
    void setT(double t);
    double stillTime() const { return GestureMotion::stillFrame(m_kind); }
    void paint(QPainter *painter) override;

signals:
    void kindChanged();
    void tChanged();
    void colorsChanged();

private:
    QString m_kindName = QStringLiteral("tapEdge");
    GestureDemoKind m_kind = GestureDemoKind::tapEdge;
    double m_t = 0;
    QColor m_page, m_border, m_lines, m_accent, m_blocks;
};

// The tracks and zones for the guide's QML (singleton `GestureMotion`).
class GestureMotionQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GestureMotion)
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double track(const QVariantList &points, double t) const;
    Q_INVOKABLE double tapOpacity(double t) const { return GestureMotion::tapOpacity(t); }
    Q_INVOKABLE double tapScale(double t) const { return GestureMotion::tapScale(t); }
    Q_INVOKABLE double rippleOpacity(double t) const { return GestureMotion::rippleOpacity(t); }
    Q_INVOKABLE double rippleScale(double t) const { return GestureMotion::rippleScale(t); }
    Q_INVOKABLE QString tapActionLabelKey(const QString &action) const { return twoFingerTapActionLabelKey(action); }
    Q_INVOKABLE QString swipeActionLabelKey(const QString &action) const { return twoFingerSwipeActionLabelKey(action); }
    // Each zone: left, top, right, bottom, labelKey, icon.
    Q_INVOKABLE QVariantList zones(const QString &tapZoneMode, bool pages, int toolbarTapCount) const;
};
