/*
 * Downloads the missing parts of queued books one at a time, in a single loop that asks anew after
 * each part what is still missing. The queue decides what comes next: its last entry is served
 * first, and calls made during a download merely reorder it or cancel the part. When the loop has
 * to wait for Wi-Fi or the network it ends with the queue intact, and a connectivity event, a
 * timer or a new ensure starts it again. Progress lives in a table by book key, whose changes are
 * signalled. The class at the end turns the platform's connectivity signals into events without
 * repeats.
 */
#include "features/audiobooks/presentation/audiobook_part_fetcher.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/platform/clock.h"
#include "core/state/owner_guard.h"
#include "l10n/gen/keys/audiobook.h"

#include <QNetworkInformation>

#include <algorithm>

namespace {

void logFetcher(const QString &message)
{
    logLine(QStringLiteral("AudiobookPartFetcher"), message);
}

}  // namespace

double AudiobookFetch::progress() const
{
    // A total of 0 would divide by zero. With 3 of 10 parts present and half of the next one
    // received, the result is (3 + 0.5) / 10 = 0.35.
    if (total <= 0)
        return 0.0;
    return std::clamp((done + fraction) / total, 0.0, 1.0);
}

QString audiobookFetchLabel(const AppLocalizations &l10n, const AudiobookFetch &fetch)
{
    if (fetch.wait == AudiobookFetchWait::wifi)
        return l10n.text(L10n::audiobookPartsWaitingWifi, fetch.done, fetch.total);
    if (fetch.wait == AudiobookFetchWait::network)
        return l10n.text(L10n::audiobookPartsWaitingNetwork, fetch.done, fetch.total);
    return l10n.text(L10n::audiobookPartsDownloading, fetch.done, fetch.total);
}

AudiobookPartFetcher::AudiobookPartFetcher(AudiobookFetcherDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps))
{
}

AudiobookPartFetcher::~AudiobookPartFetcher()
{
    // The queue is emptied before the cancel: a progress report set off by it then finds the book
    // no longer queued and signals nothing.
    m_queue.clear();
    ++m_retryGeneration;
    m_subscribed = false;
    if (m_inFlight)
        m_inFlight->cancel(QStringLiteral("fetcher disposed"));
}

std::optional<AudiobookFetch> AudiobookPartFetcher::fetchOf(const QString &bookKey) const
{
    const auto it = m_state.constFind(bookKey);
    if (it == m_state.constEnd())
        return std::nullopt;
    return *it;
}

bool AudiobookPartFetcher::queued(const QString &key) const
{
    return std::any_of(m_queue.begin(), m_queue.end(), [&key](const auto &e) { return e.first == key; });
}

void AudiobookPartFetcher::dequeue(const QString &key)
{
    m_queue.removeIf([&key](const auto &e) { return e.first == key; });
}

void AudiobookPartFetcher::setEntry(const QString &key, const AudiobookFetch &fetch)
{
    // The contains check matters: for an absent key value() gives a default entry, which would
    // equal a new all-default one and keep it from being stored.
    if (m_state.value(key) == fetch && m_state.contains(key))
        return;
    m_state.insert(key, fetch);
    emit stateChanged();
}

void AudiobookPartFetcher::dropEntry(const QString &key)
{
    if (m_state.remove(key) > 0)
        emit stateChanged();
}

void AudiobookPartFetcher::ensure(const QString &bookKey, int from)
{
    // Removing the old entry first keeps a book in the queue at most once. While a run is active,
    // run() returns at once and the new order takes effect after the part in flight.
    dequeue(bookKey);
    m_queue.append({bookKey, std::max(from, 0)});
    run();
}

void AudiobookPartFetcher::follow(const QString &bookKey, int index)
{
    if (!queued(bookKey))
        return;
    dequeue(bookKey);
    m_queue.append({bookKey, std::max(index, 0)});
}

void AudiobookPartFetcher::stop(const QString &bookKey)
{
    dequeue(bookKey);
    // The token is cancelled only when the part in flight belongs to this book; a download for
    // another book goes on.
    if (m_inFlight && m_inFlightKey == bookKey)
        m_inFlight->cancel(QStringLiteral("stopped"));
    dropEntry(bookKey);
}

