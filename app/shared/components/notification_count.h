#pragma once

#include <QObject>
#include <memory>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class AppScope;
class QQmlEngine;
class QJSEngine;

// The number of unread notifications of the in-app feed, published by the notification feed and shown by the
// notification bell (0 until the feed publishes, and while it loads or fails).
class UnreadNotifications : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Created by the application scope only (not default-constructible, so QML takes the scope's instance).
    static std::unique_ptr<UnreadNotifications> create(AppScope &);
    static UnreadNotifications &instance();
    static UnreadNotifications *create(QQmlEngine *, QJSEngine *);

    int count() const { return m_count; }
    void setCount(int count);

signals:
    void countChanged();

private:
    UnreadNotifications() = default;
    int m_count = 0;
};

// The navigation requests as a QML singleton (Navigation.push("/notifications")).
class NavigationRequests;
class NavigationQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Navigation)
    QML_SINGLETON
    Q_PROPERTY(QString currentLocation READ currentLocation NOTIFY currentLocationChanged)
public:
    explicit NavigationQml(QObject *parent = nullptr);
    QString currentLocation() const;
    Q_INVOKABLE void push(const QString &location);
    // Over the shell, whichever branch it shows: closing the page returns to the page it was opened from.
    Q_INVOKABLE void pushOnRoot(const QString &location);
    Q_INVOKABLE void back();
    Q_INVOKABLE void go(const QString &location);
    Q_INVOKABLE void pushCoverZoom(const QString &location, const QString &tag, const QRectF &launchRect,
                                   double launchRadius);
    // The platform opens an address in the application registered for it; failures are ignored.
    Q_INVOKABLE void openExternal(const QString &link);
    // Opens an http(s) link in the in-app browser; false when the link is refused (see openInAppBrowser).
    Q_INVOKABLE bool openInAppBrowser(const QString &link, bool rootNavigator = false);
    // The in-app browser's location for a link ("" when it is refused), for Sheets.pushAbove.
    Q_INVOKABLE QString inAppBrowserLocation(const QString &link) const;
    // Reveals a saved file in the file manager (through the navigation requests, which the desktop layer serves).
    Q_INVOKABLE void revealFile(const QString &path);
    // While held, going back from the page at `path` is refused and leaveRefused(path) tells the page.
    Q_INVOKABLE void holdPage(const QString &path, bool held);
    // The path holdPage takes for the page shown now.
    Q_INVOKABLE QString currentPath() const;
    // Whether a page at `path` is framed by the desktop settings navigation (settings path, window >= 1280).
    Q_INVOKABLE static bool desktopSettingsNavApplies(const QString &path, double windowWidth);

signals:
    void currentLocationChanged();
    void revealRequested(const QString &path);
    void leaveRefused(const QString &path);
};
