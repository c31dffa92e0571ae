// Audiobooks of parts from a catalogue: fetched whole, or streamed with their parts fetched when they are
// played; their covers, lengths and missing parts.
#include "features/books/data/local_book_importer.h"

#include "core/database/app_database.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/storage/book_storage.h"
#include "features/book_links/data/book_link_download.h"
#include "features/books/data/audio/audio_info.h"
#include "features/books/data/book_file_io.h"
#include "features/books/data/local_book_import_shared.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <memory>

// Brings audiobooks made of several parts into the library by two routes. importAudioParts stages
// every part, probes it, moves it into the book's directory and commits the row last;
// addStreamingAudiobook commits the row from the catalogue's lengths alone, and fetchAudioPart
// brings the parts in later, one at a time. Both routes derive the key from the source URL and
// share audio.json, whose parts list gives each part's file, URL, start and length. A part counts
// as present when its file exists, so a file reaches the book's directory only after it was
// downloaded and probed in a staging folder.
std::chrono::milliseconds LocalBookImporter::audioPartRetryDelay{2000};

QString LocalBookImporter::audioPartsBookKey(const QString &sourceUrl)
{
    // The leading :: picks the free function; without it the member would call itself.
    return ::audioPartsBookKey(sourceUrl);
}

// True only when audio.json lists at least one part and every listed file exists. A missing or
// empty list counts as incomplete, so importAudioParts goes on to download instead of reporting a
// duplicate. Sizes and contents are not looked at.
QCoro::Task<bool> LocalBookImporter::audioComplete(QString bookKey)
{
    auto reading = BookStorage::readAudioInfo(bookKey);
    const std::optional<QJsonObject> json = co_await reading;
    if (!json)
        co_return false;
    const QJsonArray parts = json->value(QStringLiteral("parts")).toArray();
    if (parts.isEmpty())
        co_return false;
    for (const QJsonValue &part : parts) {
        const QJsonValue file = part.toObject().value(QStringLiteral("file"));
        if (!file.isString() || !isBookRelativePath(file.toString())
            || !QFileInfo::exists(BookStorage::audioFilePath(bookKey, file.toString())))
            co_return false;
    }
    co_return true;
}

namespace {

// Covers come from anywhere a catalogue points: kept small, and only what decodes as a picture.
constexpr qint64 kAudioCoverMaxBytes = 8 * 1024 * 1024;

// The parts' own network manager, ended (with whatever is still in flight) when the work that made it ends;
// later, not at once, since an aborted transfer resumes its coroutine from inside the reply's abort().
using PartsClient = std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)>;
PartsClient newPartsClient()
{
    PartsClient client(new QNetworkAccessManager, [](QNetworkAccessManager *m) { m->deleteLater(); });
    // Zero turns off Qt's own transfer timeout for this manager, so a long part is not aborted by
    // it.
    client->setTransferTimeout(0);
    return client;
}

// The pause before a part's second attempt. A cancellation (the fetch's owner going) ends it in a later turn of
// the event loop, as it aborts a transfer (a posted call, so no timer has to run for it at exit), and a
// cancelled fetch does not sleep on past its owner.
class RetryPause
{
public:
    RetryPause(std::chrono::milliseconds delay, CancelToken *token) : m_state(std::make_shared<State>())
    {
        m_state->delay = delay;
        m_state->token = token;
    }
    // With the token already cancelled there is no suspension at all: its signal has been sent, so
    // waiting for it would last the whole delay. The caller checks the token again after the
    // pause.
    bool await_ready() const noexcept { return m_state->token && m_state->token->isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The lambdas take a raw pointer on purpose: a shared_ptr held by connections of the
        // state's own timer would keep the state alive for good. The timer is also their context
        // object, so the connections end together with the state.
        State *state = m_state.get();
        state->handle = handle;
        state->timer.setSingleShot(true);
        QObject::connect(&state->timer, &QTimer::timeout, &state->timer, [state] { state->wake(); });
        if (state->token)
            QObject::connect(state->token, &CancelToken::cancelled, &state->timer, [state] {
                QMetaObject::invokeMethod(&state->timer, [state] { state->wake(); }, Qt::QueuedConnection);
            });
        state->timer.start(state->delay);
    }
    void await_resume() const noexcept {}

private:
    // Shared by the copies the coroutine's promise makes of its awaiter.
    struct State : std::enable_shared_from_this<State> {
        std::chrono::milliseconds delay{0};
        CancelToken *token = nullptr;
        QTimer timer;
        // Empty before the suspension and again once woken; wake() uses that to resume at most
        // once.
        std::coroutine_handle<> handle;
        // Reached from the timer or from the cancellation, whichever comes first. The later call
        // finds the handle empty and returns.
        void wake()
        {
            if (!handle)
                return;
            // Held until the resumed coroutine is done with its awaiter, which may free this state.
            const std::shared_ptr<State> keep = shared_from_this();
            timer.stop();
            // The handle is cleared before the resume, because the resumed coroutine can run a
            // long way before control returns here.
            std::exchange(handle, {}).resume();
        }
    };
    std::shared_ptr<State> m_state;
};

