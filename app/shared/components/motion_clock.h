#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVector>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QWindow;

// When a continuous animation may run. A loop costs a frame every 16 ms, and on a machine without a GPU a
// frame is a software rasterisation of the window: a view nobody looks at must not move. A loop runs only
// while its item is shown (visible, in a window, not under a full-window layer opened after it), its window
// is exposed and not minimised, and someone touched the program in the last `kAttentionMs` or the loop is
// the answer to something still going on (a spinner, a wait). Otherwise it holds the frame it reached and
// carries on from there when it runs again.
struct MotionRules {
    static constexpr qint64 kAttentionMs = 30000;

    // Whether the user counts as present at `nowMs`, given their last input at `lastInputMs`.
    static bool attended(qint64 lastInputMs, qint64 nowMs) { return nowMs - lastInputMs < kAttentionMs; }
    // How long after `nowMs` attention lapses (0 when it already has).
    static qint64 msUntilLapse(qint64 lastInputMs, qint64 nowMs)
    {
        return std::max<qint64>(0, lastInputMs + kAttentionMs - nowMs);
    }
    static bool runs(bool shown, bool windowShown, bool covered, bool attended, bool answering)
    {
        return shown && windowShown && !covered && (attended || answering);
    }
    // Whether a layer opened at `coverOrder` hides an item whose nearest enclosing layer opened at
    // `itemLayerOrder` (0: the item is in no layer). A layer hides what lies outside it and was there before.
    static bool hides(int coverOrder, bool itemInsideCover, int itemLayerOrder)
    {
        return !itemInsideCover && coverOrder > itemLayerOrder;
    }
};

// The program's one motion clock: watches input and the windows' exposure, and keeps the full-window layers
// in the order they opened. Every continuous animation asks it through a `MotionGate` (in QML the attached
// `Motion.running`). It ticks nothing itself: one single-shot timer marks the end of the attention window.
class MotionClock : public QObject
{
    Q_OBJECT
public:
    // `now` is a monotonic clock in ms (tests pass a fake one). Program start counts as an input.
    explicit MotionClock(std::function<qint64()> now = {}, QObject *parent = nullptr);
    ~MotionClock() override;
    // The application's clock, created on first use; it watches the application's events.
    static MotionClock &instance();

    bool attended() const { return m_attended; }
    // Records an input (what the event filter does for mouse, key, wheel and touch events).
    void noteInput();
    // Re-reads the clock: attention lapses once `kAttentionMs` passed since the last input (the timer calls it).
    void recheck();
    // Whether the window is exposed and neither hidden nor minimised.
    static bool windowShown(const QWindow *window);
    // Whether a full-window layer opened after `item`'s own layer hides it.
    bool covered(const QQuickItem *item) const;
    // Whether any pixel of `item` lies inside its window and inside every clipping item above it: a decoration
    // scrolled out of its view keeps its clock but asks for no frame, which would show nothing of it.
    static bool onScreen(const QQuickItem *item);

    // Full-window layers (pages and sheets that cover the whole window with an opaque background).
    void addCover(QQuickItem *cover);
    void removeCover(QQuickItem *cover);
    // Keeps the opening order of the popup holding a gated item, so a cover opened after it hides it and a
    // sheet opened over a cover does not.
    void watchLayer(QQuickItem *layer);
    // The window's popup (a child of its overlay) that holds `item`, if any.
    static QQuickItem *popupOf(const QQuickItem *item);
    // Text cursors blink only while someone is there: once attention lapses they stand lit, and each blink no
    // longer draws a frame of the window (twice a second, for as long as a field keeps the keyboard). The
    // application's clock does this for the program; `blinkMs` is the flash time the platform gave.
    void steadyCursorsAtRest(int blinkMs);

signals:
    // Attention, a window's exposure or the layers changed: every gate re-reads its state.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layerVisibilityChanged(QQuickItem *layer);
    int layerOrderOf(const QQuickItem *item) const;

    std::function<qint64()> m_now;
    qint64 m_lastInputMs = 0;
    bool m_attended = true;
    QTimer m_lapse;
    QVector<QPointer<QQuickItem>> m_covers;
    // Layers (covers and watched popups) by the order they were last shown in; 0 while never shown.
    QHash<const QQuickItem *, int> m_order;
    int m_nextOrder = 1;
};

// One animation's gate: `running` is true while the clock lets its item's loop run. In QML it is the attached
// type `Motion`; an animation object attaches to the item that holds it, a popup to its window-filling item.
// `governed` on an animation pauses it while the gate is shut and resumes it (from the frame it held) when the
// gate opens, touching `paused` only while the animation runs; a Timer binds `running: ... && Motion.running`.
// `answering` marks a loop that shows work going on (it outlasts the attention window); `cover` marks the item
// (or popup) as a full-window layer.
class MotionGate : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Motion)
    QML_UNCREATABLE("Motion is an attached type")
    QML_ATTACHED(MotionGate)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool answering READ answering WRITE setAnswering NOTIFY answeringChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)
    Q_PROPERTY(bool governed READ governed WRITE setGoverned NOTIFY governedChanged)
public:
    // Gates `owner` (an item, or an object inside one) on `clock` (the application's when null).
    explicit MotionGate(QObject *owner, MotionClock *clock = nullptr);
    ~MotionGate() override;
    static MotionGate *qmlAttachedProperties(QObject *owner);

    bool running() const { return m_running; }
    bool answering() const { return m_answering; }
    void setAnswering(bool v);
    bool cover() const { return m_cover; }
    void setCover(bool v);
    bool governed() const { return m_governed; }
    void setGoverned(bool v);
    QQuickItem *item() const { return m_item; }
    // The item an object shows in: itself, the window-filling item of a popup, or the nearest such ancestor.
    static QQuickItem *itemOf(QObject *object);

signals:
    void runningChanged();
    void answeringChanged();
    void coverChanged();
    void governedChanged();

private slots:
    void applyHold();

private:
    void resolve();
    void refresh();

    QPointer<MotionClock> m_clock;
    QObject *m_owner;
    QPointer<QQuickItem> m_item;
    QPointer<QQuickItem> m_coverItem;
    bool m_running = false;
    bool m_answering = false;
    bool m_cover = false;
    bool m_governed = false;
};
