#include "shared/components/app_notices.h"

#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

std::unique_ptr<AppNotices> AppNotices::create(AppScope &)
{
    return std::unique_ptr<AppNotices>(new AppNotices());
}

AppNotices &AppNotices::instance()
{
    return AppScope::instance().get<AppNotices>();
}

AppNotices *AppNotices::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<AppNotices>();
}

void AppNotices::hideCurrent()
{
    m_action = nullptr;
    if (m_current == 0)
        return;
    m_current = 0;
    emit hidden();
}

void AppNotices::show(const QString &message, const QString &actionLabel, std::chrono::milliseconds duration,
                      std::function<void()> onAction)
{
    m_current = ++m_lastId;
    m_action = actionLabel.isEmpty() ? nullptr : std::move(onAction);
    emit shown(m_current, message, actionLabel, int(duration.count()));
}

void AppNotices::showText(const QString &message, int durationMs)
{
    show(message, QString(), std::chrono::milliseconds(durationMs), nullptr);
}

void AppNotices::runAction(int id)
{
    if (id == 0 || id != m_current)
        return;
    auto action = std::exchange(m_action, nullptr);
    m_current = 0;
    emit hidden();
    if (action)
        action();
}

void AppNotices::expired(int id)
{
    if (id == 0 || id != m_current)
        return;
    m_action = nullptr;
    m_current = 0;
}
