#pragma once

#include <QCborValue>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>

class QWindow;

// The host side of the custom maximise button. The application draws the button and reports its rectangle
// (physical pixels, relative to the window's top-left) with "setMaximizeButton"; the host keeps the pointer
// events over that rectangle for itself, toggles maximise on a release that follows a press there, and
// reports hover and pressed back with "maximizeButtonState", each change once.
class CaptionController
{
public:
    using StateSink = std::function<void(bool hover, bool pressed)>;
    using Toggle = std::function<void()>;

    CaptionController(StateSink sendState, Toggle toggleMaximized);

    // The "setMaximizeButton" argument: a map with "x", "y", "w", "h" as floating-point numbers (a missing
    // key or any other kind, integers included, counts as 0), or anything else, which turns it off.
    void setMaximizeButton(const QCborValue &argument);
    QRect buttonRect() const { return m_rect; }
    bool isOver(QPoint physical) const;

    // Pointer events in physical pixels. Each returns true when the event belongs to the button and must
    // not reach the application's view.
    bool pointerMoved(QPoint physical);
    bool pointerPressed(QPoint physical);
    bool pointerReleased(QPoint physical);
    void pointerLeft();

    bool hover() const { return m_hover; }
    bool pressed() const { return m_pressed; }

private:
    void setState(bool hover, bool pressed);

    StateSink m_sendState;
    Toggle m_toggle;
    QRect m_rect; // left/top inclusive, right/bottom exclusive, as (left, top, width, height)
    bool m_hover = false;
    bool m_pressed = false;
};

// Feeds a window's mouse events to a CaptionController, converting logical to physical pixels.
class CaptionEventFilter : public QObject
{
public:
    CaptionEventFilter(QWindow *window, CaptionController *controller);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWindow *m_window;
    CaptionController *m_controller;
};
