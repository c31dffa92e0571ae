/*
 * Settles which speech service a language gets and pairs it with a reason code when the result
 * needs explaining. resolveWith works through the stored choice, the active model, its directory
 * and its languages, and the first check that decides leaves through offlineBranch or
 * systemBranch. systemBranch has its own fallbacks: an installed voice, then the silent service.
 * The callbacks in m_voices may be unset, so each is tested before it is called.
 */
#include "features/tts/domain/tts_engine_factory.h"

#include "core/logging/log.h"
#include "features/tts/domain/tts_language.h"

namespace {
const QString kFactoryTag = QStringLiteral("TtsEngineFactory");
} // namespace

TtsPreferredEngine ttsPreferredEngineParse(const QString &name)
{
    return name == QLatin1String("offline") ? TtsPreferredEngine::offline : TtsPreferredEngine::device;
}

QString ttsPreferredEngineName(TtsPreferredEngine engine)
{
    // These are the texts ttsPreferredEngineParse reads, so a choice written by name comes back as
    // the same choice.
    return engine == TtsPreferredEngine::offline ? QStringLiteral("offline") : QStringLiteral("device");
}

std::optional<InstalledModel> pickSubstituteVoice(const QList<InstalledModel> &models, const QString &language)
{
    const QString primary = ttsPrimarySubtag(language);
    if (primary.isEmpty())
        return std::nullopt;
    std::optional<InstalledModel> multilingual;
    for (const InstalledModel &model : models) {
        const QStringList languages = model.languages();
        // The lookup uses the bare subtag: a request for "pt-BR" matches a voice that lists "pt".
        if (!languages.contains(primary))
            continue;
        if (languages.size() <= 1)
            return model;
        // The first multilingual voice is only remembered, because a single-language one may still
        // follow. With voices [en+de, en] and "en-US" the second is returned; with [en+de, en+fr]
        // the first.
        if (!multilingual)
            multilingual = model;
    }
    return multilingual;
}

TtsEngineFactory::TtsEngineFactory(std::function<QCoro::Task<std::optional<TtsPrefsView>>()> readPrefs,
                                   std::function<QCoro::Task<std::unique_ptr<TtsService>>()> makeDevice, TtsInstalledVoices voices,
                                   std::function<std::unique_ptr<TtsService>(const InstalledModel &)> makeOffline)
    : m_readPrefs(std::move(readPrefs)), m_makeDevice(std::move(makeDevice)), m_voices(std::move(voices)),
      m_makeOffline(std::move(makeOffline))
{
    // Guarantees offlineBranch a callable maker. Without one supplied, an offline voice still
    // resolves, but to an engine that throws when asked to speak.
    if (!m_makeOffline)
        m_makeOffline = [](const InstalledModel &model) { return std::make_unique<UnavailableOfflineEngine>(model); };
}

QCoro::Task<TtsResolution> TtsEngineFactory::resolveWith(std::optional<QString> requested)
{
    // No language is treated as an empty one: the check of what the active voice speaks is
    // skipped, and so is the language search in systemBranch.
    const QString language = requested.value_or(QString());
    std::optional<TtsPrefsView> prefs;
    if (m_readPrefs) {
        auto read = m_readPrefs();
        prefs = co_await read;
    }
    // Without a reader or a stored row the defaults apply, which means the device engine.
    const TtsPrefsView view = prefs.value_or(TtsPrefsView{});
    // The user's own choice needs no explanation, so the reason stays empty unless systemBranch
    // has to fall back.
    if (view.preferredEngine == TtsPreferredEngine::device) {
        auto system = systemBranch(std::nullopt, language);
        co_return co_await system;
    }
    std::optional<InstalledModel> active;
    if (!view.activeModelId.isEmpty() && m_voices.get) {
        auto get = m_voices.get(view.activeModelId);
        active = co_await get;
    }
    if (!active) {
        auto system = systemBranch(QStringLiteral("no_active_model"), language);
        co_return co_await system;
    }
    // The entry is unregistered before systemBranch runs, since that may list the installed voices
    // again for a fallback. Without a dirExists callback the directory counts as present.
    if (m_voices.dirExists && !m_voices.dirExists(active->localPath)) {
        logLine(kFactoryTag, QStringLiteral("active model dir missing — auto-unregistering ") + active->id);
        if (m_voices.unregister) {
            auto remove = m_voices.unregister(active->id);
            co_await remove;
        }
        auto system = systemBranch(QStringLiteral("model_corrupted"), language);
        co_return co_await system;
    }
    if (!language.isEmpty() && !active->speaks(language)) {
        // Another installed voice is preferred to the device engine, which is used only when no
        // present voice speaks the language.
        auto search = speakingInstalled(language);
        const std::optional<InstalledModel> substitute = co_await search;
        if (!substitute) {
            logLine(kFactoryTag, QStringLiteral("no offline voice speaks ") + language + QStringLiteral(" — using device engine"));
            auto system = systemBranch(QStringLiteral("language_mismatch"), language);
            co_return co_await system;
        }
        logLine(kFactoryTag, active->id + QStringLiteral(" cannot speak ") + language + QStringLiteral(" — switching to ")
                                 + substitute->id);
        // The substitute serves this resolution only; the stored active model is left as it is.
        co_return offlineBranch(*substitute, QStringLiteral("language_switched"));
    }
    co_return offlineBranch(*active, std::nullopt);
}

