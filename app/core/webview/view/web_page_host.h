#pragma once

// Showing a web page in a Qt Quick scene. Qt 6.4 has no public way to put an existing web engine page into
// a Quick scene, so the page is shown by the engine's widget view whose native window is made a child
// of the Quick window and kept over this placeholder item: same scene rectangle, shown only while the item is
// visible, the window shown, and no popup of the window's overlay (a dialog, a sheet, a menu) lies over the
// page. Needs a QApplication (the host program makes one); under a plain QGuiApplication nothing is shown.
//
// What a native child window cannot do: it is always drawn above the Quick scene (nothing of the scene can
// cover part of it, which is why it hides under popups), it ignores item opacity, clipping and transforms
// other than translation, and a picture of the Quick window (grabWindow) leaves it out (`grabWithPages`
// puts it back in).

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <memory>

class QQuickWindow;
class QWidget;

namespace velmora::web {
class View;
}

class WebPageHost : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The WebViewController whose page is shown (not owned).
    Q_PROPERTY(QObject *controller READ controller WRITE setController NOTIFY controllerChanged)
    // Set by the owner to take the page off screen for a while (its own popup, a drag).
    Q_PROPERTY(bool suspended READ suspended WRITE setSuspended NOTIFY suspendedChanged)
    // Whether the page is on screen now.
    Q_PROPERTY(bool pageShown READ pageShown NOTIFY pageShownChanged)
public:
    explicit WebPageHost(QQuickItem *parent = nullptr);
    ~WebPageHost() override;

    QObject *controller() const { return m_controller; }
    void setController(QObject *controller);
    bool suspended() const { return m_suspended; }
    void setSuspended(bool suspended);
    bool pageShown() const { return m_shown; }

    // The view's geometry in the window, in logical pixels (empty while not shown).
    QRect nativeGeometry() const;
    QWidget *nativeView() const;

    // A picture of the window with every shown page painted where it is on screen.
    static QImage grabWithPages(QQuickWindow *window);

signals:
    void controllerChanged();
    void suspendedChanged();
    void pageShownChanged();
    // A back key (Escape, Alt+Left, the Back key) pressed in the page and not taken by it: the page has the
    // keyboard then, so the window's own shortcuts never see it.
    void backKeyPressed();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void sync();
    void watchWindow(QQuickWindow *window);
    bool coveredByPopup() const;
    void setShown(bool shown);
    void dropView();

    QPointer<QObject> m_controller;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<velmora::web::View> m_view;
    QMetaObject::Connection m_frameHook;
    QMetaObject::Connection m_visibleHook;
    QMetaObject::Connection m_screenHook;
    bool m_suspended = false;
    bool m_shown = false;
    QRect m_lastGeometry;
};
