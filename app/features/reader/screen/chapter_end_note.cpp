/*
 * Supplies one chapter's note to a card and refreshes it when the key, the index or the stored
 * notes change. Each of these ends in reload(), which starts an asynchronous read through
 * noteFor() and numbers it with m_serial. The result is stored and announced only if no newer read
 * has begun and the text differs.
 */
#include "features/reader/screen/chapter_end_note.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "features/reader/screen/reader_screen_seams.h"

#include <QPointer>

ChapterEndNoteSource::ChapterEndNoteSource(QObject *parent) : QObject(parent)
{
    connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::chapterNotesChanged, this,
            [this](const QString &familyKey) {
                if (familyKey == m_familyKey)
                    reload();
            });
}

void ChapterEndNoteSource::setFamilyKey(const QString &key)
{
    if (key == m_familyKey)
        return;
    m_familyKey = key;
    emit inputChanged();
    reload();
}

// Setting the key and the index one after the other starts two reads when both are valid; the
// serial lets only the second one count.
void ChapterEndNoteSource::setChapterIdx(int idx)
{
    if (idx == m_chapterIdx)
        return;
    m_chapterIdx = idx;
    emit inputChanged();
    reload();
}

bool ChapterEndNoteSource::open(const QString &chapterTitle) const
{
    return ReaderScreenHooks::instance().runAction(QStringLiteral("chapterNote"),
                                                   {{QStringLiteral("familyKey"), m_familyKey},
                                                    {QStringLiteral("chapterIdx"), m_chapterIdx},
                                                    {QStringLiteral("chapterTitle"), chapterTitle}});
}

void ChapterEndNoteSource::reload()
{
    // Raised before the check for missing input, so clearing the key also cancels a read still
    // waiting.
    const int serial = ++m_serial;
    if (m_familyKey.isEmpty() || m_chapterIdx < 0) {
        // The signal is sent only if a note was on show.
        if (m_body) {
            m_body.reset();
            emit noteChanged();
        }
        return;
    }
    // Only the newest read lands: a card reused for another chapter never shows the previous one's note.
    auto task = [](QPointer<ChapterEndNoteSource> self, QString key, int idx, int serial) -> QCoro::Task<> {
        // The lambda captures nothing and takes its arguments by value. They live in the
        // coroutine's frame, so they stay valid after reload() has returned.
        auto read = noteFor(key, idx);
        std::optional<QString> body = co_await std::move(read);
        if (!self || self->m_serial != serial || body == self->m_body)
            co_return;
        self->m_body = std::move(body);
        emit self->noteChanged();
    }(QPointer<ChapterEndNoteSource>(this), m_familyKey, m_chapterIdx, serial);
    Q_UNUSED(task);
}

QCoro::Task<std::optional<QString>> ChapterEndNoteSource::noteFor(QString familyKey, int chapterIdx)
{
    // An installed hook replaces the database read entirely, even when it answers that there is no
    // note.
    if (auto &hook = ReaderScreenHooks::instance().chapterNoteFor) {
        auto read = hook(familyKey, chapterIdx);
        co_return co_await std::move(read);
    }
    try {
        // A closed database counts as having no note and is not logged as a failure.
        if (!DatabaseService::instance().isOpen())
            co_return std::nullopt;
        const QString sql = QStringLiteral("SELECT body FROM chapter_notes WHERE novel_key = ? AND chapter_idx = ? "
                                           "AND deleted_at IS NULL LIMIT 1");
        // The order follows the two placeholders in the query: key first, then index.
        const QList<SqlValue> args{familyKey, qint64(chapterIdx)};
        auto select = DatabaseService::instance().db().select(sql, args);
        const QList<SqlRow> rows = co_await std::move(select);
        if (rows.isEmpty())
            co_return std::nullopt;
        const SqlValue v = rows.first().value(u"body");
        // A row whose body is not text still counts as a note with an empty body, so hasNote() is
        // true for it.
        co_return std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("ReaderScreen"), QStringLiteral("chapter note unavailable: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}
