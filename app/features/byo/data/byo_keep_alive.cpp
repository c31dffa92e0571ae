/*
 * Keeps named holders in a set; when the last one is released, a single-shot timer starts, and its
 * expiry shuts the fetcher down.
 */
#include "features/byo/data/byo_keep_alive.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/byo/domain/client_fetch.h"

#include <QPointer>

ByoWebviewKeepAlive &ByoWebviewKeepAlive::instance()
{
    return AppScope::instance().get<ByoWebviewKeepAlive>();
}

std::unique_ptr<ByoWebviewKeepAlive> ByoWebviewKeepAlive::create(AppScope &)
{
    return std::make_unique<ByoWebviewKeepAlive>();
}

ByoWebviewKeepAlive::ByoWebviewKeepAlive(std::chrono::milliseconds grace)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(grace);
    connect(&m_timer, &QTimer::timeout, this, [] {
        logLine(QStringLiteral("ByoWebviewKeepAlive"), QStringLiteral("no holders left — shutting the hidden browser down"));
        if (HtmlFetcher *fetcher = AppScope::instance().find<HtmlFetcher>())
            fetcher->shutdown();
    });
}

std::function<void()> ByoWebviewKeepAlive::acquire(const QString &holder)
{
    m_timer.stop();
    if (!m_holders.contains(holder)) {
        m_holders.insert(holder);
        emit holderCountChanged(holderCount());
    }
    // Copies of the returned function share this flag, so a second call through any copy cannot
    // drop a holder acquired again under the same name.
    auto released = std::make_shared<bool>(false);
    // Becomes null when this object is destroyed, so a later release does nothing.
    QPointer<ByoWebviewKeepAlive> self(this);
    return [self, holder, released] {
        if (*released || !self)
            return;
        *released = true;
        self->release(holder);
    };
}

void ByoWebviewKeepAlive::release(const QString &holder)
{
    if (!m_holders.remove(holder))
        return;
    // Emitted before the emptiness check, so a directly connected slot that acquires again keeps
    // the timer from starting.
    emit holderCountChanged(holderCount());
    if (m_holders.isEmpty())
        m_timer.start();
}
