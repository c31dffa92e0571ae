/*
 * Drives one top-level window from its start to its close. Setting it up restores the saved
 * bounds, then connects the geometry signals to a delayed save and installs an event filter. That
 * filter refuses each close request until the close sequence has released the players, closed the
 * database and set the flag that lets the last request through. Maximised and full-screen states
 * come either from Qt's window state or from a fill done here by geometry, and both are merged
 * into the flags QML reads. The caption actions do nothing until the set-up has succeeded.
 */
#include "core/desktop/desktop_window.h"

#include <QKeyEvent>

#include "core/config/preference_store.h"
#include "core/desktop/host_channels.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <cmath>
#include <memory>
#include <vector>

namespace {

QString floatingNumber(double value)
{
    // Writes the shortest digits that read back as the same double, then makes sure the text looks
    // like a floating-point number: 1200 becomes "1200.0", 420.5 stays as it is. The tests for "n"
    // and "i" keep the suffix off "nan" and "inf".
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))
        && !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

// The first of the two racing steps to finish settles it and resumes the close sequence.
struct Race
{
    bool done = false;
    QString failure;
    std::coroutine_handle<> waiting;
    // Destroyed when the race is settled, which ends the time-out's wait: it never stays behind the players.
    std::unique_ptr<QObject> timeout = std::make_unique<QObject>();

    void settle(const QString &error)
    {
        if (done)
            return;
        done = true;
        failure = error;
        timeout.reset();
        // The handle is taken out before it is resumed, so it can be resumed once at most.
        // Resuming runs the waiting coroutine inside this call, which is why the result is stored
        // and the time-out dropped first.
        if (const std::coroutine_handle<> handle = std::exchange(waiting, {}))
            handle.resume();
    }
};

struct RaceAwaiter
{
    std::shared_ptr<Race> race;
    // A release that finished at once has settled the race before anyone waits. Suspending then
    // would leave the waiting coroutine with nobody to resume it.
    bool await_ready() const noexcept { return race->done; }
    void await_suspend(std::coroutine_handle<> handle) { race->waiting = handle; }
    void await_resume() const noexcept {}
};

// The function is taken by value so that it lives in this coroutine's frame. A lambda coroutine
// reads its captures through the lambda object, which therefore has to outlast the wait below.
QCoro::Task<> runRelease(std::function<QCoro::Task<>()> release, std::shared_ptr<Race> race)
{
    try {
        auto task = release();
        co_await task;
        race->settle({});
    } catch (...) {
        race->settle(describeException(std::current_exception()));
    }
}

QCoro::Task<> runTimeout(Clock *clock, int ms, std::shared_ptr<Race> race)
{
    auto wait = clock->delay(std::chrono::milliseconds(ms), race->timeout.get());
    co_await wait;
    // Whichever side settles second changes nothing: a release that ends after this point finds
    // the race done, and its result is dropped.
    race->settle(QStringLiteral("the players did not stop within %1 ms").arg(ms));
}

} // namespace

DesktopWindow::DesktopWindow()
{
    HostChannels &channels = HostChannels::instance();
    connect(&channels, &HostChannels::captionButtonStateChanged, this, [this] {
        // The host reports only while a rectangle is in force; a withdrawn button stays at rest.
        if (!m_lastButtonRect)
            return;
        setCaptionState(HostChannels::instance().maximizeHover(), HostChannels::instance().maximizePressed());
    });
}

std::unique_ptr<DesktopWindow> DesktopWindow::create(AppScope &)
{
    return std::unique_ptr<DesktopWindow>(new DesktopWindow());
}

DesktopWindow::~DesktopWindow()
{
    // The window is not owned here and may be gone already; the QPointer is null in that case.
    if (m_window)
        m_window->removeEventFilter(this);
}

DesktopWindow &DesktopWindow::instance()
{
    return AppScope::instance().get<DesktopWindow>();
}

DesktopWindow *DesktopWindow::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<DesktopWindow>();
}

