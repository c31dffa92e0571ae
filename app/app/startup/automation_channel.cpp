#include "app/startup/automation_channel.h"

#include "core/deep_links/deep_link_service.h"
#include "core/router/app_router.h"
#include "features/achievements/presentation/achievement_celebrations.h"
#include "features/books/data/local_book_importer.h"
#include "features/onboarding/presentation/onboarding_notifier.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickWindow>
#include <QCoreApplication>
#include <QUrl>

namespace {

QCoro::Task<> runDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace

AutomationChannel *AutomationChannel::startIfAsked(QQuickWindow *window, QObject *parent)
{
    const QString path = qEnvironmentVariable("VELMORA_AUTOMATION_SOCKET");
    if (path.isEmpty())
        return nullptr;
    return new AutomationChannel(window, parent);
}

AutomationChannel::AutomationChannel(QQuickWindow *window, QObject *parent)
    : QObject(parent), m_window(window), m_server(new QLocalServer(this))
{
    const QString path = qEnvironmentVariable("VELMORA_AUTOMATION_SOCKET");
    QLocalServer::removeServer(path);
    // Only the user who started the program may drive it.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        qWarning("automation: cannot listen on %s", qPrintable(path));
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

void AutomationChannel::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        while (socket->canReadLine()) {
            const QString line = QString::fromUtf8(socket->readLine()).trimmed();
            socket->write((run(line) + QLatin1Char('\n')).toUtf8());
            socket->flush();
        }
    });
}

QString AutomationChannel::run(const QString &line)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString command = space < 0 ? line : line.left(space);
    const QString arg = space < 0 ? QString() : line.mid(space + 1).trimmed();
    if (command == QLatin1String("go") && !arg.isEmpty()) {
        AppRouter::instance().go(arg);
    } else if (command == QLatin1String("push") && !arg.isEmpty()) {
        AppRouter::instance().push(arg);
    } else if (command == QLatin1String("pop")) {
        AppRouter::instance().pop();
    } else if (command == QLatin1String("open-file") && !arg.isEmpty()) {
        runDetached(DeepLinkService::instance().handleUri(QUrl::fromLocalFile(arg).toString()));
    } else if (command == QLatin1String("book-key") && !arg.isEmpty()) {
        return QStringLiteral("ok ") + bookKeyOfFile(arg);
    } else if (command == QLatin1String("achievements")) {
        AchievementCelebrations::instance().openCollection();
    } else if (command == QLatin1String("skip-onboarding")) {
        runDetached(OnboardingNotifier::instance().completeOrSkip(true));
    } else if (command == QLatin1String("reading-mode")
               && (arg == QLatin1String("paginated") || arg == QLatin1String("continuous"))) {
        runDetached(ReaderPrefsNotifier::instance().updatePrefs([arg](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.scrollMode = arg;
            return next;
        }));
    } else if (command == QLatin1String("key") && m_window) {
        const QKeySequence seq = QKeySequence::fromString(arg);
        if (seq.isEmpty())
            return QStringLiteral("error unknown key");
        const int key = seq[0].key();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window, &press);
        QCoreApplication::sendEvent(m_window, &release);
    } else if (command == QLatin1String("grab") && m_window && !arg.isEmpty()) {
        if (!m_window->grabWindow().save(arg))
            return QStringLiteral("error cannot save");
    } else {
        return QStringLiteral("error unknown command");
    }
    return QStringLiteral("ok");
}