// One part into `dest`, with one more attempt after the retry delay when the server failed (5xx) or could not
// be reached; a cancellation, any other answer and a second failure propagate.
QCoro::Task<> downloadAudioPart(QNetworkAccessManager &client, QString url, QString dest, CancelToken *token,
                                QString label, std::function<void(qint64, qint64)> onBytes,
                                std::function<void()> beforeRetry)
{
    const BookLinkDownloadSettings settings = BookLinkDownloadSettings::current();
    // Ends by return or throw, at the latest in the second round. A 503 on attempt 1 is retried, a
    // 404 is thrown at once, and a 503 on attempt 2 is thrown as well.
    for (int attempt = 1;; ++attempt) {
        // Carries the reason out of the handler, since C++ allows no co_await inside a catch block
        // and the pause has to be awaited.
        std::optional<QString> retryReason;
        try {
            auto download = downloadWebFile(client, url, dest, token, onBytes, settings);
            co_await download;
            co_return;
        } catch (const HttpRequestError &e) {
            // An error without a response means the server was not reached, which is worth a retry
            // just like a 5xx.
            if (attempt > 1 || e.isCancelled() || (e.response() && e.statusCode() < 500))
                throw;
            retryReason = e.toString();
        } catch (const LinkGivesNoBookError &e) {
            // Becomes the error type that importAudioParts treats as final, so the staged parts
            // are not kept for it.
            throw AudiobookUnreadableError(label + QStringLiteral(": ") + e.reason);
        }
        logLine(kTag, label + QStringLiteral(" retry: ") + *retryReason);
        RetryPause pause(LocalBookImporter::audioPartRetryDelay, token);
        co_await pause;
        // The pause ends in the same way after a timeout and after a cancellation, so the token
        // tells which it was.
        if (token && token->isCancelled())
            throw ImportCancelledError();
        // Lets the caller stop by throwing; the full download passes its own cancellation check
        // here.
        if (beforeRetry)
            beforeRetry();
    }
}

// The first 64 bytes, or fewer from a shorter file, for recognising the container. A file that
// cannot be opened throws rather than passing for one that is not audio.
QByteArray fileHead(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw BookFileError(("cannot read " + path + ": " + f.errorString()).toStdString());
    return f.read(64);
}

struct FetchedCover
{
    // The whole picture in memory; the downloaded file is gone by the time this is returned.
    QByteArray bytes;
    QString ext;
};

