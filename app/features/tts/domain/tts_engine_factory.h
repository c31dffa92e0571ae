#pragma once

#include "features/tts/domain/tts_service.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

enum class TtsPreferredEngine { device, offline };
// "device" or "offline" exactly; anything else (the empty text included) is device.
TtsPreferredEngine ttsPreferredEngineParse(const QString &name);
QString ttsPreferredEngineName(TtsPreferredEngine engine);

// The stored engine choice as the factory reads it.
struct TtsPrefsView {
    TtsPreferredEngine preferredEngine = TtsPreferredEngine::device;
    QString activeModelId;
    bool operator==(const TtsPrefsView &) const = default;
};

struct TtsResolution {
    std::unique_ptr<TtsService> service;
    std::optional<QString> reason; // "no_active_model", "no_system_tts", ...
};

// Which engine speaks a language. This build carries no offline synthesis runtime, so no offline voice is ever
// installed: an offline preference falls back to the system voice with "no_active_model", and a desktop
// without a synthesiser gets the silent engine with "no_system_tts".
class TtsEngineFactory
{
public:
    // `readPrefs` answers the stored choice (none without a preferences row); `makeDevice` the system engine,
    // or none when the desktop has no synthesiser.
    TtsEngineFactory(std::function<QCoro::Task<std::optional<TtsPrefsView>>()> readPrefs,
                     std::function<std::unique_ptr<TtsService>()> makeDevice);
    virtual ~TtsEngineFactory() = default;

    virtual QCoro::Task<TtsResolution> resolveWith(std::optional<QString> language);

private:
    TtsResolution systemBranch(std::optional<QString> reason);

    std::function<QCoro::Task<std::optional<TtsPrefsView>>()> m_readPrefs;
    std::function<std::unique_ptr<TtsService>()> m_makeDevice;
};
