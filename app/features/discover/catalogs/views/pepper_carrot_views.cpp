/*
 * Brings the webcomic's episodes to the screen and into the library. The screen model loads the
 * index once per load() and computes its language and episode lists from it whenever QML reads
 * them. An episode's page address in one language ties everything together: it identifies the
 * shelf entry, the running download and the tapped item. A tap goes through activate() to the
 * download class, which puts a fetch into the import queue and follows it. Late index answers are
 * dropped by a shared generation counter.
 */
#include "pepper_carrot_views.h"

#include "catalog_downloads.h"
#include "catalog_library.h"
#include "core/router/app_locale.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "features/books/domain/local_import_queue.h"
#include "l10n/gen/keys/books.h"
#include "shared/components/app_notices.h"

#include <QLocale>
#include <QPointer>
#include <QUrl>

PepperCarrotDownloads::PepperCarrotDownloads(LocalImportQueue &queue, QObject *parent) : ImportDownloadRuns(queue, parent)
{
    // The fetch below reports the progress itself, scaled to its share, so the queue's own figures
    // must not be mixed in.
    setFollowsQueueProgress(false);
}

PepperCarrotDownloads &PepperCarrotDownloads::instance()
{
    return AppScope::instance().get<PepperCarrotDownloads>();
}

std::unique_ptr<PepperCarrotDownloads> PepperCarrotDownloads::create(AppScope &)
{
    return std::make_unique<PepperCarrotDownloads>(LocalImportQueue::instance());
}

// The number goes in before the title, so a title that happens to contain "%1" or "%2" stays as
// written.
QString pepperCarrotTaskTitle(const PepperCarrotEpisode &episode)
{
    return QStringLiteral("Pepper&Carrot #%1: %2").arg(episode.number).arg(episode.title);
}

// The page address is the key of the run, and it has to be built as in episodes() and episodeAt(),
// or the screen could not find the run again. The start callable is a local of this frame and so
// lives until the awaited run has ended.
QCoro::Task<ImportDownloadRuns::Result> PepperCarrotDownloads::add(PepperCarrotEpisode episode, PepperCarrotLanguage language)
{
    const QString pageUrl = episode.pageUrl(PepperCarrotCatalog::instance().origin(), language.code);
    const auto start = [this, episode, language, pageUrl] { return download(episode, language, pageUrl); };
    QCoro::Task<Result> result = run(pageUrl, start);
    co_return co_await result;
}

// Works in three layers: enqueueAndFollow gets a callable that puts the task into the queue, the
// task carries a fill, and the fill does the actual fetch to the path the queue hands it.
QCoro::Task<ImportDownloadRuns::Result> PepperCarrotDownloads::download(PepperCarrotEpisode episode,
                                                                       PepperCarrotLanguage language, QString pageUrl)
{
    // Turns null when this object is destroyed, which lets the later callbacks test for it instead
    // of using a dangling pointer.
    const QPointer<PepperCarrotDownloads> self(this);
    const auto enqueue = [this, self, episode, language, pageUrl] {
        // This lambda is a coroutine with captures, and those live in the callable rather than in
        // the coroutine frame. Whoever runs it must keep the callable alive until its task is
        // finished.
        const ImportDownloadFill fill = [self, episode, language, pageUrl](QString targetPath,
                                                                          ImportOnProgress onReceived) -> QCoro::Task<> {
            // The fill runs later, in the queue's turn: it reaches this object only while it is there.
            const auto cancelled = [self, pageUrl] {
                // With the downloads object gone nobody follows the run, so the fetch is told to
                // stop.
                if (!self)
                    return true;
                // A cancel can come from two sides: from this class by page address, or from the
                // queue by task id. As long as there is no task id, only the first is asked.
                const QString task = self->taskIdOf(pageUrl);
                return self->isCancelled(pageUrl) || (!task.isEmpty() && self->queue().isCancelling(task));
            };
            // The queue's callback gets the plain fraction, the screen 90 % of it: 0.5 shows as
            // 0.45, and a complete fetch as 0.9.
            const auto onProgress = [self, pageUrl, onReceived](double fraction) {
                if (onReceived)
                    onReceived(fraction);
                if (self)
                    self->setProgress(pageUrl, fraction * 0.9);
            };
            QCoro::Task<> fetch = PepperCarrotCatalog::instance().downloadEpisode(episode, language, targetPath, cancelled, onProgress);
            co_await fetch;
        };
        return queue().enqueueDownload(pepperCarrotTaskTitle(episode), fill, QStringLiteral("catalog"), pageUrl);
    };
    QCoro::Task<Result> followed = enqueueAndFollow(pageUrl, enqueue);
    co_return co_await followed;
}

PepperCarrotScreenModel::PepperCarrotScreenModel(QObject *parent) : QObject(parent)
{
    connect(&CatalogLibrary::instance(), &SourceAddressLibrary::changed, this, &PepperCarrotScreenModel::libraryChanged);
    connect(&PepperCarrotDownloads::instance(), &ImportDownloadRuns::progressChanged, this,
            &PepperCarrotScreenModel::progressChanged);
    // Loading begins with the model itself, so QML has to call retry() only for another attempt.
    load();
}

// The pending load shares the counter, not the model, so it can still read it after this and leave
// without touching self.
PepperCarrotScreenModel::~PepperCarrotScreenModel()
{
    ++*m_generation;
}

