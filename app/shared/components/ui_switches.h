#pragma once

#include <QObject>
#include <memory>
#include <QtQml/qqmlregistration.h>

class AppScope;
class QQmlEngine;
class QJSEngine;

// The switches besides e-ink that decide motion and cost where a shared view is built: the platform's
// request to disable animations, the lite performance tier (backdrop blur off, shorter transitions), and
// whether a screen reader is attached (Qt's accessibility turns active when an assistive technology connects,
// over AT-SPI on this desktop; followed from then on). The platform layer and the performance tier publish
// the first two; until they do, both are off.
class UiSwitches : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool animationsDisabled READ animationsDisabled WRITE setAnimationsDisabled NOTIFY changed)
    Q_PROPERTY(bool liteTier READ liteTier WRITE setLiteTier NOTIFY changed)
    Q_PROPERTY(bool screenReader READ screenReader NOTIFY changed)
    // Whether the floating navigation chrome of the home shell is collapsed (written by the root screen; always
    // false with the classic navigation style).
    Q_PROPERTY(bool navChromeCollapsed READ navChromeCollapsed WRITE setNavChromeCollapsed NOTIFY changed)
    // The height of the window's own caption strip at its top (written by the window frame; 0 in full screen
    // and where no frame draws one). Side panels and sheets lie below it, so the caption buttons stay in view.
    Q_PROPERTY(int windowTopInset READ windowTopInset WRITE setWindowTopInset NOTIFY changed)
public:
    // Created by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<UiSwitches> create(AppScope &);
    static UiSwitches &instance();
    static UiSwitches *create(QQmlEngine *, QJSEngine *);

    bool animationsDisabled() const { return m_animationsDisabled; }
    void setAnimationsDisabled(bool v);
    bool liteTier() const { return m_liteTier; }
    void setLiteTier(bool v);
    bool screenReader() const { return m_screenReader; }
    // The platform's notice (public for tests).
    void setScreenReader(bool v);
    bool navChromeCollapsed() const { return m_navChromeCollapsed; }
    void setNavChromeCollapsed(bool v);
    int windowTopInset() const { return m_windowTopInset; }
    void setWindowTopInset(int v);

signals:
    void changed();

private:
    UiSwitches();
    bool m_animationsDisabled = false;
    bool m_liteTier = false;
    bool m_screenReader = false;
    bool m_navChromeCollapsed = false;
    int m_windowTopInset = 0;
};

// Registers the Velmora.Components QML module (the shared views and their C++ backing types), once however often
// it is called; after registerThemeQml() and before the first QML engine loads anything.
void registerComponentsQml();
