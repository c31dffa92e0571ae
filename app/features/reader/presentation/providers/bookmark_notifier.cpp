#include "features/reader/presentation/providers/bookmark_notifier.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/library_sync.h"

#include <QDateTime>
#include <QUuid>
#include <cmath>

namespace {

void pushIfSignedIn(bool signedIn)
{
    if (signedIn)
        LibrarySyncService::instance().pushAnnotations();
}

} // namespace

QString bookmarkLabel(const QString &chapterTitle, double fraction)
{
    return chapterTitle + QStringLiteral(" \u2013 ") + QString::number(qint64(std::round(fraction * 100)))
           + QLatin1Char('%');
}

QCoro::Task<> BookmarkNotifier::addBookmark(int chapterIdx, QString chapterTitle, QString ownerKey, double fraction)
{
    const bool signedIn = AccountStateSource::instance().current().signedIn();
    const QString label = bookmarkLabel(chapterTitle, fraction);
    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto job = [ownerKey, chapterIdx, fraction, label, now, uuid](SqlConnection &conn) {
        conn.insert(QStringLiteral("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, label, created_at, "
                                   "uuid, client_updated_at) VALUES (?,?,?,?,?,?,?)"),
                    {ownerKey, qint64(chapterIdx), fraction, label, now, uuid, now});
    };
    auto insert = m_db.run(std::move(job));
    co_await insert;
    pushIfSignedIn(signedIn);
}

QCoro::Task<> BookmarkNotifier::deleteBookmark(qint64 id)
{
    const bool signedIn = AccountStateSource::instance().current().signedIn();
    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
    auto job = [id, now](SqlConnection &conn) {
        conn.execute(QStringLiteral("UPDATE bookmarks SET deleted_at = ?, client_updated_at = ? WHERE id = ?"),
                     {now, now, id});
    };
    auto update = m_db.run(std::move(job));
    co_await update;
    pushIfSignedIn(signedIn);
}

QCoro::Task<> BookmarkNotifier::renameBookmark(qint64 id, QString label)
{
    const bool signedIn = AccountStateSource::instance().current().signedIn();
    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
    auto job = [id, now, trimmed = label.trimmed()](SqlConnection &conn) {
        conn.execute(QStringLiteral("UPDATE bookmarks SET label = ?, client_updated_at = ? WHERE id = ?"),
                     {trimmed, now, id});
    };
    auto update = m_db.run(std::move(job));
    co_await update;
    pushIfSignedIn(signedIn);
}
