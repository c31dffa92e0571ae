/*
 * Keeps what other areas offer the listening screens in one instance held by AppScope, which C++
 * and QML share. The setters emit the common changed signal only for a new value; functions are
 * assigned directly, so their owner must call notifyChanged afterwards. Each function is checked
 * before it is called.
 */
#include "features/tts/views/tts_links.h"

#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

TtsLinks &TtsLinks::instance()
{
    return AppScope::instance().get<TtsLinks>();
}

std::unique_ptr<TtsLinks> TtsLinks::create(AppScope &)
{
    return std::unique_ptr<TtsLinks>(new TtsLinks());
}

TtsLinks *TtsLinks::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

void TtsLinks::setSpeakerChip(const QUrl &url)
{
    if (url == m_speakerChip)
        return;
    m_speakerChip = url;
    emit changed();
}

void TtsLinks::setAmbienceQuickRows(const QUrl &url)
{
    if (url == m_ambienceQuickRows)
        return;
    m_ambienceQuickRows = url;
    emit changed();
}

void TtsLinks::setAmbienceOn(bool on)
{
    if (on == m_ambienceOn)
        return;
    m_ambienceOn = on;
    emit changed();
}

QString TtsLinks::aiDetection() const
{
    const QString state = aiDetectionState ? aiDetectionState() : QString();
    // Only the two known words pass; any other answer, even "Hosted", reads as "none".
    return state == QLatin1String("hosted") || state == QLatin1String("ownKey") ? state : QStringLiteral("none");
}

void TtsLinks::openCastFor(const QString &novelKey) const
{
    if (openCast && !novelKey.isEmpty())
        openCast(novelKey);
}

bool TtsLinks::castHasNoVoicesFor(const QString &novelKey) const
{
    return castHasNoVoices && !novelKey.isEmpty() && castHasNoVoices(novelKey);
}

void TtsLinks::openAmbienceSheet() const
{
    if (openAmbience)
        openAmbience();
}