// The cover at `url` when it is a picture of at least 64 bytes sent as an image; none otherwise (logged).
QCoro::Task<std::optional<FetchedCover>> fetchAudioCover(QNetworkAccessManager &client, QString url, QString dest)
{
    std::optional<FetchedCover> out;
    // Logged below but never rethrown: a book is imported without its cover rather than not at
    // all.
    std::exception_ptr failure;
    try {
        BookLinkDownloadSettings settings = BookLinkDownloadSettings::current();
        // Narrows the general download settings for this one request, in size and in time, before
        // they are passed on.
        settings.maxBytes = kAudioCoverMaxBytes;
        settings.limits = TransferLimits::smallRequest(std::chrono::seconds(60));
        auto download = downloadWebFile(client, url, dest, nullptr, {}, settings);
        const WebFileDownload got = co_await download;
        QFile f(dest);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // Recognised from the bytes themselves, so a web page sent with an image content type is
        // still refused.
        const bool picture = !QImageReader::imageFormat(&buffer).isEmpty();
        if (bytes.size() >= 64 && got.contentType.startsWith(QLatin1String("image/")) && picture)
            out = FetchedCover{bytes, got.contentType.contains(QLatin1String("png")) ? QStringLiteral("png")
                                                                                    : QStringLiteral("jpg")};
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike, so that no cover file stays behind in the staging
    // folder.
    QFile::remove(dest);
    if (failure)
        logLine(kTag, QStringLiteral("cover fetch failed: ") + describeException(failure));
    co_return out;
}

// A new parts-form book's files: its cover (when it has one; the stored path is returned), audio.json, meta.json.
QCoro::Task<std::optional<QString>> storePartsBookFiles(QString key, std::optional<FetchedCover> cover,
                                                        QList<AudioInfoPart> layout, QList<AudiobookChapter> sections)
{
    // Stays empty for a book without a cover; the caller hands it on to the commit.
    std::optional<QString> coverPath;
    if (cover) {
        auto writing = BookStorage::writeCover(key, cover->bytes, cover->ext);
        coverPath = co_await writing;
    }
    auto writingInfo = BookStorage::writeAudioInfo(key, partsAudioInfoJson(layout, sections));
    co_await writingInfo;
    auto writingMeta = BookStorage::writeMeta(key, audiobookMetaJson(key, QStringLiteral("mp3"), sections));
    co_await writingMeta;
    co_return coverPath;
}

// Tells whether the stored exception is an E or derives from it, by throwing it again and seeing
// which handler takes it. The pointer must not be null, which the caller tests first.
template <class E>
bool failedWith(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Reserves the key, decides between a new book and one to complete, and runs importAudioPartsCore.
// Whatever the core throws is held until the clean-up is done and then passed on. The staging
// folder is removed after success, cancellation or unreadable audio; an incomplete directory is
// removed only when the book had no row before.
QCoro::Task<Book> LocalBookImporter::importAudioParts(std::optional<QString> author, CancelToken *token,
                                                      QString coverUrl, ImportIsCancelled isCancelled,
                                                      ImportOnProgress onProgress, QList<AudioPartSource> parts,
                                                      QString sourceUrl, QString title)
{
    checkCancelled(isCancelled);
    if (parts.isEmpty())
        throw AudiobookUnreadableError(QStringLiteral("no parts"));
    const QString key = audioPartsBookKey(sourceUrl);
    {
        // The inner block releases the mutex before the first co_await. Test and insert share one
        // lock, so of two imports of the same source started together, one gets
        // DuplicateBookError.
        const QMutexLocker lock(&g_keysMutex);
        if (g_keysInFlight.contains(key))
            throw DuplicateBookError(key);
        g_keysInFlight.insert(key);
    }
    const KeyInFlight inFlight{key};
    auto lookup = m_db.select(QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{key}});
    const QList<SqlRow> existing = co_await lookup;
    const bool existed = !existing.isEmpty();
    if (existed) {
        // A row alone does not make a duplicate: a streamed book, or one that lost files, goes on
        // and gets its parts.
        auto checking = audioComplete(key);
        if (co_await checking)
            throw DuplicateBookError(key);
    }
    const QString staging = BookStorage::stagingDirFor(key);
    std::optional<Book> book;
    // Kept as a pointer because the clean-up below awaits, which a catch block may not do.
    std::exception_ptr failure;
    try {
        auto core = importAudioPartsCore(author, token, coverUrl, isCancelled, onProgress, parts, sourceUrl, title,
                                         key, staging, existed);
        book = co_await core;
    } catch (...) {
        failure = std::current_exception();
    }
    // Staged parts are kept only for a retry after a network, disk or server failure.
    const bool keepStaging = failure && !(isCancelled && isCancelled()) && !failedWith<ImportCancelledError>(failure)
                             && !failedWith<AudiobookUnreadableError>(failure);
    if (!keepStaging) {
        auto removing = removeLogged(staging, QStringLiteral("staging"));
        co_await removing;
    }
    if (!failure)
        co_return std::move(*book);
    // A book that had its row before keeps its directory, with the parts already in it, even when
    // this download fails.
    if (!existed) {
        auto removal = removeOrphan(key);
        co_await removal;
    }
    std::rethrow_exception(failure);
}

// Works in stages: download every part into staging, probe them all, lay them out on one timeline,
// then write to the book's directory and commit. Unreadable audio therefore shows before the
// book's directory is touched. Progress runs to 0.9 during the downloads and to 0.95 once the
// files are moved in.
QCoro::Task<Book> LocalBookImporter::importAudioPartsCore(std::optional<QString> author, CancelToken *token,
                                                          QString coverUrl, ImportIsCancelled isCancelled,
                                                          ImportOnProgress onProgress, QList<AudioPartSource> parts,
                                                          QString sourceUrl, QString title, QString key,
                                                          QString staging, bool existed)
{
    if (!QDir().mkpath(staging))
        throw BookFileError(("cannot create " + staging).toStdString());
    PartsClient client = newPartsClient();
    const int n = int(parts.size());
    const bool allSized = std::all_of(parts.begin(), parts.end(), [](const AudioPartSource &p) { return p.sizeBytes.has_value(); });
    // Stays -1 when even one part has no size; progress then goes by the number of parts instead
    // of bytes.
    qint64 total = -1;
    if (allSized) {
        total = 0;
        for (const AudioPartSource &p : parts)
            total += *p.sizeBytes;
    }
    report(onProgress, 0.0);
    // Four digits with leading zeros, so part 0 is "0000" and part 12 is "0012". The names depend
    // only on the position, which is how a retry finds what was staged before.
    const auto staged = [&staging](int i) { return staging + u'/' + QString::number(i).rightJustified(4, u'0'); };

    qint64 done = 0;
    for (int i = 0; i < n; ++i) {
        checkCancelled(isCancelled);
        const QString path = staged(i);
        const std::optional<qint64> size = parts[i].sizeBytes;
        const QFileInfo kept(path);
        // A part staged by an earlier attempt is used again if it is not empty and matches the
        // announced size, where there is one. Half-fetched files cannot pass, since they carry the
        // ".part" suffix.
        if (!(kept.exists() && kept.size() > 0 && (!size || kept.size() == *size))) {
            const qint64 before = done;
            const auto onBytes = [onProgress, total, before, i, n, size](qint64 received, qint64) {
                // With sizes 30 and 70, 35 bytes into the second part give (35 + 30) / 100 = 0.65,
                // reported as 0.585. Without a total, half of the second of four parts gives (1 +
                // 0.5) / 4 = 0.375; a part of unknown size adds nothing until it is finished.
                const double f = total > 0 ? double(received + before) / double(total)
                                           : (i + (size && *size > 0 ? double(received) / double(*size) : 0.0)) / n;
                report(onProgress, 0.9 * std::clamp(f, 0.0, 1.0));
            };
            const QString partial = path + QStringLiteral(".part");
            auto download = downloadAudioPart(*client, parts[i].url, partial, token,
                                              QStringLiteral("part ") + QString::number(i + 1), onBytes,
                                              [isCancelled]() { checkCancelled(isCancelled); });
            co_await download;
            // QFile::rename does not overwrite, so a rejected file from an earlier attempt has to
            // go first.
            QFile::remove(path);
            if (!QFile::rename(partial, path))
                throw BookFileError(("cannot stage " + path).toStdString());
        }
        done += size.value_or(0);
        // The test below 1 covers the unknown total of -1 and also a total of 0, which would
        // otherwise be a divisor.
        report(onProgress, total < 1 ? 0.9 * (double(i + 1) / n) : 0.9 * double(done) / double(total));
    }

    QList<AudiobookInfo> infos;
    QList<AudioContainer> containers;
    for (int i = 0; i < n; ++i) {
        checkCancelled(isCancelled);
        // Judged by content, not by URL or content type. An error page saved as a part ends the
        // import here, with the part's number counted from 1.
        const std::optional<AudioContainer> container = sniffAudioContainer(fileHead(staged(i)));
        if (!container)
            throw AudiobookUnreadableError(QStringLiteral("part ") + QString::number(i + 1)
                                           + QStringLiteral(" is not audio"));
        try {
            auto probing = probeAudioInWorker(staged(i), key, *container, i == 0);
            infos.append(co_await probing);
        } catch (const AudiobookProbeException &e) {
            throw AudiobookUnreadableError(e.message);
        }
        containers.append(*container);
    }

    QList<AudioInfoPart> layout;
    QList<AudiobookChapter> sections;
    // Running start of the next part in milliseconds. Lengths of 60000 and 45000 give the ranges 0
    // to 60000 and 60000 to 105000, and each section covers exactly one part.
    qint64 start = 0;
    for (int i = 0; i < n; ++i) {
        const qint64 length = infos[i].totalMs;
        const QString ext = containers[i] == AudioContainer::mp3 ? QStringLiteral("mp3") : QStringLiteral("m4a");
        layout.append({audioPartFileName(i, ext), parts[i].url, start, length});
        const QString partTitle = parts[i].title.trimmed();
        sections.append({partTitle.isEmpty() ? untitledSectionLabel(i) : partTitle, start, start + length});
        start += length;
    }
    checkCancelled(isCancelled);

    std::optional<QString> coverPath;
    // Only a new book gets a cover, audio.json and meta.json. An existing one keeps its own and
    // just has the part files moved in.
    if (!existed) {
        std::optional<FetchedCover> cover;
        if (!coverUrl.isEmpty()) {
            auto fetching = fetchAudioCover(*client, coverUrl, staging + QStringLiteral("/cover.part"));
            cover = co_await fetching;
        }
        // The picture embedded in the first part stands in when the catalogue gives no cover or
        // its cover could not be used.
        if (!cover && infos[0].cover)
            cover = FetchedCover{infos[0].cover->bytes, infos[0].cover->mimeType.endsWith(QLatin1String("png"))
                                                            ? QStringLiteral("png")
                                                            : QStringLiteral("jpg")};
        auto storing = storePartsBookFiles(key, cover, layout, sections);
        coverPath = co_await storing;
    }
    for (int i = 0; i < n; ++i) {
        auto moving = BookStorage::moveAudioPartIn(key, layout[i].file, staged(i));
        co_await moving;
    }
    report(onProgress, 0.95);

    if (existed) {
        // Read again because the download may have taken long and the row found at its start can
        // be gone by now. The fresh row is also what the caller gets back.
        auto lookup = m_db.select(QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{key}});
        const QList<SqlRow> rows = co_await lookup;
        if (rows.isEmpty())
            throw BookFileError("the book was removed during the download");
        report(onProgress, 1.0);
        co_return bookOfRow(m_db.userBooks().readRow(rows.first()));
    }
    // Last chance to cancel before the row is written; the caller then removes the directory of a
    // new book.
    checkCancelled(isCancelled);
    std::optional<QString> createdKey = key;
    const QString bookTitle = title.trimmed().isEmpty() ? QStringLiteral("Untitled") : title.trimmed();
    auto committing = commitAudiobook(author, key, sections, coverPath, QStringLiteral("mp3"),
                                      QStringLiteral("catalog"), sourceUrl, bookTitle, onProgress, createdKey);
    co_return co_await committing;
}

