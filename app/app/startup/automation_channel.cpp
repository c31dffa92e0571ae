/*
 * Serves a line-based command protocol on a local socket and turns lines into calls on the
 * application's singletons or into JSON snapshots of its state. startAutomation hands over to
 * startIfAsked, which vets the path before a channel is built; the constructor listens, serve
 * splits the incoming bytes into lines, and run produces one reply for one line. This happens in
 * Qt signal handlers, so a command holds up the event loop until its reply is written. The
 * snapshot methods keep nothing between calls, and commands that start a coroutine reply without
 * waiting for its end.
 */
#include "app/startup/automation_channel.h"
#include "app/startup/automation.h"

#include "core/deep_links/deep_link_service.h"
#include "core/router/app_router.h"
#include "features/achievements/presentation/achievement_celebrations.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/domain/local_import_queue.h"
#include "features/onboarding/presentation/onboarding_notifier.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/tts/presentation/speech_service.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QUrl>
#include <exception>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#endif

namespace {

// Callers drop the returned task, so their reply can go out while the work continues. Taking the
// task by value keeps its handle in this coroutine's frame until it ends. A failure is swallowed
// here and never reaches the tool, which has already read "ok".
QCoro::Task<> runDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// Why the channel cannot take this path, or empty when it can: nothing is there, or a socket that nobody
// listens on any more (left by a run that ended), which goes. Anything else stays as it is.
QString refusalOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    // ENOENT is the normal first start: the path is free. Any other failure, such as a directory
    // that may not be searched, becomes the refusal text.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    // lstat does not follow links, so a symbolic link is refused here even when it points to a
    // socket.
    if (!S_ISSOCK(info.st_mode))
        return QStringLiteral("it exists and is not a socket");
    // A leftover socket file looks the same as a live one, so only a connection attempt tells them
    // apart. It can hold up startup for at most a second.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(1000))
        return QStringLiteral("another program listens on it");
    // Reached only for a socket that took no connection, so the constructor's listen finds the
    // path free.
    QLocalServer::removeServer(path);
#else
    // Without the Unix checks no path is refused here; a bad one shows up only as the warning
    // after listen.
    Q_UNUSED(path)
#endif
    return QString();
}

// What a pointer can do on an item, or empty when nothing: the kinds interactiveItems reports.
QString kindOf(QQuickItem *item)
{
    // The first match wins, and the order matters: buttons, editors and flickables accept mouse
    // buttons too, so the general test further down would report them all as "area". inherits
    // compares class names, which spares including Qt's private headers.
    if (item->inherits("QQuickAbstractButton"))
        return QStringLiteral("button");
    // A read-only text returns empty at once instead of falling through, otherwise the mouse
    // buttons it accepts for selecting would make it an "area".
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return item->property("readOnly").toBool() ? QString() : QStringLiteral("text");
    if (item->inherits("QQuickFlickable"))
        return QStringLiteral("flick");
    if (item->acceptedMouseButtons() != Qt::NoButton)
        return QStringLiteral("area");
    // Pointer handlers (a TapHandler declared inside the item) are plain objects among its children.
    const QObjectList children = item->children();
    for (QObject *child : children) {
        // Hover handlers share the base class but take no press, so they do not count; nor does a
        // disabled handler. The search then goes on to the next child.
        if (child->inherits("QQuickPointerHandler") && child->property("enabled").toBool()
            && !child->inherits("QQuickHoverHandler"))
            return QStringLiteral("area");
    }
    return QString();
}

