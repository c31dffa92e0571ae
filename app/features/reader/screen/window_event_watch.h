#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

// Keeps an event filter on the window an item currently stands in: `follow` is told the item's window whenever it
// changes (from `itemChange` on a scene change) and moves the filter there; it goes with the holder.
class WindowEventWatch
{
public:
    explicit WindowEventWatch(QObject *filter) : m_filter(filter) {}
    ~WindowEventWatch() { follow(nullptr); }
    WindowEventWatch(const WindowEventWatch &) = delete;
    WindowEventWatch &operator=(const WindowEventWatch &) = delete;

    void follow(QQuickWindow *window)
    {
        if (window == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(m_filter);
        m_window = window;
        if (m_window)
            m_window->installEventFilter(m_filter);
    }
    QQuickWindow *window() const { return m_window; }

private:
    QObject *m_filter;
    QPointer<QQuickWindow> m_window;
};
