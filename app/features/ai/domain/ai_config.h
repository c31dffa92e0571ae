#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct ReaderPrefs;

// The purpose of an AI request; the hosted service receives it as "task".
enum class AiTask {
    translateChunk,
    polishChunk,
    chapterTitles,
    novelMetadata,
    summary,
    speakerAttribution,
    digest,
    recap,
    ask,
    codex,
    probe,
    other,
};
// "translate_chunk", "polish_chunk", ...
QString aiTaskString(AiTask task);

// Which client serves a preset.
enum class AiProviderKind { gemini, openAiCompatible, hosted };

struct AiProviderPreset {
    QString id;
    QString label;
    AiProviderKind kind = AiProviderKind::gemini;
    QString defaultBaseUrl; // no trailing slash; empty where none applies
    QString defaultModel;
    QStringList models;     // offered for choice, in display order; empty: the user types one
    QString keyPageUrl;
    bool customBaseUrl = false;

    bool operator==(const AiProviderPreset &) const = default;
};

// The maker's hosted preset (no key of the user's).
const AiProviderPreset &hostedAiPreset();
// The keyed presets in the order their stored keys are looked for: gemini, openai, deepseek, openrouter,
// groq, custom.
const QList<AiProviderPreset> &keyedAiPresets();
// The preset of a stored id; an unknown id gives the Gemini preset without offered models.
AiProviderPreset aiProviderById(const QString &id);

// One AI request's resolved configuration.
struct AiConfig {
    AiProviderPreset preset;
    QString apiKey;  // empty for the hosted preset
    QString baseUrl; // without a trailing slash; empty for the hosted preset
    QString model;   // trimmed; "ondrel" for the hosted preset
    AiTask task = AiTask::other;
    std::optional<QString> requestId; // the hosted service recognises a resent request by it

    AiConfig withTask(AiTask t) const;
    AiConfig withJob(const QString &jobKey) const;
    bool operator==(const AiConfig &) const = default;
};

// The configuration of the chosen provider with the given stored key (none: no key). Throws AiException
// noKey (no key, or a custom provider without an address) before noModel.
AiConfig buildAiConfig(const std::optional<QString> &apiKey, const ReaderPrefs &prefs);
// Whether AI can run: the hosted provider needs nothing, the others a non-empty key.
bool aiCanRun(const ReaderPrefs &prefs, const std::optional<QString> &apiKey);