// The language is taken by value because the coroutine still needs it after it has been suspended
// for the listing.
QCoro::Task<std::optional<InstalledModel>> TtsEngineFactory::speakingInstalled(QString language)
{
    if (!m_voices.list)
        co_return std::nullopt;
    auto listing = m_voices.list();
    const QList<InstalledModel> all = co_await listing;
    QList<InstalledModel> present;
    // Voices whose directory is gone are passed over here but stay registered.
    for (const InstalledModel &model : all)
        if (!m_voices.dirExists || m_voices.dirExists(model.localPath))
            present.append(model);
    co_return pickSubstituteVoice(present, language);
}

TtsResolution TtsEngineFactory::offlineBranch(const InstalledModel &model, std::optional<QString> reason)
{
    return TtsResolution{m_makeOffline(model), std::move(reason)};
}

QCoro::Task<TtsResolution> TtsEngineFactory::systemBranch(std::optional<QString> reason, QString language)
{
    if (m_makeDevice) {
        auto making = m_makeDevice();
        std::unique_ptr<TtsService> device = co_await making;
        // A null device means no synthesiser. Below this point the incoming reason is dropped:
        // "model_corrupted", for example, becomes "no_system_tts".
        if (device)
            co_return TtsResolution{std::move(device), reason};
    }
    // No system synthesiser: an installed voice for the language, else any present one, else silence.
    std::optional<InstalledModel> fallback;
    if (!language.isEmpty()) {
        auto search = speakingInstalled(language);
        fallback = co_await search;
    }
    // Last try before silence: the first present voice in list order, even if it does not speak
    // the language.
    if (!fallback && m_voices.list) {
        auto listing = m_voices.list();
        const QList<InstalledModel> all = co_await listing;
        for (const InstalledModel &model : all) {
            if (!m_voices.dirExists || m_voices.dirExists(model.localPath)) {
                fallback = model;
                break;
            }
        }
    }
    if (fallback)
        co_return offlineBranch(*fallback, QStringLiteral("no_system_tts"));
    logLine(kFactoryTag, QStringLiteral("no system speech synthesiser — speech is silent"));
    co_return TtsResolution{std::make_unique<NoVoiceTtsService>(), QStringLiteral("no_system_tts")};
}

QCoro::Task<bool> UnavailableOfflineEngine::speakAndWait(QString, std::optional<TtsVoiceOverride>)
{
    // exchange returns the old flag, so only the first attempt on this engine writes the log line.
    if (!std::exchange(m_said, true))
        logLine(QStringLiteral("OfflineTtsEngine"),
                QStringLiteral("offline voices are not available on this build (no synthesis runtime): ") + m_model.id);
    // The co_return after the throw is never reached, but it makes the function a coroutine: the
    // exception is kept in the task and surfaces where the caller awaits it, not at the call.
    throw TtsNoVoiceException();
    co_return false;
}

QCoro::Task<QList<QVariantMap>> UnavailableOfflineEngine::getVoices()
{
    co_return QList<QVariantMap>{QVariantMap{{"name", m_model.name}, {"locale", m_model.language}, {"gender", ""}, {"quality", ""}}};
}
