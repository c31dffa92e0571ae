/*
 * Stores saved words with their flashcard review state in the local database and hands rows back
 * as plain items. Each write takes the clock once, before its database job, and the job captures
 * its values by copy. Writes that depend on the stored row read it in the same transaction. A
 * grade goes from row to item, through the schedule, and back as a partial update; undo and reset
 * share that last step. Removal only marks a row, so the queries that show or count words have to
 * leave marked rows out.
 */
#include "features/dictionary/data/saved_words.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/saved_words_table.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QUuid>

namespace {

const QSet<QString> kTable{QStringLiteral("saved_words")};
// Live, not retired, and due (a word never reviewed has no due time and is always due).
const QString kDueFilter = QStringLiteral("deleted_at IS NULL AND box < 6 AND (due_at IS NULL OR due_at <= ?)");

// Rows are matched on the exact stored text, so saving, removing by word and the saved check must
// all pass through this. It is milder than normalizeHeadword(): "Running!" becomes "running!"
// here, with the mark kept.
QString headword(const QString &word)
{
    return word.trimmed().toLower();
}

QDateTime now()
{
    return AppScope::instance().clock().now();
}

QList<SavedWordItem> items(const QList<SavedWordLocal> &rows)
{
    QList<SavedWordItem> out;
    out.reserve(rows.size());
    for (const SavedWordLocal &row : rows)
        out.append(SavedWordItem::of(row));
    return out;
}

// Carries just the review columns and the sync stamp. The item's word, definition and context are
// not copied, which lets resetProgress() pass an item that is blank except for its id. An unset
// due or review time is handed on as an empty Value, the form save() uses to clear `deleted_at`.
SavedWordsCompanion srsChange(const SavedWordItem &item, const QDateTime &at)
{
    SavedWordsCompanion c;
    c.box = Value<qint64>(item.box);
    c.dueAt = Value<QDateTime>(item.dueAt);
    c.reviewCount = Value<qint64>(item.reviewCount);
    c.correctCount = Value<qint64>(item.correctCount);
    c.lastReviewedAt = Value<QDateTime>(item.lastReviewedAt);
    c.clientUpdatedAt = Value<QDateTime>(at.toUTC());
    return c;
}

} // namespace

SavedWordItem SavedWordItem::of(const SavedWordLocal &row)
{
    SavedWordItem i;
    i.id = row.id;
    i.word = row.word;
    i.lang = row.lang;
    i.phonetic = row.phonetic;
    i.partOfSpeech = row.partOfSpeech;
    i.definition = row.definition;
    i.entriesJson = row.entriesJson;
    i.novelKey = row.novelKey;
    // A row without a chapter leaves the field unset, which keeps it distinct from chapter index
    // 0.
    if (row.chapterIdx)
        i.chapterIdx = int(*row.chapterIdx);
    i.contextSentence = row.contextSentence;
    i.createdAt = row.createdAt;
    i.box = int(row.box);
    i.dueAt = row.dueAt;
    i.reviewCount = int(row.reviewCount);
    i.correctCount = int(row.correctCount);
    i.lastReviewedAt = row.lastReviewedAt;
    return i;
}

// The schedule is worked out from the box before the grade, and this item stays unchanged. With 4
// reviews and 3 correct, `again` gives 5 and 3, any other grade 5 and 4.
SavedWordItem SavedWordItem::graded(FlashcardGrade grade, const QDateTime &at) const
{
    const SrsSchedule s = nextSchedule(box, grade, at);
    return withSrs(s.box, correctCount + (grade == FlashcardGrade::again ? 0 : 1), s.dueAt, at, reviewCount + 1);
}

// An empty due or review time clears the old one; it does not mean "keep". The two times share a
// type, as do the three numbers, so swapped arguments would still compile.
SavedWordItem SavedWordItem::withSrs(int newBox, int newCorrect, std::optional<QDateTime> newDue,
                                     std::optional<QDateTime> newLastReviewed, int newReviewCount) const
{
    SavedWordItem copy = *this;
    copy.box = newBox;
    copy.correctCount = newCorrect;
    copy.dueAt = std::move(newDue);
    copy.lastReviewedAt = std::move(newLastReviewed);
    copy.reviewCount = newReviewCount;
    return copy;
}

