/*
 * Merges a sync answer into the local novels, reading progress, highlights and bookmarks, then
 * passes the same answer on to the book and customisation appliers. applyLibrarySections reads its
 * four sections first and feeds their entries to one Apply object, in the order library, progress,
 * highlights, bookmarks. Progress and marks are settled by comparing change stamps in whole
 * seconds, so a newer local change stays for the next push, while novels are merged field by
 * field. Along the way Apply collects the novels that gained chapters, split into growths to
 * report and finished ones to catch up. The outcome is taken out before the customisation step,
 * which may add to the catch-up list.
 */
#include "features/auth/data/library_sync_apply.h"

#include "core/database/sql_connection.h"
#include "core/database/tables/string_list_converter.h"
#include "core/logging/log.h"
#include "core/state/novel_key.h"
#include "features/auth/data/customization_sync.h"
#include "features/auth/data/sync_wire.h"
#include "features/books/seams/book_reader_links.h"

#include <QHash>
#include <cmath>

namespace {

const QString kLibrarySyncApplyTag = QStringLiteral("LibrarySync");
// Marks a key as belonging to a book; what follows the prefix is the book_key of user_books, so
// "book:abc" is looked up as "abc".
const QString kBookPrefix = QStringLiteral("book:");

using namespace SyncWire;

// An absent text becomes SQL NULL, which the COALESCE updates below read as "keep the stored
// value".
SqlValue optionalText(const std::optional<QString> &text)
{
    return text ? sqlText(*text) : sqlNull();
}

SqlValue optionalSecs(const std::optional<QDateTime> &time)
{
    return time ? sqlInt(time->toSecsSinceEpoch()) : sqlNull();
}

// Used for log lines alone; an absent stamp is printed as "null".
QString stampText(const std::optional<qint64> &secs)
{
    return secs ? SyncWire::text(QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC)) : QStringLiteral("null");
}

// A novel key given as something other than text cannot be matched to anything: the answer is refused.
QString requiredKey(const QJsonObject &entry, const char *section)
{
    // A missing or null key comes back as an empty string, which callers skip, while a number such
    // as 42 throws and ends the whole apply.
    const QJsonValue key = entry.value(QLatin1String("novel_key"));
    if (!key.isUndefined() && !key.isNull() && !key.isString())
        throw SyncFormatError(std::string("a ") + section + " entry's novel_key is not text");
    return key.toString().trimmed();
}

// Serves a single answer: the mark indexes it caches mirror the tables from their first load on,
// so other code must not change highlights or bookmarks while it is in use. Connection and context
// are held by reference and have to outlive it.
class Apply
{
public:
    Apply(SqlConnection &conn, const SyncApplyContext &context) : m_conn(conn), m_context(context) {}

    // No stamps are compared here: a deletion in the answer wins over whatever the local row
    // holds. A key that is not stored deletes nothing.
    void tombstone(const QString &key)
    {
        logLine(kLibrarySyncApplyTag, QStringLiteral("tombstone — dropping local ") + key);
        m_conn.execute(QStringLiteral("DELETE FROM novels WHERE novel_key = ?"), {key});
    }

