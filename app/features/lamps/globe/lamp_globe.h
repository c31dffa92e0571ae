#pragma once

#include "features/lamps/globe/globe_frame.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariantList>
#include <memory>
#include <qqmlregistration.h>

class MotionGate;
#include <random>

class LampGlobe;

// A flight's end: reached, replaced by another flight, cancelled by a gesture or the globe gone.
class GlobeFlight : public QObject
{
    Q_OBJECT
public:
    bool done() const { return m_done; }
    void complete()
    {
        if (m_done)
            return;
        m_done = true;
        emit finished();
    }
signals:
    void finished();

private:
    bool m_done = false;
};

// How the lamps screen turns its globe to a country and learns where a country lies on it.
class LampGlobeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;

    // Completes when the flight ends (at once without a globe, without the country's home or when still).
    QCoro::Task<> face(QString code);
    Q_INVOKABLE void turnTo(const QString &code);
    // The country's home dot inside the globe's box, when on the near side and inside it; else none.
    std::optional<QPointF> offsetOf(const QString &code) const;
    Q_INVOKABLE QVariant offsetOfCountry(const QString &code) const;

    LampGlobe *globe() const { return m_globe; }
    void attach(LampGlobe *globe) { m_globe = globe; }
    void detach(LampGlobe *globe)
    {
        if (m_globe == globe)
            m_globe = nullptr;
    }

private:
    QPointer<LampGlobe> m_globe;
};