SavedWordActions &SavedWordActions::instance()
{
    return AppScope::instance().get<SavedWordActions>();
}

std::unique_ptr<SavedWordActions> SavedWordActions::create(AppScope &)
{
    return std::make_unique<SavedWordActions>();
}

// A database given to the constructor is used but not owned. Without one, the shared database is
// asked for on each call and not stored.
AppDatabase &SavedWordActions::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

// Inserts the word or updates its row; a blank word writes nothing. The language is stored and
// compared as passed, so "en" and "en-US" make separate rows. Arguments are taken by value because
// the coroutine can resume after the caller's own are gone.
QCoro::Task<> SavedWordActions::save(QString lang, DictionaryResult result, QString word, QString novelKey,
                                     std::optional<int> chapterIdx, QString contextSentence)
{
    const QString w = headword(word);
    if (w.isEmpty())
        co_return;
    const QDateTime at = now();
    SavedWordsCompanion c = SavedWordsCompanion::insert(w, at);
    c.lang = Value<QString>(lang);
    c.phonetic = Value<QString>(result.primaryPhonetic());
    c.partOfSpeech = Value<QString>(result.primaryPartOfSpeech());
    c.definition = Value<QString>(result.primaryDefinition());
    c.entriesJson = Value<QString>(result.toEntriesJson());
    // On a repeat save these replace what the row held, so a call without a novel key or sentence
    // overwrites the earlier ones.
    c.novelKey = Value<QString>(novelKey);
    c.chapterIdx = chapterIdx ? Value<qint64>(qint64(*chapterIdx)) : Value<qint64>(std::nullopt);
    c.contextSentence = Value<QString>(contextSentence);
    c.clientUpdatedAt = Value<QDateTime>(at.toUTC());
    // The query below also finds removed rows, and clearing the mark is what brings such a row
    // back.
    c.deletedAt = Value<QDateTime>(std::nullopt);
    // Search and write share one transaction, so that the choice between insert and update still
    // holds when the write happens. The lambda is mutable because it completes its own copy of the
    // companion.
    auto writing = db().runInTransaction([c, w, lang](SqlConnection &conn) mutable {
        const SavedWordsTable table;
        const QList<SavedWordLocal> rows = conn.selectRows(
            table, QStringLiteral("SELECT * FROM saved_words WHERE word = ? AND lang = ? LIMIT 1"), {sqlText(w), sqlText(lang)});
        if (rows.isEmpty()) {
            c.uuid = Value<QString>(QUuid::createUuid().toString(QUuid::WithoutBraces));
            conn.insert(table.insert(c));
            return;
        }
        const SavedWordLocal &existing = rows.first();
        // A word saved again keeps when it was first saved, its identity and its review state.
        c.createdAt = Value<QDateTime>(existing.createdAt);
        // A stored uuid is kept; a row that has none is given one on this occasion.
        c.uuid = Value<QString>(existing.uuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : existing.uuid);
        conn.execute(table.update(c, SqlFilter::equals(table.id(), SqlValue(existing.id))));
    });
    co_await writing;
}

// Marks the row and stamps it for the sync. Removing the same id again renews both times, whereas
// removeByWord() passes over rows already marked.
QCoro::Task<> SavedWordActions::remove(qint64 id)
{
    const QDateTime at = now();
    auto writing = db().run([id, at](SqlConnection &conn) {
        conn.execute(QStringLiteral("UPDATE saved_words SET deleted_at = ?, client_updated_at = ? WHERE id = ?"),
                     {FieldCodec::toSql(at), FieldCodec::toSql(at.toUTC()), SqlValue(id)});
    });
    co_await writing;
}

QCoro::Task<> SavedWordActions::removeByWord(QString word, QString lang)
{
    const QDateTime at = now();
    auto writing = db().run([w = headword(word), lang, at](SqlConnection &conn) {
        conn.execute(QStringLiteral("UPDATE saved_words SET deleted_at = ?, client_updated_at = ? "
                                    "WHERE word = ? AND lang = ? AND deleted_at IS NULL"),
                     {FieldCodec::toSql(at), FieldCodec::toSql(at.toUTC()), sqlText(w), sqlText(lang)});
    });
    co_await writing;
}

