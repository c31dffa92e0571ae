// velmora-tts-worker: one loaded offline voice in a process of its own. The runtime ends the process on some
// bad inputs (a malformed token table, foreign phoneme data) and initialises its phonemiser once per process, so
// each voice gets a fresh process and the application only ever sees a closed pipe.
//
// Protocol: see features/tts/domain/synth_protocol.h. Anything the runtime prints goes to stderr; the original
// stdout carries only frames.

#include "features/tts/domain/synth_protocol.h"
#include "features/tts/worker/speech_runtime_api.h"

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

struct Generated {
    QByteArray samples; // 32-bit little-endian floats
    int sampleRate = 0;
    std::optional<QString> error;
};

class SynthRuntime
{
public:
    virtual ~SynthRuntime() = default;
    // An empty text when the voice is loaded, else why not.
    virtual QString build(const SynthIsolateConfig &config) = 0;
    virtual Generated generate(const QString &text, int sid, double speed, const QString &lang, int numSteps) = 0;
};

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

class NativeRuntime final : public SynthRuntime
{
public:
    ~NativeRuntime() override
    {
        if (m_tts && m_destroy)
            m_destroy(m_tts);
        // The library stays loaded: its static destructors are not worth the risk at exit.
    }

    QString build(const SynthIsolateConfig &config) override
    {
        const QByteArray lib = (workerDir() + QLatin1Char('/') + QLatin1String(kSpeechRuntimeLibrary)).toLocal8Bit();
        m_lib = dlopen(lib.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_lib)
            return QStringLiteral("the offline speech runtime is not available (%1)").arg(QString::fromLocal8Bit(dlerror()));
        auto version = reinterpret_cast<SpeechRuntimeVersionFn>(dlsym(m_lib, "SherpaOnnxGetVersionStr"));
        auto create = reinterpret_cast<SpeechRuntimeCreateFn>(dlsym(m_lib, "SherpaOnnxCreateOfflineTts"));
        m_destroy = reinterpret_cast<SpeechRuntimeDestroyFn>(dlsym(m_lib, "SherpaOnnxDestroyOfflineTts"));
        m_generate = reinterpret_cast<SpeechRuntimeGenerateFn>(dlsym(m_lib, "SherpaOnnxOfflineTtsGenerateWithConfig"));
        m_destroyAudio = reinterpret_cast<SpeechRuntimeDestroyAudioFn>(dlsym(m_lib, "SherpaOnnxDestroyOfflineTtsGeneratedAudio"));
        if (!version || !create || !m_destroy || !m_generate || !m_destroyAudio)
            return QStringLiteral("the offline speech runtime lacks the functions this build calls");
        const char *found = version();
        if (!found || std::strcmp(found, kSpeechRuntimeVersion) != 0)
            return QStringLiteral("the offline speech runtime is version %1; this build needs %2")
                .arg(QString::fromUtf8(found ? found : "unknown"), QLatin1String(kSpeechRuntimeVersion));

        keep(config);
        SpeechRuntimeTtsConfig c;
        std::memset(&c, 0, sizeof c);
        const QString &engine = config.engine;
        if (engine == QLatin1String("piper") || engine == QLatin1String("vits")) {
            c.model.vits = {text(config.modelFile), "", text(config.tokens), text(config.dataDir), 0.667f, 0.8f, 1.0f, ""};
        } else if (engine == QLatin1String("kokoro")) {
            c.model.kokoro = {text(config.modelFile), text(config.voices.value_or(QString())), text(config.tokens),
                              text(config.dataDir), 1.0f, "", text(config.lexicon), text(config.lang)};
        } else if (engine == QLatin1String("matcha")) {
            if (!config.vocoder || config.vocoder->isEmpty())
                return QStringLiteral("Bad state: Matcha config requires a vocoder path; got null/empty. Check the "
                                      "installed archive shipped hifigan_v2.onnx.");
            c.model.matcha = {text(config.modelFile), text(*config.vocoder), "", text(config.tokens),
                              text(config.dataDir), 0.667f, 1.0f, ""};
        } else if (engine == QLatin1String("supertonic")) {
            if (!config.vocoder || config.vocoder->isEmpty())
                return QStringLiteral("Bad state: Supertonic config requires a vocoder path; got null/empty. Check "
                                      "the installed archive shipped vocoder.int8.onnx.");
            c.model.supertonic = {text(config.durationPredictor), text(config.textEncoder),
                                  text(config.vectorEstimator), text(*config.vocoder), text(config.ttsJson),
                                  text(config.unicodeIndexer), text(config.voiceStyle)};
        } else {
            return QStringLiteral("Bad state: unknown voice engine \"%1\"").arg(engine);
        }
        c.model.num_threads = 2;
        c.model.debug = 0;
        c.model.provider = "cpu";
        c.rule_fsts = "";
        c.rule_fars = "";
        c.max_num_sentences = 1;
        c.silence_scale = 0.2f;
        m_tts = create(&c);
        if (!m_tts)
            return QStringLiteral("the offline speech runtime could not load the voice's files");
        return {};
    }

