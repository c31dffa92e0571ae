#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;
class MotionGate;

// The assistant's mascot: a golden serif letter with a face in one of nine moods, painted in a 100 x 100
// design square scaled to the item. While live, the figure breathes, blinks and shows small extras; it holds
// its first pose when animations are off, when not asked to animate, or in e-ink mode; while the motion clock
// holds it (hidden, covered, window away, nobody there) it keeps the pose it reached and goes on from there.
class OndrelMascotItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Mood mood READ mood WRITE setMood NOTIFY moodChanged)
    Q_PROPERTY(QColor glow READ glow WRITE setGlow NOTIFY glowChanged)
    Q_PROPERTY(bool animate READ animate WRITE setAnimate NOTIFY liveInputsChanged)
    Q_PROPERTY(bool animationsEnabled READ animationsEnabled WRITE setAnimationsEnabled NOTIFY liveInputsChanged)
    Q_PROPERTY(bool eink READ eink WRITE setEink NOTIFY liveInputsChanged)
    Q_PROPERTY(bool live READ live NOTIFY liveInputsChanged)
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
public:
    enum Mood { Idle, Hello, Thinking, Reading, Done, Love, Sleepy, Asleep, Flustered };
    Q_ENUM(Mood)

    explicit OndrelMascotItem(QQuickItem *parent = nullptr);
    ~OndrelMascotItem() override;

    Mood mood() const { return m_mood; }
    void setMood(Mood mood);
    QColor glow() const { return m_glow; }
    void setGlow(const QColor &glow);
    bool animate() const { return m_animate; }
    void setAnimate(bool v);
    bool animationsEnabled() const { return m_animationsEnabled; }
    void setAnimationsEnabled(bool v);
    bool eink() const { return m_eink; }
    void setEink(bool v);
    bool live() const { return m_animate && m_animationsEnabled && !m_eink; }
    double time() const { return m_time; }
    // Seconds since the ticker started; settable so tests and galleries can show a given moment.
    void setTime(double seconds);

    void paint(QPainter *painter) override;

signals:
    void moodChanged();
    void glowChanged();
    void liveInputsChanged();
    void timeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void refreshLive();
    void setTicking(bool on);
    void onFrame();
    void paintFigure(QPainter *p, bool live) const;
    void paintGlyph(QPainter *p, bool live) const;
    void paintFace(QPainter *p, bool live) const;
    void paintExtras(QPainter *p) const;

    Mood m_mood = Idle;
    QColor m_glow;
    bool m_animate = true;
    bool m_animationsEnabled = true;
    bool m_eink = false;
    double m_time = 0;
    QElapsedTimer m_clock;
    // Paces the figure's frames: a timer at the screen's rate, not the window's frame signal, since a frame
    // that asks for the next one runs as fast as the window can swap where nothing waits for the display
    // (software rendering, a virtual screen), drawing the same pose hundreds of times a second.
    // Listening to the ambient beat (the figure breathes and blinks on it).
    bool m_ticking = false;
    QPointer<QQuickWindow> m_window;
    MotionGate *m_gate = nullptr;
    // Seconds of motion shown before the last hold, so the figure resumes where it stopped.
    double m_heldTime = 0;
};
