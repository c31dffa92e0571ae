/*
 * Applies screen brightness and wake lock changes strictly one after another, and gives access to
 * the shared service objects. ReaderBrightness and ScreenWakeLock each pass their platform calls
 * through a SerialQueue, which parks waiting coroutines and resumes them in arrival order.
 * Brightness failures are logged and go no further, while wake lock failures are logged and thrown
 * on to whoever awaits acquire or release. The wake lock tracks its holders and calls the platform
 * only when the lock's wanted state differs from the one last applied.
 */
#include "core/desktop/screen_services.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QCoro/QCoroDBusPendingCall>

#include <algorithm>
#include <exception>
#include <memory>

// Awaiting a Turn passes straight through when the queue is idle and otherwise parks the
// coroutine. Either way await_resume marks the queue busy before the step starts.
struct SerialQueue::Turn
{
    SerialQueue *queue;
    bool await_ready() const noexcept { return !queue->m_busy; }
    void await_suspend(std::coroutine_handle<> handle) { queue->m_waiting.push_back(handle); }
    void await_resume() noexcept { queue->m_busy = true; }
};

QCoro::Task<> SerialQueue::run(std::function<QCoro::Task<>()> step)
{
    Turn turn{this};
    co_await turn;
    // The failure is kept until the queue has moved on. Thrown at once, it would leave m_busy set
    // and the waiting coroutines parked for good.
    std::exception_ptr failure;
    try {
        auto task = step();
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    // Must be cleared before the hand-over, because the resumed coroutine sets it again for
    // itself.
    m_busy = false;
    if (!m_waiting.empty()) {
        const std::coroutine_handle<> next = m_waiting.front();
        m_waiting.pop_front();
        // Runs the next step inside this call, up to the point where it first suspends.
        next.resume();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------------------------------------

ReaderBrightness::ReaderBrightness()
{
    // The dimming layer: a black veil whose opacity is 1 - brightness.
    m_read = [this] { return 1.0 - m_dimming; };
    m_set = [this](double value) -> QCoro::Task<> {
        // Brightness 0.3 gives a veil of opacity 0.7. An equal value emits no signal.
        const double dimming = 1.0 - value;
        if (dimming != m_dimming) {
            m_dimming = dimming;
            emit dimmingChanged();
        }
        co_return;
    };
    m_reset = [this]() -> QCoro::Task<> {
        if (m_dimming != 0.0) {
            m_dimming = 0.0;
            emit dimmingChanged();
        }
        co_return;
    };
}

std::unique_ptr<ReaderBrightness> ReaderBrightness::create(AppScope &)
{
    return std::unique_ptr<ReaderBrightness>(new ReaderBrightness());
}

// The given functions take the place of the veil: current, set and reset then act through them.
ReaderBrightness::ReaderBrightness(Read read, Set set, Reset reset)
    : m_read(std::move(read)), m_set(std::move(set)), m_reset(std::move(reset))
{
}

ReaderBrightness &ReaderBrightness::instance()
{
    return AppScope::instance().get<ReaderBrightness>();
}

ReaderBrightness *ReaderBrightness::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<ReaderBrightness>();
}

// A failed read is logged and answered with no value, so callers need not catch.
std::optional<double> ReaderBrightness::current() const
{
    try {
        return m_read();
    } catch (...) {
        logLine(QStringLiteral("ReaderBrightness"), QStringLiteral("read failed: ") + describeException(std::current_exception()));
        return std::nullopt;
    }
}

namespace {
// `call` is taken by value because a coroutine lambda reads its captures through the closure,
// which therefore has to live until the task ends.
QCoro::Task<> loggedCall(std::function<QCoro::Task<>()> call)
{
    try {
        auto task = call();
        co_await task;
    } catch (...) {
        logLine(QStringLiteral("ReaderBrightness"),
                QStringLiteral("platform call failed: ") + describeException(std::current_exception()));
    }
}
} // namespace

// Logging happens inside the step, so a failed platform call reaches neither the queue nor the
// caller of set or reset.
QCoro::Task<> ReaderBrightness::queued(std::function<QCoro::Task<>()> call)
{
    std::function<QCoro::Task<>()> step = [call]() { return loggedCall(call); };
    auto run = m_queue.run(std::move(step));
    co_await run;
}

QCoro::Task<> ReaderBrightness::set(double value)
{
    // Set before any waiting, so a reset that arrives while this change is still queued is not
    // ignored.
    m_overridden = true;
    // Keeps the veil from turning fully black: a value of 0 becomes 0.02, an opacity of 0.98.
    const double clamped = std::clamp(value, 0.02, 1.0);
    Set platform = m_set;
    std::function<QCoro::Task<>()> call = [platform, clamped]() { return platform(clamped); };
    auto step = queued(std::move(call));
    co_await step;
}

QCoro::Task<> ReaderBrightness::reset()
{
    // Without an earlier set there is nothing to undo. The flag is cleared before waiting, so a
    // second reset returns at once.
    if (!m_overridden)
        co_return;
    m_overridden = false;
    Reset platform = m_reset;
    std::function<QCoro::Task<>()> call = [platform]() { return platform(); };
    auto step = queued(std::move(call));
    co_await step;
}

// ---------------------------------------------------------------------------------------------------------

ScreenWakeLock::ScreenWakeLock()
{
    m_toggle = [this](bool on) -> QCoro::Task<> {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            throw std::runtime_error("no session bus");
        const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
        const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
        QDBusMessage call = on ? QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Inhibit"))
                               : QDBusMessage::createMethodCall(service, path, service, QStringLiteral("UnInhibit"));
        // Inhibit answers with a cookie, and UnInhibit has to present the same one to end that
        // inhibition.
        if (on)
            call << QCoreApplication::applicationName() << QStringLiteral("Reading or working");
        else
            call << m_cookie;
        // The call is asynchronous, so the event loop keeps running for the up to 5000 ms the
        // reply may take.
        QDBusPendingCall pending = bus.asyncCall(call, 5000);
        const QDBusMessage reply = co_await pending;
        if (reply.type() == QDBusMessage::ErrorMessage)
            throw std::runtime_error(reply.errorMessage().toStdString());
        if (on && !reply.arguments().isEmpty())
            m_cookie = reply.arguments().first().toUInt();
    };
}

ScreenWakeLock::ScreenWakeLock(Toggle toggle) : m_toggle(std::move(toggle)) {}

namespace {

// Lets a task run on with nobody awaiting it. The inner coroutine takes the task as a parameter,
// which keeps it in its frame, and drops the exception that sync has already logged.
void runQuietly(QCoro::Task<> step)
{
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &) {
        }
    }(std::move(step));
}

}  // namespace