// An item's own box in scene coordinates (not its bounding rectangle, which for a text field is its text's).
QRectF sceneBox(QQuickItem *item)
{
    // For a rotated or scaled item this is the upright rectangle around the transformed box.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The part of the item its window shows, in scene coordinates: its box clipped by every clipping ancestor and
// the window; empty when it is hidden or (nearly) transparent on the way up.
QRectF shownBox(QQuickItem *item, const QRectF &windowBox)
{
    // An item 100 wide at x = 950 in a window 1000 wide keeps a box 50 wide.
    QRectF box = sceneBox(item).intersected(windowBox);
    qreal opacity = 1;
    for (QQuickItem *up = item; up && !box.isEmpty(); up = up->parentItem()) {
        // Opacities multiply on the way up: two levels of 0.2 give 0.04, which is under the 0.05
        // limit and counts as hidden, while 0.5 and 0.2 give 0.1 and still show.
        opacity *= up->opacity();
        // The item's own clip flag is skipped because it limits its children, not its own box.
        if (up != item && up->clip())
            box = box.intersected(sceneBox(up));
    }
    return opacity < 0.05 ? QRectF() : box;
}

QString typeOf(const QObject *object)
{
    // The QML engine appends a generated suffix to class names: "BookCard_QMLTYPE_42" becomes
    // "BookCard". The number can change between runs, so a tool could not match on it. A name
    // without the mark stays whole.
    QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype generated = name.indexOf(QLatin1String("_QML"));
    if (generated > 0)
        name.truncate(generated);
    return name;
}

// `within`: the object name of the nearest item above that has one (a card's, for the mouse area inside it).
void collect(QQuickWindow *window, QQuickItem *item, const QRectF &windowBox, QJsonArray &out, const QString &within)
{
    // Ends the whole branch, since children of an invisible item are invisible as well.
    if (!item->isVisible())
        return;
    if (item->isEnabled()) {
        const QString kind = kindOf(item);
        const QRectF box = kind.isEmpty() ? QRectF() : shownBox(item, windowBox);
        // Also drops items without a kind, whose box is the empty rectangle, and slivers such as
        // 30 by 1 left over from clipping.
        if (box.width() >= 2 && box.height() >= 2) {
            const QPoint topLeft = window->mapToGlobal(box.topLeft().toPoint());
            QString text = item->property("text").toString().simplified();
            // A text of 40 characters stays whole; one of 41 is cut to 40 plus the ellipsis. Items
            // without a text property give an empty string.
            if (text.size() > 40)
                text = text.left(40) + QChar(0x2026);
            out.append(QJsonObject{
                {QStringLiteral("kind"), kind},
                {QStringLiteral("type"), typeOf(item)},
                {QStringLiteral("name"), item->objectName()},
                {QStringLiteral("in"), within},
                {QStringLiteral("text"), text},
                {QStringLiteral("x"), topLeft.x()},
                {QStringLiteral("y"), topLeft.y()},
                {QStringLiteral("w"), qRound(box.width())},
                {QStringLiteral("h"), qRound(box.height())},
            });
        }
    }
    // What lies inside a button (its label, its icon) is the button.
    if (item->inherits("QQuickAbstractButton"))
        return;
    // Only the children get this item's name; its own entry was written with the name from above.
    // An unnamed mouse area inside an item named "card" thus reports "card" under "in".
    const QString inner = item->objectName().isEmpty() ? within : item->objectName();
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(window, child, windowBox, out, inner);
}

// The open popups (sheets, dialogs, menus, drawers) among the objects of an item tree, by type and object name.
void collectOpenPopups(QQuickItem *item, QSet<const QObject *> &seen, QJsonArray &out)
{
    // A popup is a plain object, not an item, so childItems would miss it; the walk looks through
    // the object children for popups and through the child items for the way down. Unlike collect,
    // it also enters hidden items.
    const QObjectList children = item->children();
    for (QObject *child : children) {
        // Qt sets "opened" only once the enter transition is over, so a sheet still sliding in is
        // not listed yet. The set is shared by all windows of one call and keeps a popup from
        // being listed twice.
        if (child->inherits("QQuickPopup") && child->property("opened").toBool() && !seen.contains(child)) {
            seen.insert(child);
            QString name = typeOf(child);
            if (!child->objectName().isEmpty())
                name += QLatin1Char(':') + child->objectName();
            out.append(name);
        }
    }
    const QList<QQuickItem *> items = item->childItems();
    for (QQuickItem *child : items)
        collectOpenPopups(child, seen, out);
}

// The page a stack shows on top, as the router's entry names it; empty for an empty stack.
QVariantMap topOf(int stack)
{
    const QVariantList entries = AppRouter::instance().entries(stack);
    return entries.isEmpty() ? QVariantMap() : entries.last().toMap();
}

} // namespace

