#pragma once

#include "features/settings/seams/settings_neighbours.h"

// The settings page's key store over the AI area: keys through AiKeyStorage (a failed read counts as absent),
// and the provider test (the model list, then the probe prompt).
class ProviderKeyStore final : public AiKeyStore
{
public:
    ProviderKeyStore() = default;
    QCoro::Task<std::optional<QString>> load(QString providerId) override;
    QCoro::Task<> save(QString providerId, QString key) override;
    QCoro::Task<> clear(QString providerId) override;
    bool canTest() const override { return true; }
    QCoro::Task<QString> test(QString providerId, QString key, QString baseUrl, QString model) override;
};

// Puts the AI area in the places that wait for it: the settings page's key store, the registry of open
// translations and the reader's translation view (with the chapters the reader shows). Called once at start-up,
// before anything asks for the AI providers.
void installAiTranslation();
