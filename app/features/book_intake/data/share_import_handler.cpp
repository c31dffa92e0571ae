/*
 * Turns shared content, handed-over paths, desktop files and launch arguments into navigation,
 * notices and import queue entries. handle drops repeats and parks content until onboarding is
 * complete; run classifies the rest and starts the matching action. Work that needs the navigator
 * mostly goes through whenNavigatorReady, which gives up after a limited number of tries. The
 * handler's coroutines are started without being awaited, so those that use it after a wait first
 * read their own copy of m_alive.
 */
#include "features/book_intake/data/share_import_handler.h"

#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/storage/app_paths.h"
#include "features/book_links/data/book_link_download.h"
#include "features/books/domain/local_import_queue.h"

#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

namespace {

const QString kShareTag = QStringLiteral("ShareImport");

// Every value percent-encoded, a blank as "%20": the router reads query values by percent-decoding alone, so a
// "+" for a blank would reach the search field as a "+".
QString withQuery(const QString &path, const QList<QPair<QString, QString>> &params)
{
    // A q of "war & peace" gives "?q=war%20%26%20peace", so an "&" inside a value does not split
    // it.
    QStringList parts;
    for (const auto &[key, value] : params)
        parts << QString::fromUtf8(QUrl::toPercentEncoding(key)) + u'=' + QString::fromUtf8(QUrl::toPercentEncoding(value));
    return path + u'?' + parts.join(u'&');
}

} // namespace

QCoro::Task<std::optional<SharedContent>> PendingShareInbox::take()
{
    co_return std::nullopt;
}

ShareImportHandler::ShareImportHandler(LocalImportQueue &queue, Clock &clock, ShareImportEnvironment &environment,
                                       PendingShareStore &pending, QObject *parent)
    : QObject(parent), m_queue(queue), m_clock(clock), m_env(environment), m_pending(pending)
{
}

// An entry exactly kDuplicateWindowMs old stays; only an older one goes. erase returns the next
// iterator, so the loop advances by itself only past an entry it keeps.
void ShareImportHandler::prune(QHash<QString, qint64> &recent, qint64 now)
{
    for (auto it = recent.begin(); it != recent.end();) {
        if (now - it.value() > kDuplicateWindowMs)
            it = recent.erase(it);
        else
            ++it;
    }
}

void ShareImportHandler::handle(const SharedContent &content)
{
    if (content.isEmpty())
        return;
    const qint64 now = m_clock.monotonicMs();
    prune(m_recent, now);
    const QString key = content.dedupKey();
    if (m_recent.contains(key)) {
        logLine(kShareTag, QStringLiteral("duplicate dropped"));
        return;
    }
    // A dropped repeat returns above without renewing the time, so the window runs from the first
    // share. The key is noted for content that gets parked too.
    m_recent.insert(key, now);
    if (!m_env.onboardingCompleted()) {
        m_pending.park(content);
        return;
    }
    run(content);
}

// Goes straight to run: the key was noted when the content was parked, so handle could drop it as
// a repeat.
void ShareImportHandler::releasePending()
{
    if (const std::optional<SharedContent> parked = m_pending.take())
        run(*parked);
}

void ShareImportHandler::run(const SharedContent &content)
{
    const ShareAction action = classifyShare(content);
    logLine(kShareTag, content.toString() + QStringLiteral(" → ") + shareActionKindName(action));
    if (!std::holds_alternative<ShareOwnLink>(action))
        m_env.closePopups();

    if (std::holds_alternative<ShareNothing>(action)) {
        whenNavigatorReady([this] { m_env.showMessage(m_env.nothingToImportText()); });
    } else if (const auto *search = std::get_if<ShareSearch>(&action)) {
        const QString location = withQuery(QStringLiteral("/discover/search"), {{QStringLiteral("q"), search->query}});
        whenNavigatorReady([this, location] { m_env.push(location); });
    } else if (const auto *page = std::get_if<ShareNovelPage>(&action)) {
        m_env.go(QStringLiteral("/"));
        // Copied because `action` ends with run, while the lambda may be called later, once the
        // navigator is there.
        const QString url = page->url;
        whenNavigatorReady([this, url] { m_env.openAddNovel(url); });
    } else if (const auto *site = std::get_if<ShareEbookSite>(&action)) {
        const QString location = withQuery(QStringLiteral("/discover/browser"),
                                           {{QStringLiteral("url"), site->url}, {QStringLiteral("epubOnly"), QStringLiteral("true")}});
        whenNavigatorReady([this, location] { m_env.push(location); });
    } else if (const auto *book = std::get_if<ShareGutenbergBook>(&action)) {
        gutenberg(book->ebookId);
    } else if (const auto *link = std::get_if<ShareBookDownload>(&action)) {
        // A link from outside starts a download only once the user has seen its name and host.
        download(link->url, true);
    } else if (const auto *own = std::get_if<ShareOwnLink>(&action)) {
        if (own->uri.host() != QLatin1String("share"))
            m_env.followOwnLink(own->uri);
    } else if (const auto *file = std::get_if<ShareBookFile>(&action)) {
        importSharedBookFile(file->path);
    }
}