// The reader globe: the world's dots on a turning sphere, lamps glowing per country (or the lamps of a
// circle), country chips, ignitions and the home marker, drawn as one mesh with a colour per vertex. Turns on
// its own, flies to a country, zooms with a spring, follows drags, pinches and the wheel, and opens full screen.
// The texts over the mesh (chips, labels) are given to the view in `texts`.
class LampGlobe : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap counts READ countsMap WRITE setCountsMap NOTIFY inputsChanged)
    Q_PROPERTY(LampGlobeController *controller READ controller WRITE setController NOTIFY inputsChanged)
    Q_PROPERTY(QString home READ homeText WRITE setHomeText NOTIFY inputsChanged)
    Q_PROPERTY(bool homeLit MEMBER m_homeLit WRITE setHomeLit NOTIFY inputsChanged)
    Q_PROPERTY(double ripple READ ripple WRITE setRipple NOTIFY inputsChanged)
    Q_PROPERTY(bool labels MEMBER m_labels WRITE setLabels NOTIFY inputsChanged)
    Q_PROPERTY(QVariantList lamps READ lampsList WRITE setLampsList NOTIFY inputsChanged)
    Q_PROPERTY(bool ignitions MEMBER m_ignitionsOn NOTIFY inputsChanged)
    Q_PROPERTY(bool lite MEMBER m_lite WRITE setLite NOTIFY inputsChanged)
    Q_PROPERTY(bool eink MEMBER m_eink WRITE setEink NOTIFY inputsChanged)
    Q_PROPERTY(bool still READ still WRITE setStill NOTIFY inputsChanged)
    Q_PROPERTY(bool night MEMBER m_night WRITE setNight NOTIFY inputsChanged)
    Q_PROPERTY(QString language MEMBER m_language NOTIFY inputsChanged)
    Q_PROPERTY(bool tappable MEMBER m_tappable NOTIFY inputsChanged)
    Q_PROPERTY(bool interactive MEMBER m_interactive NOTIFY inputsChanged)
    Q_PROPERTY(QColor foreground MEMBER m_fg WRITE setForeground NOTIFY inputsChanged)
    Q_PROPERTY(QColor background MEMBER m_bg WRITE setBackground NOTIFY inputsChanged)
    Q_PROPERTY(QColor accent MEMBER m_accent WRITE setAccent NOTIFY inputsChanged)
    Q_PROPERTY(bool full READ full NOTIFY fullChanged)
    Q_PROPERTY(QVariantList texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(QColor backdrop READ backdrop NOTIFY inputsChanged)
    Q_PROPERTY(QString error READ error NOTIFY inputsChanged)
public:
    explicit LampGlobe(QQuickItem *parent = nullptr);
    ~LampGlobe() override;

    // The dots to show; the application's world asset unless set.
    void setWorld(WorldDots world);
    void setCounts(LampCounts counts);
    void setLamps(QList<GlobeLamp> lamps);

    QVariantMap countsMap() const;
    void setCountsMap(const QVariantMap &counts);
    QVariantList lampsList() const;
    void setLampsList(const QVariantList &lamps);
    LampGlobeController *controller() const { return m_controller; }
    void setController(LampGlobeController *controller);
    QString homeText() const { return m_home.value_or(QString()); }
    void setHomeText(const QString &home);
    double ripple() const { return m_ripple; }
    void setRipple(double v);
    void setHomeLit(bool v);
    void setLabels(bool v);
    void setLite(bool v);
    void setEink(bool v);
    bool still() const { return m_still; }
    void setStill(bool v);
    void setNight(bool v);
    void setForeground(const QColor &c);
    void setBackground(const QColor &c);
    void setAccent(const QColor &c);
    bool full() const { return m_full; }
    QVariantList texts() const { return m_texts; }
    QColor backdrop() const { return ink().backdrop; }
    QString error() const { return m_error; }

    // The view.
    double viewLon() const { return m_lon; }
    double viewTilt() const { return m_tilt; }
    double zoom() const { return m_zoom; }
    double minZoom() const { return m_minZoom; }
    double clock() const { return m_time; }
    bool flying() const { return m_flyToLon.has_value(); }
    bool springing() const { return m_zoomTo.has_value(); }
    bool ticking() const { return m_ticker.isActive() || m_onBeat; }
    const std::vector<GlobeIgnition> &ignitionList() const { return m_ignitions; }
    GlobeData *data() { return m_data.get(); }
    const GlobeFrame &frame() const { return m_frame; }
    GlobeInk ink() const;

    // Turns to the country; the flight ends when the returned flight completes.
    std::shared_ptr<GlobeFlight> face(const QString &code);
    std::optional<QPointF> offsetOf(const QString &code);

    // One step of the globe clock with the ticker's elapsed time in seconds (the ticker calls it).
    void tick(double elapsed);

    // Gestures, in the item's coordinates. A pointer is a mouse button or a touch point.
    void pointerDown(QPointF at);
    void pointerUp();
    void scaleStart();
    // `pointers` down, `scale` since the gesture began, the focal point's movement and place.
    void scaleUpdate(int pointers, double scale, QPointF focalDelta, QPointF focal);
    void scaleEnd();
    void wheel(double dy, QPointF at);
    void pan(QPointF delta);
    void tap(QPointF at);

    Q_INVOKABLE void openFullByClick();
    Q_INVOKABLE void closeFull();
    // The window's size decides how the globe keeps its size on screen when a pinch lifts it into full screen.
    void openFull(double scale, QSizeF windowSize);

signals:
    void inputsChanged();
    void fullChanged();
    void textsChanged();
    void countryTapped(const QString &code);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void componentComplete() override;

private:
    bool moving() const { return !m_still; }
    bool members() const { return !m_lamps.isEmpty(); }
    bool hasBox() const { return width() > 0 && height() > 0; }
    bool onScreen() const;
    void rebuildData();
    void startView();
    void syncTicker();
    void ignite();
    void animateZoom();
    void cancelFlight();
    void anchoredZoom(double newZoom, QPointF anchor);
    void repaint();

    std::optional<WorldDots> m_world;
    LampCounts m_counts;
    QList<GlobeLamp> m_lamps;
    QPointer<LampGlobeController> m_controller;
    std::optional<QString> m_home;
    bool m_homeLit = false;
    double m_ripple = 0;
    bool m_labels = false;
    bool m_ignitionsOn = true;
    bool m_lite = false;
    bool m_eink = false;
    bool m_still = false;
    bool m_night = false;
    QString m_language = QStringLiteral("en");
    bool m_tappable = false;
    bool m_interactive = true;
    QColor m_fg = QColor(0xFF1A1714);
    QColor m_bg = QColor(0xFFF7F3EC);
    QColor m_accent = QColor(0xFFE39A52);
    QString m_error;

    std::unique_ptr<GlobeData> m_data;
    GlobeFrame m_frame;
    bool m_frameDirty = true;
    QVariantList m_texts;
    bool m_started = false;

    QTimer m_ticker;
    // Idle, the globe steps on the shared ambient beat rather than its own timer.
    bool m_onBeat = false;
    MotionGate *m_gate = nullptr;
    QElapsedTimer m_elapsed;
    bool m_firstTick = true;
    double m_lastTick = 0;
    double m_lon = 105;
    double m_tilt = 12;
    double m_time = 0;
    double m_rotateAfter = 0;
    std::vector<GlobeIgnition> m_ignitions;
    double m_nextIgnite = 1.2;
    std::mt19937 m_rng{7};
    std::optional<double> m_flyFromLon, m_flyFromTilt, m_flyToLon, m_flyToTilt;
    double m_flyStart = 0;
    std::shared_ptr<GlobeFlight> m_flight;
    double m_zoom = 1;
    double m_pinchZoom = 1;
    std::optional<double> m_zoomFrom, m_zoomTo;
    double m_zoomStart = 0;
    bool m_full = false;
    double m_minZoom = 1;
    bool m_pinchClose = false;
    double m_lastPaint = -1;
    int m_pointers = 0;
    bool m_tapCandidate = false;
    QPointF m_downAt;
    double m_travel = 0;
    QPointF m_lastMouse;
    double m_pinchStartDistance = 0;
    QPointF m_lastFocal;
};

// easeOutCubic and easeInOutCubic as the cubic Bézier curves the animations use.
double globeEaseOutCubic(double t);
double globeEaseInOutCubic(double t);
