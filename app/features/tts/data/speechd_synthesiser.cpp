#include "features/tts/data/speechd_synthesiser.h"

#include "features/tts/data/sound_output.h"

#include "core/state/exit_waits.h"

#include <libspeechd.h>

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
}

} // namespace

// One connection to the daemon and the thread it lives on. Shared by the synthesiser (UI thread), the thread
// itself and the library's notification thread; everything the three touch together is under `mutex`.
struct SpeechdLink : std::enable_shared_from_this<SpeechdLink> {
    using Command = std::function<void(SPDConnection *, SpeechdLink &)>;

    std::mutex mutex;
    std::deque<Command> queue;
    bool closing = false;
    SpeechdSynthesiser *receiver = nullptr; // while the synthesiser lives
    int watchFd = -1;                       // our own copy of the daemon's socket, watched for its end
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<qint64> busySinceMs{0}; // when the running command began, 0 while none runs
    bool ended = false;                 // under `mutex`; the thread has let the connection go
    std::thread thread;

    ~SpeechdLink()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }
    void enqueue(Command command)
    {
        {
            const std::lock_guard lock(mutex);
            if (closing)
                return;
            queue.push_back(std::move(command));
        }
        wake();
    }
    // Runs `report` on the synthesiser's thread, when the synthesiser still lives by then.
    void post(std::function<void(SpeechdSynthesiser &)> report)
    {
        const std::lock_guard lock(mutex);
        if (!receiver)
            return;
        SpeechdSynthesiser *to = receiver;
        // A posted call to an object that is deleted first is dropped with it.
        QMetaObject::invokeMethod(to, [to, report = std::move(report)] { report(*to); }, Qt::QueuedConnection);
    }
    void run();
    // The daemon's answer to a speak, on this thread: the message is ours from now on.
    void said(std::uint64_t seq, int messageId);
    void deliver(int messageId, int type)
    {
        post([messageId, type](SpeechdSynthesiser &synth) { synth.onEvent(messageId, type); });
    }
};

namespace {

// The library calls one set of functions for every connection and names the message: each message is found by
// its id, which the daemon gives out once (its own counter). A message's notifications are handed on under the
// registry's lock, as is the answer that names the message, so the synthesiser always has the answer first.
// The registry outlives every thread that reads it (never destroyed).
struct Registry {
    std::mutex mutex;
    std::map<int, std::weak_ptr<SpeechdLink>> byMessage;
    std::map<int, std::vector<int>> unclaimed; // notifications that came before the answer naming their message
    std::vector<std::shared_ptr<SpeechdLink>> threads; // links whose thread has not been joined
    std::condition_variable threadEnded;
};

Registry &registry()
{
    static Registry *const r = new Registry;
    return *r;
}

bool isLast(int type)
{
    return type == SPD_EVENT_END || type == SPD_EVENT_CANCEL;
}

void onNotification(size_t messageId, size_t, SPDNotificationType type)
{
    // The library cancels this thread when the connection closes: never inside our own locks.
    int cancelState = 0;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    {
        const int id = int(messageId);
        const std::lock_guard lock(registry().mutex);
        if (const auto it = registry().byMessage.find(id); it != registry().byMessage.end()) {
            if (const std::shared_ptr<SpeechdLink> link = it->second.lock())
                link->deliver(id, int(type));
            if (isLast(int(type)))
                registry().byMessage.erase(it);
        } else {
            registry().unclaimed[id].push_back(int(type));
            if (registry().unclaimed.size() > 64)
                registry().unclaimed.erase(registry().unclaimed.begin());
        }
    }
    ::pthread_setcancelstate(cancelState, nullptr);
}

QString takeText(char *text)
{
    const QString out = text ? QString::fromUtf8(text).trimmed() : QString();
    std::free(text);
    return out;
}

// The daemon's scale: −100 .. 100, 0 normal.
int daemonScale(double signedValue)
{
    return int(std::lround(std::clamp(signedValue, -1.0, 1.0) * 100.0));
}

} // namespace

void SpeechdLink::said(std::uint64_t seq, int messageId)
{
    const std::lock_guard lock(registry().mutex);
    post([seq, messageId](SpeechdSynthesiser &synth) { synth.onSaid(seq, messageId); });
    if (messageId < 0)
        return;
    registry().byMessage[messageId] = weak_from_this();
    const auto early = registry().unclaimed.find(messageId);
    if (early == registry().unclaimed.end())
        return;
    const std::vector<int> types = std::move(early->second);
    registry().unclaimed.erase(early);
    for (const int type : types) {
        deliver(messageId, type);
        if (isLast(type))
            registry().byMessage.erase(messageId);
    }
}

