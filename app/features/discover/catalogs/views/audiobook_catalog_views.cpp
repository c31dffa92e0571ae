/*
 * Takes recorded audiobooks from catalogue search to the shelf. AudiobookSearchModel and
 * AudiobookCatalogSheetModel fetch from LibrivoxCatalog for display, while AudiobookCatalogHub
 * turns a user's action into a call to AudiobookCatalogDownloads, which streams the book or queues
 * a whole download. The item identifier keys a running add, and the item's page address keys the
 * finished book and its background fetch, so both must be derived the same way everywhere. An
 * empty result means cancelled or declined and stays silent; a failure travels as an exception
 * until addAndTell turns it into a notice.
 */
#include "audiobook_catalog_views.h"

#include "catalog_library.h"
#include "core/network/http_types.h"
#include "core/router/app_locale.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "features/audiobooks/presentation/audiobook_part_fetcher.h"
#include "features/audiobooks/presentation/audiobook_player_model.h"
#include "features/audiobooks/presentation/audiobook_service.h"
#include "features/book_intake/domain/import_error_copy.h"
#include "features/books/data/local_book_importer.h"
#include "features/books/domain/local_import_queue.h"
#include "features/discover/catalogs/librivox_catalog.h"
#include "features/stats/presentation/stats_format.h"
#include "features/tts/domain/voice_filters.h"
#include "gutenberg_views.h"
#include "l10n/gen/keys/audiobook.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/catalog.h"
#include "l10n/gen/keys/downloads.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"
#include "shared/components/now_playing.h"

#include <QLocale>
#include <cmath>

namespace {

// Serves both as the list offered to the user and as the candidates for defaultLanguage, so the
// default is chosen against the same codes.
const QStringList kAudiobookLanguages{"en", "de", "es", "fr", "nl", "pt", "it", "ru", "ja", "zh"};

// Keeps the catalogue's part order. A part without a known length leaves the source's duration at
// its default instead of inventing a zero.
QList<AudioPartSource> partSources(const AudiobookCatalogDetails &details)
{
    QList<AudioPartSource> parts;
    for (const AudiobookCatalogPart &part : details.parts) {
        AudioPartSource source;
        source.url = part.url;
        source.title = part.title;
        source.sizeBytes = part.size;
        if (part.duration)
            source.duration = std::chrono::duration_cast<std::chrono::microseconds>(*part.duration);
        parts << source;
    }
    return parts;
}

// Rebuilds an item from the maps that fetchPage and wireAudiobookRedownload make. Missing keys
// read as empty strings, and an empty author becomes no author, which undoes the
// value_or(QString()) used when the map was written. The map's pageUrl is not read, because the
// address is computed again from the identifier.
AudiobookCatalogItem itemOf(const QVariantMap &map)
{
    const QString author = map.value(QStringLiteral("author")).toString();
    return AudiobookCatalogItem{map.value(QStringLiteral("identifier")).toString(), map.value(QStringLiteral("title")).toString(),
                                author.isEmpty() ? std::nullopt : std::optional<QString>(author), std::nullopt};
}

// The one place that turns a page address into the key of the background fetch. The address must
// be the one download() hands over as the book's source, or progress, status label and cancelling
// would look up another key.
QString bookKeyForPage(const QString &pageUrl)
{
    return LocalBookImporter::audioPartsBookKey(pageUrl);
}

}  // namespace

AudiobookCatalogDownloads &AudiobookCatalogDownloads::instance()
{
    return AppScope::instance().get<AudiobookCatalogDownloads>();
}

std::unique_ptr<AudiobookCatalogDownloads> AudiobookCatalogDownloads::create(AppScope &)
{
    return std::make_unique<AudiobookCatalogDownloads>(LocalImportQueue::instance());
}

