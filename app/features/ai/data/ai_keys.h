#pragma once

#include "features/ai/data/hosted_ai_service.h"
#include "features/ai/domain/ai_config.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

class AppScope;
class SecureStore;
class ReaderPrefsNotifier;
class AiService;
class GeminiService;
class OpenAiCompatibleService;
class HostedAiService;

// The users' API keys, one secure-store entry per keyed provider ("gemini_api_key", "ai_api_key_<id>"); never
// in the database or the preferences, never logged.
class AiKeyStorage
{
public:
    explicit AiKeyStorage(SecureStore &store) : m_store(store) {}
    static QString entryFor(const QString &presetId);

    // The stored key, none when absent, empty or unreadable (one log line; the key counts as absent).
    QCoro::Task<std::optional<QString>> read(QString presetId);
    QCoro::Task<> save(QString presetId, QString key);
    QCoro::Task<> clear(QString presetId);

private:
    SecureStore &m_store;
};

// The key of the provider chosen in the settings, read again when the chosen provider changes (follow) or a key
// was written (rebuild). Callers that need the key now wait with ensureLoaded; `key()` is none until the first
// read completes.
class AiKeyNotifier : public QObject
{
    Q_OBJECT
public:
    AiKeyNotifier(AiKeyStorage &storage, std::function<QString()> currentPreset);
    ~AiKeyNotifier() override;

    const std::optional<QString> &key() const { return m_key; }
    // Starts reading the current preset's key (the settings changed); the state drops to none meanwhile.
    void rebuild();
    // rebuild() when the chosen provider is not the one whose key is held (or being read).
    void follow();
    QCoro::Task<std::optional<QString>> ensureLoaded();
    // Trimmed; a blank key is stored empty and publishes none.
    QCoro::Task<> save(QString key);
    QCoro::Task<> clear();

signals:
    void keyChanged();

private:
    struct Load;
    AiKeyStorage &m_storage;
    std::function<QString()> m_currentPreset;
    QString m_heldPreset;
    std::optional<QString> m_key;
    std::shared_ptr<Load> m_load;
};

// The process-wide AI providers: the chosen preset, its client, the key and the readiness flags. A scope
// service; the clients are made once and never recreated.
class AiServices : public QObject
{
    Q_OBJECT
public:
    // `currentProvider`: the settings' provider id; settingsChanged() when it (or any setting) changed,
    // keysChanged() when a key was written or removed.
    AiServices(SecureStore &store, std::function<QString()> currentProvider,
               HostedAiService::DeviceIdSource deviceId = {});
    ~AiServices() override;
    static AiServices &instance();
    static std::unique_ptr<AiServices> create(AppScope &scope);
    // Where the scope's services made from now on learn this device's id for the hosted requests' device header.
    static void setDeviceIdSource(HostedAiService::DeviceIdSource source);

    AiProviderPreset preset() const;
    // The client of the chosen preset's kind.
    AiService &service();
    AiService &serviceFor(AiProviderKind kind);
    HostedAiService &hosted();
    AiKeyStorage &keyStorage() { return *m_storage; }
    AiKeyNotifier &keys() { return *m_keys; }
    // The chosen provider can run: hosted, or its key is present.
    bool ready() const;
    // Whether any keyed provider has a key stored (looked for in the presets' order).
    QCoro::Task<bool> ownKeyStored();
    // Pauses after "busy" failures of chapter translation.
    QList<std::chrono::milliseconds> chunkBusyBackoff() const { return m_busyBackoff; }
    void setChunkBusyBackoff(QList<std::chrono::milliseconds> pauses) { m_busyBackoff = std::move(pauses); }

    // The settings record changed: the key is read again only when the provider is another one (a change of
    // font or theme never asks the keyring).
    void settingsChanged();
    // A key was written or removed elsewhere: the current provider's key is read again.
    void keysChanged();

signals:
    void readyChanged();

private:
    static HostedAiService::DeviceIdSource &deviceIdSource();

    std::function<QString()> m_currentProvider;
    std::unique_ptr<AiKeyStorage> m_storage;
    std::unique_ptr<AiKeyNotifier> m_keys;
    std::unique_ptr<GeminiService> m_gemini;
    std::unique_ptr<OpenAiCompatibleService> m_openAi;
    std::unique_ptr<HostedAiService> m_hosted;
    QList<std::chrono::milliseconds> m_busyBackoff;
};
