#pragma once

#include "features/ai/domain/translation_digest.h"

// Chapter translation keeps a novel's digests going once the story companion has started them: a translation
// into the target language asks for a short digest appendix, and the chapter's chunk digests are stored as one
// digest of the stored translation (the text the story engine reads in that language).
class StoryTranslationDigests final : public TranslationDigests
{
public:
    QCoro::Task<bool> wanted(QString novelKey, QString lang, QString targetCode) override;
    QCoro::Task<> save(QString novelKey, int chapterIdx, QString lang, QString model,
                       QList<QList<ChapterDigest>> perChunk) override;
};
