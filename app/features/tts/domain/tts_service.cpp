/*
 * Builds the keys that tell utterances and voice overrides apart, and holds the default and silent
 * engine behaviour and the Supertonic quality names and step counts.
 */
#include "features/tts/domain/tts_service.h"

namespace {
QString twoDecimals(double value)
{
    // Rounding makes nearly equal factors share a key: 1.1 and 1.1001 both give "1.10".
    return QString::number(value, 'f', 2);
}
} // namespace

QString TtsVoiceOverride::key() const
{
    // Speaker 0 is written as "0" and so differs from no speaker, which leaves the part empty.
    return (speakerIndex ? QString::number(*speakerIndex) : QString()) + QLatin1Char('|') + deviceVoice.value_or(QString())
        + QLatin1Char('|') + twoDecimals(pitch) + QLatin1Char('|') + twoDecimals(rate);
}

QString ttsUtteranceKey(const QString &text, const std::optional<TtsVoiceOverride> &voice)
{
    if (!voice)
        return text;
    return QChar(0) + voice->key() + QChar(0) + text;
}

QCoro::Task<> TtsService::prefetch(QString, std::optional<TtsVoiceOverride>)
{
    co_return;
}

QCoro::Task<bool> NoVoiceTtsService::speakAndWait(QString, std::optional<TtsVoiceOverride>)
{
    // The unreachable co_return keeps this a coroutine, so the exception reaches the caller at its
    // co_await.
    throw TtsNoVoiceException();
    co_return false;
}

int supertonicSteps(SupertonicQuality quality) { return quality == SupertonicQuality::high ? 10 : 5; }

QString supertonicQualityName(SupertonicQuality quality)
{
    return quality == SupertonicQuality::high ? QStringLiteral("high") : QStringLiteral("saver");
}

std::optional<SupertonicQuality> supertonicQualityParse(const QString &name)
{
    if (name == QLatin1String("saver"))
        return SupertonicQuality::saver;
    if (name == QLatin1String("high"))
        return SupertonicQuality::high;
    return std::nullopt;
}
