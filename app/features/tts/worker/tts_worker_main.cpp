// velmora-tts-worker: one loaded offline voice in a process of its own. The runtime ends the process on some
// bad inputs (a malformed token table, foreign phoneme data) and initialises its phonemiser once per process, so
// each voice gets a fresh process and the application only ever sees a closed pipe.
//
// Protocol: see features/tts/domain/synth_protocol.h. Anything the runtime prints goes to stderr; the original
// stdout carries only frames.

#include "features/tts/domain/synth_protocol.h"
#include "features/tts/worker/native_speech_runtime.h"

#include <QByteArray>
#include <QCborValue>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

QString workerDir()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return QStringLiteral(".");
    path[n] = 0;
    QString p = QString::fromLocal8Bit(path);
    return p.left(p.lastIndexOf(QLatin1Char('/')));
}

#ifdef VELMORA_TTS_WORKER_SCRIPTABLE
// The test switch (only in the tests' build of the worker): VELMORA_TTS_WORKER_SCRIPT names a JSON file that decides what the worker answers, so the
// engine's tests run without the runtime. Keys: "initError" (text), "sampleRate" (default 24000),
// "samplesPerChar" (default 240), "amplitude" (default 0.5), "delayMs", and texts that, when a request holds
// them, make it fail ("failWhen"), give no samples ("emptyWhen") or end the process ("exitWhen"). "requestLog"
// names a file that gets one JSON line per request.
class ScriptedRuntime final : public SynthRuntime
{
public:
    explicit ScriptedRuntime(QJsonObject script) : m_script(std::move(script)) {}

    QString build(const SynthIsolateConfig &) override { return m_script.value(QStringLiteral("initError")).toString(); }

    Generated generate(const QString &text, int sid, double speed, const QString &lang, int numSteps) override
    {
        const QString log = m_script.value(QStringLiteral("requestLog")).toString();
        if (!log.isEmpty()) {
            QFile f(log);
            if (f.open(QIODevice::Append)) {
                QJsonObject line{{QStringLiteral("text"), text}, {QStringLiteral("sid"), sid},
                                 {QStringLiteral("speed"), speed}, {QStringLiteral("lang"), lang},
                                 {QStringLiteral("numSteps"), numSteps}};
                f.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
            }
        }
        if (const int delay = m_script.value(QStringLiteral("delayMs")).toInt(); delay > 0)
            QThread::msleep(delay);
        if (holds(text, "exitWhen"))
            _exit(3);
        Generated out;
        if (holds(text, "failWhen")) {
            out.error = QStringLiteral("scripted failure");
            return out;
        }
        if (holds(text, "emptyWhen"))
            return out;
        const int rate = m_script.value(QStringLiteral("sampleRate")).toInt(24000);
        const int perChar = m_script.value(QStringLiteral("samplesPerChar")).toInt(240);
        const float amplitude = float(m_script.value(QStringLiteral("amplitude")).toDouble(0.5));
        const qsizetype n = qsizetype(text.size()) * perChar;
        out.samples.resize(n * 4);
        for (qsizetype i = 0; i < n; ++i)
            qToLittleEndian<float>((i % 2 ? -amplitude : amplitude), out.samples.data() + i * 4);
        out.sampleRate = rate;
        return out;
    }

private:
    bool holds(const QString &text, const char *key) const
    {
        const QString needle = m_script.value(QLatin1String(key)).toString();
        return !needle.isEmpty() && text.contains(needle);
    }
    QJsonObject m_script;
};
#endif

int g_out = -1;

bool writeAll(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(g_out, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool send(const QCborMap &message) { return writeAll(synthwire::frame(message)); }

// The next message from the main side, or none when the pipe closed or carried something unreadable.
std::optional<QCborMap> receive(synthwire::FrameReader &reader)
{
    for (;;) {
        if (std::optional<QCborMap> m = reader.next())
            return m;
        if (reader.failed())
            return std::nullopt;
        char buf[65536];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0)
            return std::nullopt;
        reader.feed(QByteArray(buf, qsizetype(n)));
    }
}

std::unique_ptr<SynthRuntime> makeRuntime()
{
#ifdef VELMORA_TTS_WORKER_SCRIPTABLE
    if (const QByteArray scriptPath = qgetenv("VELMORA_TTS_WORKER_SCRIPT"); !scriptPath.isEmpty()) {
        QFile f(QString::fromLocal8Bit(scriptPath));
        QJsonObject script;
        if (f.open(QIODevice::ReadOnly))
            script = QJsonDocument::fromJson(f.readAll()).object();
        return std::make_unique<ScriptedRuntime>(script);
    }
#endif
    return std::make_unique<NativeRuntime>(workerDir() + QLatin1Char('/') + QLatin1String(kSpeechRuntimeLibrary));
}

} // namespace

int main()
{
    // Frames go out on a private copy of stdout; whatever the runtime prints lands on stderr.
    g_out = ::dup(1);
    ::dup2(2, 1);
    if (g_out < 0)
        return 2;

    synthwire::FrameReader reader;
    const std::optional<QCborMap> boot = receive(reader);
    if (!boot || boot->value(QStringLiteral("type")).toString() != QLatin1String("bootstrap"))
        return 2;
    const SynthIsolateConfig config = SynthIsolateConfig::fromCbor(boot->value(QStringLiteral("config")).toMap());

    std::unique_ptr<SynthRuntime> runtime = makeRuntime();
    if (const QString error = runtime->build(config); !error.isEmpty()) {
        send(synthwire::initError(error));
        return 0;
    }
    if (!send(synthwire::ready()))
        return 0;

    while (std::optional<QCborMap> m = receive(reader)) {
        const QString type = m->value(QStringLiteral("type")).toString();
        if (type == QLatin1String("shutdown"))
            break;
        if (type != QLatin1String("synth"))
            continue;
        const qint64 id = m->value(QStringLiteral("requestId")).toInteger();
        Generated g;
        try {
            g = runtime->generate(m->value(QStringLiteral("text")).toString(),
                                  int(m->value(QStringLiteral("sid")).toInteger()),
                                  m->value(QStringLiteral("speed")).toDouble(1.0),
                                  m->value(QStringLiteral("lang")).toString(),
                                  int(m->value(QStringLiteral("numSteps")).toInteger()));
        } catch (const std::exception &e) {
            g = Generated{{}, 0, QString::fromUtf8(e.what())};
        }
        if (!send(synthwire::response(id, g.error ? QByteArray() : g.samples, g.error ? 0 : g.sampleRate, g.error)))
            break;
    }
    runtime.reset();
    return 0;
}