    // Inserts an unknown novel whole, or merges the entry into the stored row. The row is read
    // before the UPDATE because the chapter difference, the later read time and the finished check
    // all need the old values.
    void upsertNovel(const QString &key, const QJsonObject &entry)
    {
        const QList<SqlRow> rows = m_conn.select(
            QStringLiteral("SELECT title, chapter_count, status, custom_status, last_read_at FROM novels WHERE novel_key = ?"),
            {key});
        const std::optional<QDateTime> lastRead = date(entry.value(QLatin1String("last_read_at")));
        const QJsonValue tagsValue = entry.value(QLatin1String("tags"));
        if (rows.isEmpty()) {
            // A novel seen for the first time starts with new_chapter_count 0 and reports no
            // growth: its whole chapter list is new here, so there is no earlier count to compare
            // with. Without a usable added_at it counts as added now, and without a last_read_at
            // it gets 0.
            const std::optional<QDateTime> added = date(entry.value(QLatin1String("added_at")));
            m_conn.execute(
                QStringLiteral("INSERT INTO novels (novel_key, title, author, cover_url, cdn_cover_url, source_url, synopsis, "
                               "chapter_count, new_chapter_count, status, tags, added_at, last_read_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)"),
                {key, string(entry.value(QLatin1String("title"))), string(entry.value(QLatin1String("author"))),
                 string(entry.value(QLatin1String("cover_url"))), optionalText(nullableString(entry.value(QLatin1String("cdn_cover_url")))),
                 string(entry.value(QLatin1String("source_url"))), string(entry.value(QLatin1String("synopsis"))),
                 sqlInt(integer(entry.value(QLatin1String("chapter_count"))).value_or(0)),
                 string(entry.value(QLatin1String("status")), QStringLiteral("ongoing")),
                 StringListConverter::toSql(tags(tagsValue)),
                 sqlInt(added.value_or(m_context.nowUtc).toSecsSinceEpoch()), sqlInt(lastRead ? lastRead->toSecsSinceEpoch() : 0)});
            return;
        }
        const SqlRow &row = rows.first();
        const qint64 localCount = intColumn(row.value(u"chapter_count")).value_or(0);
        // Only a real integer above the stored count raises it: a lower count or a count given as text
        // says nothing about new chapters.
        const QJsonValue countValue = entry.value(QLatin1String("chapter_count"));
        // With 120 stored, an incoming 125 sets this to 125; 120, 118, 125.5 or the text "125"
        // leave it empty, and the stored count then stays as it is.
        std::optional<qint64> raised;
        if (countValue.isDouble() && std::trunc(countValue.toDouble()) == countValue.toDouble()
            && qint64(countValue.toDouble()) > localCount)
            raised = qint64(countValue.toDouble());
        const std::optional<qint64> localLastRead = intColumn(row.value(u"last_read_at"));
        // The read time moves forward only, so an answer that lags behind this device cannot set
        // it back.
        const bool laterRead = lastRead && (!localLastRead || lastRead->toSecsSinceEpoch() > *localLastRead);
        // Absent fields are bound as NULL and COALESCE keeps the column. new_chapter_count is
        // added to rather than replaced, so unseen chapters from earlier answers still count: with
        // 2 waiting, a rise from 120 to 125 makes 7. Tags are replaced when the entry carries an
        // array, an empty one included.
        m_conn.execute(
            QStringLiteral("UPDATE novels SET title = COALESCE(?, title), author = COALESCE(?, author), "
                           "cover_url = COALESCE(?, cover_url), cdn_cover_url = COALESCE(?, cdn_cover_url), "
                           "source_url = COALESCE(?, source_url), status = COALESCE(?, status), "
                           "synopsis = COALESCE(?, synopsis), chapter_count = COALESCE(?, chapter_count), "
                           "new_chapter_count = new_chapter_count + ?, last_read_at = COALESCE(?, last_read_at), "
                           "tags = COALESCE(?, tags) WHERE novel_key = ?"),
            {optionalText(nullableString(entry.value(QLatin1String("title")))),
             optionalText(nullableString(entry.value(QLatin1String("author")))),
             optionalText(nullableString(entry.value(QLatin1String("cover_url")))),
             optionalText(nullableString(entry.value(QLatin1String("cdn_cover_url")))),
             optionalText(nullableString(entry.value(QLatin1String("source_url")))),
             optionalText(nullableString(entry.value(QLatin1String("status")))),
             optionalText(nullableString(entry.value(QLatin1String("synopsis")))),
             raised ? sqlInt(*raised) : sqlNull(), sqlInt(raised ? *raised - localCount : 0),
             laterRead ? sqlInt(lastRead->toSecsSinceEpoch()) : sqlNull(),
             tagsValue.isArray() ? sqlText(StringListConverter::toSql(tags(tagsValue))) : sqlNull(), key});
        if (!raised)
            return;
        // Finished as the user sees it (their own status first).
        const QString customStatus = textColumn(row.value(u"custom_status")).trimmed();
        // Both values come from the row as read before the UPDATE, so a status arriving in this
        // same entry does not influence the choice. A blank custom_status falls back to the
        // novel's own status.
        const QString status = customStatus.isEmpty() ? textColumn(row.value(u"status")) : customStatus;
        const qint64 added = *raised - localCount;
        if (status == QLatin1String("completed")) {
            logLine(kLibrarySyncApplyTag, QStringLiteral("%1: +%2 chapters on a finished novel — catching up silently")
                              .arg(key, QString::number(added)));
            m_outcome.catchUps << key;
            return;
        }
        // Carries the number of added chapters and the new total, for example 5 and 125, with the
        // title stored before this entry.
        m_outcome.growths.append({key, textColumn(row.value(u"title")), added, *raised});
    }

