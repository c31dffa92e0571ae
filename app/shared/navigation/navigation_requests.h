#pragma once

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QUrl;

// The seam between shared views and the router: views ask for navigation here, the router (which owns the
// route table and the stacks) listens and does it. One instance per application scope.
class NavigationRequests : public QObject
{
    Q_OBJECT
public:
    static NavigationRequests &instance();

    // Pushes a location on the router's current stack.
    Q_INVOKABLE void push(const QString &location);
    // Pushes a location on the root stack, over the shell and its branches: closing it returns to the page it
    // was opened from, whichever branch that page is on.
    Q_INVOKABLE void pushOnRoot(const QString &location);
    // Pushes a location that opens with the cover zoom from the cover tagged `tag`. `launchRect` (global
    // coordinates, may be empty) and `launchRadius` describe a cover that is not a registered source.
    Q_INVOKABLE void pushCoverZoom(const QString &location, const QString &tag, const QRectF &launchRect = {},
                                   double launchRadius = 6);
    // Goes back one page when the current stack can.
    Q_INVOKABLE void back();
    // Replaces the pages with the location's (a page that was the first one shown leaves this way).
    Q_INVOKABLE void go(const QString &location);
    // A page that must not be left while a job of its own runs holds its path; going back from it is refused
    // (leaveRefused) until it lets go. Nothing else is stopped by the attempt.
    void holdPage(const QString &path, bool held);
    bool isHeld(const QString &path) const { return m_held.contains(path); }
    // The router's answer before a pop: false (and leaveRefused) while the page is held.
    bool allowLeaving(const QString &path);
    // Shows a saved file in the file manager.
    Q_INVOKABLE void revealFile(const QString &path);

    // The router's current location, kept up to date by the router ("" until it reports one).
    QString currentLocation() const { return m_location; }
    // Its path, as the router names the page it asks allowLeaving about ("/" for none).
    QString currentPath() const;
    void setCurrentLocation(const QString &location);

signals:
    void pushRequested(const QString &location);
    void pushOnRootRequested(const QString &location);
    void pushCoverZoomRequested(const QString &location, const QString &tag, const QRectF &launchRect,
                                double launchRadius);
    void backRequested();
    void goRequested(const QString &location);
    void revealRequested(const QString &path);
    void currentLocationChanged(const QString &location);
    void leaveRefused(const QString &path);
    // The desktop took no program for `address` (openOutside): the root window's notice says `message` (the
    // usual words when empty) and offers the address to copy.
    void outsideOpenFailed(const QString &address, const QString &message);

private:
    QString m_location;
    QSet<QString> m_held;
};

// "https://" in front of a link that starts with "www." (exactly, lower case); any other link unchanged.
QString normalizeLinkUrl(const QString &link);
// The in-app browser's location for a link: trimmed, then normalizeLinkUrl; only an http or https
// address with a host opens (as plain browsing, without the add actions). None for anything else.
std::optional<QString> inAppBrowserLocation(const QString &link);
// Opens the link in the in-app browser; false (nothing opened) when it is not an http(s) address with a host,
// and the caller shows "Couldn't open URL: " with the link. With `rootNavigator` the browser opens over the
// whole shell, covering its tab chrome; either way closing it returns to the page the link was on.
bool openInAppBrowser(const QString &link, bool rootNavigator = false);


// Hands an address (a web or mail address, a file or folder) to the desktop's own program for it, through
// xdg-open, whose exit status says whether a program took it; without xdg-open the toolkit's opener. When
// nothing takes it the root window's notice says so (`message`, else the usual words for the address) and offers
// the address to copy (outsideOpenFailed), at once or when the opener has ended. False when it was refused at
// once; true when it was handed, which a later failure may still answer with that notice.
bool openOutside(const QUrl &url, const QString &message = {});
// What hands an address to the desktop instead, for tests and tools: false is "nothing took it" (none resets).
void setOutsideOpener(std::function<bool(const QUrl &)> opener);
