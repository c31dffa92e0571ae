#pragma once

#include "features/tts/domain/synth_protocol.h"
#include "features/tts/domain/tts_completer.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QCoro/QCoroTask>
#include <exception>
#include <memory>
#include <optional>

// Samples of one synthesised chunk: mono 32-bit floats, nominally in -1..1, viewed in place in the bytes that
// arrived from the worker.
struct SynthResult {
    QByteArray buffer;
    int sampleRate = 0;

    const float *samples() const { return reinterpret_cast<const float *>(buffer.constData()); }
    qsizetype sampleCount() const { return buffer.size() / qsizetype(sizeof(float)); }
};

// The program that runs one voice: velmora-tts-worker beside the application library (data/ beside the
// executable). VELMORA_TTS_WORKER overrides it.
QString defaultTtsWorkerProgram();

// One running synthesis worker (a child process). Requests are answered in order; the worker's death fails what
// is pending and makes later requests yield nothing.
class SynthIsolateHandle : public QObject
{
    Q_OBJECT
public:
    ~SynthIsolateHandle() override;

    // Starts the worker and completes the handshake. Throws std::runtime_error with "Synth isolate init failed:
    // ..." when the voice cannot be loaded (or the worker ends first), "Synth isolate bootstrap returned
    // unexpected: ..." for any other first answer.
    static QCoro::Task<std::shared_ptr<SynthIsolateHandle>> spawn(SynthIsolateConfig config,
                                                                  QString program = defaultTtsWorkerProgram());

    // None when disposed or when the worker produced nothing; throws with the worker's text when generation
    // failed, or "Synth isolate exited unexpectedly".
    QCoro::Task<std::optional<SynthResult>> synth(QString text, int sid, double speed, QString lang, int numSteps);

    // Sends shutdown, gives the worker 50 ms, then kills it; pending requests yield nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    qint64 processId() const;

signals:
    // The worker ended by itself.
    void exitedUnexpectedly();

private:
    SynthIsolateHandle();
    struct Outcome {
        std::optional<SynthResult> result;
        std::exception_ptr error;
    };
    void onReadable();
    void onResponse(const QCborMap &message);
    void onExit();
    void failPending(const std::exception_ptr &error);

    QProcess *m_process = nullptr;
    synthwire::FrameReader m_reader;
    QHash<qint64, TtsCompleter<Outcome>> m_pending;
    qint64 m_nextId = 0;
    bool m_disposed = false;
    // The handshake: the first message, or the process's end.
    TtsCompleter<std::optional<QCborMap>> m_first;
    bool m_handshakeDone = false;
};
