#pragma once

#include "features/tts/data/models/installed_model.h"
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
    std::optional<QString> reason; // "language_switched", "language_mismatch", "model_corrupted", ...
};

// The stand-in for a voice that must stand in for another: a voice with the language as its only one wins
// over a multilingual one, whatever their order.
std::optional<InstalledModel> pickSubstituteVoice(const QList<InstalledModel> &models, const QString &language);

// What the factory reads of the installed voices (the registry in the application, fakes in tests).
struct TtsInstalledVoices {
    std::function<QCoro::Task<std::optional<InstalledModel>>(QString id)> get;
    std::function<QCoro::Task<QList<InstalledModel>>()> list; // registry order
    std::function<QCoro::Task<>(QString id)> unregister;
    std::function<bool(const QString &dir)> dirExists;
};

// Which engine speaks a language, from the stored choice, the active offline voice and the installed ones.
class TtsEngineFactory
{
public:
    // `readPrefs` answers the stored choice (none without a preferences row); `makeDevice` the system engine,
    // or none when the desktop has no synthesiser (it may take a while: it never blocks the caller);
    // `makeOffline` the engine of an installed voice.
    TtsEngineFactory(std::function<QCoro::Task<std::optional<TtsPrefsView>>()> readPrefs,
                     std::function<QCoro::Task<std::unique_ptr<TtsService>>()> makeDevice, TtsInstalledVoices voices = {},
                     std::function<std::unique_ptr<TtsService>(const InstalledModel &)> makeOffline = {});
    virtual ~TtsEngineFactory() = default;

    virtual QCoro::Task<TtsResolution> resolveWith(std::optional<QString> language);

private:
    QCoro::Task<std::optional<InstalledModel>> speakingInstalled(QString language);
    QCoro::Task<TtsResolution> systemBranch(std::optional<QString> reason, QString language);
    TtsResolution offlineBranch(const InstalledModel &model, std::optional<QString> reason);

    std::function<QCoro::Task<std::optional<TtsPrefsView>>()> m_readPrefs;
    std::function<QCoro::Task<std::unique_ptr<TtsService>>()> m_makeDevice;
    TtsInstalledVoices m_voices;
    std::function<std::unique_ptr<TtsService>(const InstalledModel &)> m_makeOffline;
};

// The engine of an installed offline voice on a build without the offline synthesis runtime: every attempt to
// speak says so once in the log and fails like a silent engine.
class UnavailableOfflineEngine final : public InertTtsService
{
    Q_OBJECT
public:
    explicit UnavailableOfflineEngine(InstalledModel model) : m_model(std::move(model)) {}
    Kind kind() const override { return Kind::offline; }
    QCoro::Task<bool> speakAndWait(QString text, std::optional<TtsVoiceOverride> voice = std::nullopt) override;
    QCoro::Task<QList<QVariantMap>> getVoices() override;
    const InstalledModel &model() const { return m_model; }

private:
    InstalledModel m_model;
    bool m_said = false;
};