    Generated generate(const QString &text, int sid, double speed, const QString &lang, int numSteps) override
    {
        const QByteArray utf8 = text.toUtf8();
        QByteArray extra;
        if (!lang.isEmpty()) {
            QJsonObject o{{QStringLiteral("lang"), lang}, {QStringLiteral("num_steps"), numSteps},
                          {QStringLiteral("speed"), speed}};
            extra = QJsonDocument(o).toJson(QJsonDocument::Compact);
        }
        SpeechRuntimeGenerationConfig g;
        std::memset(&g, 0, sizeof g);
        g.silence_scale = 0.2f;
        g.speed = float(speed);
        g.sid = sid;
        g.num_steps = 5;
        g.extra = extra.isEmpty() ? nullptr : extra.constData();
        const SpeechRuntimeAudio *audio = m_generate(m_tts, utf8.constData(), &g, nullptr, nullptr);
        Generated out;
        if (!audio)
            return out;
        if (audio->samples && audio->n > 0 && audio->sample_rate > 0) {
            out.samples.resize(qsizetype(audio->n) * 4);
            qToLittleEndian<float>(audio->samples, audio->n, out.samples.data());
            out.sampleRate = audio->sample_rate;
        }
        m_destroyAudio(audio);
        return out;
    }

private:
    // The runtime copies its settings, but the texts must live until it has.
    void keep(const SynthIsolateConfig &config)
    {
        for (const QString &s : {config.modelFile, config.tokens, config.dataDir, config.durationPredictor,
                                 config.textEncoder, config.vectorEstimator, config.ttsJson, config.unicodeIndexer,
                                 config.voiceStyle, config.voices.value_or(QString()),
                                 config.vocoder.value_or(QString()), config.lexicon, config.lang})
            m_texts.insert(s, s.toUtf8());
    }
    const char *text(const QString &s) const { return m_texts.value(s).constData(); }

    void *m_lib = nullptr;
    const SpeechRuntimeTts *m_tts = nullptr;
    SpeechRuntimeDestroyFn m_destroy = nullptr;
    SpeechRuntimeGenerateFn m_generate = nullptr;
    SpeechRuntimeDestroyAudioFn m_destroyAudio = nullptr;
    QHash<QString, QByteArray> m_texts;
};

// The test switch: VELMORA_TTS_WORKER_SCRIPT names a JSON file that decides what the worker answers, so the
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
    const QByteArray scriptPath = qgetenv("VELMORA_TTS_WORKER_SCRIPT");
    if (scriptPath.isEmpty())
        return std::make_unique<NativeRuntime>();
    QFile f(QString::fromLocal8Bit(scriptPath));
    QJsonObject script;
    if (f.open(QIODevice::ReadOnly))
        script = QJsonDocument::fromJson(f.readAll()).object();
    return std::make_unique<ScriptedRuntime>(script);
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
