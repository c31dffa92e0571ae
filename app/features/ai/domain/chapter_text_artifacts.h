#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class AppScope;

// Every text an AI provider or a free translator made for a novel, kept so it is never asked for twice:
// chapter translations (side files next to the chapter text, the row holding the path), summaries, translated
// chapter titles, speaker maps and the novel's translated title and synopsis (in the row). One row per novel,
// chapter (-1 for the whole novel), kind and language key; every write is an upsert on that key. The story
// companion's kinds share the table and are never touched here. No state; database and file failures reach
// the caller. A scope service, replaceable in tests.
class AiCacheService
{
public:
    virtual ~AiCacheService() = default;
    static AiCacheService &instance();
    static std::unique_ptr<AiCacheService> create(AppScope &);

    // The translation, none when there is none; a row whose side file is missing or empty is deleted.
    virtual QCoro::Task<std::optional<QString>> getTranslation(QString novelKey, int idx, QString lang);
    // The side file first (written whole, then renamed), then the row: a crash leaves a file without a row,
    // never a row without a file. Throws StorageError for a language key that is no file name.
    virtual QCoro::Task<> putTranslation(QString novelKey, int idx, QString lang, QString model, QString text);
    // The row (in a transaction), then its side file.
    virtual QCoro::Task<> deleteTranslation(QString novelKey, int idx, QString lang);
    // Deletes one language's translations of a novel or book (family key): their rows, their side files, then
    // any side file of that language left behind; a reader open on it forgets them. The rows deleted.
    virtual QCoro::Task<int> deleteTranslations(QString familyKey, QString language);
    // The chapters translated into the language (side files not opened).
    virtual QCoro::Task<QSet<int>> translatedChapterIndexes(QString novelKey, QString lang);

    virtual QCoro::Task<std::optional<QString>> getSummary(QString novelKey, int idx, QString lang);
    virtual QCoro::Task<> putSummary(QString novelKey, int idx, QString lang, QString model, QString summary);

    virtual QCoro::Task<> putChapterTitle(QString novelKey, int idx, QString lang, QString model, QString sourceHash,
                                          QString title);
    // Translated titles of those chapters; with `sourceHashByIdx`, a title stored with another (non-empty)
    // fingerprint than its chapter's entry is left out.
    virtual QCoro::Task<QHash<int, QString>> getChapterTitles(QString novelKey, QList<int> indexes, QString lang,
                                                              std::optional<QHash<int, QString>> sourceHashByIdx = {});
    virtual QCoro::Task<> deleteChapterTitle(QString novelKey, int idx, QString lang);

    // "novel_title" or "novel_synopsis", stored at chapter -1.
    virtual QCoro::Task<> putNovelText(QString novelKey, QString kind, QString lang, QString model, QString sourceHash,
                                       QString text);
    virtual QCoro::Task<std::optional<QString>> getNovelText(QString novelKey, QString kind, QString lang,
                                                             QString expectedHash);

    virtual QCoro::Task<> putSpeakerMap(QString novelKey, int idx, QString lang, QString model, QString sourceHash,
                                        QString encoded);
    // Only with exactly the expected fingerprint.
    virtual QCoro::Task<std::optional<QString>> getSpeakerMap(QString novelKey, int idx, QString lang,
                                                              QString expectedHash);

    // After the chapter's own text changed: its translations, summaries and speaker maps in every language, and
    // their side files. Titles and the novel's rows stay. The rows deleted.
    virtual QCoro::Task<int> deleteChapterTextArtifacts(QString novelKey, int idx);
};

// A stored fingerprint belongs to the expected source when it is empty (stored without one) or equal.
bool aiSourceHashMatches(const QString &expected, const QString &stored);

// The chapter translations of the open readers. A reloaded chapter's translation is forgotten so it is made
// again from the new text; the translation controllers register here.
class AiTranslations
{
public:
    virtual ~AiTranslations() = default;
    static AiTranslations &instance();
    static std::unique_ptr<AiTranslations> create(AppScope &);
    virtual void forgetChapter(const QString &/*familyKey*/, int /*idx*/) {}
    // A language's translations were deleted: a reader open on that novel or book drops them from memory.
    virtual void forgetTranslations(const QString &/*familyKey*/, const QString &/*language*/) {}
};
