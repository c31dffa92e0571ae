#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class SplashGate;

// The root of the view tree inside the host's window: one QML engine, the Material style, and the root
// component (the root navigator with the tab shell, under the splash) filling the window's content.
class RootView
{
public:
    explicit RootView(QQuickWindow *window, QStringList resumeStack = {});
    ~RootView();

    // Creates the root component. Returns false (with a log line) when QML fails to load.
    bool load();

    QQmlEngine *engine() const { return m_engine.get(); }
    QQuickItem *rootItem() const { return m_root; }
    SplashGate *splash() const { return m_splash.get(); }

private:
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<SplashGate> m_splash;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickItem> m_root;
};