void DesktopWindow::setReleasePlayers(const QString &player, std::function<QCoro::Task<>()> release)
{
    if (release)
        m_releasePlayers.insert(player, std::move(release));
    else
        m_releasePlayers.remove(player);
}

void DesktopWindow::setCloseDatabase(std::function<QCoro::Task<>()> close)
{
    m_closeDatabase = std::move(close);
}

void DesktopWindow::keep(QCoro::Task<> task)
{
    // Gives a home to tasks whose starters cannot await them, such as the event filter and the
    // geometry signals.
    m_tasks.push_back(std::move(task));
}

QCoro::Task<> DesktopWindow::init(QWindow *window)
{
    // Any exception ends in the log and leaves the initialized flag unset, because the flag is
    // raised after every other step. Nothing here suspends, so the whole set-up runs within the
    // call.
    try {
        if (!window)
            throw std::runtime_error("no window");
        m_window = window;
        m_fill = Fill::none; // a window filled by hand before belonged to another start
        window->setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));
        // The application draws its own caption; the host made the window frameless.
        window->setFlag(Qt::FramelessWindowHint, true);
        if (const auto bounds = decodeBounds(AppScope::instance().prefs().getString(kBoundsKey).value_or(QString()))) {
            // Bounds left on a screen that is gone would put the window where nobody sees it.
            if (isOnSomeScreen(*bounds))
                window->setGeometry(bounds->toRect());
        }
        // Connected after the restore, so signals that setGeometry raises at once do not schedule
        // a save of the bounds just read.
        connect(window, &QWindow::xChanged, this, &DesktopWindow::scheduleSaveBounds);
        connect(window, &QWindow::yChanged, this, &DesktopWindow::scheduleSaveBounds);
        connect(window, &QWindow::widthChanged, this, &DesktopWindow::scheduleSaveBounds);
        connect(window, &QWindow::heightChanged, this, &DesktopWindow::scheduleSaveBounds);
        connect(window, &QWindow::windowStateChanged, this, &DesktopWindow::followWindowState);
        window->installEventFilter(this);
        followWindowState();
        m_initialized = true;
        logLine(QStringLiteral("DesktopWindow"), QStringLiteral("set up (%1 x %2)").arg(window->width()).arg(window->height()));
        emit initializedChanged();
    } catch (...) {
        logLine(QStringLiteral("DesktopWindow"),
                QStringLiteral("init failed: ") + describeException(std::current_exception()));
    }
    co_return;
}

void DesktopWindow::followWindowState()
{
    if (!m_window)
        return;
    const Qt::WindowStates states = m_window->windowStates();
    // A fill done by geometry leaves Qt's state normal, so it has to be added here. Comparing with
    // the stored flags keeps a repeated call from sending a signal without a change.
    const bool fullScreen = m_fill == Fill::fullScreen || states.testFlag(Qt::WindowFullScreen);
    const bool maximized = m_fill == Fill::maximized || states.testFlag(Qt::WindowMaximized);
    if (fullScreen != m_fullScreen) {
        m_fullScreen = fullScreen;
        emit fullScreenChanged();
    }
    if (maximized != m_maximized) {
        m_maximized = maximized;
        emit maximizedChanged();
    }
}

void DesktopWindow::scheduleSaveBounds()
{
    // Each change starts its own wait with its own number, and a later change outdates the earlier
    // ones. A resize that changes x, y, width and height starts waits 1 to 4, and only number 4
    // goes on to save.
    keep(saveBoundsLater(++m_saveGeneration));
}

QCoro::Task<> DesktopWindow::saveBoundsLater(quint64 generation)
{
    QPointer<DesktopWindow> self(this);
    auto wait = AppScope::instance().clock().delay(std::chrono::milliseconds(kSaveDelayMs), this);
    co_await wait;
    // The pointer to this object is tested first, since the other two conditions read its members.
    if (!self || generation != m_saveGeneration || !m_window)
        co_return;
    // The saved bounds describe the normal window.
    followWindowState();
    // The state was read again just above because it may have changed during the wait: bounds of a
    // window that is now maximised or in full screen must not replace the normal ones.
    if (m_fullScreen || m_maximized)
        co_return;
    try {
        AppScope::instance().prefs().setString(kBoundsKey, encodeBounds(QRectF(m_window->geometry())));
    } catch (...) {
        // The previous bounds stay; nothing to tell the user.
    }
}

