#pragma once

#include "features/books/data/local_book_importer.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class CancelToken;
class Clock;

// What the background download of a streaming book waits for: a Wi-Fi connection (downloads limited to
// Wi-Fi), or the network after a failed download.
enum class AudiobookFetchWait { wifi, network };

// How far the download of one streaming book has come. `done` counts the parts present (a part skipped as
// unusable counts as not done); `fraction` is the share of the part downloading now.
struct AudiobookFetch
{
    int done = 0;
    int total = 0;
    double fraction = 0.0;
    std::optional<AudiobookFetchWait> wait;
    double progress() const;
    bool operator==(const AudiobookFetch &) const = default;
};

// The status line of a book's background download.
QString audiobookFetchLabel(const AppLocalizations &l10n, const AudiobookFetch &fetch);

// What the fetcher asks of its neighbours; the application's are made by AudiobookService.
struct AudiobookFetcherDeps
{
    std::function<QCoro::Task<AudioMissingParts>(QString bookKey)> missing;
    std::function<QCoro::Task<>(QString bookKey, int index, CancelToken *token,
                                std::function<void(qint64, qint64)> onBytes)>
        fetch;
    // True when downloads are limited to Wi-Fi and the machine is on a metered connection.
    std::function<bool()> offWifi;
    Clock *clock = nullptr;
};

// Downloads the missing parts of streaming audiobooks behind playback, one part at a time across all books. The
// book ensured or followed last is served first, from its start part on and then wrapping round to the earlier
// ones. A download that fails waits for a network change or two minutes; one off Wi-Fi (with downloads limited
// to Wi-Fi) waits for a change that allows it; an unusable part is skipped for the run.
class AudiobookPartFetcher : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds retryAfter{120};

    explicit AudiobookPartFetcher(AudiobookFetcherDeps deps, QObject *parent = nullptr);
    ~AudiobookPartFetcher() override;

    // Queues the book (moving it to the front, replacing its start part) and starts a run unless one runs.
    void ensure(const QString &bookKey, int from = 0);
    // The book now plays part `index`: its queue entry moves to the front from there. Nothing when it is not
    // queued; starts no run.
    void follow(const QString &bookKey, int index);
    // Takes the book out of the queue, cancels its part in flight and drops its state.
    void stop(const QString &bookKey);

    const QHash<QString, AudiobookFetch> &state() const { return m_state; }
    std::optional<AudiobookFetch> fetchOf(const QString &bookKey) const;
    bool running() const { return m_running; }
    bool waitingForNetwork() const { return m_subscribed; }

    // The connectivity changed (connected to the application's network-change source).
    void networkChanged();

signals:
    void stateChanged();

private:
    QCoro::Task<> run();
    void waitForNetwork(bool retryLater);
    QCoro::Task<> retryTimer(quint64 generation);
    void setEntry(const QString &key, const AudiobookFetch &fetch);
    void dropEntry(const QString &key);
    bool queued(const QString &key) const;
    void dequeue(const QString &key);

    AudiobookFetcherDeps m_deps;
    QList<QPair<QString, int>> m_queue;  // the last entry is served first
    QHash<QString, QSet<int>> m_skipped;
    QHash<QString, AudiobookFetch> m_state;
    bool m_running = false;
    bool m_subscribed = false;
    quint64 m_retryGeneration = 0;
    std::shared_ptr<CancelToken> m_inFlight;
    QString m_inFlightKey;
};

// One event per change of the machine's connectivity (reachability or medium), repeats of one state dropped.
// Without a connectivity backend nothing is ever reported.
class AudiobookNetworkChanges : public QObject
{
    Q_OBJECT
public:
    explicit AudiobookNetworkChanges(QObject *parent = nullptr);

signals:
    void changed();

private:
    void check();
    int m_last = -1;
};