void ShareImportHandler::whenNavigatorReady(std::function<void()> action)
{
    waitForNavigator(std::move(action));
}

// Checks at once and again after each wait: with kNavigatorTries at 3 that makes four checks and
// three waits before the action is dropped. When the navigator is ready at the first check, the
// action runs before the caller gets control back.
QCoro::Task<> ShareImportHandler::waitForNavigator(std::function<void()> action)
{
    const std::shared_ptr<bool> alive = m_alive;
    for (int attempt = 0;; ++attempt) {
        if (m_env.navigatorReady()) {
            action();
            co_return;
        }
        if (attempt >= kNavigatorTries) {
            logLine(kShareTag, QStringLiteral("no navigator, share dropped"));
            co_return;
        }
        // Tied to this handler: at the end of the run the wait ends with it instead of being left suspended.
        auto wait = m_clock.delay(std::chrono::milliseconds(kNavigatorRetryMs), this);
        co_await wait;
        // The handler may be gone after the wait; the local copy of the flag can still be read
        // then, m_env cannot.
        if (!*alive)
            co_return;
    }
}

// Runs the lookup against gutenbergDeadline: whichever sets `settled` first opens the book, and
// the other returns without effect. A failed lookup still opens it, only without details.
QCoro::Task<> ShareImportHandler::gutenberg(int ebookId)
{
    const std::shared_ptr<bool> alive = m_alive;
    m_env.openBooksShelf();
    auto settled = std::make_shared<bool>(false);
    // Not awaited: control comes back here at its delay, so the deadline and the lookup run side
    // by side.
    gutenbergDeadline(ebookId, settled);
    std::optional<std::pair<QString, std::optional<QString>>> details;
    QString failure;
    try {
        auto lookup = m_env.gutenbergDetails(ebookId);
        details = co_await lookup;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
        details.reset();
    }
    // No suspension lies between this test and setting the flag, so the deadline cannot step in
    // between on the same thread.
    if (!*alive || *settled)
        co_return;
    *settled = true;
    if (!failure.isNull())
        logLine(kShareTag, QStringLiteral("gutenberg %1 details failed: %2").arg(ebookId).arg(failure));
    openGutenberg(ebookId, details);
}

QCoro::Task<> ShareImportHandler::gutenbergDeadline(int ebookId, std::shared_ptr<bool> settled)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto waiting = m_clock.delay(std::chrono::milliseconds(kGutenbergDetailsMs), this);
    co_await waiting;
    if (!*alive || *settled)
        co_return;
    *settled = true;
    logLine(kShareTag, QStringLiteral("gutenberg %1 details failed: no answer within %2 s").arg(ebookId).arg(kGutenbergDetailsMs / 1000));
    openGutenberg(ebookId, std::nullopt);
}

// Without details, or with an empty title, book 1342 is titled "Project Gutenberg #1342"; an
// author that came with an empty title is still passed on.
void ShareImportHandler::openGutenberg(int ebookId, const std::optional<std::pair<QString, std::optional<QString>>> &details)
{
    const QString title = details && !details->first.isEmpty() ? details->first
                                                               : QStringLiteral("Project Gutenberg #") + QString::number(ebookId);
    const std::optional<QString> author = details ? details->second : std::nullopt;
    whenNavigatorReady([this, ebookId, title, author] { m_env.openGutenbergBook(ebookId, title, author); });
}

QCoro::Task<> ShareImportHandler::download(QString url, bool confirm)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Worked out once so that the question, the queue entry and the notice show the same name.
    const QString name = epubDisplayNameForUrl(url);
    if (confirm) {
        auto asking = m_env.confirmDownload(name, QUrl(url).host());
        const bool accepted = co_await asking;
        if (!*alive || !accepted)
            co_return;
    }
    m_queue.enqueueUrl(url, name);
    m_env.openBooksShelf();
    whenNavigatorReady([this, name] { m_env.showMessage(m_env.queuedText(name)); });
}