// Asks the database and not the disk: a directory can outlast its row, and the row is what makes
// the book exist.
QCoro::Task<bool> LocalBookImporter::bookExists(QString key)
{
    auto lookup = m_db.select(QStringLiteral("SELECT book_key FROM user_books WHERE book_key = ?"), {SqlValue{key}});
    const QList<SqlRow> rows = co_await lookup;
    co_return !rows.isEmpty();
}

// Adds the download URLs to an audio.json that lacks them, so that missing parts can be fetched.
// Parts are matched by position alone, hence nothing is changed when the two lists differ in
// length.
QCoro::Task<> LocalBookImporter::fillPartUrls(QString key, QList<AudioPartSource> parts)
{
    auto reading = BookStorage::readAudioInfo(key);
    std::optional<QJsonObject> json = co_await reading;
    if (!json)
        co_return;
    QJsonArray list = json->value(QStringLiteral("parts")).toArray();
    if (!json->value(QStringLiteral("parts")).isArray() || list.size() != parts.size())
        co_return;
    bool filled = false;
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject part = list[i].toObject();
        // A URL already stored is kept, even if the catalogue now gives another one.
        if (part.value(QStringLiteral("url")).isString())
            continue;
        part.insert(QStringLiteral("url"), parts[i].url);
        list[i] = part;
        filled = true;
    }
    // Spares the write when every part had its URL.
    if (!filled)
        co_return;
    json->insert(QStringLiteral("parts"), list);
    auto writing = BookStorage::writeAudioInfo(key, *json);
    co_await writing;
}