void SpeechdLink::run()
{
    // A write to a daemon that has gone raises SIGPIPE on the writing thread: here it only fails the write.
    // The library's notification thread, started from this one, inherits the mask.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    busySinceMs = steadyMs();
    char *error = nullptr;
    SPDConnection *connection = spd_open2("velmora", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    QString why;
    if (!connection) {
        why = takeText(error);
        if (why.isEmpty())
            why = QStringLiteral("no connection to speech-dispatcher");
    } else {
        std::free(error);
        // Only calls that survive the connection breaking under them are made on it (the library's client-id
        // getter, for one, reads an answer that is not there): each message is known by its id instead.
        connection->callback_begin = onNotification;
        connection->callback_end = onNotification;
        connection->callback_cancel = onNotification;
        if (spd_set_notification_on(connection, SPD_BEGIN) != 0 || spd_set_notification_on(connection, SPD_END) != 0
            || spd_set_notification_on(connection, SPD_CANCEL) != 0)
            why = QStringLiteral("speech-dispatcher does not report the progress of speech");
        const std::lock_guard lock(mutex);
        watchFd = ::fcntl(connection->socket, F_DUPFD_CLOEXEC, 0);
    }
    busySinceMs = 0;
    // Looked at here, off the window's thread: a sound server on another machine may take its time to answer.
    const QString silent = why.isEmpty() ? missingSoundOutput() : QString();
    post([why, silent](SpeechdSynthesiser &synth) { synth.onOpened(why, silent); });

    while (connection && why.isEmpty()) {
        pollfd waits[2] = {{wakeFd, POLLIN, 0}, {-1, POLLRDHUP, 0}};
        {
            const std::lock_guard lock(mutex);
            waits[1].fd = watchFd;
        }
        if (::poll(waits, waits[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            break;
        if (waits[1].fd >= 0 && (waits[1].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            {
                const std::lock_guard lock(mutex);
                if (watchFd >= 0)
                    ::close(std::exchange(watchFd, -1));
            }
            post([](SpeechdSynthesiser &synth) { synth.onConnectionEnded(); });
        }
        if (!(waits[0].revents & POLLIN))
            continue;
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
        std::deque<Command> commands;
        {
            const std::lock_guard lock(mutex);
            if (closing)
                break;
            commands.swap(queue);
        }
        for (Command &command : commands) {
            busySinceMs = steadyMs();
            command(connection, *this);
            busySinceMs = 0;
            const std::lock_guard lock(mutex);
            if (closing)
                break;
        }
        const std::lock_guard lock(mutex);
        if (closing)
            break;
    }
    if (connection) {
        // Ends the library's notification thread (it waits on the socket) and closes the connection.
        spd_close(connection);
        const std::lock_guard lock(registry().mutex);
        auto &messages = registry().byMessage;
        for (auto it = messages.begin(); it != messages.end();) {
            const std::shared_ptr<SpeechdLink> owner = it->second.lock();
            it = !owner || owner.get() == this ? messages.erase(it) : std::next(it);
        }
    }
    {
        const std::lock_guard lock(mutex);
        if (watchFd >= 0)
            ::close(std::exchange(watchFd, -1));
    }
    const std::lock_guard done(registry().mutex);
    {
        const std::lock_guard lock(mutex);
        ended = true;
    }
    registry().threadEnded.notify_all();
}

// ---- the synthesiser, on the UI thread ----

QCoro::Task<SpeechdSynthesiser::Opening> SpeechdSynthesiser::open(std::chrono::milliseconds limit)
{
    // Past the exit step nothing would end the wait for the daemon's answer.
    if (ExitWaits::ending())
        co_return Opening{nullptr, QStringLiteral("the program is ending")};
    joinThreads(std::chrono::milliseconds(0)); // the threads of connections closed since the last one
    auto link = std::make_shared<SpeechdLink>();
    std::unique_ptr<SpeechdSynthesiser> synth(new SpeechdSynthesiser(link));
    {
        const std::lock_guard lock(registry().mutex);
        registry().threads.push_back(link);
    }
    link->thread = std::thread([link] { link->run(); });
    // A daemon that takes the connection and never answers leaves the thread waiting: the wait here ends at
    // the limit all the same, and the thread closes the connection if it ever gets it.
    QTimer::singleShot(limit, synth.get(), [s = synth.get(), limit] {
        s->m_opened.complete(QStringLiteral("speech-dispatcher did not answer within %1 s").arg(limit.count() / 1000.0));
    });
    auto opened = synth->m_opened.wait();
    const QString why = co_await opened;
    if (!why.isEmpty())
        co_return Opening{nullptr, why};
    co_return Opening{std::move(synth), QString()};
}

SpeechdSynthesiser::SpeechdSynthesiser(std::shared_ptr<SpeechdLink> link) : m_link(std::move(link))
{
    m_link->receiver = this;
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, &SpeechdSynthesiser::watch);
    ExitWaits::add(this, [this] { endWaitsForExit(); });
}

SpeechdSynthesiser::~SpeechdSynthesiser()
{
    // The thread closes the connection by itself; nothing here waits on the daemon.
    {
        const std::lock_guard lock(m_link->mutex);
        m_link->receiver = nullptr;
        m_link->closing = true;
        m_link->queue.clear();
    }
    m_link->wake();
    for (auto &[ask, done] : std::exchange(m_voiceAsks, {}))
        done.complete({});
}

void SpeechdSynthesiser::onOpened(const QString &why, const QString &silent)
{
    m_noSoundOutput = silent;
    m_opened.complete(why);
}

void SpeechdSynthesiser::failForGood(const QString &message, TtsFailureKind kind)
{
    if (m_failure)
        return;
    m_failure = TtsFailure{message, kind};
    m_watch.stop();
    m_outstanding.clear();
    m_currentMessage.reset();
    for (auto &[ask, done] : std::exchange(m_voiceAsks, {}))
        done.complete({});
    {
        // A thread stuck on a command waits for an answer that will not come: ending the socket ends the wait.
        const std::lock_guard lock(m_link->mutex);
        m_link->closing = true;
        m_link->queue.clear();
        if (m_link->watchFd >= 0)
            ::shutdown(m_link->watchFd, SHUT_RDWR);
    }
    m_link->wake();
    emit failed(message, kind);
}

void SpeechdSynthesiser::onConnectionEnded()
{
    failForGood(QStringLiteral("speech-dispatcher closed the connection (the daemon stopped)"), TtsFailureKind::serviceStopped);
}

void SpeechdSynthesiser::watch()
{
    if (m_failure)
        return;
    const qint64 busySince = m_link->busySinceMs;
    const qint64 now = steadyMs();
    if (busySince > 0 && now - busySince >= kAnswerLimit.count()) {
        failForGood(QStringLiteral("speech-dispatcher did not answer for %1 s").arg(double(kAnswerLimit.count()) / 1000.0),
                    TtsFailureKind::serviceSilent);
        return;
    }
    if (m_outstanding.empty()) {
        if (busySince == 0)
            m_watch.stop();
        return;
    }
    // A daemon that stopped mid-message sends nothing more: a setting it already holds, asked again, shows
    // whether it still answers.
    if (busySince == 0 && SteadyClock::now() - m_lastPing >= kPingEvery) {
        m_lastPing = SteadyClock::now();
        m_link->enqueue([](SPDConnection *connection, SpeechdLink &) { spd_set_notification_on(connection, SPD_BEGIN); });
    }
}

void SpeechdSynthesiser::speak(const QString &text)
{
    if (m_failure) {
        // A connection that failed stays failed: every utterance handed to it fails, a turn later.
        QTimer::singleShot(0, this, [this] { emit failed(m_failure->message, m_failure->kind); });
        return;
    }
    if (!m_noSoundOutput.isEmpty()) {
        QTimer::singleShot(0, this, [this] { emit failed(m_noSoundOutput, TtsFailureKind::noSoundDevice); });
        return;
    }
    const std::uint64_t seq = ++m_speakSeq;
    m_currentMessage.reset();
    m_link->enqueue([seq, utf8 = text.toUtf8()](SPDConnection *connection, SpeechdLink &link) {
        link.said(seq, spd_say(connection, SPD_TEXT, utf8.constData()));
    });
    m_lastPing = SteadyClock::now();
    m_watch.start();
}

void SpeechdSynthesiser::onSaid(std::uint64_t seq, int messageId)
{
    if (m_failure)
        return;
    if (messageId < 0) {
        // Refused, or the connection broke (which the connection's end reports by itself).
        if (seq == m_speakSeq)
            emit failed(QStringLiteral("speech-dispatcher did not take the text"), TtsFailureKind::other);
        return;
    }
    m_outstanding.insert(messageId);
    if (seq == m_speakSeq)
        m_currentMessage = messageId;
}

void SpeechdSynthesiser::onEvent(int messageId, int type)
{
    if (m_failure)
        return;
    const bool current = m_currentMessage == messageId;
    switch (SPDNotificationType(type)) {
    case SPD_EVENT_BEGIN:
        if (current)
            emit started();
        break;
    case SPD_EVENT_END:
        m_outstanding.erase(messageId);
        if (current) {
            m_currentMessage.reset();
            emit completed();
        }
        break;
    case SPD_EVENT_CANCEL:
        // A message we cut short to speak another is the engine's own business; only the current one's end
        // is news.
        m_outstanding.erase(messageId);
        if (current) {
            m_currentMessage.reset();
            emit cancelled();
        }
        break;
    default:
        break;
    }
}

void SpeechdSynthesiser::stop()
{
    if (m_failure)
        return;
    m_link->enqueue([](SPDConnection *connection, SpeechdLink &) { spd_cancel(connection); });
    m_watch.start();
}

void SpeechdSynthesiser::setLanguage(const QString &tag)
{
    if (tag.isEmpty() || m_failure)
        return;
    m_link->enqueue([utf8 = tag.toUtf8()](SPDConnection *connection, SpeechdLink &) { spd_set_language(connection, utf8.constData()); });
}

void SpeechdSynthesiser::setVoice(const QString &name, const QString &locale)
{
    if (m_failure)
        return;
    m_link->enqueue([voice = name.toUtf8(), language = locale.toUtf8()](SPDConnection *connection, SpeechdLink &) {
        if (!language.isEmpty())
            spd_set_language(connection, language.constData());
        if (!voice.isEmpty())
            spd_set_synthesis_voice(connection, voice.constData());
    });
}

void SpeechdSynthesiser::setPitch(double pitch)
{
    if (m_failure)
        return;
    const int value = daemonScale(signedPitch(pitch));
    m_link->enqueue([value](SPDConnection *connection, SpeechdLink &) { spd_set_voice_pitch(connection, value); });
}

void SpeechdSynthesiser::setRate(double rate)
{
    if (m_failure)
        return;
    const int value = daemonScale(signedRate(rate));
    m_link->enqueue([value](SPDConnection *connection, SpeechdLink &) { spd_set_voice_rate(connection, value); });
}

QCoro::Task<QList<QVariantMap>> SpeechdSynthesiser::voices()
{
    if (m_failure || ExitWaits::ending())
        co_return QList<QVariantMap>();
    const std::uint64_t ask = ++m_nextAsk;
    TtsCompleter<QList<QVariantMap>> done;
    m_voiceAsks.emplace(ask, done);
    m_link->enqueue([ask](SPDConnection *connection, SpeechdLink &link) {
        QList<QVariantMap> out;
        if (SPDVoice **voices = spd_list_synthesis_voices(connection)) {
            for (SPDVoice **voice = voices; *voice; ++voice) {
                out.append(QVariantMap{{QStringLiteral("name"), QString::fromUtf8((*voice)->name)},
                                       {QStringLiteral("locale"), QString::fromUtf8((*voice)->language)},
                                       {QStringLiteral("gender"), QString()},
                                       {QStringLiteral("quality"), QString()}});
            }
            free_spd_voices(voices);
        }
        link.post([ask, out](SpeechdSynthesiser &synth) { synth.onVoices(ask, out); });
    });
    m_watch.start();
    auto waiting = done.wait();
    co_return co_await waiting;
}

void SpeechdSynthesiser::onVoices(std::uint64_t ask, const QList<QVariantMap> &voices)
{
    const auto it = m_voiceAsks.find(ask);
    if (it == m_voiceAsks.end())
        return;
    TtsCompleter<QList<QVariantMap>> done = it->second;
    m_voiceAsks.erase(it);
    done.complete(voices);
}

int SpeechdSynthesiser::threadCount()
{
    const std::lock_guard lock(registry().mutex);
    return int(registry().threads.size());
}

void SpeechdSynthesiser::endWaitsForExit()
{
    m_opened.complete(QStringLiteral("the program is ending"));
    for (auto &[ask, done] : std::exchange(m_voiceAsks, {}))
        done.complete({});
}

bool SpeechdSynthesiser::endConnections(std::chrono::milliseconds limit)
{
    std::vector<std::shared_ptr<SpeechdLink>> links;
    {
        const std::lock_guard lock(registry().mutex);
        links = registry().threads;
    }
    for (const std::shared_ptr<SpeechdLink> &link : links) {
        {
            const std::lock_guard lock(link->mutex);
            link->receiver = nullptr;
            link->closing = true;
            link->queue.clear();
        }
        link->wake();
    }
    return joinThreads(limit);
}

bool SpeechdSynthesiser::joinThreads(std::chrono::milliseconds limit)
{
    std::unique_lock lock(registry().mutex);
    const auto deadline = SteadyClock::now() + limit;
    auto &threads = registry().threads;
    const auto allEnded = [&] {
        return std::all_of(threads.begin(), threads.end(), [](const std::shared_ptr<SpeechdLink> &link) {
            const std::lock_guard linkLock(link->mutex);
            return link->ended;
        });
    };
    registry().threadEnded.wait_until(lock, deadline, allEnded);
    for (auto it = threads.begin(); it != threads.end();) {
        bool ended = false;
        {
            const std::lock_guard linkLock((*it)->mutex);
            ended = (*it)->ended;
        }
        if (ended) {
            if ((*it)->thread.joinable())
                (*it)->thread.join();
            it = threads.erase(it);
        } else {
            ++it;
        }
    }
    return threads.empty();
}
