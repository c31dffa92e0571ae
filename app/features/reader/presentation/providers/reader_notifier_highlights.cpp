// The reader's highlights: the live ones of a chapter, and adding, changing and removing them.
#include "features/reader/presentation/providers/reader_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/state/owner_guard.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/library_sync.h"
#include "features/glossary/seams/reader_text_rules.h"
#include "features/reader/presentation/providers/reader_notifier_support.h"
#include "shared/utils/text_utils.h"

#include <QUuid>

namespace {

// A null and an empty text_rev both count as having no revision, so the filter has to accept
// either. Removed rows stay in the table with deleted_at set, and this filter is what hides them.
const QString kLiveHighlights = QStringLiteral(
    "SELECT * FROM highlights WHERE novel_key = ? AND chapter_idx = ? AND deleted_at IS NULL "
    "AND (text_rev IS NULL OR text_rev = '')");

} // namespace

// ---- Highlights ----

QCoro::Task<QList<HighlightLocal>> ReaderNotifier::liveHighlights(int idx)
{
    // The job captures its own copies of the key and index rather than the reader, so it touches
    // no reader member while it runs.
    auto read = db().run([table = db().highlights(), key = m_familyKey, idx](SqlConnection &conn) {
        return conn.selectRows(table, kLiveHighlights, {key, qint64(idx)});
    });
    QList<HighlightLocal> rows = co_await read;
    co_return rows;
}

// Works for whichever chapter is asked for and hands the rows to the caller; the shown state stays
// as it is, unlike with refreshHighlights.
QCoro::Task<QList<HighlightLocal>> ReaderNotifier::loadHighlights(int idx)
{
    auto read = liveHighlights(idx);
    QList<HighlightLocal> rows = co_await read;
    co_return rows;
}

// The row is stored even when no chapter text is found; its snippet is then empty.
QCoro::Task<> ReaderNotifier::addHighlight(int idx, int start, int end, QString color, std::optional<QString> note)
{
    // The snippet quotes the chapter the selection lies in: the open one, or one the continuous column shows
    // below it (read from the store). Without it the highlight could not be placed again once the text changes.
    std::optional<QString> content;
    if (m_state && m_state->chapterIdx == idx) {
        content = m_state->content;
    } else {
        auto stored = readStoredBody(idx);
        const std::optional<QPair<QString, QString>> body = co_await stored;
        if (body)
            content = body->first;
    }
    QString snippet;
    if (content) {
        // The offsets are applied to the text after the reader's text rules. Cutting the raw
        // content would quote other characters as soon as a rule changes the length.
        const QString text = ReaderTextRulesSource::instance().rulesFor(m_familyKey).applyTo(*content);
        const int s = std::clamp(start, 0, int(text.size()));
        // The lower bound is s, so the length is never negative; mid would take -1 as "up to the
        // end". With 100 characters, 90 to 120 quotes the last 10, and 90 to 50 quotes nothing.
        const int e = std::clamp(end, s, int(text.size()));
        snippet = leftWholeCharacters(text.mid(s, e - s), 240);
    }
    const QDateTime utc = utcNow();
    // The offsets go in as passed; only the snippet uses the clamped ones.
    auto insert = db().run([key = m_familyKey, idx, start, end, color, note, snippet, utc](SqlConnection &conn) {
        return conn.insert(QStringLiteral("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, note, "
                                          "created_at, snippet, uuid, client_updated_at) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                           {key, qint64(idx), qint64(start), qint64(end), color, note.value_or(QString()),
                            utc.toSecsSinceEpoch(), snippet, QUuid::createUuid().toString(QUuid::WithoutBraces),
                            utc.toSecsSinceEpoch()});
    });
    co_await insert;
    // Changes nothing on screen when idx is a chapter other than the open one.
    auto refresh = refreshHighlights(idx);
    co_await refresh;
    if (AccountStateSource::instance().current().signedIn())
        LibrarySyncService::instance().pushAnnotations();
}