std::optional<QRectF> DesktopWindow::decodeBounds(const QString &stored)
{
    if (stored.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char *key : {"x", "y", "w", "h"}) {
        // A missing key reads as undefined and fails this test too, so a partial record is refused
        // as a whole.
        if (!object.value(QLatin1String(key)).isDouble())
            return std::nullopt;
    }
    const double w = object.value(QLatin1String("w")).toDouble();
    const double h = object.value(QLatin1String("h")).toDouble();
    // Sizes below the minimum refuse the record instead of being raised to it: a width of 419.5
    // gives none, 420 passes. The position has no lower limit, as a screen left of or above the
    // primary one has negative coordinates.
    if (!std::isfinite(w) || !std::isfinite(h) || w < kMinimumWidth || h < kMinimumHeight)
        return std::nullopt;
    const double x = object.value(QLatin1String("x")).toDouble();
    const double y = object.value(QLatin1String("y")).toDouble();
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QRectF(x, y, w, h);
}

QString DesktopWindow::encodeBounds(const QRectF &bounds)
{
    return QStringLiteral("{\"x\":%1,\"y\":%2,\"w\":%3,\"h\":%4}")
        .arg(floatingNumber(bounds.x()), floatingNumber(bounds.y()), floatingNumber(bounds.width()),
             floatingNumber(bounds.height()));
}

bool DesktopWindow::isOnSomeScreen(const QRectF &bounds)
{
    // Rounds outwards, so a part of a pixel counts as visible. On a screen 1920 wide starting at
    // 0, bounds at x 1919.5 become 1919 and still touch its last column.
    const QRect rect = bounds.toAlignedRect();
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().intersects(rect))
            return true;
    }
    return false;
}

void DesktopWindow::setTitle(const std::optional<QString> &title)
{
    QString next = title ? title->trimmed() : QString();
    if (next.isEmpty())
        next = QStringLiteral("Velmora");
    if (!m_initialized || next == m_title)
        return;
    m_title = next;
    if (m_window)
        m_window->setTitle(next);
}

void DesktopWindow::minimize()
{
    if (m_initialized && m_window)
        m_window->showMinimized();
}

void DesktopWindow::toggleMaximized()
{
    if (!m_initialized || !m_window)
        return;
    // A fill is looked at first, because Qt takes a filled window for normal and showNormal would
    // not bring its bounds back. The window manager check comes last, so it is made only when a
    // normal window is about to change.
    if (m_fill != Fill::none)
        fillScreen(m_fill == Fill::maximized ? Fill::none : Fill::maximized);
    else if (m_window->windowStates().testFlag(Qt::WindowMaximized))
        m_window->showNormal();
    else if (!hasWindowManager())
        fillScreen(Fill::maximized);
    else
        m_window->showMaximized();
}

void DesktopWindow::toggleFullScreen()
{
    if (!m_initialized || !m_window)
        return;
    // From the maximised fill this goes to the full-screen fill, and the next call returns to the
    // normal bounds, not to the maximised form.
    if (m_fill != Fill::none)
        fillScreen(m_fill == Fill::fullScreen ? Fill::none : Fill::fullScreen);
    else if (m_window->windowStates().testFlag(Qt::WindowFullScreen))
        m_window->showNormal();
    else if (!hasWindowManager())
        fillScreen(Fill::fullScreen);
    else
        m_window->showFullScreen();
}

bool DesktopWindow::hasWindowManager() const
{
    return m_windowManagerCheck ? m_windowManagerCheck() : windowManagerPresent();
}