// Registers the work under the item's identifier, the same key that isCancelled, cancel,
// progressOf and isRunning are given elsewhere.
QCoro::Task<ImportDownloadRuns::Result> AudiobookCatalogDownloads::add(AudiobookCatalogItem item, ConfirmWholeDownload confirm)
{
    // Captures copies of the item and the callback, so the work does not depend on the caller's
    // arguments staying alive.
    const auto start = [this, item, confirm] { return download(item, confirm); };
    QCoro::Task<Result> result = run(item.identifier, start);
    co_return co_await result;
}

// Tries the cheap way first: read the details, then add the book as a stream, and only if that
// yields no book ask about the network and queue the whole download. No value means cancelled or
// declined; a recording without parts throws.
QCoro::Task<ImportDownloadRuns::Result> AudiobookCatalogDownloads::download(AudiobookCatalogItem item, ConfirmWholeDownload confirm)
{
    LibrivoxCatalog &catalog = LibrivoxCatalog::instance();
    QCoro::Task<AudiobookCatalogDetails> fetch = catalog.details(item.identifier);
    const AudiobookCatalogDetails details = co_await fetch;
    if (details.parts.isEmpty())
        throw AudiobookCatalogNoAudioError();
    // The user may have cancelled while the details were loading. Checking here keeps a cancelled
    // item from being put on the shelf by the next step.
    if (isCancelled(item.identifier))
        co_return std::nullopt;
    const QList<AudioPartSource> parts = partSources(details);
    // The details' own cover wins; the thumbnail derived from the item stands in when they name
    // none.
    const QString cover = details.coverUrl.value_or(item.thumbnailUrl(catalog.origin()));
    // Stored with the book as its source address. CatalogLibrary lookups and bookKeyForPage work
    // from this same address later.
    const QString source = item.pageUrl(catalog.origin());

    QCoro::Task<std::optional<Book>> streaming =
        LocalBookImporter::instance().addStreamingAudiobook(item.author, cover, parts, source, item.title);
    const std::optional<Book> streamed = co_await streaming;
    if (streamed) {
        // The book can already be listened to, so the fetcher brings in its parts behind it and
        // this add ends without waiting for them. The true in the result is the streams flag that
        // addAndTell reads to choose its wording.
        AudiobookService::instance().fetcher().ensure(streamed->bookKey);
        co_return ImportedBook{streamed->bookKey, true};
    }
    // Without a callback no question is put and the download goes ahead. The size may be unknown,
    // and the callback has to cope with that. A no ends the add just like a cancellation, without
    // an error.
    if (confirm && audiobookOffWifi()) {
        QCoro::Task<bool> asked = confirm(details.bytes());
        if (!co_await asked)
            co_return std::nullopt;
    }
    // Capturing by reference works here because the locals live in this coroutine's frame, which
    // stays until the awaited follow-up below has finished.
    const auto enqueue = [&] {
        return queue().enqueueAudioParts(item.title, item.author, cover, parts, source, item.title);
    };
    QCoro::Task<Result> followed = enqueueAndFollow(item.identifier, enqueue);
    co_return co_await followed;
}

// An item can be in either of two stages: still being added, tracked by identifier, or already on
// the shelf with its parts still loading, tracked by book key. Both are stopped, so the caller
// need not know which one applies.
void AudiobookCatalogDownloads::cancelItem(const AudiobookCatalogItem &item)
{
    cancel(item.identifier);
    AudiobookService::instance().fetcher().stop(bookKeyForPage(item.pageUrl(LibrivoxCatalog::instance().origin())));
}

QString audiobookSizeLabel(qint64 bytes)
{
    // A megabyte here is 1024 × 1024 bytes: 5767168 bytes give "5.5", and 15204352 bytes are 14.5,
    // which rounds to "15".
    const double mb = double(bytes) / 1048576.0;
    return L10n::catalogSizeMb(mb >= 10 ? QString::number(std::llround(mb)) : QString::number(mb, 'f', 1));
}