// The row is read again inside the transaction, so the new box and counts build on what is stored
// and not on an item a screen may have held for a while. An unknown id changes nothing.
QCoro::Task<> SavedWordActions::grade(qint64 id, FlashcardGrade grade)
{
    const QDateTime at = now();
    auto writing = db().runInTransaction([id, grade, at](SqlConnection &conn) {
        const SavedWordsTable table;
        const QList<SavedWordLocal> rows =
            conn.selectRows(table, QStringLiteral("SELECT * FROM saved_words WHERE id = ?"), {SqlValue(id)});
        if (rows.isEmpty())
            return;
        const SavedWordItem next = SavedWordItem::of(rows.first()).graded(grade, at);
        conn.execute(table.update(srsChange(next, at), SqlFilter::equals(table.id(), SqlValue(id))));
    });
    co_await writing;
}

// The old review state is written with the present time as its sync stamp, so the undo is recorded
// as a new change. Grades given since the item was read are overwritten.
QCoro::Task<> SavedWordActions::restoreSrs(SavedWordItem item)
{
    const QDateTime at = now();
    auto writing = db().runInTransaction([item, at](SqlConnection &conn) {
        const SavedWordsTable table;
        conn.execute(table.update(srsChange(item, at), SqlFilter::equals(table.id(), SqlValue(item.id))));
    });
    co_await writing;
}

// A default item has box 0, zero counts and no times, so the word counts as never reviewed and is
// due at once.
QCoro::Task<> SavedWordActions::resetProgress(qint64 id)
{
    SavedWordItem cleared;
    cleared.id = id;
    auto writing = restoreSrs(cleared);
    co_await writing;
}

// Values are bound in the order of the question marks: the filter's time first, then the limit.
// Words without a due time lead because the database sorts NULL lowest; after them, one due
// yesterday in box 2 comes before one due today in box 1.
QCoro::Task<QList<SavedWordItem>> SavedWordActions::dueFlashcards(int limit)
{
    const QDateTime at = now();
    auto reading = db().run([at, limit](SqlConnection &conn) {
        return items(conn.selectRows(SavedWordsTable(),
                                     QStringLiteral("SELECT * FROM saved_words WHERE ") + kDueFilter
                                         + QStringLiteral(" ORDER BY due_at ASC, box ASC LIMIT ?"),
                                     {FieldCodec::toSql(at), SqlValue(qint64(limit))}));
    });
    const QList<SavedWordItem> due = co_await reading;
    co_return due;
}

// The id settles the order of words saved at the same moment. A word saved again after removal
// keeps its first creation time, so it returns to its old place and not to the top.
std::unique_ptr<QueryWatcher<QList<SavedWordItem>>> SavedWordActions::watchList(QObject *parent)
{
    return db().watch<QList<SavedWordItem>>(
        kTable,
        [](SqlConnection &conn) {
            return items(conn.selectRows(SavedWordsTable(), QStringLiteral("SELECT * FROM saved_words WHERE deleted_at IS "
                                                                           "NULL ORDER BY created_at DESC, id DESC")));
        },
        parent);
}

// The time is captured once: with a watcher made at 10:00, a word due at 10:05 stays uncounted
// even if the query runs again at 10:10. A fresh count needs a new watcher.
std::unique_ptr<QueryWatcher<int>> SavedWordActions::watchDueCount(QObject *parent)
{
    const QDateTime at = now();
    return db().watch<int>(
        kTable,
        [at](SqlConnection &conn) {
            return sqlValueText(conn.selectValue(QStringLiteral("SELECT COUNT(*) FROM saved_words WHERE ") + kDueFilter,
                                                 {FieldCodec::toSql(at)}))
                .toInt();
        },
        parent);
}

// The word is normalised once, when the watcher is made. One matching row is enough, and a removed
// word counts as not saved.
std::unique_ptr<QueryWatcher<bool>> SavedWordActions::watchIsSaved(QString word, QString lang, QObject *parent)
{
    return db().watch<bool>(
        kTable,
        [w = headword(word), lang](SqlConnection &conn) {
            return !conn.select(QStringLiteral("SELECT 1 FROM saved_words WHERE word = ? AND lang = ? AND deleted_at IS NULL LIMIT 1"),
                                {sqlText(w), sqlText(lang)})
                        .isEmpty();
        },
        parent);
}