void startAutomation(QQuickWindow *window, QObject *parent)
{
    // The returned pointer can be dropped because the channel is a child of the given parent.
    AutomationChannel::startIfAsked(window, parent);
}

AutomationChannel *AutomationChannel::startIfAsked(QQuickWindow *window, QObject *parent)
{
    const QString path = qEnvironmentVariable("VELMORA_AUTOMATION_SOCKET");
    // An unset variable and an empty one count alike: no channel and no warning.
    if (path.isEmpty())
        return nullptr;
    if (const QString refusal = refusalOf(path); !refusal.isEmpty()) {
        qWarning("automation: not listening on %s: %s", qPrintable(path), qPrintable(refusal));
        return nullptr;
    }
    return new AutomationChannel(window, path, parent);
}

QByteArray AutomationChannel::whereNow(QQuickWindow *main)
{
    AppRouter &router = AppRouter::instance();
    QVariantMap top = topOf(AppRouter::kRootStack);
    // The shell is only a frame around the branches, so its entry gives way to the current
    // branch's top. A page pushed over the shell on the root stack is reported itself, and with an
    // empty branch the shell's entry stays.
    if (router.shellShown() && top.value(QStringLiteral("kind")).toString() == QLatin1String("shell")) {
        const QVariantMap branchTop = topOf(router.currentBranch());
        if (!branchTop.isEmpty())
            top = branchTop;
    }
    QJsonArray sheets;
    QJsonArray windows;
    QSet<const QObject *> seen;
    const QWindowList tops = QGuiApplication::topLevelWindows();
    for (QWindow *window : tops) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!window->isVisible())
            continue;
        // Windows that are not Qt Quick are listed here too, although they have no item tree to
        // search for popups.
        if (window != main)
            windows.append(typeOf(window) + (window->title().isEmpty() ? QString() : QLatin1Char(':') + window->title()));
        // Starts one level higher when the content item has a parent, so popups held by its
        // siblings are found as well.
        if (quick && quick->contentItem())
            collectOpenPopups(quick->contentItem()->parentItem() ? quick->contentItem()->parentItem() : quick->contentItem(),
                              seen, sheets);
    }
    const QJsonObject answer{
        {QStringLiteral("location"), router.location()},
        {QStringLiteral("pattern"), top.value(QStringLiteral("pattern")).toString()},
        {QStringLiteral("screen"), top.value(QStringLiteral("screen")).toString()},
        {QStringLiteral("kind"), top.value(QStringLiteral("kind")).toString()},
        {QStringLiteral("page"), top.value(QStringLiteral("pageKey")).toString()},
        {QStringLiteral("sheets"), sheets},
        {QStringLiteral("windows"), windows},
    };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