QString audiobookRunningTime(std::chrono::milliseconds duration)
{
    // Whole seconds, with the rest cut off: 59999 ms count as 59 seconds and so give an empty
    // text, which callers leave out of their lines.
    const qint64 seconds = duration.count() / 1000;
    if (seconds < 60)
        return {};
    // The statistics' own short form: "45m", "2h", "3h 12m".
    return StatsFormat::of().duration(seconds);
}

QString audiobookPartClock(std::chrono::milliseconds duration)
{
    // 245000 ms are 245 seconds: no hours, 4 minutes, 5 seconds, so "4:05". 3723000 ms give 1, 2
    // and 3, so "1:02:03". The leading unit is not padded; those after it have two digits.
    const qint64 seconds = duration.count() / 1000;
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h == 0)
        return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QString audiobookLanguageLabel(const QString &language)
{
    // The table lists several spellings for one code, so each is compared without regard to case,
    // and the first match decides the code whose display name is returned.
    for (const auto &[code, values] : librivoxLanguages())
        for (const QString &value : values)
            if (value.compare(language, Qt::CaseInsensitive) == 0)
                return ttsLanguageDisplayName(code);
    return language;
}

QString audiobookCatalogErrorText(std::exception_ptr error)
{
    // An exception_ptr can't be inspected directly, so it is thrown again to sort it by type. It
    // must not be null. Types without a wording of their own fall through to the import's error
    // texts.
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &) {
        return L10n::audiobookCatalogDownloadFailed();
    } catch (const AudiobookCatalogNoAudioError &) {
        return L10n::audiobookCatalogNoAudio();
    } catch (...) {
        return importErrorCopy(AppLocalizations::of(), error, true).message;
    }
}

AudiobookCatalogHub::AudiobookCatalogHub()
{
    connect(&CatalogLibrary::instance(), &SourceAddressLibrary::changed, this, &AudiobookCatalogHub::libraryChanged);
    // QML does not track what an invokable such as progressOf or fetchLabel reads. Bindings read
    // progressRevision beside the call, and raising it makes them evaluate again.
    const auto bump = [this] {
        ++m_revision;
        emit progressChanged();
    };
    connect(&AudiobookCatalogDownloads::instance(), &ImportDownloadRuns::progressChanged, this, bump);
    connect(&AudiobookService::instance().fetcher(), &AudiobookPartFetcher::stateChanged, this, bump);
    // The download's status line is made when read, on each progress revision.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, bump);
}

AudiobookCatalogHub::~AudiobookCatalogHub() = default;

AudiobookCatalogHub &AudiobookCatalogHub::instance()
{
    return AppScope::instance().get<AudiobookCatalogHub>();
}

std::unique_ptr<AudiobookCatalogHub> AudiobookCatalogHub::create(AppScope &)
{
    // The constructor is private, which std::make_unique could not reach; this member can.
    return std::unique_ptr<AudiobookCatalogHub>(new AudiobookCatalogHub());
}

AudiobookCatalogHub *AudiobookCatalogHub::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<AudiobookCatalogHub>();
}

QStringList AudiobookCatalogHub::offeredLanguages() const
{
    return kAudiobookLanguages;
}

QVariantMap AudiobookCatalogHub::library() const
{
    return CatalogLibrary::instance().bySourceMap();
}

QString AudiobookCatalogHub::defaultLanguage() const
{
    // Hands over the language chosen in the app, the system's locale name and the offered codes.
    return defaultCatalogLanguage(AppLocaleNotifier::instance().override(), QLocale::system().name(), kAudiobookLanguages);
}

QString AudiobookCatalogHub::bookKeyOf(const QString &pageUrl) const
{
    return CatalogLibrary::instance().bookKeyFor(pageUrl);
}

