#pragma once

#include "features/reader/surfaces/input/page_input.h"
#include "features/reader/surfaces/input/tap_gates.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The raw pointer listener around a reading surface: it watches presses and releases of everything inside
// (without taking them from the paragraphs) and reports taps, edge swipes and wheel turns. Zones are measured
// against this item's own width, not the window's. The release of a press that went down on a link is no tap.
// Touches are watched for a second finger: it drops the tap or swipe in progress and starts a two-finger gesture
// (`twoFingerStarted` with the midpoint of the two fingers' landing points) that lasts until its last finger lifts.
class ReaderInputArea : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tapZoneMode MEMBER m_tapZoneMode NOTIFY settingsChanged)
    Q_PROPERTY(int toolbarTapCount MEMBER m_toolbarTapCount NOTIFY settingsChanged)
public:
    explicit ReaderInputArea(QQuickItem *parent = nullptr);
    // The content start of the paragraph under a point of this item, or −1.
    Q_INVOKABLE int sliceStartAt(double x, double y) const;
    // Called from a middleTapped handler that used the tap (speech tap-to-jump): it counts towards nothing else.
    Q_INVOKABLE void consumeTap() { m_consumed = true; }
    bool twoFingerActive() const { return m_fingers->active(); }

signals:
    void settingsChanged();
    void turnRequested(bool forward, double grabY); // a side-zone tap (not the second of a double tap)
    void middleTapped(double x, double y, bool doubleTap);
    void toolbarToggleRequested();
    void edgeSwiped(bool leftward, double grabY);
    void wheelTurned(bool forward);
    // A single pointer went down (a new tap candidate).
    void pointerDown();
    void twoFingerStarted(double x, double y);
    void twoFingerEnded();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void pressed(QPointF local);
    void released(QPointF local);
    void touched(const TwoFingerTracker::TouchOutcome &out);

    QString m_tapZoneMode = QStringLiteral("bottomOnly");
    int m_toolbarTapCount = 1;
    std::optional<QPointF> m_origin;
    bool m_consumed = false;
    quint64 m_serial = 0;
    QElapsedTimer m_watch;
    QElapsedTimer m_clock;
    ToolbarTapGate m_toolbarGate;
    DoubleTapGate m_doubleGate;
    WheelPageTurner m_wheel;
    TwoFingerWatch *m_fingers;
};
