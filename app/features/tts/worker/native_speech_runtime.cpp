/*
 * Loads the speech runtime with dlopen, builds one voice in it and turns texts into little-endian
 * float samples. build() must return an empty text before generate() is called, because generate()
 * uses the function pointers and the voice without checking them. Paths and other settings go to
 * the runtime as plain C strings, which keep() stores in m_texts and text() looks up. Failures in
 * build() come back as text; a generation that yields nothing comes back as an empty result with
 * sample rate 0.
 */
#include "features/tts/worker/native_speech_runtime.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <cstring>
#include <dlfcn.h>

NativeRuntime::~NativeRuntime()
{
    // Both are null until build() gets that far, so an object whose build failed early destroys
    // nothing.
    if (m_tts && m_destroy)
        m_destroy(m_tts);
    // The library stays loaded: its static destructors are not worth the risk at exit.
}

QString NativeRuntime::build(const SynthIsolateConfig &config)
{
    const QByteArray lib = m_library.toLocal8Bit();
    // RTLD_NOW makes an unresolved symbol fail here with a message instead of in the middle of a
    // call; RTLD_LOCAL keeps the runtime's symbols from serving libraries loaded later.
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
    // Compared before any structure is passed: another version could read the fields at other
    // offsets.
    const char *found = version();
    if (!found || std::strcmp(found, kSpeechRuntimeVersion) != 0)
        return QStringLiteral("the offline speech runtime is version %1; this build needs %2")
            .arg(QString::fromUtf8(found ? found : "unknown"), QLatin1String(kSpeechRuntimeVersion));

    // Has to run before the structure is filled, since text() gives an empty string for anything
    // not kept.
    keep(config);
    SpeechRuntimeTtsConfig c;
    // The model kinds that are not chosen below stay all null and zero.
    std::memset(&c, 0, sizeof c);
    const QString &engine = config.engine;
    if (engine == QLatin1String("piper") || engine == QLatin1String("vits")) {
        // The values are positional, so their order must follow the struct declaration; here the
        // two empty texts are lexicon and dict_dir.
        c.model.vits = {text(config.modelFile), "", text(config.tokens), text(config.dataDir), 0.667f, 0.8f, 1.0f, ""};
    } else if (engine == QLatin1String("kokoro")) {
        c.model.kokoro = {text(config.modelFile), text(config.voices.value_or(QString())), text(config.tokens),
                          text(config.dataDir), 1.0f, "", text(config.lexicon), text(config.lang)};
    } else if (engine == QLatin1String("matcha")) {
        // Checked here so that a missing file is named in the message rather than ending in the
        // general load failure below.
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

Generated NativeRuntime::generate(const QString &text, int sid, double speed, const QString &lang, int numSteps)
{
    // This buffer and `extra` must outlive the m_generate call, which gets bare pointers into
    // them.
    const QByteArray utf8 = text.toUtf8();
    QByteArray extra;
    // numSteps travels only in this JSON, so without a language it has no effect and the fixed
    // num_steps below stands alone.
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
        // Four bytes a sample, widened before multiplying so that a large count cannot overflow an
        // int. The samples are copied because m_destroyAudio frees the runtime's own.
        out.samples.resize(qsizetype(audio->n) * 4);
        qToLittleEndian<float>(audio->samples, audio->n, out.samples.data());
        out.sampleRate = audio->sample_rate;
    }
    m_destroyAudio(audio);
    return out;
}

// The runtime copies its settings, but the texts must live until it has.
void NativeRuntime::keep(const SynthIsolateConfig &config)
{
    // Keyed by the text itself, so equal texts share one entry and an absent voices or vocoder is
    // kept as the empty text.
    for (const QString &s : {config.modelFile, config.tokens, config.dataDir, config.durationPredictor,
                             config.textEncoder, config.vectorEstimator, config.ttsJson, config.unicodeIndexer,
                             config.voiceStyle, config.voices.value_or(QString()),
                             config.vocoder.value_or(QString()), config.lexicon, config.lang})
        m_texts.insert(s, s.toUtf8());
}
