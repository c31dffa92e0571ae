/*
 * Runs a voice's worker as a child process and turns its framed CBOR messages into awaitable
 * results. `spawn` sends the configuration and waits on `m_first`, which the first message or the
 * end of the process completes. After that `synth` files a completer under a request id, and
 * `onReadable` passes decoded answers to `onResponse`, which completes the matching one.
 * `m_disposed` marks a handle that takes no more requests and keeps `onExit` from reporting an
 * expected end.
 */
#include "features/tts/data/offline/synth_isolate_handle.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <stdexcept>

QString defaultTtsWorkerProgram()
{
    const QByteArray overridden = qgetenv("VELMORA_TTS_WORKER");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/velmora-tts-worker");
}

SynthIsolateHandle::SynthIsolateHandle() = default;

SynthIsolateHandle::~SynthIsolateHandle()
{
    if (m_process) {
        // Disconnecting first keeps the kill below from calling `onExit` on an object that is
        // being destroyed. The wait blocks this thread for at most one second.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
        delete m_process;
    }
}

qint64 SynthIsolateHandle::processId() const { return m_process ? m_process->processId() : 0; }

QCoro::Task<std::shared_ptr<SynthIsolateHandle>> SynthIsolateHandle::spawn(SynthIsolateConfig config, QString program)
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        throw std::runtime_error("RootIsolateToken unavailable — SynthIsolateHandle must be spawned from the root isolate.");

    std::shared_ptr<SynthIsolateHandle> handle(new SynthIsolateHandle);
    SynthIsolateHandle *h = handle.get();
    h->m_process = new QProcess;
    h->m_process->setProgram(program);
    h->m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(h->m_process, &QProcess::readyReadStandardOutput, h, &SynthIsolateHandle::onReadable);
    QObject::connect(h->m_process, &QProcess::finished, h, [h] { h->onExit(); });
    // QProcess does not emit `finished` when the program fails to start, so this path has to
    // complete `m_first`; without it `spawn` would wait forever.
    QObject::connect(h->m_process, &QProcess::errorOccurred, h, [h](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            h->onExit();
    });
    h->m_process->start(QIODevice::ReadWrite);
    h->m_process->write(synthwire::frame(synthwire::bootstrap(config)));

    const std::optional<QCborMap> first = co_await h->m_first.wait();
    h->m_handshakeDone = true;
    // `m_handshakeDone` is already true here, so setting `m_disposed` before the kill is what
    // keeps `onExit` from emitting `exitedUnexpectedly` for a handle the caller never received.
    auto fail = [&](const QString &message) {
        h->m_disposed = true;
        h->m_process->kill();
        return std::runtime_error(message.toStdString());
    };
    if (!first) {
        const bool started = h->m_process->error() != QProcess::FailedToStart;
        throw fail(started ? QStringLiteral("Synth isolate init failed: the worker ended before it answered (status %1)")
                                 .arg(h->m_process->exitCode())
                           : QStringLiteral("Synth isolate init failed: the worker %1 could not be started: %2")
                                 .arg(program, h->m_process->errorString()));
    }
    const QString type = first->value(QStringLiteral("type")).toString();
    if (type == QLatin1String("error"))
        throw fail(QStringLiteral("Synth isolate init failed: ") + first->value(QStringLiteral("text")).toString());
    if (type != QLatin1String("ready"))
        throw fail(QStringLiteral("Synth isolate bootstrap returned unexpected: ") +
                   (type.isEmpty() ? QStringLiteral("unknown") : type));
    // Responses that arrived together with the handshake.
    h->onReadable();
    co_return handle;
}