double AudiobookCatalogHub::progressOf(const QString &identifier, const QString &pageUrl) const
{
    // An add in progress takes precedence. A negative figure means there is none to show, and then
    // the background fetch of the same book is asked.
    const double adding = AudiobookCatalogDownloads::instance().progressOf(identifier);
    if (adding >= 0)
        return adding;
    if (const std::optional<AudiobookFetch> fetch = AudiobookService::instance().fetcher().fetchOf(bookKeyForPage(pageUrl)))
        return fetch->progress();
    return -1;
}

bool AudiobookCatalogHub::adding(const QString &identifier) const
{
    return AudiobookCatalogDownloads::instance().isRunning(identifier);
}

QString AudiobookCatalogHub::fetchLabel(const QString &pageUrl) const
{
    const std::optional<AudiobookFetch> fetch = AudiobookService::instance().fetcher().fetchOf(bookKeyForPage(pageUrl));
    return fetch ? audiobookFetchLabel(AppLocalizations::of(), *fetch) : QString();
}

QString AudiobookCatalogHub::runningTime(double ms) const
{
    // Negative stands for an unknown length, as fetchPage writes it, and gives an empty text.
    return ms < 0 ? QString() : audiobookRunningTime(std::chrono::milliseconds(qint64(ms)));
}

void AudiobookCatalogHub::listen(const QString &bookKey)
{
    AppRouter::instance().push(audiobookLocation(bookKey, std::nullopt, true));
}

// Item and question are taken by value because the coroutine outlives the caller's statement.
// Every exception from the add ends in the catch below, so callers see just a key or none.
QCoro::Task<std::optional<QString>> AudiobookCatalogHub::addAndTell(AudiobookCatalogItem item, bool listening,
                                                                    Question question)
{
    try {
        // Binds this call's question to the add, so two adds running at once each ask where they
        // were started.
        const auto confirm = [this, question](std::optional<qint64> bytes) { return ask(bytes, question); };
        QCoro::Task<ImportDownloadRuns::Result> adding = AudiobookCatalogDownloads::instance().add(item, confirm);
        const ImportDownloadRuns::Result added = co_await adding;
        if (!added)
            co_return std::nullopt;
        if (listening) {
            // Emitted before the router is called, so that the sheet which started the add can
            // close first.
            emit listenStarted(item.identifier);
            listen(added->bookKey);
        } else {
            AppNotices::instance().showText(added->streams ? L10n::audiobookCatalogAddedStreaming(item.title)
                                                           : L10n::booksImportedTitle(item.title));
        }
        co_return added->bookKey;
    } catch (...) {
        AppNotices::instance().showText(audiobookCatalogErrorText(std::current_exception()));
    }
    co_return std::nullopt;
}

void AudiobookCatalogHub::add(const QVariantMap &map, bool listening)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, and addAndTell reports the outcome itself.
    addAndTell(itemOf(map), listening);
}

void AudiobookCatalogHub::cancel(const QVariantMap &map)
{
    AudiobookCatalogDownloads::instance().cancelItem(itemOf(map));
}

QCoro::Task<bool> AudiobookCatalogHub::ask(std::optional<qint64> bytes, Question question)
{
    const QString title = L10n::downloadsNotOnWifiTitle();
    const QString text =
        bytes ? L10n::audiobookCatalogMobileData(audiobookSizeLabel(*bytes)) : L10n::downloadsMobileDataBody();
    // A question passed by the caller is answered there and bypasses the signal and its ids
    // entirely.
    if (question) {
        QCoro::Task<bool> asked = question(title, text);
        const bool yes = co_await asked;
        co_return yes;
    }
    // Nobody shows the question (the screen that started the add is gone): no.
    if (!isSignalConnected(QMetaMethod::fromSignal(&AudiobookCatalogHub::wholeDownloadQuestion)))
        co_return false;
    // The question is opened before the signal goes out, so its id already exists even if a
    // handler answers at once. Ids keep the answers apart when several questions are open.
    auto [id, waiter] = m_questions.open();
    emit wholeDownloadQuestion(id, title, text);
    const bool yes = co_await waiter;
    co_return yes;
}

