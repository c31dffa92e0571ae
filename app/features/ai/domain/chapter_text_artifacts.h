#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class AppScope;

// What the AI area keeps of a chapter's text (summaries, polish, explanations). The reader drops it when the
// chapter's text is replaced; the AI area fills this, until then nothing is kept and nothing is dropped.
class AiCacheService
{
public:
    virtual ~AiCacheService() = default;
    static AiCacheService &instance();
    static std::unique_ptr<AiCacheService> create(AppScope &);
    virtual QCoro::Task<> deleteChapterTextArtifacts(QString /*novelKey*/, int /*idx*/) { co_return; }
    // Deletes one language's translations of a novel or book (family key): their rows, then the AI side files
    // of that language. Throws when the database or the files refuse.
    virtual QCoro::Task<> deleteTranslations(QString familyKey, QString language);
};

// The chapter translations the reader shows. A reloaded chapter's translation is forgotten so it is made again
// from the new text; the translation area fills this.
class AiTranslation
{
public:
    virtual ~AiTranslation() = default;
    static AiTranslation &instance();
    static std::unique_ptr<AiTranslation> create(AppScope &);
    virtual void forgetChapter(const QString &/*familyKey*/, int /*idx*/) {}
    // A language's translations were deleted: a reader open on that novel or book drops them from memory.
    virtual void forgetTranslations(const QString &/*familyKey*/, const QString &/*language*/) {}
};
