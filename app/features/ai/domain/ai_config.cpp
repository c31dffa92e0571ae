/*
 * Turns the reader's stored provider choice into a configuration a request can use. Two constant
 * preset tables, one hosted entry and a list of keyed ones, are the shared state; aiProviderById
 * looks an id up in both and hands out a copy. buildAiConfig starts from that copy, checks key,
 * address and model in that order, and fills an AiConfig whose task and job are still unset.
 * Callers then stamp those on with withTask and withJob, which leave the original untouched.
 * aiCanRun is the cheaper question asked without building anything.
 */
#include "features/ai/domain/ai_config.h"

#include "features/ai/domain/ai_error.h"
#include "features/reader/domain/reader_prefs.h"

// The services' hosts are build settings (see this area's CMakeLists.txt); the paths are the APIs' own.
#ifndef VELMORA_AI_GEMINI_HOST
#define VELMORA_AI_GEMINI_HOST "generativelanguage.googleapis.com"
#endif
#ifndef VELMORA_AI_GEMINI_KEY_HOST
// The key hosts go only into keyPageUrl, the page where a user gets a key; overriding one does not
// redirect the requests, which use defaultBaseUrl.
#define VELMORA_AI_GEMINI_KEY_HOST "aistudio.google.com"
#endif
#ifndef VELMORA_AI_OPENAI_HOST
#define VELMORA_AI_OPENAI_HOST "api.openai.com"
#endif
#ifndef VELMORA_AI_OPENAI_KEY_HOST
#define VELMORA_AI_OPENAI_KEY_HOST "platform.openai.com"
#endif
#ifndef VELMORA_AI_DEEPSEEK_HOST
#define VELMORA_AI_DEEPSEEK_HOST "api.deepseek.com"
#endif
#ifndef VELMORA_AI_DEEPSEEK_KEY_HOST
#define VELMORA_AI_DEEPSEEK_KEY_HOST "platform.deepseek.com"
#endif
#ifndef VELMORA_AI_OPENROUTER_HOST
// OpenRouter's API and key page share this one host, so an override moves both.
#define VELMORA_AI_OPENROUTER_HOST "openrouter.ai"
#endif
#ifndef VELMORA_AI_GROQ_HOST
#define VELMORA_AI_GROQ_HOST "api.groq.com"
#endif
#ifndef VELMORA_AI_GROQ_KEY_HOST
#define VELMORA_AI_GROQ_KEY_HOST "console.groq.com"
#endif

namespace {

// Host settings have to be bare host names, because the scheme is put in front here, and each path
// brings its own leading slash.
QString https(const char *host, const char *path)
{
    return QStringLiteral("https://") + QLatin1String(host) + QLatin1String(path);
}

} // namespace

// There is no default case, so a compiler that warns about unhandled enumerators can point at a
// newly added task. Until it gets its own case, such a task would be reported as "other".
QString aiTaskString(AiTask task)
{
    switch (task) {
    case AiTask::translateChunk: return QStringLiteral("translate_chunk");
    case AiTask::polishChunk: return QStringLiteral("polish_chunk");
    case AiTask::chapterTitles: return QStringLiteral("chapter_titles");
    case AiTask::novelMetadata: return QStringLiteral("novel_metadata");
    case AiTask::summary: return QStringLiteral("summary");
    case AiTask::speakerAttribution: return QStringLiteral("speaker_attribution");
    case AiTask::digest: return QStringLiteral("digest");
    case AiTask::recap: return QStringLiteral("recap");
    case AiTask::ask: return QStringLiteral("ask");
    case AiTask::codex: return QStringLiteral("codex");
    case AiTask::probe: return QStringLiteral("probe");
    case AiTask::other: break;
    }
    return QStringLiteral("other");
}

// Built on first use and kept for the rest of the program, so the returned reference stays valid.
// The initialiser is positional and most fields are strings: reordering AiProviderPreset's fields
// could swap values here and in the keyed list without a compile error.
const AiProviderPreset &hostedAiPreset()
{
    static const AiProviderPreset preset{QStringLiteral("ondrel"), QStringLiteral("Ondrel AI"), AiProviderKind::hosted,
                                         QString(), QStringLiteral("ondrel"), {QStringLiteral("ondrel")}, QString(),
                                         false};
    return preset;
}

