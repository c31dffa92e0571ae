#pragma once

#include "features/dictionary/domain/dictionary_model.h"
#include "features/dictionary/domain/review_schedule.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;
struct SavedWordLocal;
template <class T>
class QueryWatcher;

// A saved word as screens see it (the sync columns left out).
struct SavedWordItem {
    qint64 id = 0;
    QString word;
    QString lang;
    QString phonetic;
    QString partOfSpeech;
    QString definition;
    QString entriesJson;
    QString novelKey;
    std::optional<int> chapterIdx;
    QString contextSentence;
    QDateTime createdAt;
    int box = 0;
    std::optional<QDateTime> dueAt;
    int reviewCount = 0;
    int correctCount = 0;
    std::optional<QDateTime> lastReviewedAt;

    static SavedWordItem of(const SavedWordLocal &row);
    // The item after a grade at `now`: the new box and due time, one more review (and correct unless again).
    SavedWordItem graded(FlashcardGrade grade, const QDateTime &now) const;
    SavedWordItem withSrs(int box, int correctCount, std::optional<QDateTime> dueAt,
                          std::optional<QDateTime> lastReviewedAt, int reviewCount) const;
    bool operator==(const SavedWordItem &) const = default;
};

// The vocabulary's writes on `saved_words`. Words are stored trimmed and lower-cased, one row per word and
// language; a removed word keeps its row as a tombstone, and saving it again revives it with its review state.
// Every write stamps `client_updated_at` (UTC) for the account sync. A scope service.
class SavedWordActions
{
public:
    explicit SavedWordActions(AppDatabase *db = nullptr) : m_db(db) {}
    static SavedWordActions &instance();
    static std::unique_ptr<SavedWordActions> create(AppScope &);

    QCoro::Task<> save(QString lang, DictionaryResult result, QString word, QString novelKey = {},
                       std::optional<int> chapterIdx = std::nullopt, QString contextSentence = {});
    QCoro::Task<> remove(qint64 id);
    QCoro::Task<> removeByWord(QString word, QString lang);
    QCoro::Task<> grade(qint64 id, FlashcardGrade grade);
    QCoro::Task<> resetProgress(qint64 id);
    // Writes back the review state of an item read before a grade (the review's undo).
    QCoro::Task<> restoreSrs(SavedWordItem item);

    // The due words (never reviewed first, then by due time and box), at most `limit`, read once.
    QCoro::Task<QList<SavedWordItem>> dueFlashcards(int limit = 40);

    // Watched queries; each watcher belongs to `parent`.
    std::unique_ptr<QueryWatcher<QList<SavedWordItem>>> watchList(QObject *parent = nullptr);
    // The number of due words at `now`, fixed when the watcher is made.
    std::unique_ptr<QueryWatcher<int>> watchDueCount(QObject *parent = nullptr);
    std::unique_ptr<QueryWatcher<bool>> watchIsSaved(QString word, QString lang, QObject *parent = nullptr);

private:
    AppDatabase &db();
    AppDatabase *m_db;
};