void AudiobookCatalogHub::answerWholeDownload(int id, bool yes)
{
    m_questions.answer(id, yes);
}

// Gives the player two callbacks: the first recognises a book of this catalogue and describes it
// as a map, the second adds it again from that map. The player passes its own question, so the
// network prompt appears there.
void wireAudiobookRedownload()
{
    AudiobookPlayerModel::setCatalogRedownload(
        {[](const QString &origin, const QString &sourceUrl, const QString &title, const QString &author) -> std::optional<QVariantMap> {
             // The ebook downloads use the origin "catalog" too, so the origin alone does not
             // settle it; the page address must also yield an item.
             if (origin != QLatin1String("catalog"))
                 return std::nullopt;
             const std::optional<AudiobookCatalogItem> item = AudiobookCatalogItem::fromPageUrl(
                 sourceUrl, LibrivoxCatalog::instance().origin(), title,
                 author.isEmpty() ? std::nullopt : std::optional<QString>(author));
             if (!item)
                 return std::nullopt;
             // These are the three keys itemOf reads. An empty author is kept as it is and becomes
             // no author again there.
             return QVariantMap{{QStringLiteral("identifier"), item->identifier},
                                {QStringLiteral("title"), item->title},
                                {QStringLiteral("author"), author}};
         },
         [](QVariantMap source, AudiobookPlayerModel::Question ask) {
             return AudiobookCatalogHub::instance().addAndTell(itemOf(source), false, std::move(ask));
         }});
}

AudiobookSearchModel::AudiobookSearchModel(QObject *parent) : CatalogSearchModel(QStringLiteral("AudiobookCatalogSearch"), parent) {}

// Turns catalogue items into plain maps for QML. Items and ids must grow in step, because
// appendNewItems pairs them by index to drop duplicates. An unknown length is written as -1, which
// worded() leaves out.
QCoro::Task<CatalogSearchPage> AudiobookSearchModel::fetchPage(QString language, QString query, int start)
{
    LibrivoxCatalog &catalog = LibrivoxCatalog::instance();
    QCoro::Task<AudiobookCatalogPage> search = catalog.search(language, query, start);
    const AudiobookCatalogPage page = co_await search;
    CatalogSearchPage out;
    for (const AudiobookCatalogItem &item : page.items) {
        out.items << QVariantMap{{QStringLiteral("identifier"), item.identifier},
                                 {QStringLiteral("title"), item.title},
                                 {QStringLiteral("author"), item.author.value_or(QString())},
                                 {QStringLiteral("durationMs"), item.duration ? double(item.duration->count()) : -1.0},
                                 {QStringLiteral("pageUrl"), item.pageUrl(catalog.origin())},
                                 {QStringLiteral("thumbnailUrl"), item.thumbnailUrl(catalog.origin())}};
        out.ids << item.identifier;
    }
    out.next = page.nextPage;
    co_return out;
}

QVariantMap AudiobookSearchModel::worded(QVariantMap item) const
{
    // Author and running time; the running time's units are the language's own.
    QStringList subtitle;
    // With an author and 11520000 ms the subtitle reads "Author · 3h 12m". An absent author or a
    // time under a minute drops out together with its separator.
    if (const QString author = item.value(QStringLiteral("author")).toString(); !author.isEmpty())
        subtitle << author;
    if (const double ms = item.value(QStringLiteral("durationMs")).toDouble(); ms >= 0)
        if (const QString time = audiobookRunningTime(std::chrono::milliseconds(qint64(ms))); !time.isEmpty())
            subtitle << time;
    item.insert(QStringLiteral("subtitle"), subtitle.join(QStringLiteral(" · ")));
    return item;
}

AudiobookCatalogSheetModel::AudiobookCatalogSheetModel(QObject *parent) : QObject(parent)
{
    // The meta line is made when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &AudiobookCatalogSheetModel::changed);
}

