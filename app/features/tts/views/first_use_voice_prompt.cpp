/*
 * Picks one catalogue voice for the interface language and turns it into the sheet's text, button
 * label and page to open. The constructor starts a coroutine that waits for the catalogue, stores
 * the pick's id, name and size, and then emits changed. An empty id means there is no
 * recommendation, and the text, the label and the main button all branch on it.
 */
#include "features/tts/views/first_use_voice_prompt.h"

#include "core/router/app_router.h"
#include "features/tts/domain/tts_language.h"
#include "features/tts/domain/voice_filters.h"
#include "features/tts/presentation/voice_library.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/localizations.h"

FirstUseVoicePromptModel::FirstUseVoicePromptModel(QObject *parent)
    : FirstUseVoicePromptModel(VoiceLibrary::instance(), parent)
{
}

FirstUseVoicePromptModel::FirstUseVoicePromptModel(VoiceLibrary &library, QObject *parent)
    : QObject(parent), m_library(&library)
{
    // May finish before the constructor returns if the catalogue is ready at once; the properties
    // then already hold their final values when a view first reads them.
    resolve();
}

void FirstUseVoicePromptModel::resolve()
{
    // Only the part before the first underscore counts: pt_BR gives pt.
    const QString locale = CurrentLocalizations::instance().catalogue().localeName();
    m_language = l10nNormalizeLanguage(ttsPrimarySubtag(locale.section(u'_', 0, 0)));
    // The pointers are parameters, not captures: parameters live in the coroutine's frame, while
    // captures would go with the temporary lambda at the first suspension.
    [](QPointer<FirstUseVoicePromptModel> self, QPointer<VoiceLibrary> library) -> QCoro::Task<> {
        std::optional<CatalogModel> pick;
        try {
            auto getting = library->cachedCatalog();
            const QList<CatalogModel> models = co_await getting;
            // A sheet closed meanwhile keeps nothing.
            if (!self)
                co_return;
            pick = recommendedVoiceFor(self->m_language, models);
        } catch (const std::exception &) {
            // No catalogue: the sheet offers the page without a recommendation.
        }
        // Checked again because a failed wait lands here through the catch, past the check above.
        if (!self)
            co_return;
        if (pick) {
            self->m_id = pick->id;
            self->m_name = pick->name;
            self->m_sizeMb = pick->sizeMb;
        }
        // Loading ends with or without a pick, so a failed catalogue does not leave the sheet
        // waiting.
        self->m_loading = false;
        emit self->changed();
    }(QPointer<FirstUseVoicePromptModel>(this), m_library);
}

QString FirstUseVoicePromptModel::body() const
{
    if (m_id.isEmpty())
        return L10n::ttsFirstUseBody();
    return L10n::ttsFirstUseBodyVoice(m_name, ttsLanguageDisplayName(m_language), int(m_sizeMb));
}

QString FirstUseVoicePromptModel::mainLabel() const
{
    // Without a pick the label matches what openRecommended then does, which is to open the whole
    // page.
    return m_id.isEmpty() ? L10n::ttsFirstUseChooseAnother() : L10n::ttsFirstUseDownloadVoice(m_name);
}

void FirstUseVoicePromptModel::openRecommended()
{
    if (m_id.isEmpty()) {
        openAll();
        return;
    }
    AppRouter::instance().push(QStringLiteral("/tts-voices"),
                               QVariantMap{{QStringLiteral("downloadVoicesArgs"), true},
                                           {QStringLiteral("focusId"), m_id},
                                           {QStringLiteral("castOnly"), false},
                                           {QStringLiteral("language"), m_language}});
}

void FirstUseVoicePromptModel::openAll()
{
    AppRouter::instance().push(QStringLiteral("/tts-voices"));
}