void SynthIsolateHandle::onReadable()
{
    if (!m_process)
        return;
    m_reader.feed(m_process->readAllStandardOutput());
    while (std::optional<QCborMap> m = m_reader.next()) {
        if (!m_first.isCompleted()) {
            m_first.complete(std::move(m));
            return; // the rest is read once spawn has the handle
        }
        if (!m_handshakeDone)
            return;
        onResponse(*m);
    }
    // `m_disposed` stays false here, so the exit that follows the kill runs through `onExit`,
    // which fails the pending requests and emits `exitedUnexpectedly`.
    if (m_reader.failed() && !m_disposed) {
        // A worker that speaks garbage is as good as dead.
        m_process->kill();
    }
}

void SynthIsolateHandle::onResponse(const QCborMap &m)
{
    if (m.value(QStringLiteral("type")).toString() != QLatin1String("response"))
        return;
    // A missing id reads as -1, which matches no request because ids count up from 0. An unknown
    // id is dropped, and so is a second answer to a request already taken out of `m_pending`.
    const qint64 id = m.value(QStringLiteral("requestId")).toInteger(-1);
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    TtsCompleter<Outcome> done = it.value();
    m_pending.erase(it);
    const QCborValue error = m.value(QStringLiteral("error"));
    if (error.isString()) {
        done.complete({std::nullopt, std::make_exception_ptr(std::runtime_error(error.toString().toStdString()))});
        return;
    }
    const QCborValue samples = m.value(QStringLiteral("samples"));
    const int rate = int(m.value(QStringLiteral("sampleRate")).toInteger());
    // Missing or empty samples are not an error: `synth` returns none instead of throwing.
    if (!samples.isByteArray() || samples.toByteArray().isEmpty()) {
        done.complete({std::nullopt, nullptr});
        return;
    }
    done.complete({SynthResult{samples.toByteArray(), rate}, nullptr});
}

void SynthIsolateHandle::onExit()
{
    if (!m_first.isCompleted())
        m_first.complete(std::nullopt);
    // Before the handshake is done `spawn` reports the failure by throwing, and after `dispose`
    // the end was asked for, so neither case emits the signal.
    if (m_disposed || !m_handshakeDone)
        return;
    m_disposed = true;
    failPending(std::make_exception_ptr(std::runtime_error("Synth isolate exited unexpectedly")));
    emit exitedUnexpectedly();
}

void SynthIsolateHandle::failPending(const std::exception_ptr &error)
{
    // The table is emptied before the completers run, so a request added meanwhile cannot disturb
    // this loop. A null `error` makes the waiting `synth` calls return none.
    const QHash<qint64, TtsCompleter<Outcome>> pending = std::exchange(m_pending, {});
    for (TtsCompleter<Outcome> done : pending)
        done.complete({std::nullopt, error});
}

QCoro::Task<std::optional<SynthResult>> SynthIsolateHandle::synth(QString text, int sid, double speed, QString lang,
                                                                  int numSteps)
{
    if (m_disposed || !m_process)
        co_return std::nullopt;
    const qint64 id = m_nextId++;
    TtsCompleter<Outcome> done;
    // Copies of a completer share one state: completing the copy kept here ends the wait below. It
    // is filed before the write so that an answer finds its entry.
    m_pending.insert(id, done);
    const QByteArray bytes = synthwire::frame(synthwire::synthRequest(id, text, sid, speed, lang, numSteps));
    // A short write takes the entry back out, since no answer would come to clear it.
    if (m_process->write(bytes) != bytes.size()) {
        m_pending.remove(id);
        throw std::runtime_error("Synth isolate request could not be sent");
    }
    const Outcome outcome = co_await done.wait();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return outcome.result;
}

void SynthIsolateHandle::dispose()
{
    // A second call does not grant the worker its grace period again but kills it at once.
    if (m_disposed) {
        if (m_process && m_process->state() != QProcess::NotRunning)
            m_process->kill();
        return;
    }
    m_disposed = true;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->write(synthwire::frame(synthwire::shutdown()));
        QPointer<QProcess> process = m_process;
        QTimer::singleShot(50, m_process, [process] {
            if (process && process->state() != QProcess::NotRunning)
                process->kill();
        });
    }
    failPending(nullptr);
}