QCoro::Task<> AudiobookPartFetcher::run()
{
    if (m_running)
        co_return;
    m_running = true;
    // Raising the number makes a waiting retryTimer() stale, so it ends without starting another
    // run.
    ++m_retryGeneration;  // a pending retry is no longer needed
    const OwnerGuard self(this);
    while (true) {
        if (m_queue.isEmpty()) {
            m_running = false;
            co_return;
        }
        // Copied, not referenced: ensure(), follow() and stop() may change the queue during the
        // waits below.
        const auto [key, start] = m_queue.last();
        AudioMissingParts missing;
        std::exception_ptr failure;
        try {
            auto asking = m_deps.missing(key);
            missing = co_await asking;
        } catch (...) {
            // Kept and examined after the owner check, since handling it touches members of an
            // object that may be gone by then.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // The book was stopped while its parts were being looked up; the loop goes on with
        // whatever is last in the queue now.
        if (!queued(key))
            continue;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                logFetcher(key + QStringLiteral(" stopped: ") + QString::fromUtf8(e.what()));
            }
            dequeue(key);
            dropEntry(key);
            continue;
        }
        const QSet<int> skipped = m_skipped.value(key);
        QList<int> candidates;
        for (int i : missing.missing)
            if (!skipped.contains(i))
                candidates.append(i);
        // Either the book is complete or what it still lacks is unusable; both ways it leaves the
        // queue and its progress entry goes.
        if (candidates.isEmpty()) {
            dequeue(key);
            dropEntry(key);
            continue;
        }
        const int done = missing.total - int(missing.missing.size());
        // The book stays queued and no timer is set: time alone does not lift this limit, so
        // networkChanged() or a new ensure() has to start the next run.
        if (m_deps.offWifi && m_deps.offWifi()) {
            setEntry(key, {done, missing.total, 0.0, AudiobookFetchWait::wifi});
            waitForNetwork(false);
            m_running = false;
            co_return;
        }
        // With parts 1, 4 and 7 missing, a start at 5 picks 7, and a start at 8 finds none and
        // wraps round to 1.
        const auto next = std::find_if(candidates.begin(), candidates.end(), [start](int i) { return i >= start; });
        const int index = next != candidates.end() ? *next : candidates.first();
        const int total = missing.total;
        setEntry(key, {done, total, 0.0, std::nullopt});
        m_inFlight = std::make_shared<CancelToken>();
        m_inFlightKey = key;
        // A copy of its own, because m_inFlight is reset before the token is asked whether it was
        // cancelled.
        const std::shared_ptr<CancelToken> token = m_inFlight;
        auto reported = std::make_shared<double>(0.0);
        QPointer<AudiobookPartFetcher> weak(this);
        auto onBytes = [weak, key, done, total, reported](qint64 received, qint64 expected) {
            if (!weak || expected <= 0)
                return;
            const double fraction = std::clamp(double(received) / double(expected), 0.0, 1.0);
            // Reports go out in steps of at least 2 percent of the part, so that not every chunk
            // received signals a change. The queue check keeps a late report from bringing back
            // the entry of a stopped book.
            if (fraction >= *reported + 0.02 && weak->queued(key)) {
                *reported = fraction;
                weak->setEntry(key, {done, total, fraction, std::nullopt});
            }
        };
        try {
            auto fetching = m_deps.fetch(key, index, token.get(), onBytes);
            co_await fetching;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        m_inFlight.reset();
        m_inFlightKey.clear();
        // After a success the next round counts the missing parts again; after a cancel by stop()
        // the book is no longer queued.
        if (!failure || token->isCancelled())
            continue;
        const QString part = QStringLiteral("part ") + QString::number(index + 1);
        try {
            std::rethrow_exception(failure);
        } catch (const HttpRequestError &e) {
            if (e.isCancelled())
                continue;
            logFetcher(part + QStringLiteral(" failed: ") + e.toString());
            // The book keeps its place in the queue, so the next run tries this part again, from a
            // change of network or after the delay.
            setEntry(key, {done, total, 0.0, AudiobookFetchWait::network});
            waitForNetwork(true);
            m_running = false;
            co_return;
        } catch (const AudiobookUnreadableError &e) {
            logFetcher(part + QStringLiteral(" skipped: ") + e.reason);
            // Remembered by index beyond this loop, so a later ensure() of the same book leaves
            // the part out too.
            m_skipped[key].insert(index);
        } catch (const std::exception &e) {
            logFetcher(key + QStringLiteral(" stopped: ") + QString::fromUtf8(e.what()));
            dequeue(key);
            dropEntry(key);
        }
    }
}

void AudiobookPartFetcher::waitForNetwork(bool retryLater)
{
    m_subscribed = true;
    if (retryLater && m_deps.clock) {
        // Each wait takes a new number, so at most the latest timer can start a run.
        const quint64 generation = ++m_retryGeneration;
        retryTimer(generation);
    }
}

QCoro::Task<> AudiobookPartFetcher::retryTimer(quint64 generation)
{
    const OwnerGuard self(this);
    auto waiting = m_deps.clock->delay(std::chrono::duration_cast<std::chrono::milliseconds>(retryAfter), this);
    co_await waiting;
    if (!self || generation != m_retryGeneration)
        co_return;
    run();
}

void AudiobookPartFetcher::networkChanged()
{
    // Acts only when a run ended to wait, none has started since and there is still something to
    // fetch.
    if (!m_subscribed || m_running || m_queue.isEmpty())
        return;
    if (m_deps.offWifi && m_deps.offWifi())
        return;
    m_subscribed = false;
    run();
}

AudiobookNetworkChanges::AudiobookNetworkChanges(QObject *parent) : QObject(parent)
{
    if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance())
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this, &AudiobookNetworkChanges::check);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &AudiobookNetworkChanges::check);
    // Both values share one number: online (4) over Wi-Fi (3) gives 4 * 16 + 3 = 67, over cellular
    // (2) 66. Taking it here makes the state at start the baseline, not a change.
    m_last = int(info->reachability()) * 16 + int(info->transportMedium());
}

void AudiobookNetworkChanges::check()
{
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    const int now = int(info->reachability()) * 16 + int(info->transportMedium());
    // A switch of network can raise both signals; the second one finds the same number and is
    // dropped.
    if (now == m_last)
        return;
    m_last = now;
    emit changed();
}