void ShareImportHandler::importSharedBookFile(const QString &path)
{
    takeSharedFile(path, ImportKeep::thisRun);
}

// Gives the task id, or none when the path is not importable, is a repeat within the window or
// does not exist. Repeats are told by the exact path in m_recentFiles, apart from the content keys
// handle uses.
std::optional<QString> ShareImportHandler::takeSharedFile(const QString &path, ImportKeep keep)
{
    if (path.isEmpty() || !isImportableBookPath(path))
        return std::nullopt;
    const qint64 now = m_clock.monotonicMs();
    prune(m_recentFiles, now);
    if (m_recentFiles.contains(path))
        return std::nullopt;
    m_recentFiles.insert(path, now);
    if (!QFileInfo::exists(path)) {
        logLine(QStringLiteral("App"), QStringLiteral("shared file missing: ") + path);
        return std::nullopt;
    }
    ImportFile file = ImportFile::fromPath(path);
    file.name = sharedFileDisplayName(path);
    const QString taskId = m_queue.enqueueFile(file, keep);
    m_env.openBooksShelf();
    // Shown only if the navigator is ready now; unlike the other notices, this one is not held
    // back for later.
    if (m_env.navigatorReady())
        m_env.showMessage(m_env.queuedText(file.name));
    if (isDisposableSharedCopy(path))
        disposeAfter(taskId, path);
    return taskId;
}

// Waits for the task first, so the copy is still there while the queue works on it. After the wait
// only the arguments and static calls are used, so no m_alive check is needed.
QCoro::Task<> ShareImportHandler::disposeAfter(QString taskId, QString path)
{
    auto waiting = m_queue.waitFor(taskId);
    co_await waiting;
    if (const std::optional<QString> error = AppPaths::removeFile(path))
        logLine(QStringLiteral("App"), QStringLiteral("shared copy cleanup failed: ") + *error);
}

// Does not consult m_recentFiles, so a path given again in a later call goes to the queue again.
// The notice is shown even when nothing was accepted.
QStringList ShareImportHandler::importDesktopBookFiles(const QStringList &paths)
{
    const DroppedPaths split = splitDroppedPaths(paths, isExistingRegularFile);
    QStringList ids;
    if (!split.accepted.isEmpty()) {
        // Kept until imported: a quit before their turn loses none of them.
        for (const QString &path : split.accepted)
            ids << m_queue.enqueueFile(ImportFile::fromPath(path), ImportKeep::untilImported);
        m_env.openBooksShelf();
    }
    // Files named at start are queued before the root's navigator is made: their notice waits for it.
    const QString notice = m_env.dropNotice(split);
    whenNavigatorReady([this, notice] { m_env.showMessage(notice); });
    return ids;
}

// Sorts each path in turn as refused, not importable, queued or passed over by takeSharedFile.
// `refused` and `repeated` may be null; they are added to, not reset, so the caller sets their
// start values.
QStringList ShareImportHandler::importHandedOverFiles(const QStringList &paths, QStringList *refused, int *repeated)
{
    QStringList ids;
    DroppedPaths passedOver;
    for (const QString &path : paths) {
        const QString name = lastPathComponent(path);
        if (const PathRefusal kind = pathRefusal(path); kind != PathRefusal::none) {
            logLine(QStringLiteral("App"), QStringLiteral("handed-over file refused (%1): ").arg(pathRefusalWords(kind)) + path);
            passedOver.refused.append({name, kind});
            if (refused)
                *refused << name + QStringLiteral(" (") + pathRefusalWords(kind) + u')';
        } else if (!isImportableBookPath(path)) {
            passedOver.skipped << name;
        } else if (const std::optional<QString> id = takeSharedFile(path, ImportKeep::untilImported)) {
            ids << *id;
        } else if (repeated && QFileInfo::exists(path)) {
            // Dropped as a repeat (one gone meanwhile is no repeat, and is told as skipped).
            ++*repeated;
        }
    }
    if (!passedOver.skipped.isEmpty() || !passedOver.refused.isEmpty()) {
        passedOver.accepted = ids;
        const QString notice = m_env.dropNotice(passedOver);
        whenNavigatorReady([this, notice] { m_env.showMessage(notice); });
    }
    return ids;
}

// Empties `arguments` whatever it held, once the book files are picked out. With none among them
// importDesktopBookFiles is not called, since it would show a notice even for an empty list.
void ShareImportHandler::importLaunchArguments(QStringList &arguments)
{
    const QStringList kept = bookFilesAmongArguments(arguments);
    arguments = QStringList();
    if (!kept.isEmpty())
        importDesktopBookFiles(kept);
}
