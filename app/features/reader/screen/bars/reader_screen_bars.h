#pragma once

#include "core/platform/clock_timer.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <functional>
#include <optional>

struct ReaderPrefs;

// The reader's two bars: shown or hidden, where they sit, and the timer that hides them a moment after the
// last touch. They stay while the pointer is over them, while the action row is edited and while the
// scrubber is dragged, and stay pinned with a screen reader when the reader settings ask for it. The screen
// lends its clock, whether it is open, its preferences and whether a screen reader runs, so every rule runs
// in tests without a screen.
class ReaderScreenBars : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its bars")
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    // Shown: visible, or pinned.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool pinned READ pinned NOTIFY changed)
    Q_PROPERTY(double topBarY READ topBarY NOTIFY changed)
    Q_PROPERTY(double bottomBarY READ bottomBarY NOTIFY changed)

public:
    struct Host {
        std::function<Clock &()> clock;
        std::function<bool()> mounted;
        std::function<const ReaderPrefs &()> prefs;
        std::function<bool()> screenReader;
    };
    explicit ReaderScreenBars(Host host, QObject *parent = nullptr);

    bool visible() const { return m_visible; }
    bool pinned() const;
    bool shown() const { return m_visible || pinned(); }
    double topBarY() const;
    double bottomBarY() const;
    bool hideTimerActive() const { return m_hide.isActive(); }

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void show();
    Q_INVOKABLE void scheduleHide();
    // A hover at the same place as the last one is not a move: Qt Quick repeats the last hover after each frame
    // while the pointer rests, and taking that as a move would show the bars again the moment they hide.
    Q_INVOKABLE void onHover(double y, double height, double x = 0);
    // The pointer is over the bars (the speech bar included): they neither hide nor move under it.
    Q_INVOKABLE void setPointerOver(bool over);
    Q_INVOKABLE void setEditingActions(bool editing);
    Q_INVOKABLE void setDragging(bool dragging);
    // The progress texts of the bottom bar and its scrubber: a fraction as a whole percent, and the share of
    // the scrubber's width at x.
    Q_INVOKABLE int wholePercent(double fraction) const;
    Q_INVOKABLE double shareAt(double x, double width) const;

    // Shows or hides them at once, leaving the hide timer as it is.
    void setVisible(bool visible);
    void cancelHide() { m_hide.cancel(); }

signals:
    // Visibility or placement changed (also when the preferences or the screen reader did).
    void changed();

private:
    Host m_host;
    bool m_visible = true;
    bool m_editingActions = false;
    ClockTimer m_hide;
    std::optional<std::array<double, 3>> m_lastHover; // x, y and the area's height of the last hover
    bool m_pointerOver = false;
};