    // Decides in steps whether the answer's reading position replaces the local one: an open
    // reader keeps its own, an unsent local position that differs is kept, then the newer stamp
    // wins. On equal stamps the answer is applied.
    void progress(const QJsonObject &entry)
    {
        const QString key = requiredKey(entry, "progress");
        if (key.isEmpty())
            return;
        if (m_context.heldKeys.contains(key)) {
            logLine(kLibrarySyncApplyTag, QStringLiteral("progress for %1 — reader open, left to it").arg(key));
            return;
        }
        const std::optional<QDateTime> clientStamp = stamp(entry.value(QLatin1String("client_updated_at")));
        const std::optional<QDateTime> serverTime = stamp(entry.value(QLatin1String("updated_at")));
        // The client stamp tells when the position was changed and is preferred for comparing; the
        // service's time stands in when it is missing. serverTime is kept apart because it is also
        // what synced_at records.
        const std::optional<QDateTime> serverStamp = clientStamp ? clientStamp : serverTime;
        if (!serverStamp) {
            logLine(kLibrarySyncApplyTag, QStringLiteral("progress for %1 missing timestamps (keys=%2) — skip")
                              .arg(key, entry.keys().join(QLatin1Char(','))));
            return;
        }
        const qint64 chapter = integer(first(entry, {"chapter_index", "chapter_idx", "chapterIdx"})).value_or(0);
        const double scroll = real(first(entry, {"scroll_percent", "scrollPercent"})).value_or(0.0);
        const qint64 serverSecs = serverStamp->toSecsSinceEpoch();
        logLine(kLibrarySyncApplyTag, QStringLiteral("progress for %1 — server ch=%2 scroll=%3 clientTs=%4 serverTs=%5")
                          .arg(key, QString::number(chapter), QString::number(scroll, 'f', 3), SyncWire::text(*serverStamp),
                               serverTime ? SyncWire::text(*serverTime) : QStringLiteral("null")));
        const QList<SqlRow> rows = m_conn.select(
            QStringLiteral("SELECT chapter_idx, scroll_percent, client_updated_at, synced_at FROM reading_progress WHERE novel_key = ?"),
            {key});
        std::optional<qint64> localStamp;
        if (!rows.isEmpty()) {
            const SqlRow &row = rows.first();
            localStamp = intColumn(row.value(u"client_updated_at"));
            const std::optional<qint64> synced = intColumn(row.value(u"synced_at"));
            // A local write counts as sent once synced_at has reached its stamp. Changed at 1000
            // and synced at 990 is unsent; synced at 1003 is sent. A row without a local stamp is
            // not treated as unsent.
            const bool unsynced = localStamp && (!synced || *synced < *localStamp);
            const qint64 localChapter = intColumn(row.value(u"chapter_idx")).value_or(0);
            const double localScroll = realColumn(row.value(u"scroll_percent"));
            // The tolerance keeps rounding in the scroll value from looking like a different
            // position.
            const bool differs = localChapter != chapter || std::abs(localScroll - scroll) > 0.0001;
            // This comes before the stamp comparison on purpose: an unsent position at 1000 is
            // kept even against an answer stamped 1005, so that it still reaches the push. When
            // both sides hold the same position nothing can be lost, and the stamps decide.
            if (unsynced && differs) {
                logLine(kLibrarySyncApplyTag, QStringLiteral("progress for %1 — local has an un-synced write (ch=%2 scroll=%3) differing "
                                             "from server (ch=%4); keeping local for pushBatch")
                                  .arg(key, QString::number(localChapter), QString::number(localScroll, 'f', 3),
                                       QString::number(chapter)));
                return;
            }
        }
        if (localStamp && *localStamp > serverSecs) {
            logLine(kLibrarySyncApplyTag, QStringLiteral("progress for %1 — local newer (local=%2 server=%3) — keeping local")
                              .arg(key, stampText(localStamp), SyncWire::text(*serverStamp)));
            return;
        }
        logLine(kLibrarySyncApplyTag, QStringLiteral("progress for %1 — applying server (existed=%2 localTs=%3 serverTs=%4)")
                          .arg(key, rows.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"), stampText(localStamp),
                               SyncWire::text(*serverStamp)));
        // client_updated_at takes the answer's stamp, not the present time, so later comparisons
        // use the moment of the change; updated_at holds the time of this apply. If the answer has
        // no updated_at, COALESCE keeps the earlier synced_at instead of clearing it.
        m_conn.execute(
            QStringLiteral("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at, client_updated_at, "
                           "synced_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(novel_key) DO UPDATE SET "
                           "chapter_idx = excluded.chapter_idx, scroll_percent = excluded.scroll_percent, "
                           "updated_at = excluded.updated_at, client_updated_at = excluded.client_updated_at, "
                           "synced_at = COALESCE(excluded.synced_at, reading_progress.synced_at)"),
            {key, sqlInt(chapter), sqlReal(scroll), sqlInt(m_context.nowUtc.toSecsSinceEpoch()), sqlInt(serverSecs),
             optionalSecs(serverTime)});
    }

