#pragma once

#include "features/reader/screen/displayed_text.h"
#include "features/settings/seams/settings_neighbours.h"

#include <optional>

struct AiTranslationState;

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
    QCoro::Task<TestFailure> test(QString providerId, QString key, QString baseUrl, QString model) override;
};

// Puts the AI area in the places that wait for it: the settings page's key store, the registry of open
// translations and the reader's translation view (with the chapters the reader shows). Called once at start-up,
// before anything asks for the AI providers.
void installAiTranslation();

// The reader's translation chip for a chapter from the novel's translation state: shown while the chapter is
// shown translated or its translation is awaited; its words by what runs (AI or a free engine, translating or
// polishing, with its progress) and, finished, by the language (and "+ source" when a bilingual layout pairs
// the loaded text with the translation).
std::optional<ReaderTranslationChip> translationChipFor(const AiTranslationState &state, int chapterIdx,
                                                       const QString &loadedText, bool bilingualLayout);