void DesktopWindow::fillScreen(Fill fill)
{
    if (fill == m_fill)
        return;
    // Qt's own idea of the state stays normal: nobody would carry it out. Moving between the two filled forms
    // keeps the bounds the window had before the first.
    if (m_fill == Fill::none)
        m_normalGeometry = m_window->geometry();
    m_fill = fill;
    if (fill == Fill::none) {
        m_window->setGeometry(m_normalGeometry);
    } else if (const QScreen *screen = m_window->screen()) {
        m_window->setGeometry(fill == Fill::maximized ? screen->availableGeometry() : screen->geometry());
    }
    // Qt's state did not change, so no windowStateChanged will come to update the flags.
    followWindowState();
}

bool DesktopWindow::windowManagerPresent()
{
    // The answer is yes on other platforms, and also below when the X connection or its screen
    // cannot be had; the caller then asks for the state through Qt.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return true;
    static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 asks for an existing atom only, so the question does not create the name it looks for.
    // The length leaves out the terminating zero.
    const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(connection, 1, sizeof kName - 1, kName);
    // XCB hands over replies allocated with malloc, and the caller frees them with free.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false; // no client ever named the property: no EWMH window manager ran on this server
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // An absent property, or one of another type, comes back with a value length of 0. One window
    // id takes 4 bytes, so anything shorter means no window manager.
    return reply && xcb_get_property_value_length(reply.get()) >= int(sizeof(xcb_window_t));
}

void DesktopWindow::close()
{
    // Arrives at the event filter as a close event, so it runs the same sequence as a request from
    // outside.
    if (m_initialized && m_window)
        m_window->close();
}

void DesktopWindow::startMove()
{
    if (m_initialized && m_window)
        m_window->startSystemMove();
}

void DesktopWindow::startResize(int edges)
{
    // The edges are Qt::Edge bits: top (1) and left (2) together make 3, the top left corner.
    if (m_initialized && m_window)
        m_window->startSystemResize(Qt::Edges(edges));
}

