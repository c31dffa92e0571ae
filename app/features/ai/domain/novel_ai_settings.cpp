/*
 * Turns the layout and text mode settings into stored names and back, and builds the language key
 * that a novel's processed text goes by.
 */
#include "features/ai/domain/novel_ai_settings.h"

#include "features/ai/domain/target_language.h"

QString translationLayoutName(TranslationLayout layout)
{
    return layout == TranslationLayout::bilingual ? QStringLiteral("bilingual") : QStringLiteral("replace");
}

TranslationLayout translationLayoutFromName(const QString &name)
{
    return name == QLatin1String("bilingual") ? TranslationLayout::bilingual : TranslationLayout::replace;
}

QString aiTextModeName(AiTextMode mode)
{
    switch (mode) {
    case AiTextMode::polish: return QStringLiteral("polish");
    case AiTextMode::google: return QStringLiteral("google");
    case AiTextMode::device: return QStringLiteral("device");
    case AiTextMode::translate: break;
    }
    return QStringLiteral("translate");
}

AiTextMode aiTextModeFromName(const QString &name)
{
    // Compares against aiTextModeName, so both directions share one spelling. A new mode has to
    // join this list, or its name reads back as translate.
    for (AiTextMode mode : {AiTextMode::polish, AiTextMode::google, AiTextMode::device})
        if (name == aiTextModeName(mode))
            return mode;
    return AiTextMode::translate;
}

AiTextMode effectiveTextMode(AiTextMode stored)
{
    return stored == AiTextMode::device ? AiTextMode::translate : stored;
}

QString aiBodyLang(const QString &targetCode, const NovelAiSettings &settings)
{
    // Polishing drops the target code, since the text stays in its own language. The mode is used
    // as given, without effectiveTextMode: target "fr" with device gives "fr~device".
    switch (settings.textMode) {
    case AiTextMode::polish: return QStringLiteral("polish");
    case AiTextMode::google: return basicBodyLang(QStringLiteral("google"), targetCode);
    case AiTextMode::device: return basicBodyLang(QStringLiteral("device"), targetCode);
    case AiTextMode::translate: break;
    }
    return targetCode;
}
