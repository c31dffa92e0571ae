#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>
#include <optional>

// What the synthesis worker loads: the model kind and its files, as the main side found them.
struct SynthIsolateConfig {
    QString engine; // piper, kokoro, matcha, vits or supertonic
    QString modelFile;
    QString tokens;
    QString dataDir;
    QString durationPredictor, textEncoder, vectorEstimator;
    QString ttsJson, unicodeIndexer, voiceStyle;
    std::optional<QString> voices;
    std::optional<QString> vocoder;
    QString lexicon;
    QString lang;

    QCborMap toCbor() const;
    static SynthIsolateConfig fromCbor(const QCborMap &map);
    bool operator==(const SynthIsolateConfig &) const = default;
};

// The worker's pipes carry CBOR maps, each framed by its length as an unsigned 32-bit little-endian number.
// Every map has a "type": from the main side "bootstrap" (with "config"), "synth" and "shutdown"; from the
// worker "error" (with "text") or "ready" once, then a "response" per request. Samples travel as a byte string
// of 32-bit little-endian floats.
namespace synthwire {

// Larger frames are refused: a chunk of a few hundred characters gives well under a minute of audio.
inline constexpr quint32 kMaxFrameBytes = 64u * 1024u * 1024u;

QByteArray frame(const QCborMap &message);

class FrameReader
{
public:
    void feed(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The next whole message, or none while it is incomplete. A frame over the cap or that is not a CBOR map
    // sets `failed` and yields nothing from then on.
    std::optional<QCborMap> next();
    bool failed() const { return m_failed; }

private:
    QByteArray m_buffer;
    bool m_failed = false;
};

QCborMap bootstrap(const SynthIsolateConfig &config);
QCborMap synthRequest(qint64 requestId, const QString &text, int sid, double speed, const QString &lang,
                      int numSteps);
QCborMap shutdown();
QCborMap ready();
QCborMap initError(const QString &text);
// `samples` empty with rate 0 is "no samples"; an error text replaces the samples.
QCborMap response(qint64 requestId, const QByteArray &samples, int sampleRate, const std::optional<QString> &error);

} // namespace synthwire