bool DesktopWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Q before the view's own shortcut exists (the launch screen's first frames, the start-up still
    // running) closes the window all the same. Once the view's shortcut is there it takes the chord from the
    // shortcut map before any key press is delivered, so only a chord nothing else took arrives here.
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        // The keypad bit is ignored, but any other extra modifier, as in Ctrl+Shift+Q, makes it a
        // different chord. Auto-repeat is left out, so holding the keys counts as one press.
        if (key->key() == Qt::Key_Q && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && !key->isAutoRepeat()) {
            close();
            return true;
        }
    }
    if (watched == m_window && event->type() == QEvent::Close && !m_allowClose) {
        event->ignore();
        // Requests made while the sequence runs are refused as well, but do not start it a second
        // time.
        if (!m_closing) {
            m_closing = true;
            // From here the run ends: later starts hand their files to the next copy.
            HostChannels::instance().announceQuit();
            keep(runCloseSequence());
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> DesktopWindow::releasePlayersBounded()
{
    if (m_releasePlayers.isEmpty())
        co_return;
    // A copy, so a player registered or taken back during the wait does not disturb the loops
    // below.
    const QList<std::function<QCoro::Task<>()>> releases = m_releasePlayers.values();
    // Every player starts releasing at once, so one that hangs holds no other back.
    auto releaseAll = [releases]() -> QCoro::Task<> {
        std::vector<QCoro::Task<>> running;
        QStringList failures;
        for (const auto &release : releases) {
            try {
                // The call itself starts the release; the task is awaited later. A function that
                // throws before giving a task is noted, and the rest still start.
                running.push_back(release());
            } catch (...) {
                failures.append(describeException(std::current_exception()));
            }
        }
        // All are running by now, so awaiting them in turn takes as long as the slowest, not the
        // sum. A failure is collected and the next one is still awaited.
        for (QCoro::Task<> &task : running) {
            try {
                co_await task;
            } catch (...) {
                failures.append(describeException(std::current_exception()));
            }
        }
        if (!failures.isEmpty())
            throw std::runtime_error(failures.join(QStringLiteral("; ")).toStdString());
    };
    auto race = std::make_shared<Race>();
    keep(runRelease(releaseAll, race));
    // When no release had to wait, the race is settled before the line above returns, and no
    // time-out is needed.
    if (!race->done)
        keep(runTimeout(&AppScope::instance().clock(), kReleasePlayersBoundMs, race));
    RaceAwaiter settled{race};
    co_await settled;
    // Failure and time-out are logged but not passed on, so the caller carries on with its next
    // step either way.
    if (!race->failure.isEmpty())
        logLine(QStringLiteral("DesktopWindow"), QStringLiteral("releasing players on close: ") + race->failure);
}

QCoro::Task<> DesktopWindow::runCloseSequence()
{
    QPointer<DesktopWindow> self(this);
    auto release = releasePlayersBounded();
    co_await release;
    // This object may have been destroyed during the wait, so the local pointer is tested before
    // any member is used.
    if (!self)
        co_return;
    if (m_closeDatabase) {
        // A database that fails to close is logged and does not keep the window open.
        try {
            auto close = m_closeDatabase();
            co_await close;
        } catch (...) {
            logLine(QStringLiteral("DesktopWindow"),
                    QStringLiteral("closing the database: ") + describeException(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    // Set before the close below is queued, or the event filter would refuse that request like the
    // first.
    m_allowClose = true;
    emit closed();
    // On the next turn: when every step finished at once we are still inside the close request we refused,
    // and a nested close would be dropped.
    if (m_window)
        QMetaObject::invokeMethod(m_window.data(), &QWindow::close, Qt::QueuedConnection);
}

QRect DesktopWindow::physicalRect(const QRectF &logical, qreal ratio)
{
    // Clamped first: converting a value an int cannot hold is undefined, and the limit keeps the differences
    // below (and QRect's own arithmetic) inside int as well.
    static constexpr double limit = 1e9;
    const auto round = [](qreal v) {
        if (!std::isfinite(v))
            return 0;
        return int(std::round(std::clamp(double(v), -limit, limit))); // std::round: halves away from zero
    };
    // Edges are rounded, not sizes, so rectangles that touch in logical units still touch in
    // pixels. With x 0.5, width 33 and ratio 1.5 the edges 0.75 and 50.25 become 1 and 50, a width
    // of 49, where rounding 49.5 alone would give 50.
    const int left = round(logical.left() * ratio);
    const int top = round(logical.top() * ratio);
    const int right = round(logical.right() * ratio);
    const int bottom = round(logical.bottom() * ratio);
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

void DesktopWindow::reportMaximizeButton(qreal x, qreal y, qreal width, qreal height, qreal ratio)
{
    // The view may report before its first layout, with values that are not numbers yet: nothing to send.
    for (const qreal v : {x, y, width, height, ratio})
        if (!std::isfinite(v))
            return;
    if (width <= 0 || height <= 0 || ratio <= 0)
        return;
    const QRectF logical(x, y, width, height);
    // A rectangle wholly outside the window is not sent, and the last one sent stays in force.
    if (m_window && !logical.intersects(QRectF(0, 0, m_window->width(), m_window->height())))
        return;
    setMaximizeButtonRect(physicalRect(logical, ratio));
}

void DesktopWindow::setMaximizeButtonRect(const std::optional<QRect> &rect)
{
    if (rect == m_lastButtonRect)
        return;
    m_captionHandlerInstalled = true;
    // Stored before the host is told, so a report that arrives during a withdrawal is already
    // ignored by the handler connected in the constructor.
    m_lastButtonRect = rect;
    if (!rect) {
        // Later reports are ignored once the rectangle is gone, so a hover or press still showing
        // has to be cleared here.
        setCaptionState(false, false);
        HostChannels::instance().clearMaximizeButton();
        return;
    }
    HostChannels::instance().setMaximizeButton(rect->x(), rect->y(), rect->width(), rect->height());
}

void DesktopWindow::setCaptionState(bool hover, bool pressed)
{
    // Both properties share one signal, sent once even when both change.
    if (hover == m_captionHover && pressed == m_captionPressed)
        return;
    m_captionHover = hover;
    m_captionPressed = pressed;
    emit captionButtonStateChanged();
}