// Creates the book without fetching any audio, so the lengths have to come from the catalogue. A
// source already in the library gives its existing book, with missing URLs filled in. The result
// is nullopt when a part's length is unknown, and nothing has been written by then.
QCoro::Task<std::optional<Book>> LocalBookImporter::addStreamingAudiobook(std::optional<QString> author,
                                                                          QString coverUrl,
                                                                          QList<AudioPartSource> parts,
                                                                          QString sourceUrl, QString title)
{
    if (parts.isEmpty())
        throw AudiobookUnreadableError(QStringLiteral("no parts"));
    const QString key = audioPartsBookKey(sourceUrl);
    auto lookup = m_db.select(QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{key}});
    const QList<SqlRow> rows = co_await lookup;
    if (!rows.isEmpty()) {
        auto filling = fillPartUrls(key, parts);
        co_await filling;
        co_return bookOfRow(m_db.userBooks().readRow(rows.first()));
    }
    for (const AudioPartSource &p : parts)
        if (!p.duration || p.duration->count() < 1000)
            co_return std::nullopt;

    QList<AudioInfoPart> layout;
    QList<AudiobookChapter> sections;
    qint64 start = 0;
    for (int i = 0; i < parts.size(); ++i) {
        // Dividing the count by 1000 gives the milliseconds used in audio.json: 90500000 becomes
        // 90500. Counts below 1000 were turned away above, as they would give a part of length 0.
        const qint64 length = parts[i].duration->count() / 1000;
        // Named as MP3 before anything was fetched; fetchAudioPart later refuses a part in any
        // other container.
        layout.append({audioPartFileName(i, QStringLiteral("mp3")), parts[i].url, start, length});
        const QString partTitle = parts[i].title.trimmed();
        sections.append({partTitle.isEmpty() ? untitledSectionLabel(i) : partTitle, start, start + length});
        start += length;
    }
    std::optional<Book> book;
    std::exception_ptr failure;
    try {
        std::optional<QString> coverPath;
        std::optional<FetchedCover> cover;
        if (!coverUrl.isEmpty()) {
            PartsClient client = newPartsClient();
            const QString staging = BookStorage::stagingDirFor(key);
            if (!QDir().mkpath(staging))
                throw BookFileError(("cannot create " + staging).toStdString());
            auto fetching = fetchAudioCover(*client, coverUrl, staging + QStringLiteral("/cover.part"));
            cover = co_await fetching;
            // The folder was only needed for the cover, whose bytes are in memory by now.
            auto removing = removeLogged(staging, QStringLiteral("staging"));
            co_await removing;
        }
        auto storing = storePartsBookFiles(key, cover, layout, sections);
        coverPath = co_await storing;
        std::optional<QString> createdKey = key;
        const QString bookTitle = title.trimmed().isEmpty() ? QStringLiteral("Untitled") : title.trimmed();
        auto committing = commitAudiobook(author, key, sections, coverPath, QStringLiteral("mp3"),
                                          QStringLiteral("catalog"), sourceUrl, bookTitle, {}, createdKey);
        book = co_await committing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return book;
    // The lookup above found no row for this key, so the directory holds only what this call
    // wrote.
    auto removal = removeOrphan(key);
    co_await removal;
    std::rethrow_exception(failure);
}