// Raising the counter first makes an earlier load that is still waiting drop its answer. The old
// index stays in place meanwhile and also after a failure, so the lists keep their content.
void PepperCarrotScreenModel::load()
{
    const int generation = ++*m_generation;
    m_status = QStringLiteral("loading");
    emit changed();
    // State goes in as parameters, not captures, because the closure is gone once this statement
    // ends and the coroutine may still be waiting.
    [](PepperCarrotScreenModel *self, std::shared_ptr<int> current, int generation) -> QCoro::Task<> {
        try {
            QCoro::Task<PepperCarrotIndex> loading = PepperCarrotCatalog::instance().index();
            PepperCarrotIndex index = co_await loading;
            if (*current != generation)
                co_return;
            self->m_index = std::move(index);
            // The default is chosen once, the first time the index arrives.
            if (self->m_default.isEmpty()) {
                self->m_default = defaultPepperCarrotLanguage(*self->m_index, AppLocaleNotifier::instance().override(),
                                                              QLocale::system().name());
                // Done only along with the default, so a language picked on the screen survives a
                // later reload.
                self->m_language = self->m_default;
            }
            self->m_status = QStringLiteral("ready");
        } catch (...) {
            if (*current != generation)
                co_return;
            self->m_status = QStringLiteral("failed");
        }
        emit self->changed();
    }(this, m_generation, generation);
}

void PepperCarrotScreenModel::retry()
{
    load();
}

// Two passes put the default in front and keep the offered order for the rest: en, fr, de with
// default fr gives fr, en, de. Before the index arrives the list is empty.
QVariantList PepperCarrotScreenModel::languages() const
{
    QVariantList out;
    if (!m_index)
        return out;
    const QList<PepperCarrotLanguage> offered = m_index->offered();
    const auto add = [&out](const PepperCarrotLanguage &language) {
        out << QVariantMap{{QStringLiteral("code"), language.code}, {QStringLiteral("name"), language.localName}};
    };
    for (const PepperCarrotLanguage &language : offered)
        if (language.code == m_default)
            add(language);
    for (const PepperCarrotLanguage &language : offered)
        if (language.code != m_default)
            add(language);
    return out;
}

// The code is not checked against the index; one it does not know simply gives an empty episode
// list. Nothing is fetched, since episodes() filters the loaded index.
void PepperCarrotScreenModel::setLanguage(const QString &code)
{
    if (code == m_language)
        return;
    m_language = code;
    emit changed();
}

QVariantList PepperCarrotScreenModel::episodes() const
{
    QVariantList out;
    if (!m_index || !m_index->languages.contains(m_language))
        return out;
    const QString origin = PepperCarrotCatalog::instance().origin();
    // Walks the index backwards, so newest first depends on the index listing the oldest first.
    // With episodes 1, 2 and 3, where 2 lacks the language, the result is 3, 1.
    for (auto it = m_index->episodes.crbegin(); it != m_index->episodes.crend(); ++it) {
        if (!it->languages.contains(m_language))
            continue;
        // The first image serves as the cover, and value(0) gives an empty one instead of failing
        // when there are no images.
        out << QVariantMap{{QStringLiteral("number"), it->number},
                           {QStringLiteral("title"), it->title},
                           {QStringLiteral("pageUrl"), it->pageUrl(origin, m_language)},
                           {QStringLiteral("coverUrl"), it->imageUrls(origin, m_language).value(0)}};
    }
    return out;
}

QVariantMap PepperCarrotScreenModel::library() const
{
    return CatalogLibrary::instance().bySourceMap();
}

QVariantMap PepperCarrotScreenModel::progress() const
{
    return PepperCarrotDownloads::instance().progressMap();
}

// Rebuilds each address in the language chosen now, so an address taken from another language's
// list can go unmatched.
std::optional<PepperCarrotEpisode> PepperCarrotScreenModel::episodeAt(const QString &pageUrl) const
{
    if (!m_index)
        return std::nullopt;
    const QString origin = PepperCarrotCatalog::instance().origin();
    for (const PepperCarrotEpisode &episode : m_index->episodes)
        if (episode.pageUrl(origin, m_language) == pageUrl)
            return episode;
    return std::nullopt;
}

// The order of the tests matters: a book on the shelf is opened, then a running download is
// cancelled, and only what is neither gets added.
void PepperCarrotScreenModel::activate(const QString &pageUrl)
{
    if (const QString key = CatalogLibrary::instance().bookKeyFor(pageUrl); !key.isEmpty()) {
        // Encoding also covers slashes, so the key stays a single segment of the route. The
        // encoded bytes are plain ASCII, which makes the Latin-1 conversion lossless.
        AppRouter::instance().push(QStringLiteral("/books/") + QString::fromLatin1(QUrl::toPercentEncoding(key)));
        return;
    }
    PepperCarrotDownloads &downloads = PepperCarrotDownloads::instance();
    if (downloads.isRunning(pageUrl)) {
        downloads.cancel(pageUrl);
        return;
    }
    const std::optional<PepperCarrotEpisode> episode = episodeAt(pageUrl);
    if (!episode || !m_index)
        return;
    // Holds copies and no pointer to the model, so the download and its closing notice do not
    // depend on the screen staying open.
    [](PepperCarrotEpisode episode, PepperCarrotLanguage language) -> QCoro::Task<> {
        try {
            QCoro::Task<ImportDownloadRuns::Result> adding = PepperCarrotDownloads::instance().add(episode, language);
            const ImportDownloadRuns::Result added = co_await adding;
            if (added)
                AppNotices::instance().showText(L10n::booksImportedTitle(episode.title));
        } catch (...) {
            AppNotices::instance().showText(catalogDownloadErrorText(std::current_exception()));
        }
    }(*episode, m_index->languages.value(m_language));
}