QByteArray AutomationChannel::activityNow()
{
    const TtsNotifier &speaker = SpeechService::instance().notifier();
    const TtsState &speech = speaker.state();
    int importing = 0;
    int queued = 0;
    const QList<LocalImportTask> tasks = LocalImportQueue::instance().tasks();
    for (const LocalImportTask &task : tasks) {
        // Tasks in other states count in neither number.
        importing += task.status == LocalImportStatus::running ? 1 : 0;
        queued += task.status == LocalImportStatus::queued ? 1 : 0;
    }
    const QJsonObject answer{
        // From the first paragraph on: the play loop plays the chapter's title and its cue before it.
        {QStringLiteral("speaking"), speech.status == TtsStatus::playing && speaker.speakingParagraph() >= 0},
        {QStringLiteral("speech"), QString::fromLatin1(speech.status == TtsStatus::playing     ? "playing"
                                                       : speech.status == TtsStatus::preparing ? "preparing"
                                                       : speech.status == TtsStatus::paused    ? "paused"
                                                                                               : "idle")},
        {QStringLiteral("importing"), importing},
        {QStringLiteral("queued"), queued},
    };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

QByteArray AutomationChannel::interactiveItems(QQuickWindow *main)
{
    QJsonArray items;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *top : windows) {
        auto *quick = qobject_cast<QQuickWindow *>(top);
        // A visible window may still be unexposed, for instance when minimized, and then has
        // nothing on screen to click.
        if (!quick || !quick->isVisible() || !quick->isExposed())
            continue;
        collect(quick, quick->contentItem(), QRectF(0, 0, quick->width(), quick->height()), items, QString());
    }
    QJsonObject window;
    // Without a main window "window" is an empty object, while the items of other windows are
    // still listed.
    if (main) {
        const QPoint at = main->mapToGlobal(QPoint(0, 0));
        window = QJsonObject{
            {QStringLiteral("id"), QString::number(main->winId())},
            {QStringLiteral("x"), at.x()},
            {QStringLiteral("y"), at.y()},
            {QStringLiteral("w"), main->width()},
            {QStringLiteral("h"), main->height()},
        };
    }
    const QJsonObject answer{{QStringLiteral("window"), window}, {QStringLiteral("items"), items}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

AutomationChannel::AutomationChannel(QQuickWindow *window, const QString &path, QObject *parent)
    : QObject(parent), m_window(window), m_server(new QLocalServer(this))
{
    // Only the user who started the program may drive it.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        qWarning("automation: cannot listen on %s", qPrintable(path));
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // gives null.
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

void AutomationChannel::serve(QLocalSocket *socket)
{
    // Deletion waits for the event loop because the socket may still be in use further up the call
    // stack when it disconnects.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // An incomplete line stays buffered until its newline arrives; "ping" and "pop" arriving
        // together get two replies, in that order.
        while (socket->canReadLine()) {
            const QString line = QString::fromUtf8(socket->readLine()).trimmed();
            // A command that throws on its argument (a title where a path belongs, say) answers an error line;
            // let through, the exception would leave the event loop and end the program.
            QString answer;
            try {
                answer = run(line);
            } catch (const std::exception &e) {
                answer = QStringLiteral("error ") + QString::fromUtf8(e.what()).simplified();
            }
            socket->write((answer + QLatin1Char('\n')).toUtf8());
            socket->flush();
        }
    });
}

QString AutomationChannel::run(const QString &line)
{
    // Only the first space separates, so "open-file /tmp/My Book.epub" keeps the whole path as its
    // argument.
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString command = space < 0 ? line : line.left(space);
    const QString arg = space < 0 ? QString() : line.mid(space + 1).trimmed();
    if (command == QLatin1String("ping")) {
        return QStringLiteral("ok");
    } else if (command == QLatin1String("items")) {
        return QStringLiteral("ok ") + QString::fromUtf8(interactiveItems(m_window));
    } else if (command == QLatin1String("where")) {
        return QStringLiteral("ok ") + QString::fromUtf8(whereNow(m_window));
    } else if (command == QLatin1String("activity")) {
        return QStringLiteral("ok ") + QString::fromUtf8(activityNow());
    } else if (command == QLatin1String("go") && !arg.isEmpty()) {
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
        // The argument is captured by value because the update may run after this method has
        // returned. Working on a copy of the preferences leaves the other settings as they are.
        runDetached(ReaderPrefsNotifier::instance().updatePrefs([arg](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.scrollMode = arg;
            return next;
        }));
    } else if (command == QLatin1String("key") && m_window) {
        const QKeySequence seq = QKeySequence::fromString(arg);
        // Must come before seq[0], which needs at least one key in the sequence.
        if (seq.isEmpty())
            return QStringLiteral("error unknown key");
        const int key = seq[0].key();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        // sendEvent delivers at once and does not take ownership, so the events can live on the
        // stack and the window has handled both before "ok" goes out.
        QCoreApplication::sendEvent(m_window, &press);
        QCoreApplication::sendEvent(m_window, &release);
    } else if (command == QLatin1String("grab") && m_window && !arg.isEmpty()) {
        // The file's suffix selects the image format.
        if (!m_window->grabWindow().save(arg))
            return QStringLiteral("error cannot save");
    } else {
        // Known commands land here too when their condition fails: "go" without a location, an
        // unlisted reading mode, or "key" after the window is gone.
        return QStringLiteral("error unknown command");
    }
    return QStringLiteral("ok");
}
