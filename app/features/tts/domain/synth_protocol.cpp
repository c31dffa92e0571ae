/*
 * Builds the messages exchanged with the synthesis worker and turns them to and from framed bytes.
 * A sender passes a map from one of the builders to frame; a receiver feeds whatever bytes arrive
 * to a FrameReader and calls next until it yields nothing. The configuration travels as a map
 * nested in the bootstrap message.
 */
#include "features/tts/domain/synth_protocol.h"

#include <QCborValue>
#include <QtEndian>
#include <array>
#include <utility>

namespace {

QCborValue optionalText(const std::optional<QString> &text)
{
    return text ? QCborValue(*text) : QCborValue(QCborValue::Null);
}

// Null, a missing key and a value of another type all read as absent, while an empty string stays
// a present value.
std::optional<QString> readOptionalText(const QCborValue &value)
{
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

} // namespace

namespace {

// The text fields in the order they travel; voices and vocoder may be absent and go apart.
constexpr std::array<std::pair<const char *, QString SynthIsolateConfig::*>, 12> kTextFields{{
    {"engine", &SynthIsolateConfig::engine},
    {"modelFile", &SynthIsolateConfig::modelFile},
    {"tokens", &SynthIsolateConfig::tokens},
    {"dataDir", &SynthIsolateConfig::dataDir},
    {"durationPredictor", &SynthIsolateConfig::durationPredictor},
    {"textEncoder", &SynthIsolateConfig::textEncoder},
    {"vectorEstimator", &SynthIsolateConfig::vectorEstimator},
    {"ttsJson", &SynthIsolateConfig::ttsJson},
    {"unicodeIndexer", &SynthIsolateConfig::unicodeIndexer},
    {"voiceStyle", &SynthIsolateConfig::voiceStyle},
    {"lexicon", &SynthIsolateConfig::lexicon},
    {"lang", &SynthIsolateConfig::lang},
}};

} // namespace

// Both directions walk kTextFields, so a plain text field added to that table is written and read
// without further changes.
QCborMap SynthIsolateConfig::toCbor() const
{
    QCborMap m;
    for (const auto &[key, field] : kTextFields)
        m.insert(QLatin1String(key), this->*field);
    m.insert(QStringLiteral("voices"), optionalText(voices));
    m.insert(QStringLiteral("vocoder"), optionalText(vocoder));
    return m;
}

SynthIsolateConfig SynthIsolateConfig::fromCbor(const QCborMap &m)
{
    SynthIsolateConfig c;
    // A missing or non-text entry becomes an empty string, so reading does not fail on an
    // incomplete map.
    for (const auto &[key, field] : kTextFields)
        c.*field = m.value(QLatin1String(key)).toString();
    c.voices = readOptionalText(m.value(QStringLiteral("voices")));
    c.vocoder = readOptionalText(m.value(QStringLiteral("vocoder")));
    return c;
}

namespace synthwire {

namespace {
QCborMap typed(const char *type)
{
    QCborMap m;
    m.insert(QStringLiteral("type"), QLatin1String(type));
    return m;
}
} // namespace

QByteArray frame(const QCborMap &message)
{
    const QByteArray body = message.toCborValue().toCbor();
    QByteArray out(4, Qt::Uninitialized);
    // The length counts the body only, without these 4 bytes: a body of 300 bytes is announced as
    // 2C 01 00 00.
    qToLittleEndian<quint32>(quint32(body.size()), out.data());
    out.append(body);
    return out;
}

// Takes at most one message per call, so call it repeatedly after each feed, as one read may hold
// several frames. Failure is permanent for the reader.
std::optional<QCborMap> FrameReader::next()
{
    if (m_failed || m_buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData());
    // Checked before waiting for the body, so an oversized length is refused at once instead of
    // letting the buffer grow towards it.
    if (length > kMaxFrameBytes) {
        m_failed = true;
        return std::nullopt;
    }
    // The sum is made in 64 bits so it cannot wrap. A 10-byte body needs 14 bytes in the buffer;
    // until then nothing is consumed.
    if (quint64(m_buffer.size()) < 4ull + length)
        return std::nullopt;
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(m_buffer.mid(4, length), &error);
    // The frame leaves the buffer even if parsing failed, and the next call starts at the
    // following length.
    m_buffer.remove(0, 4 + length);
    if (error.error != QCborError::NoError || !value.isMap()) {
        m_failed = true;
        return std::nullopt;
    }
    return value.toMap();
}

QCborMap bootstrap(const SynthIsolateConfig &config)
{
    QCborMap m = typed("bootstrap");
    m.insert(QStringLiteral("config"), config.toCbor());
    return m;
}

QCborMap synthRequest(qint64 requestId, const QString &text, int sid, double speed, const QString &lang, int numSteps)
{
    QCborMap m = typed("synth");
    m.insert(QStringLiteral("requestId"), requestId);
    m.insert(QStringLiteral("text"), text);
    m.insert(QStringLiteral("sid"), sid);
    m.insert(QStringLiteral("speed"), speed);
    m.insert(QStringLiteral("lang"), lang);
    m.insert(QStringLiteral("numSteps"), numSteps);
    return m;
}

QCborMap shutdown()
{
    QCborMap m = typed("shutdown");
    return m;
}

QCborMap ready()
{
    QCborMap m = typed("ready");
    return m;
}

// Sent under the type "error", unlike the "error" entry of a response, which concerns a single
// request.
QCborMap initError(const QString &text)
{
    QCborMap m = typed("error");
    m.insert(QStringLiteral("text"), text);
    return m;
}

// Carries the request's id so that the receiver can match it to its synthRequest.
QCborMap response(qint64 requestId, const QByteArray &samples, int sampleRate, const std::optional<QString> &error)
{
    QCborMap m = typed("response");
    m.insert(QStringLiteral("requestId"), requestId);
    // An empty byte array is sent as null, so a receiver sees no samples rather than an empty
    // clip.
    m.insert(QStringLiteral("samples"), samples.isEmpty() ? QCborValue(QCborValue::Null) : QCborValue(samples));
    m.insert(QStringLiteral("sampleRate"), sampleRate);
    m.insert(QStringLiteral("error"), optionalText(error));
    return m;
}

} // namespace synthwire
