/*
 * Loads avatar art for a given address and pixel size, and keeps the decoded frames in memory
 * under a byte budget. A load asks memory first, then the list of recent failures, then joins a
 * load of the same key already under way; only after that does it wait for a slot, get the bytes
 * from disk or the CDN, and decode them on the thread pool. Coroutines carry these steps, so the
 * cache can be destroyed while one is suspended, which is why `self` and `m_ending` are checked
 * after waits. The frame map, the use order and the byte sum describe the same entries and must
 * change together.
 */
#include "features/cosmetics/caches/avatar_art_cache.h"

#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/network/service_endpoints.h"
#include "core/state/app_scope.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

// ---- frames ----

AvatarArtFrames::AvatarArtFrames(QList<QImage> frames, QList<int> ends, int poster)
    : m_frames(std::move(frames)), m_ends(std::move(ends)), m_poster(poster)
{
    // Counted at four bytes a pixel: a 64 by 64 frame adds 16,384. The cache's budget is kept by
    // this figure.
    for (const QImage &frame : std::as_const(m_frames))
        m_bytes += qint64(frame.width()) * frame.height() * 4;
    if (m_poster < 0 || m_poster >= m_frames.size())
        m_poster = 0;
}

// Finds the first frame whose end lies after the time, looping over the total. With ends {100,
// 200, 350} and a total of 350, time 750 wraps to 50 and gives frame 0, while time 100 gives frame
// 1, since an end belongs to the next frame.
int AvatarArtFrames::indexAt(std::optional<qint64> timeMs) const
{
    const int total = totalMs();
    if (!timeMs || total <= 0 || m_frames.size() < 2)
        return m_poster;
    qint64 t = *timeMs % total;
    // The remainder keeps the sign of the time: -50 of 350 stays -50 and becomes 300 here.
    if (t < 0)
        t += total;
    int lo = 0;
    // The shorter list sets the bound, so the search reads no end that is missing.
    int hi = int(std::min(m_frames.size(), m_ends.size())) - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (t < m_ends.at(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// A still or a null pointer comes back as it is. Otherwise the new object holds one frame, whose
// pixels are shared with the original through QImage's implicit sharing, and keeps its last use.
std::shared_ptr<AvatarArtFrames> AvatarArtFrames::posterOnly(const std::shared_ptr<AvatarArtFrames> &frames)
{
    if (!frames || frames->frames().size() <= 1)
        return frames;
    auto copy = std::make_shared<AvatarArtFrames>(QList<QImage>{frames->frames().at(frames->poster())}, QList<int>{}, 0);
    copy->lastUse = frames->lastUse;
    return copy;
}

// Compares up to four frames spread over the animation and takes the one with the most visible
// pixels; on a tie the earlier one stays. Ten frames are judged by 0, 2, 5 and 7, two frames by 0
// and 1.
int fullestFrame(const QList<QImage> &frames)
{
    const int n = int(frames.size());
    if (n < 2)
        return 0;
    QList<int> candidates;
    for (int c : {0, n / 4, n / 2, 3 * n / 4})
        if (!candidates.contains(c))
            candidates.append(c);
    int best = 0;
    qint64 bestCount = -1;
    for (int c : std::as_const(candidates)) {
        const QImage rgba = frames.at(c).convertToFormat(QImage::Format_RGBA8888);
        if (rgba.isNull())
            continue;
        qint64 count = 0;
        for (int y = 0; y < rgba.height(); ++y) {
            const uchar *row = rgba.constScanLine(y);
            // Every fourth pixel of the image as one run of bytes: alpha at 3, 19, 35, ...
            const qint64 rowStart = qint64(y) * rgba.width() * 4;
            for (int x = 0; x < rgba.width(); ++x) {
                // The step of four pixels runs on across rows. At width 10, row 1 starts at byte
                // 40, so its first sample is x = 2 (byte 48), not x = 0.
                if ((rowStart + qint64(x) * 4) % 16 == 0 && row[x * 4 + 3] > 40)
                    ++count;
            }
        }
        if (count > bestCount) {
            bestCount = count;
            best = c;
        }
    }
    return best;
}

// ---- file store ----

ArtFileCache::ArtFileCache(QString directory, qint64 staleSeconds, int maxFiles)
    : m_dir(std::move(directory)), m_staleSeconds(staleSeconds), m_maxFiles(maxFiles)
{
}

// The pixel size is not part of the name, so one stored file serves each size of the same art.
QString ArtFileCache::pathFor(const QString &address) const
{
    // Named by a hash of the address, never by anything the address or an id spells.
    const QByteArray hash = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_dir + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".bin");
}

std::optional<QString> ArtFileCache::cachedFile(const QString &address) const
{
    const QString path = pathFor(address);
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    // Age counts from when the file was written, since reading does not renew it. An expired file
    // is deleted here, and the caller sees the same answer as for one that was never stored.
    if (info.lastModified().secsTo(QDateTime::currentDateTime()) >= m_staleSeconds) {
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

QString ArtFileCache::store(const QString &address, const QByteArray &bytes)
{
    QDir().mkpath(m_dir);
    const QString path = pathFor(address);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a write that breaks
    // off leaves no half file under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("the art file could not be stored");
    trim();
    return path;
}

int ArtFileCache::fileCount() const
{
    return int(QDir(m_dir).entryList(QDir::Files).size());
}

void ArtFileCache::trim()
{
    // Time order puts the newest first; reversed, the oldest is at the front and goes first.
    QFileInfoList files = QDir(m_dir).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    while (files.size() > m_maxFiles) {
        QFile::remove(files.takeFirst().absoluteFilePath());
    }
}

// ---- decoding (off the UI thread) ----

namespace {

// Carries a decode's outcome from the pool thread. `ends` holds the running time in milliseconds
// at which each frame ends. No frames with an empty `error` means there was nothing to show, which
// `decode` treats differently from a failure.
struct DecodedArt {
    QList<QImage> frames;
    QList<int> ends;
    int poster = 0;
    QString error;
};

// An image that fits within `px` both ways keeps its own size; a larger one is drawn over the full
// `px` square.
QImage fitTo(const QImage &image, int px)
{
    if (px >= image.width() && px >= image.height())
        return image;
    QImage fitted(px, px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and drawing blends onto them, so they are cleared first.
    fitted.fill(Qt::transparent);
    QPainter painter(&fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, px, px), image);
    painter.end();
    return fitted;
}

// Runs on a pool thread and works only on its arguments, touching no cache state. Problems are
// reported through `error`.
DecodedArt decodeArt(const QByteArray &bytes, int px, qint64 budget)
{
    DecodedArt out;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        out.error = QStringLiteral("not a readable image");
        return out;
    }
    const QSize source = reader.size();
    const qint64 frameBytes = qint64(px) * px * 4;
    // Nothing is allocated before the whole art is known to fit: one source frame, and every fitted frame.
    if (source.isValid() && qint64(source.width()) * source.height() * 4 > budget) {
        out.error = QStringLiteral("frames larger than the cache");
        return out;
    }
    const int count = reader.imageCount();
    // A count of 0 means the reader cannot tell, and then the check inside the loop keeps the
    // limit. At `px` 128 a frame takes 65,536 bytes, so a budget of 10,000,000 would admit 152
    // frames.
    if (count > 0 && qint64(count) * frameBytes > budget) {
        out.error = QStringLiteral("%1 frames do not fit the cache").arg(count);
        return out;
    }
    // Frames are read at the file's size and fitted one by one: the WebP reader composes animation frames on a
    // canvas of the file's size, which a scaled read does not resize.
    int total = 0;
    while (true) {
        if (qint64(out.frames.size() + 1) * frameBytes > budget) {
            out.error = QStringLiteral("frames do not fit the cache");
            out.frames.clear();
            return out;
        }
        QImage frame;
        if (!reader.read(&frame)) {
            // A read that fails after the first frame ends the loop and keeps the frames read so
            // far.
            if (out.frames.isEmpty() && reader.error() != QImageReader::UnknownError) {
                out.error = reader.errorString();
                return out;
            }
            break;
        }
        const int delay = reader.nextImageDelay();
        // A delay below 1 ms counts as 33, which keeps the ends strictly rising, as the search in
        // `indexAt` needs. Delays of 100, 0 and 50 give ends 100, 133 and 183.
        total += delay < 1 ? 33 : delay;
        out.frames.append(fitTo(frame, px));
        out.ends.append(total);
        if (count > 0 && out.frames.size() >= count)
            break;
        if (!reader.canRead())
            break;
    }
    out.poster = fullestFrame(out.frames);
    return out;
}

} // namespace

// Suspends a coroutine until a pool job is done. The wait is also listed in the cache, so the
// destructor can finish it without the event loop.
struct AvatarArtCache::PoolAwaiter {
    AvatarArtCache *cache;
    QFuture<DecodedArt> future;
    bool await_ready() const { return future.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto *watcher = new QFutureWatcher<DecodedArt>(cache);
        cache->m_poolWaits.push_back({watcher, handle});
        QObject::connect(watcher, &QFutureWatcherBase::finished, cache,
                         [owner = cache, watcher] { owner->endPoolWait(watcher); });
        // Set last, after the wait is listed and the signal connected, so the finish cannot be
        // missed.
        watcher->setFuture(future);
    }
    // A future without a result yields an empty DecodedArt instead of blocking or throwing.
    DecodedArt await_resume() const { return future.resultCount() > 0 ? future.result() : DecodedArt{}; }
};

void AvatarArtCache::endPoolWait(QFutureWatcherBase *watcher)
{
    const auto found = std::find_if(m_poolWaits.begin(), m_poolWaits.end(),
                                    [watcher](const PoolWait &wait) { return wait.watcher == watcher; });
    if (found == m_poolWaits.end())
        return;
    const std::coroutine_handle<> handle = found->handle;
    // The entry leaves the list before the coroutine resumes, because the resumed code runs on
    // from here and must not find itself still listed. The watcher is deleted later since this
    // call comes from its own signal.
    m_poolWaits.erase(found);
    watcher->deleteLater();
    handle.resume();
}

// ---- the cache ----

AvatarArtCache &AvatarArtCache::instance()
{
    return AppScope::instance().get<AvatarArtCache>();
}

AvatarArtCache::AvatarArtCache()
    : m_files(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/cosmeticsArt"),
              31'536'000, 400)
{
    m_clock.start();
}

AvatarArtCache::~AvatarArtCache()
{
    // Every load still waiting ends now, with no art, so none stays suspended past the cache (nothing is left
    // to the event loop, which may not turn again): the downloads under way end as cancelled (the client aborts
    // them), the decodes waiting for a slot go on to find the cache ending, and the loads that joined one go
    // on with its answer.
    m_ending = true;
    m_http.reset();
    // A decode on the thread pool is waited for (it is short and bounded by the memory budget), then goes on.
    while (!m_poolWaits.empty()) {
        const PoolWait wait = m_poolWaits.front();
        m_poolWaits.erase(m_poolWaits.begin());
        wait.watcher->waitForFinished();
        // Deleting the watcher before resuming makes sure its signal cannot resume the same
        // coroutine a second time.
        delete wait.watcher;
        wait.handle.resume();
    }
    while (!m_waiters.empty()) {
        const std::coroutine_handle<> next = m_waiters.front();
        m_waiters.pop_front();
        next.resume();
    }
}

// Takes a free slot without suspending. When none is free the coroutine joins the end of the
// queue, and `giveBackSlot` passes a slot on to it.
bool AvatarArtCache::SlotAwaiter::await_ready()
{
    if (cache->m_running < kMaxDecodes) {
        ++cache->m_running;
        return true;
    }
    return false;
}

void AvatarArtCache::SlotAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    cache->m_waiters.push_back(handle);
}

void AvatarArtCache::giveBackSlot()
{
    if (m_waiters.empty() || m_ending) {
        --m_running;
        return;
    }
    // The oldest waiter takes over the slot, on the next turn of the event loop.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    // `m_running` stays unchanged in a handover: the slot counts as taken throughout, so a
    // newcomer cannot slip in before the waiter resumes.
    QTimer::singleShot(0, this, [next] { next.resume(); });
}

// A hit moves the key to the end of the use order, making it the last to be evicted. Splicing
// keeps the stored list iterator valid. `lastUse`, which `forgetIdle` goes by, is not changed
// here.
AvatarArtCache::FramesPtr AvatarArtCache::peek(const QString &address, int px)
{
    const auto found = m_frames.find(keyFor(address, px));
    if (found == m_frames.end())
        return nullptr;
    m_order.splice(m_order.end(), m_order, found->second);
    return found->first;
}

// Failures are held by address alone, so one failed size holds back the other sizes too until the
// hold time has passed.
bool AvatarArtCache::failed(const QString &address) const
{
    const auto found = m_failures.constFind(address);
    return found != m_failures.constEnd() && nowMs() - *found < kFailureHoldMs;
}

bool AvatarArtCache::JoinAwaiter::await_ready() const
{
    return load->done;
}

void AvatarArtCache::JoinAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    load->waiters.push_back(handle);
}

QCoro::Task<AvatarArtCache::FramesPtr> AvatarArtCache::load(QString address, int px)
{
    if (FramesPtr cached = peek(address, px))
        co_return cached;
    if (failed(address))
        co_return FramesPtr();
    const QString key = keyFor(address, px);
    // Nothing suspends between this test and the insert below, so two loads of one key cannot both
    // start a decode. Another pixel size has its own key and its own decode.
    if (m_inFlight.contains(key)) {
        JoinAwaiter join{m_inFlight.value(key)};
        co_await join;
        // A copy: the result serves every load that joined.
        FramesPtr shared = join.load->result;
        co_return shared;
    }
    std::shared_ptr<PendingLoad> pending = std::make_shared<PendingLoad>();
    m_inFlight.insert(key, pending);
    QPointer<AvatarArtCache> self(this);
    auto decoding = decode(address, px);
    FramesPtr frames = co_await decoding;
    // Result and flag are set before the waiters go on, as they read the result as soon as they
    // resume.
    pending->result = frames;
    pending->done = true;
    if (self && m_inFlight.value(key) == pending)
        m_inFlight.remove(key);
    // Those who joined go on from the event loop, not from inside this load; at once when the cache is ending.
    const bool ending = self && m_ending;
    // The list is emptied before the walk, so each waiter is resumed once and a resumed one cannot
    // alter the list being walked.
    for (const std::coroutine_handle<> waiter : std::exchange(pending->waiters, {})) {
        if (ending)
            waiter.resume();
        else
            QTimer::singleShot(0, qApp, [waiter] { waiter.resume(); });
    }
    co_return frames;
}

QCoro::Task<QByteArray> AvatarArtCache::download(QString address)
{
    const QUrl url(address);
    const QUrl cdn(ServiceEndpoints::cosmeticsCdnOrigin());
    // A missing port counts as 443, so an address with ":443" and one without it match. The same
    // test is handed to the request to decide on redirects.
    const auto sameOrigin = [cdn](const QUrl &u) {
        return u.scheme() == QLatin1String("https") && u.host().compare(cdn.host(), Qt::CaseInsensitive) == 0
            && u.port(443) == cdn.port(443);
    };
    if (!sameOrigin(url))
        throw std::runtime_error("art is fetched only over https from the cosmetics CDN");
    if (const std::optional<QString> cached = m_files.cachedFile(address)) {
        QFile file(*cached);
        // A stored file that cannot be opened or is over the size limit is passed over, and the
        // art is fetched again.
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxFileBytes)
            co_return file.readAll();
    }
    if (!m_http) {
        BaseOptions options;
        options.connectTimeout = std::chrono::milliseconds(20'000);
        options.sendTimeout = std::chrono::milliseconds(20'000);
        options.receiveTimeout = std::chrono::milliseconds(20'000);
        options.limits = TransferLimits::smallRequest(std::chrono::seconds(60));
        options.maxBodyBytes = kMaxFileBytes;
        m_http = std::make_unique<HttpClient>(options);
    }
    RequestOptions request;
    request.method = QStringLiteral("GET");
    request.path = address;
    request.responseType = ResponseType::Bytes;
    request.maxBodyBytes = kMaxFileBytes;
    request.allowRedirect = sameOrigin;
    // The whole transfer, not only its silences, ends after 20 s.
    auto cancel = std::make_shared<CancelToken>();
    request.cancelToken = cancel;
    // The lambda holds the token, so it lives until the timer fires, even when the transfer ended
    // sooner.
    QTimer::singleShot(20'000, cancel.get(), [cancel] { cancel->cancel(); });
    auto fetching = m_http->fetch(request);
    const HttpResponse response = co_await fetching;
    m_files.store(address, response.body);
    co_return response.body;
}

QCoro::Task<AvatarArtCache::FramesPtr> AvatarArtCache::decode(QString address, int px)
{
    SlotAwaiter slot{this};
    // The slot is held through both download and decoding, so the limit bounds downloads as well.
    // A false answer means no slot is held, hence nothing is given back.
    if (!co_await slot)
        co_return FramesPtr();
    QPointer<AvatarArtCache> self(this);
    FramesPtr result;
    QString error;
    // Art without frames or an error returns null but is neither logged nor held as a failure, so
    // the next load tries again.
    bool empty = false;
    try {
        QByteArray bytes;
        // When set, `m_fetch` takes the place of `download`, including its origin check and its
        // file store.
        if (m_fetch) {
            auto fetching = m_fetch(address);
            bytes = co_await fetching;
        } else {
            auto fetching = download(address);
            bytes = co_await fetching;
        }
        if (!self)
            co_return FramesPtr();
        const qint64 budget = m_budget;
        // The job owns copies of what it needs, because it runs on another thread while the cache
        // may change its budget.
        auto job = [bytes, px, budget] { return decodeArt(bytes, px, budget); };
        PoolAwaiter decoding{this, QtConcurrent::run(std::move(job))};
        DecodedArt art = co_await decoding;
        // `self` is still set while the cache's destructor runs, as QPointer clears only in
        // QObject's own, so the ending flag is checked too.
        if (!self || m_ending)
            co_return FramesPtr();
        if (!art.error.isEmpty())
            error = art.error;
        else if (art.frames.isEmpty())
            empty = true;
        else {
            result = std::make_shared<AvatarArtFrames>(std::move(art.frames), std::move(art.ends), art.poster);
            result->lastUse = nowMs();
            store(keyFor(address, px), result);
        }
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (!self)
        co_return FramesPtr();
    // A download the ending cache cancelled is no failure of the art.
    if (!result && !empty && !m_ending) {
        logRaw(QStringLiteral("[Cosmetics] avatar art failed (") + address + QStringLiteral("): ") + error);
        m_failures.insert(address, nowMs());
    }
    // Success, empty art and caught failures all come through here. The returns above that skip it
    // after a slot was taken happen only when the cache is gone or ending.
    giveBackSlot();
    co_return result;
}

void AvatarArtCache::store(const QString &key, const FramesPtr &frames)
{
    // Dropping an earlier entry of the same key first keeps its bytes from being counted twice and
    // its key from standing twice in the order.
    forget(key);
    m_order.push_back(key);
    m_frames.insert(key, {frames, std::prev(m_order.end())});
    m_sum += frames->bytes();
    evict();
    armSweep();
}

void AvatarArtCache::forget(const QString &key)
{
    const auto found = m_frames.find(key);
    if (found == m_frames.end())
        return;
    m_sum -= found->first->bytes();
    // `key` may refer to the very list element erased here, as it does when `evict` calls, so it
    // must not be used after this line. The map entry is therefore removed by its iterator.
    m_order.erase(found->second);
    m_frames.erase(found);
}

void AvatarArtCache::evict()
{
    // The least recently used go first, but the last entry stays even if it alone exceeds the
    // budget. With a budget of 10 MB and three entries of 4 MB, one is dropped and 8 MB remain.
    while (m_sum > m_budget && m_order.size() > 1)
        forget(m_order.front());
}

void AvatarArtCache::forgetIdle(qint64 idleMs)
{
    const qint64 now = nowMs();
    // A copy is walked because `forget` removes elements from `m_order`. Frames still held
    // elsewhere live on; only the cache's reference goes.
    const std::list<QString> snapshot = m_order;
    for (const QString &key : snapshot) {
        const auto found = m_frames.constFind(key);
        if (found != m_frames.constEnd() && now - found->first->lastUse >= idleMs)
            forget(key);
    }
}

void AvatarArtCache::sweep()
{
    forgetIdle(30'000);
    if (m_frames.isEmpty())
        m_sweep.reset();
}

void AvatarArtCache::armSweep()
{
    // A timer already running is left alone, so further stores do not put off the next sweep.
    if (m_sweep)
        return;
    m_sweep = std::make_unique<QTimer>();
    m_sweep->setInterval(10'000);
    connect(m_sweep.get(), &QTimer::timeout, this, &AvatarArtCache::sweep);
    m_sweep->start();
}

// Drops the decoded frames only: stored files, held failures and loads under way remain, and such
// a load may still store its frames afterwards.
void AvatarArtCache::releaseAll()
{
    m_frames.clear();
    m_order.clear();
    m_sum = 0;
    m_sweep.reset();
    m_released = true;
    ++m_generation;
    emit generationChanged();
}

// Does something only after a release, and loads nothing itself: it raises the generation and
// signals it.
void AvatarArtCache::restore()
{
    if (!m_released)
        return;
    m_released = false;
    ++m_generation;
    emit generationChanged();
}

void AvatarArtCache::setBudgetBytes(qint64 bytes)
{
    if (bytes == m_budget)
        return;
    m_budget = bytes;
    // A lower budget takes effect at once. A decode already on the pool keeps the budget it was
    // started with.
    evict();
}