// An absent color or note leaves that column alone, while a present but empty note overwrites the
// old one.
QCoro::Task<> ReaderNotifier::updateHighlight(qint64 id, std::optional<QString> color, std::optional<QString> note)
{
    if (!color && !note)
        co_return;
    const qint64 now = utcNow().toSecsSinceEpoch();
    auto write = db().run([id, color, note, now](SqlConnection &conn) -> std::optional<int> {
        // One lookup serves two ends: it shows that the row exists and tells which chapter to
        // refresh afterwards.
        const SqlValue chapter = conn.selectValue(QStringLiteral("SELECT chapter_idx FROM highlights WHERE id = ?"), {id});
        const qint64 *idx = std::get_if<qint64>(&chapter);
        if (!idx)
            return std::nullopt;
        if (color)
            conn.execute(QStringLiteral("UPDATE highlights SET color = ? WHERE id = ?"), {*color, id});
        if (note)
            conn.execute(QStringLiteral("UPDATE highlights SET note = ? WHERE id = ?"), {*note, id});
        // Stamped once, whether one column changed or both.
        conn.execute(QStringLiteral("UPDATE highlights SET client_updated_at = ? WHERE id = ?"), {now, id});
        return int(*idx);
    });
    const std::optional<int> idx = co_await write;
    // An unknown id ends here, with no refresh and no push.
    if (!idx)
        co_return;
    auto refresh = refreshHighlights(*idx);
    co_await refresh;
    if (AccountStateSource::instance().current().signedIn())
        LibrarySyncService::instance().pushAnnotations();
}

// Marks the row instead of deleting it, so the removal itself remains in the table with its time.
// The refresh then drops it from the shown list.
QCoro::Task<> ReaderNotifier::removeHighlight(qint64 id)
{
    const qint64 now = utcNow().toSecsSinceEpoch();
    auto write = db().run([id, now](SqlConnection &conn) -> std::optional<int> {
        const SqlValue chapter = conn.selectValue(QStringLiteral("SELECT chapter_idx FROM highlights WHERE id = ?"), {id});
        const qint64 *idx = std::get_if<qint64>(&chapter);
        if (!idx)
            return std::nullopt;
        conn.execute(QStringLiteral("UPDATE highlights SET deleted_at = ?, client_updated_at = ? WHERE id = ?"), {now, now, id});
        return int(*idx);
    });
    const std::optional<int> idx = co_await write;
    if (!idx)
        co_return;
    auto refresh = refreshHighlights(*idx);
    co_await refresh;
    if (AccountStateSource::instance().current().signedIn())
        LibrarySyncService::instance().pushAnnotations();
}

QCoro::Task<> ReaderNotifier::refreshHighlights(int idx)
{
    const OwnerGuard self(this);
    if (!m_state || m_state->chapterIdx != idx)
        co_return;
    // The live filter: rows of another text revision are never drawn on this text.
    auto read = liveHighlights(idx);
    QList<HighlightLocal> rows = co_await read;
    // The reader may have been destroyed or moved during the read, so self is tested before any
    // member. If chapter 4 was asked for and 5 is now open, the rows of 4 are dropped.
    if (!self || !m_state || m_state->chapterIdx != idx)
        co_return;
    // Copied after the wait, so state changes made during the read are kept.
    ReaderChapterState next = *m_state;
    next.highlights = rows;
    setData(next);
}

QCoro::Task<> ReaderNotifier::refreshCurrentHighlights()
{
    if (!m_state)
        co_return;
    auto refresh = refreshHighlights(m_state->chapterIdx);
    co_await refresh;
}

void ReaderNotifier::clearPendingHighlight()
{
    // With nothing pending, the state is not set again.
    if (!m_state || !m_state->pendingHighlightOffset)
        return;
    ReaderChapterState next = *m_state;
    next.pendingHighlightOffset.reset();
    setData(next);
}
