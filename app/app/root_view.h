#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <functional>
#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class SplashGate;

// The root of the view tree inside the host's window: one QML engine, the Material style, and the root
// component (the root navigator with the tab shell) filling the window's content, with the launch screen's
// layer over it.
class RootView
{
public:
    // How long after the last move between screens what the screens left is released.
    static constexpr int kScreensLeftSettle = 3000;

    explicit RootView(QQuickWindow *window, QStringList resumeStack = {});
    ~RootView();

    // Creates the root component and the launch screen over it. Returns false (with a log line) when QML fails
    // to load.
    bool load();
    // The cold start's way: the launch screen is made at once and is all the first frame draws; after that
    // frame the root component is compiled off the UI thread and made underneath, and the splash stays until it
    // is in. `built` runs once, on a later turn, when the root is in the window or its build failed.
    void loadUnderSplash(std::function<void()> built);
    bool built() const { return m_built; }

    QQmlEngine *engine() const { return m_engine.get(); }
    QQuickItem *rootItem() const { return m_root; }
    SplashGate *splash() const { return m_splash.get(); }

private:
    class Build;
    // Makes the launch screen's layer over whatever the window's content holds.
    bool loadSplashLayer();
    // Parents `item` to the window's content and keeps it that size.
    void fillWindow(QQuickItem &item);
    // Puts a made root into the window; false (with a log line) when nothing usable was made.
    bool place(QObject *created, const QString &errors);
    void finishBuild();

    QPointer<QQuickWindow> m_window;
    std::unique_ptr<SplashGate> m_splash;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QObject> m_windowTheme;
    QPointer<QQuickItem> m_root;
    QPointer<QQuickItem> m_splashLayer;
    // Destroyed before the engine: an unfinished build goes while the engine still exists.
    std::unique_ptr<Build> m_build;
    std::function<void()> m_onBuilt;
    bool m_built = false;
};