AudiobookCatalogSheetModel::~AudiobookCatalogSheetModel()
{
    // A fetch may still be waiting when the sheet closes. It holds its own share of this counter,
    // sees the changed number and returns without touching the destroyed model.
    ++*m_generation;
}

void AudiobookCatalogSheetModel::setItemDurationMs(double ms)
{
    m_itemDurationMs = ms;
    emit changed();
}

// Joins what is known, in fixed order: language, running time, number of sections, size. Unknown
// parts are skipped, so the line can be empty and grows when the details arrive.
QString AudiobookCatalogSheetModel::metaLine() const
{
    QStringList parts;
    if (!m_language.isEmpty())
        parts << audiobookLanguageLabel(m_language);
    // The length from the details wins; until it is there, the one handed over from the search
    // list fills in.
    const std::optional<std::chrono::milliseconds> time =
        m_duration ? m_duration : m_itemDurationMs >= 0 ? std::optional(std::chrono::milliseconds(qint64(m_itemDurationMs))) : std::nullopt;
    if (time)
        if (const QString text = audiobookRunningTime(*time); !text.isEmpty())
            parts << text;
    if (m_parts > 0)
        parts << L10n::audiobookCatalogSections(m_parts);
    if (m_bytes)
        parts << audiobookSizeLabel(*m_bytes);
    return parts.join(QStringLiteral(" · "));
}

void AudiobookCatalogSheetModel::setIdentifier(const QString &identifier)
{
    // Setting the same identifier again starts no second fetch.
    if (identifier == m_identifier)
        return;
    m_identifier = identifier;
    // Numbers each fetch. If item A starts as 1 and item B follows as 2, A's late reply finds 2 in
    // the counter and is dropped.
    const int generation = ++*m_generation;
    m_status = QStringLiteral("loading");
    m_hasAudio = true;
    emit itemChanged();
    emit changed();
    // The lambda captures nothing and takes everything as parameters: a coroutine copies its
    // parameters into its frame, whereas captures would vanish with the temporary lambda at the
    // first suspension.
    [](AudiobookCatalogSheetModel *self, std::shared_ptr<int> current, int generation, QString identifier) -> QCoro::Task<> {
        try {
            QCoro::Task<AudiobookCatalogDetails> fetch = LibrivoxCatalog::instance().details(identifier);
            const AudiobookCatalogDetails d = co_await fetch;
            // Must come before any use of self, which may be gone by now. The catch branch needs
            // the same check.
            if (*current != generation)
                co_return;
            // Every detail is overwritten, also with an empty value, so nothing of the previously
            // shown item remains.
            self->m_language = d.language.value_or(QString());
            self->m_duration = d.duration();
            self->m_parts = int(d.parts.size());
            self->m_bytes = d.bytes();
            self->m_description = d.description.value_or(QString());
            self->m_hasAudio = !d.parts.isEmpty();
            self->m_coverUrl = d.coverUrl.value_or(QString());
            self->m_sections.clear();
            // A recording in one piece gets no section list. Numbers start at 1 and are padded to
            // two digits, so index 0 shows "01".
            if (d.parts.size() >= 2)
                for (qsizetype i = 0; i < d.parts.size(); ++i)
                    self->m_sections << QVariantMap{
                        {QStringLiteral("number"), QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                        {QStringLiteral("title"), d.parts[i].title},
                        {QStringLiteral("clock"), d.parts[i].duration ? audiobookPartClock(*d.parts[i].duration) : QString()}};
            self->m_status = QStringLiteral("ready");
        } catch (...) {
            if (*current != generation)
                co_return;
            self->m_status = QStringLiteral("failed");
        }
        // Reached after success and failure alike, once all fields are set, so views read a
        // consistent state.
        emit self->changed();
    }(this, m_generation, generation, identifier);
}