// Gives zero-based positions in the parts list, the same index fetchAudioPart takes. The total
// counts every entry, while a part without a URL or file name is not reported missing, since it
// could not be fetched. Without a readable list the result keeps its defaults.
QCoro::Task<AudioMissingParts> LocalBookImporter::missingAudioParts(QString bookKey)
{
    auto reading = BookStorage::readAudioInfo(bookKey);
    const std::optional<QJsonObject> json = co_await reading;
    AudioMissingParts out;
    if (!json || !json->value(QStringLiteral("parts")).isArray())
        co_return out;
    const QJsonArray list = json->value(QStringLiteral("parts")).toArray();
    out.total = int(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject part = list[i].toObject();
        const QJsonValue file = part.value(QStringLiteral("file"));
        if (!part.value(QStringLiteral("url")).isString() || !file.isString())
            continue;
        // A name leading out of the book's directory is never fetched.
        if (isBookRelativePath(file.toString())
            && !QFileInfo::exists(BookStorage::audioFilePath(bookKey, file.toString())))
            out.missing.append(i);
    }
    co_return out;
}

// Replaces a catalogue length by the probed one and shifts everything after it. Nothing is written
// for an index out of range, a probed length of 0 or less, or a small difference.
QCoro::Task<> LocalBookImporter::correctPartLength(QString key, int index, qint64 probedMs)
{
    auto reading = BookStorage::readAudioInfo(key);
    std::optional<QJsonObject> json = co_await reading;
    if (!json || !json->value(QStringLiteral("parts")).isArray() || probedMs <= 0)
        co_return;
    QJsonArray parts = json->value(QStringLiteral("parts")).toArray();
    if (index < 0 || index >= parts.size())
        co_return;
    QJsonObject part = parts[index].toObject();
    // Differences up to and including 2000 ms are left alone, which avoids moving the timeline for
    // rounding. A missing length reads as 0.
    if (std::llabs(part.value(QStringLiteral("duration_ms")).toInteger() - probedMs) <= 2000)
        co_return;
    part.insert(QStringLiteral("duration_ms"), probedMs);
    parts[index] = part;
    // All starts are rebuilt from the lengths. If the second of 60000, 60000 and 30000 probes as
    // 65000, the starts become 0, 60000 and 125000, and the sum left in this variable, 155000, is
    // the book's new length.
    qint64 start = 0;
    for (int i = 0; i < parts.size(); ++i) {
        QJsonObject p = parts[i].toObject();
        p.insert(QStringLiteral("start_ms"), start);
        start += p.value(QStringLiteral("duration_ms")).toInteger();
        parts[i] = p;
    }
    json->insert(QStringLiteral("parts"), parts);
    json->insert(QStringLiteral("duration_ms"), start);
    if (json->value(QStringLiteral("chapters")).isArray()) {
        QJsonArray chapters = json->value(QStringLiteral("chapters")).toArray();
        // Equal counts are taken to mean one chapter per part, and each chapter gets its part's
        // range. With any other count the chapters stay as they are.
        if (chapters.size() == parts.size()) {
            for (int i = 0; i < chapters.size(); ++i) {
                QJsonObject c = chapters[i].toObject();
                const QJsonObject p = parts[i].toObject();
                const qint64 s = p.value(QStringLiteral("start_ms")).toInteger();
                c.insert(QStringLiteral("start_ms"), s);
                c.insert(QStringLiteral("end_ms"), s + p.value(QStringLiteral("duration_ms")).toInteger());
                chapters[i] = c;
            }
            json->insert(QStringLiteral("chapters"), chapters);
        }
    }
    auto writing = BookStorage::writeAudioInfo(key, *json);
    co_await writing;
}