    void highlight(const QJsonObject &entry) { mark(entry, m_highlights, true); }
    void bookmark(const QJsonObject &entry) { mark(entry, m_bookmarks, false); }

    // Moves the result out, so it has to be the last call on this object.
    SyncApplyOutcome take() { return std::move(m_outcome); }

private:
    // What mark() needs to know of a stored row to settle a conflict without querying again: the
    // row id, the stamp of its last change and the time it was last synced, both in seconds.
    struct LocalMark {
        qint64 id = 0;
        std::optional<qint64> clientStamp;
        std::optional<qint64> synced;
    };
    // The flag is separate from the map because an empty table also leaves the map empty and would
    // otherwise be read again for each entry.
    struct MarkIndex {
        bool loaded = false;
        QHash<QString, LocalMark> byUuid;
    };

    // The marks are looked up by uuid once per apply: the tables have no index on it, so a lookup per
    // entry would read the whole table every time.
    MarkIndex &load(MarkIndex &index, const QString &table)
    {
        if (index.loaded)
            return index;
        index.loaded = true;
        // The table name cannot be a bound parameter, so it is joined into the text; mark() passes
        // one of two fixed names. Rows with a blank uuid are left out and can therefore not be
        // matched by an incoming mark.
        auto statement = m_conn.prepare(QStringLiteral("SELECT id, uuid, client_updated_at, synced_at FROM ") + table
                                        + QStringLiteral(" WHERE uuid <> ''"));
        while (statement->step()) {
            LocalMark mark;
            mark.id = intColumn(statement->column(0)).value_or(0);
            mark.clientStamp = intColumn(statement->column(2));
            mark.synced = intColumn(statement->column(3));
            index.byUuid.insert(textColumn(statement->column(1)), mark);
        }
        return index;
    }

    // Gives nothing both when the book is not stored and when its text_rev is NULL; the comparison
    // in mark() treats the two alike.
    std::optional<QString> bookTextRev(const QString &bookKey)
    {
        const QList<SqlRow> rows = m_conn.select(QStringLiteral("SELECT text_rev FROM user_books WHERE book_key = ?"), {bookKey});
        if (rows.isEmpty() || isSqlNull(rows.first().value(u"text_rev")))
            return std::nullopt;
        return textColumn(rows.first().value(u"text_rev"));
    }