// For callers that cannot await, such as plain functions: returns without waiting for the
// platform's answer.
void ScreenWakeLock::hold(const void *holder)
{
    runQuietly(acquire(holder));
}

void ScreenWakeLock::letGo(const void *holder)
{
    runQuietly(release(holder));
}

ScreenWakeLock &ScreenWakeLock::instance()
{
    return AppScope::instance().get<ScreenWakeLock>();
}

VolumeKeyService &VolumeKeyService::instance()
{
    return AppScope::instance().get<VolumeKeyService>();
}

HomeWidgetService &HomeWidgetService::instance()
{
    return AppScope::instance().get<HomeWidgetService>();
}

QuickActionsService &QuickActionsService::instance()
{
    return AppScope::instance().get<QuickActionsService>();
}

QCoro::Task<> flushWebViewCookies()
{
    co_return;
}

QCoro::Task<> ScreenWakeLock::sync()
{
    // Read when the step's turn comes, not when it was queued. A holder that came and went in the
    // meantime causes no platform call.
    const bool wanted = !m_holders.empty();
    if (wanted == m_applied)
        co_return;
    try {
        auto toggle = m_toggle(wanted);
        co_await toggle;
    } catch (...) {
        logLine(QStringLiteral("ScreenWakeLock"), QStringLiteral("toggle failed: ") + describeException(std::current_exception()));
        throw;
    }
    // Reached only on success, so after a failure the next acquire or release tries again. It
    // stores `wanted` because the holders may have changed during the wait; such a change has
    // queued its own sync.
    m_applied = wanted;
}

QCoro::Task<> ScreenWakeLock::acquire(const void *holder)
{
    // The holder is recorded before queueing, so steps already waiting see it. With holders A and
    // B, only the first acquire turns the lock on and only the last release turns it off.
    m_holders.insert(holder);
    std::function<QCoro::Task<>()> step = [this]() { return sync(); };
    auto run = m_queue.run(std::move(step));
    co_await run;
}

QCoro::Task<> ScreenWakeLock::release(const void *holder)
{
    m_holders.erase(holder);
    std::function<QCoro::Task<>()> step = [this]() { return sync(); };
    auto run = m_queue.run(std::move(step));
    co_await run;
}
