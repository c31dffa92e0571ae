#pragma once

#include <QString>
#include <optional>

// How a translation is shown: instead of the source, or paragraph by paragraph beside it.
enum class TranslationLayout { replace, bilingual };
// Which engine processes a novel's chapter text.
enum class AiTextMode { translate, polish, google, device };

QString translationLayoutName(TranslationLayout layout);
// Unknown names give replace.
TranslationLayout translationLayoutFromName(const QString &name);
QString aiTextModeName(AiTextMode mode);
// Unknown names give translate.
AiTextMode aiTextModeFromName(const QString &name);
inline bool isBasicTextMode(AiTextMode mode) { return mode == AiTextMode::google || mode == AiTextMode::device; }
// The mode a stored one stands for on this device: there is no on-device engine here, so that one reads as
// translate; the web engine stays.
AiTextMode effectiveTextMode(AiTextMode stored);

inline constexpr int kInstructionsMaxLength = 800;

// A novel's (or book's) AI and translation settings; a novel without a novel_ai_prefs row has the defaults.
struct NovelAiSettings {
    bool autoTranslate = false;
    int autoTranslateAhead = 1; // chapters translated ahead while reading, 0 to 3
    TranslationLayout layout = TranslationLayout::replace;
    bool translationFirst = false;
    std::optional<bool> translateMetadata; // unset: the metadata switch follows autoTranslate
    bool glossary = true;
    AiTextMode textMode = AiTextMode::translate;
    QString instructions;

    bool metadataSwitchOn() const { return translateMetadata.value_or(autoTranslate); }
    bool hasInstructions() const { return !instructions.trimmed().isEmpty(); }
    bool operator==(const NovelAiSettings &) const = default;
};

// The language key of a novel's processed chapter text: "polish" when polishing, "<target>~google" or
// "<target>~device" for the free engines, else the target code.
QString aiBodyLang(const QString &targetCode, const NovelAiSettings &settings);
