/*
 * Shows one notice at a time and runs its action at most once. show() takes a new id and stores
 * the action; runAction() and expired() bring an id back, and one that is not m_current is
 * ignored, so a late answer for a replaced notice cannot touch its successor. Ids count up from 1,
 * and 0 means that no notice is on show.
 */
#include "shared/components/app_notices.h"

#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/reader.h"
#include "shared/navigation/navigation_requests.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

std::unique_ptr<AppNotices> AppNotices::create(AppScope &scope)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<AppNotices> notices(new AppNotices());
    // An address no program of the desktop took (no system browser, no mail program): said, never silent.
    QObject::connect(&scope.get<NavigationRequests>(), &NavigationRequests::outsideOpenFailed, notices.get(),
                     [self = notices.get()](const QString &address, const QString &message) {
                         // The notices object is also the connection's context, so the connection
                         // ends with it and self cannot dangle.
                         self->showOutsideFailure(address, message);
                     });
    return notices;
}

QString AppNotices::outsideFailureText(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? L10n::readerNoBrowserAvailable(address)
                                                                             : L10n::readerCouldNotOpenUrl(address);
}

void AppNotices::showOutsideFailure(const QString &address, const QString &message)
{
    // Long enough to reach the action: the address is what the user takes to another program.
    show(message.isEmpty() ? outsideFailureText(address) : message, L10n::readerSelectionCopy(),
         std::chrono::seconds(8), [this, address] {
             if (QClipboard *clipboard = QGuiApplication::clipboard())
                 clipboard->setText(address);
             showText(L10n::commonCopied(), 2500);
         });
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
    // Without a label there is nothing to press, so the action is dropped.
    m_action = actionLabel.isEmpty() ? nullptr : std::move(onAction);
    emit shown(m_current, message, actionLabel, int(duration.count()));
}

void AppNotices::showText(const QString &message, int durationMs)
{
    show(message, QString(), std::chrono::milliseconds(durationMs), nullptr);
}

void AppNotices::showAccentText(const QString &message, int durationMs)
{
    // This is the id show() is about to take. It is set first because shown() is emitted inside
    // show(), and a handler may ask isAccent() at once.
    m_accentId = m_lastId + 1;
    show(message, QString(), std::chrono::milliseconds(durationMs), nullptr);
}

void AppNotices::runAction(int id)
{
    if (id == 0 || id != m_current)
        return;
    // The action is taken out and the state cleared before it runs, since it may show a notice of
    // its own, as the Copy action does; clearing afterwards would wipe that one.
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
