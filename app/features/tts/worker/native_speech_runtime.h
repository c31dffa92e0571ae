#pragma once

// The offline speech runtime opened with dlopen and one voice loaded in it. Used by the synthesis worker (and
// by the speech benchmark, which calls it directly as the floor the worker is measured against).

#include "features/tts/domain/synth_protocol.h"
#include "features/tts/worker/speech_runtime_api.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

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

class NativeRuntime final : public SynthRuntime
{
public:
    // `library`: the runtime's C interface library (libsherpa-onnx-c-api.so).
    explicit NativeRuntime(QString library) : m_library(std::move(library)) {}
    ~NativeRuntime() override;
    QString build(const SynthIsolateConfig &config) override;
    Generated generate(const QString &text, int sid, double speed, const QString &lang, int numSteps) override;

private:
    void keep(const SynthIsolateConfig &config);
    const char *text(const QString &s) const { return m_texts.value(s).constData(); }

    QString m_library;
    void *m_lib = nullptr;
    const SpeechRuntimeTts *m_tts = nullptr;
    SpeechRuntimeDestroyFn m_destroy = nullptr;
    SpeechRuntimeGenerateFn m_generate = nullptr;
    SpeechRuntimeDestroyAudioFn m_destroyAudio = nullptr;
    QHash<QString, QByteArray> m_texts;
};
