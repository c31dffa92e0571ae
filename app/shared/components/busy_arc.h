#pragma once

#include <QColor>
#include <QQuickPaintedItem>

// The arc of the control style's busy indicator at one moment: over each 0.7 s its head runs out from 10° to 300°
// (easing out), then its tail catches up to 10° (easing in), so that each 1.4 s leaves the arc 290° further on,
// while the whole turns twice in 4.2 s. Painted only when `elapsed` (the milliseconds it has run) or its look
// changes, so it costs a frame exactly when its owner steps it.
class BusyArc : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY changed)
public:
    explicit BusyArc(QQuickItem *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double elapsed() const { return m_elapsed; }
    void setElapsed(double ms);
    void paint(QPainter *painter) override;

    // Where the arc stands after `ms`, in degrees counter-clockwise from three o'clock.
    struct Span {
        double start;
        double span;
    };
    static Span at(double ms);

signals:
    void changed();

private:
    QColor m_color = Qt::black;
    double m_elapsed = 0;
};