// Keeps the "-stream" ending that the sweep of import leftovers looks for; with another ending,
// folders left by a killed run would stay.
QString LocalBookImporter::streamStagingDirFor(const QString &bookKey)
{
    return BookStorage::stagingDirFor(bookKey) + QStringLiteral("-stream");
}

// Brings one part of an existing book from its stored URL into the book's directory. Returns
// quietly when there is nothing to do: no parts list, index out of range, no usable URL or file
// name, or the file already present. Download, container and probe failures are thrown after the
// staged file is removed.
QCoro::Task<> LocalBookImporter::fetchAudioPart(QString bookKey, int index, CancelToken *token,
                                                std::function<void(qint64, qint64)> onBytes)
{
    auto reading = BookStorage::readAudioInfo(bookKey);
    const std::optional<QJsonObject> json = co_await reading;
    if (!json || !json->value(QStringLiteral("parts")).isArray())
        co_return;
    const QJsonArray parts = json->value(QStringLiteral("parts")).toArray();
    if (index < 0 || index >= parts.size())
        co_return;
    const QJsonObject part = parts[index].toObject();
    const QJsonValue url = part.value(QStringLiteral("url"));
    const QJsonValue file = part.value(QStringLiteral("file"));
    if (!url.isString() || !file.isString() || !isBookRelativePath(file.toString()))
        co_return;
    if (QFileInfo::exists(BookStorage::audioFilePath(bookKey, file.toString())))
        co_return;
    // Not the full download's staging folder: that one goes when a download of the same book ends.
    const QString staging = streamStagingDirFor(bookKey);
    // The index in the name keeps parts of the same book apart when they are staged at the same
    // time.
    const QString staged = staging + QStringLiteral("/stream_") + QString::number(index) + QStringLiteral(".part");
    const QString label = QStringLiteral("part ") + QString::number(index + 1);
    std::exception_ptr failure;
    try {
        if (!QDir().mkpath(staging))
            throw BookFileError(("cannot create " + staging).toStdString());
        PartsClient client = newPartsClient();
        auto download = downloadAudioPart(*client, url.toString(), staged, token, label, onBytes, {});
        co_await download;
        if (sniffAudioContainer(fileHead(staged)) != AudioContainer::mp3)
            throw AudiobookUnreadableError(label + QStringLiteral(" is not MP3"));
        AudiobookInfo info;
        try {
            auto probing = probeAudioInWorker(staged, bookKey, AudioContainer::mp3, false);
            info = co_await probing;
        } catch (const AudiobookProbeException &e) {
            throw AudiobookUnreadableError(e.message);
        }
        // The book may have been deleted during the download. Moving the part in would make its
        // directory again, so without a row the move is skipped and the staged file is dropped.
        auto before = bookExists(bookKey);
        if (co_await before) {
            auto moving = BookStorage::moveAudioPartIn(bookKey, file.toString(), staged);
            co_await moving;
            auto after = bookExists(bookKey);
            if (co_await after) {
                // Done last, once the part is in place and the book is known to exist still,
                // because it rewrites audio.json.
                auto correcting = correctPartLength(bookKey, index, info.totalMs);
                co_await correcting;
            } else {
                // Deleted while the part was moved in: the move made the directory again.
                auto removal = removeOrphan(bookKey);
                co_await removal;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Unlike the full download, nothing is kept for a later attempt; the next fetch of this part
    // starts anew.
    QFile::remove(staged);
    // The folder goes with its last file (it stays while another part is staged in it), so no hidden folder is
    // left in the books directory once the book is complete.
    QDir().rmdir(staging);
    if (failure)
        std::rethrow_exception(failure);
}
