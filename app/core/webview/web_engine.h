#pragma once

// The boundary between the application and the web engine library (libweb.so, in data/ beside libapp.so).
// The application does not link the engine: about 20 MiB of it (Chromium, its network and media libraries) would
// be resident from the start though most sessions never show a web page. `WebEngineLibrary` loads the library
// the first time a page is asked for and reaches it only through these classes; the library links nothing of the
// application. Both sides are built from one tree with one compiler, so the classes, Qt's types, std::function
// and std::unique_ptr cross as they are. No class here is a QObject: its meta-object would be a name the
// application library would have to export.
//
// Everything runs on the UI thread.

#include <QColor>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QObject;
class QKeyEvent;
class QWidget;

namespace velmora::web {

// Raised whenever a class below changes; the library refuses to serve an application built against another.
inline constexpr int kInterfaceVersion = 1;
class Engine;

// What the application lends the library.
struct EngineHost
{
    // One line of the application's log under `tag`.
    std::function<void(const QString &tag, const QString &message)> log;
};

// The library's one exported function: `Engine *velmora_web_engine(int interfaceVersion, const EngineHost &)`,
// null when the version is not its own. The engine lives as long as the process; called once.
inline constexpr char kEntryPoint[] = "velmora_web_engine";
using EntryPoint = Engine *(*)(int interfaceVersion, const EngineHost &host);

enum class LoadStatus { Started, Succeeded, Stopped, Failed };

struct LoadEvent
{
    LoadStatus status = LoadStatus::Started;
    QUrl url;
    // A failure that is only an HTTP error status (the page itself arrived).
    bool httpStatusFailure = false;
    QString errorString;
};

// What a page reports. Set when the page is made; each callback is optional.
struct PageEvents
{
    // Whether a navigation may go ahead.
    std::function<bool(const QUrl &url, bool isMainFrame)> acceptNavigation;
    std::function<void(const LoadEvent &event)> loadingChanged;
    std::function<void(int percent)> loadProgress;
    std::function<void(const QUrl &url)> urlChanged;
    // A message the page posted through `window.__velmoraHost.post(name, message)` (`message` as text).
    std::function<void(const QString &name, const QString &message)> hostMessage;
};

enum class PageAction { Reload, Back, Forward };

// One page that works with no view shown. The rules hold whoever uses it: every permission request is denied,
// the clipboard is not readable, local content reads no files, pages open no windows, pick no files and get no
// full screen; the main world of every main-frame document gets the frozen `window.__velmoraHost`.
class Page
{
public:
    virtual ~Page() = default;

    // A GET, or a POST without a body.
    virtual void load(const QUrl &url, bool post, const QMap<QString, QString> &headers) = 0;
    virtual void trigger(PageAction action) = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void clearHistory() = 0;
    virtual QUrl url() const = 0;
    // Evaluates `script` in the page's own world. `done` is called once with the value, or with no value when
    // the script threw or the page went first (destroying the page answers every evaluation in flight).
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &value)> done) = 0;
    // Scripts run at the creation of every later main-frame document, in the page's own world, by name.
    virtual bool hasDocumentScript(const QString &name) const = 0;
    virtual void addDocumentScript(const QString &name, const QString &source) = 0;
    virtual void removeDocumentScripts(const QString &name) = 0;
    virtual void setJavaScriptEnabled(bool enabled) = 0;
    virtual void setBackgroundColor(const QColor &color) = 0;
    // Whether the page counts as shown when no view shows it (a hidden page's timers then run at full rate).
    virtual void setVisible(bool visible) = 0;
    // The engine's own page object (a QWebEnginePage), for code that links the engine itself: tests.
    virtual QObject *engineObject() const = 0;
};

// A widget that shows one page at a time.
class View
{
public:
    virtual ~View() = default;
    virtual QWidget *widget() = 0;
    virtual void setPage(Page *page) = 0;
    virtual Page *page() const = 0;
    // Keys pressed in the page that the page did not take (Escape with no page dialog open, Alt+Left...).
    virtual void setUnhandledKeyHandler(std::function<void(const QKeyEvent &)> handler) = 0;
};

// Where pages keep cookies, storage and cache. Outlives every page made from it.
class Profile
{
public:
    virtual ~Profile() = default;
};

class Engine
{
public:
    virtual ~Engine() = default;
    virtual QString chromiumVersion() const = 0;
    // A profile that keeps cookies, storage and cache in `folder`; an empty folder keeps nothing.
    virtual std::unique_ptr<Profile> createProfile(const QString &name, const QString &folder) = 0;
    // A page of `profile` (made by this engine), opening an empty document at once; its first load event ends
    // that document.
    virtual std::unique_ptr<Page> createPage(Profile &profile, PageEvents events) = 0;
    // Needs a QApplication.
    virtual std::unique_ptr<View> createView() = 0;
};

} // namespace velmora::web