const QList<AiProviderPreset> &keyedAiPresets()
{
    // Gemini has to stay first, since aiProviderById falls back to the first entry. Each default
    // model also appears in its own list of offered models; the custom entry has neither, and its
    // address comes from the reader's settings.
    static const QList<AiProviderPreset> presets{
        {QStringLiteral("gemini"), QStringLiteral("Google Gemini"), AiProviderKind::gemini,
         https(VELMORA_AI_GEMINI_HOST, "/v1beta"), QStringLiteral("gemini-2.5-flash"),
         {QStringLiteral("gemini-3.6-flash"), QStringLiteral("gemini-3.5-flash"), QStringLiteral("gemini-3.5-flash-lite"),
          QStringLiteral("gemini-3.1-flash-lite"), QStringLiteral("gemini-3.1-pro-preview"),
          QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-flash-lite"), QStringLiteral("gemini-2.5-pro")},
         https(VELMORA_AI_GEMINI_KEY_HOST, "/apikey"), false},
        {QStringLiteral("openai"), QStringLiteral("OpenAI"), AiProviderKind::openAiCompatible,
         https(VELMORA_AI_OPENAI_HOST, "/v1"), QStringLiteral("gpt-4o-mini"),
         {QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o")}, https(VELMORA_AI_OPENAI_KEY_HOST, "/api-keys"), false},
        {QStringLiteral("deepseek"), QStringLiteral("DeepSeek"), AiProviderKind::openAiCompatible,
         https(VELMORA_AI_DEEPSEEK_HOST, "/v1"), QStringLiteral("deepseek-chat"),
         {QStringLiteral("deepseek-chat"), QStringLiteral("deepseek-reasoner")},
         https(VELMORA_AI_DEEPSEEK_KEY_HOST, "/api_keys"), false},
        {QStringLiteral("openrouter"), QStringLiteral("OpenRouter"), AiProviderKind::openAiCompatible,
         https(VELMORA_AI_OPENROUTER_HOST, "/api/v1"), QStringLiteral("google/gemini-2.5-flash"),
         {QStringLiteral("google/gemini-2.5-flash"), QStringLiteral("google/gemini-2.5-flash-lite"),
          QStringLiteral("deepseek/deepseek-chat"), QStringLiteral("openai/gpt-4o-mini")},
         https(VELMORA_AI_OPENROUTER_HOST, "/keys"), false},
        {QStringLiteral("groq"), QStringLiteral("Groq"), AiProviderKind::openAiCompatible,
         https(VELMORA_AI_GROQ_HOST, "/openai/v1"), QStringLiteral("llama-3.3-70b-versatile"),
         {QStringLiteral("llama-3.3-70b-versatile"), QStringLiteral("llama-3.1-8b-instant")},
         https(VELMORA_AI_GROQ_KEY_HOST, "/keys"), false},
        {QStringLiteral("custom"), QStringLiteral("Custom (OpenAI-compatible)"), AiProviderKind::openAiCompatible,
         QString(), QString(), {}, QString(), true},
    };
    return presets;
}

AiProviderPreset aiProviderById(const QString &id)
{
    if (id == hostedAiPreset().id)
        return hostedAiPreset();
    for (const AiProviderPreset &preset : keyedAiPresets())
        if (preset.id == id)
            return preset;
    // The fallback is a copy, so clearing its models leaves the shared list as it was. It keeps
    // the Gemini id: a stored id of "foo" comes back as "gemini" with an empty model list.
    AiProviderPreset fallback = keyedAiPresets().first();
    fallback.models.clear();
    return fallback;
}

AiConfig AiConfig::withTask(AiTask t) const
{
    AiConfig copy = *this;
    copy.task = t;
    return copy;
}

// Keeps the task already set, so the two calls can be chained in either order.
AiConfig AiConfig::withJob(const QString &jobKey) const
{
    AiConfig copy = *this;
    copy.requestId = jobKey;
    return copy;
}

AiConfig buildAiConfig(const std::optional<QString> &apiKey, const ReaderPrefs &prefs)
{
    AiConfig config;
    config.preset = aiProviderById(prefs.aiProvider);
    // Hosted leaves before the key check: a key passed in is ignored, and apiKey and baseUrl stay
    // empty.
    if (config.preset.kind == AiProviderKind::hosted) {
        config.model = QStringLiteral("ondrel");
        return config;
    }
    if (!apiKey || apiKey->isEmpty())
        throw AiException(AiErrorKind::noKey);
    // The reader's address is trimmed before the slash test below, so "host/v1/ " ends up as
    // "host/v1".
    QString base = config.preset.customBaseUrl ? prefs.aiBaseUrl.trimmed() : config.preset.defaultBaseUrl;
    if (base.isEmpty())
        throw AiException(AiErrorKind::noKey); // a custom provider without an address is not set up
    // The preset's defaultModel is not filled in here: a blank or whitespace-only setting throws
    // noModel, even for a preset that has a default.
    const QString model = prefs.aiModel.trimmed();
    if (model.isEmpty())
        throw AiException(AiErrorKind::noModel);
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    config.apiKey = *apiKey;
    config.baseUrl = base;
    config.model = model;
    return config;
}

// Looks at the key alone. With a custom provider that has a key but no address, or with no model
// chosen, this answers true and buildAiConfig still throws. An unknown provider id counts as
// Gemini and so needs a key.
bool aiCanRun(const ReaderPrefs &prefs, const std::optional<QString> &apiKey)
{
    return aiProviderById(prefs.aiProvider).kind == AiProviderKind::hosted || (apiKey && !apiKey->isEmpty());
}
