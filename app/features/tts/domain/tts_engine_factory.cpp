#include "features/tts/domain/tts_engine_factory.h"

#include "core/logging/log.h"

TtsPreferredEngine ttsPreferredEngineParse(const QString &name)
{
    return name == QLatin1String("offline") ? TtsPreferredEngine::offline : TtsPreferredEngine::device;
}

QString ttsPreferredEngineName(TtsPreferredEngine engine)
{
    return engine == TtsPreferredEngine::offline ? QStringLiteral("offline") : QStringLiteral("device");
}

TtsEngineFactory::TtsEngineFactory(std::function<QCoro::Task<std::optional<TtsPrefsView>>()> readPrefs,
                                   std::function<std::unique_ptr<TtsService>()> makeDevice)
    : m_readPrefs(std::move(readPrefs)), m_makeDevice(std::move(makeDevice))
{
}

QCoro::Task<TtsResolution> TtsEngineFactory::resolveWith(std::optional<QString>)
{
    std::optional<TtsPrefsView> prefs;
    if (m_readPrefs) {
        auto read = m_readPrefs();
        prefs = co_await read;
    }
    const TtsPrefsView view = prefs.value_or(TtsPrefsView{});
    if (view.preferredEngine == TtsPreferredEngine::device)
        co_return systemBranch(std::nullopt);
    // No offline voice can be installed on this build, so an active id never has a registry row.
    co_return systemBranch(QStringLiteral("no_active_model"));
}

TtsResolution TtsEngineFactory::systemBranch(std::optional<QString> reason)
{
    if (m_makeDevice) {
        if (std::unique_ptr<TtsService> device = m_makeDevice())
            return TtsResolution{std::move(device), reason};
    }
    logLine(QStringLiteral("TtsEngineFactory"), QStringLiteral("no system speech synthesiser — speech is silent"));
    return TtsResolution{std::make_unique<NoVoiceTtsService>(), QStringLiteral("no_system_tts")};
}