    // Shared path for highlights and bookmarks. Entries without a uuid or without any usable stamp
    // are skipped, as are book marks while book sync is off. Stamps are compared before the
    // deletion is looked at, so a newer local change also survives an older deletion.
    void mark(const QJsonObject &entry, MarkIndex &index, bool isHighlight)
    {
        const std::optional<QString> uuid = nullableString(entry.value(QLatin1String("uuid")));
        if (!uuid)
            return;
        const QString key = string(entry.value(QLatin1String("novel_key")));
        const bool isBook = key.startsWith(kBookPrefix);
        if (isBook && !m_context.bookSyncEnabled)
            return;
        const std::optional<QDateTime> clientStamp = stamp(entry.value(QLatin1String("client_updated_at")));
        const std::optional<QDateTime> serverTime = stamp(entry.value(QLatin1String("updated_at")));
        const std::optional<QDateTime> serverStamp = clientStamp ? clientStamp : serverTime;
        if (!serverStamp)
            return;
        const qint64 serverSecs = serverStamp->toSecsSinceEpoch();
        const bool deleted = isTrue(entry.value(QLatin1String("deleted")));
        const QString table = isHighlight ? QStringLiteral("highlights") : QStringLiteral("bookmarks");
        MarkIndex &marks = load(index, table);
        const auto found = marks.byUuid.constFind(*uuid);
        const bool exists = found != marks.byUuid.cend();
        // A change made here since is newer: it goes up with the next push.
        if (exists && found->clientStamp && *found->clientStamp > serverSecs)
            return;
        // For a book highlight already stored with this very stamp, the local row keeps its
        // chapter, offsets and text_rev, and just synced_at is brought up to date. Other marks
        // with equal stamps go on and are overwritten by the answer.
        if (isHighlight && isBook && !deleted && exists && found->clientStamp && *found->clientStamp == serverSecs) {
            // An unset synced also differs from the answer's time, so a first acknowledgement is
            // written; a repeated one costs no write.
            if (serverTime && found->synced != serverTime->toSecsSinceEpoch()) {
                m_conn.execute(QStringLiteral("UPDATE highlights SET synced_at = ? WHERE id = ?"),
                               {sqlInt(serverTime->toSecsSinceEpoch()), sqlInt(found->id)});
                marks.byUuid[*uuid].synced = serverTime->toSecsSinceEpoch();
            }
            return;
        }
        if (deleted) {
            if (exists) {
                // The id is read through `found` before the entry leaves the index, since removing
                // it invalidates the iterator. Dropping it from the index makes a later entry with
                // the same uuid insert a new row instead of updating one that is gone.
                m_conn.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), {sqlInt(found->id)});
                marks.byUuid.remove(*uuid);
            }
            return;
        }
        const qint64 chapter = integer(entry.value(QLatin1String("chapter_index"))).value_or(0);
        const qint64 created = date(entry.value(QLatin1String("created_at"))).value_or(m_context.nowUtc).toSecsSinceEpoch();
        const std::optional<qint64> synced = serverTime ? std::optional<qint64>(serverTime->toSecsSinceEpoch()) : std::nullopt;
        // Starts from a copy of the known mark so that its id, and its synced time when the answer
        // has none, carry over into the index as they do in the table.
        LocalMark written = exists ? *found : LocalMark{};
        written.clientStamp = serverSecs;
        if (synced)
            written.synced = synced;
        // A known mark is updated by its id; a new one is inserted under the pulled uuid.
        auto upsert = [&](const QString &update, const QString &insert, const QList<SqlValue> &values) {
            if (exists) {
                QList<SqlValue> args = values;
                args << sqlInt(found->id);
                m_conn.execute(update, args);
            } else {
                QList<SqlValue> args{*uuid};
                args << values;
                written.id = m_conn.insert(insert, args);
            }
        };
        if (isHighlight) {
            // NULL means the highlight has no differing text revision on record. The incoming one
            // is stored when it is not blank and does not equal the book's current text_rev, which
            // includes a book that is not stored here.
            SqlValue textRev = sqlNull();
            if (isBook) {
                const QString incoming = string(entry.value(QLatin1String("text_rev")));
                if (!incoming.isEmpty() && bookTextRev(key.mid(kBookPrefix.size())) != incoming)
                    textRev = incoming;
            }
            // The order must match both statements: the UPDATE takes these values followed by the
            // id, the INSERT takes the uuid followed by these values. Eleven values thus fill
            // twelve placeholders either way, and a new column has to go into the same place in
            // all three.
            const QList<SqlValue> values{key, sqlInt(chapter),
                                         sqlInt(integer(entry.value(QLatin1String("start_offset"))).value_or(0)),
                                         sqlInt(integer(entry.value(QLatin1String("end_offset"))).value_or(0)),
                                         string(entry.value(QLatin1String("color"))), string(entry.value(QLatin1String("note"))),
                                         string(entry.value(QLatin1String("snippet"))), sqlInt(created), sqlInt(serverSecs),
                                         synced ? sqlInt(*synced) : sqlNull(), textRev};
            // synced_at survives a NULL through COALESCE, but text_rev is assigned directly so
            // that a NULL clears a revision recorded earlier.
            upsert(QStringLiteral("UPDATE highlights SET novel_key = ?, chapter_idx = ?, start_offset = ?, "
                                  "end_offset = ?, color = ?, note = ?, snippet = ?, created_at = ?, "
                                  "client_updated_at = ?, synced_at = COALESCE(?, synced_at), text_rev = ? "
                                  "WHERE id = ?"),
                   QStringLiteral("INSERT INTO highlights (uuid, novel_key, chapter_idx, start_offset, "
                                  "end_offset, color, note, snippet, created_at, client_updated_at, "
                                  "synced_at, text_rev) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   values);
        } else {
            // Same rule as for highlights, with seven values: the id goes last in the UPDATE, the
            // uuid first in the INSERT.
            const QList<SqlValue> values{key, sqlInt(chapter),
                                         sqlReal(real(entry.value(QLatin1String("scroll_percent"))).value_or(0.0)),
                                         string(entry.value(QLatin1String("label"))), sqlInt(created), sqlInt(serverSecs),
                                         synced ? sqlInt(*synced) : sqlNull()};
            upsert(QStringLiteral("UPDATE bookmarks SET novel_key = ?, chapter_idx = ?, scroll_percent = ?, "
                                  "label = ?, created_at = ?, client_updated_at = ?, "
                                  "synced_at = COALESCE(?, synced_at) WHERE id = ?"),
                   QStringLiteral("INSERT INTO bookmarks (uuid, novel_key, chapter_idx, scroll_percent, "
                                  "label, created_at, client_updated_at, synced_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   values);
        }
        // Keeps the index level with the table, so a second entry with the same uuid in this
        // answer is compared with the row just written and updates it rather than inserting a
        // duplicate.
        marks.byUuid.insert(*uuid, written);
    }

    SqlConnection &m_conn;
    const SyncApplyContext &m_context;
    SyncApplyOutcome m_outcome;
    MarkIndex m_highlights;
    MarkIndex m_bookmarks;
};

} // namespace

// Opens no transaction of its own. A novel_key that is not text can still throw after earlier
// entries were written, so undoing those depends on the transaction around the call.
SyncApplyOutcome applyLibrarySections(SqlConnection &conn, const QJsonObject &response, const SyncApplyContext &context)
{
    // Every section is checked before the first write.
    const QJsonArray library = section(response, QStringLiteral("library"));
    const QJsonArray progress = section(response, QStringLiteral("progress"));
    const QJsonArray highlights = section(response, QStringLiteral("highlights"));
    const QJsonArray bookmarks = section(response, QStringLiteral("bookmarks"));
    Apply apply(conn, context);
    for (const QJsonValue &value : library) {
        // A single entry that is not an object is passed over, here and in the loops below, and
        // does not refuse the answer.
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QString key = requiredKey(entry, "library");
        if (key.isEmpty())
            continue;
        if (isTrue(entry.value(QLatin1String("deleted"))))
            apply.tombstone(key);
        else
            apply.upsertNovel(key, entry);
    }
    for (const QJsonValue &value : progress) {
        if (value.isObject())
            apply.progress(value.toObject());
    }
    for (const QJsonValue &value : highlights) {
        if (value.isObject())
            apply.highlight(value.toObject());
    }
    for (const QJsonValue &value : bookmarks) {
        if (value.isObject())
            apply.bookmark(value.toObject());
    }
    SyncApplyOutcome outcome = apply.take();
    // The book applier is optional. It runs after the marks, so their text_rev was compared with
    // the book revisions stored before this step.
    if (context.books)
        context.books->apply(conn, response, context.full, context.bookSyncEnabled, context.heldKeys);
    // Gets the list that may already hold finished novels from the chapter merge and appends to
    // it. As it runs after that merge, the finished check there used the custom_status stored
    // before this answer's overrides.
    CustomizationSync::apply(conn, response, context.nowUtc, outcome.catchUps);
    return outcome;
}

// Counts what the answer contains, not what was applied, and for the log tolerates a missing or
// mistyped section by counting it as 0 instead of throwing.
QString syncResponseSummary(const QJsonObject &response)
{
    const auto count = [&response](const char *name) {
        const QJsonValue value = response.value(QLatin1String(name));
        return value.isArray() ? value.toArray().size() : 0;
    };
    qsizetype tombstones = 0;
    for (const QJsonValue &entry : response.value(QLatin1String("library")).toArray()) {
        if (entry.isObject() && isTrue(entry.toObject().value(QLatin1String("deleted"))))
            ++tombstones;
    }
    const qsizetype library = count("library");
    // Upserts are what remains after the deletions: 10 library entries with 3 deleted give
    // upsert=7. Entries that the apply would skip, such as those with no key, are part of these
    // numbers.
    return QStringLiteral("response: library=%1 (upsert=%2 tombstone=%3) progress=%4 highlights=%5 bookmarks=%6")
        .arg(QString::number(library), QString::number(library - tombstones), QString::number(tombstones),
             QString::number(count("progress")), QString::number(count("highlights")), QString::number(count("bookmarks")));
}
