/*
 * Watches the reading places of server comics and sends each changed one to its Komga server after
 * a pause. The watcher runs `readPlaces` and signals `onPlaces`, which keeps one timer per book;
 * when it fires, `push` starts `sendProgress`. Accepted pages are remembered in `m_lastPushed`, in
 * memory only, so after a start each server comic counts as not yet sent.
 */
#include "features/book_servers/data/server_progress_sync.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/state/app_scope.h"
#include "features/book_servers/data/library_servers.h"
#include "features/book_servers/data/opds_client.h"
#include "features/books/domain/book.h"

#include <QTimer>

namespace {

// Columns are read by position, so their order in the query has to match the fields of
// `ServerComicPlace`. A book without a progress row is left out by the join.
QList<ServerComicPlace> readPlaces(SqlConnection &conn)
{
    QList<ServerComicPlace> out;
    const QList<SqlRow> rows = conn.select(QStringLiteral(
        "SELECT b.book_key, b.source_url, b.format, p.section_idx, b.section_count FROM book_progresses p "
        "JOIN user_books b ON b.book_key = p.book_key WHERE b.origin = 'server' AND b.source_url IS NOT NULL"));
    for (const SqlRow &row : rows) {
        const QList<SqlValue> &v = row.values();
        out.append({sqlValueText(v.at(0)), sqlValueText(v.at(1)), sqlValueText(v.at(2)),
                    int(sqlValueText(v.at(3)).toLongLong()), int(sqlValueText(v.at(4)).toLongLong())});
    }
    return out;
}

// Nobody awaits this task and it can outlive its owner. `lastPushed` points into that owner, so
// `alive` has to be checked after the last wait and before the pointer is used.
QCoro::Task<> sendProgress(std::shared_ptr<bool> alive, LibraryServers *servers, QHash<QString, int> *lastPushed,
                           ServerComicPlace place)
{
    const auto bookId = komgaBookId(place.sourceUrl);
    if (!bookId)
        co_return;
    const auto server = serverForSource(servers->servers(), place.sourceUrl);
    if (!server || server->kind != QLatin1String("komga"))
        co_return;
    try {
        auto clientTask = servers->client(server->id);
        const std::shared_ptr<OpdsClient> client = co_await std::move(clientTask);
        const QUrl address = komgaProgressUrl(*server, *bookId);
        const QJsonObject body = komgaProgressBody(place.sectionIndex, place.sectionCount);
        auto patch = client->patchJson(address, body);
        const bool accepted = co_await std::move(patch);
        if (accepted && *alive)
            lastPushed->insert(place.bookKey, place.sectionIndex);
    } catch (...) {
        // Nothing is retried until the reader moves again.
    }
}

}  // namespace

ServerProgressSync::ServerProgressSync(AppDatabase &db, LibraryServers &servers, std::chrono::milliseconds debounce,
                                       QObject *parent)
    : QObject(parent), m_servers(servers), m_debounce(debounce)
{
    m_watch = db.watch<QList<ServerComicPlace>>({QStringLiteral("book_progresses"), QStringLiteral("user_books")},
                                                readPlaces);
    connect(m_watch.get(), &QueryWatcherBase::updated, this, &ServerProgressSync::onPlaces);
}

std::unique_ptr<ServerProgressSync> ServerProgressSync::create(AppScope &scope)
{
    return std::make_unique<ServerProgressSync>(DatabaseService::instance().db(), scope.get<LibraryServers>());
}

// The flag tells pushes still waiting on the network to leave `m_lastPushed` alone. The timers
// have no parent and are deleted here, so a place whose pause had not run out is not sent.
ServerProgressSync::~ServerProgressSync()
{
    *m_alive = false;
    m_watch.reset();
    qDeleteAll(m_timers);
}

void ServerProgressSync::onPlaces()
{
    for (const ServerComicPlace &place : m_watch->value()) {
        if (!isComicFormat(place.format))
            continue;
        // The `contains` test matters for page 0: `value` gives 0 for an unknown book too, which
        // would pass for already sent.
        if (m_lastPushed.contains(place.bookKey) && m_lastPushed.value(place.bookKey) == place.sectionIndex)
            continue;
        // A newer place replaces the waiting one. With the default pause, turns at 0, 4 and 9
        // seconds lead to one push at 19 seconds, with the last page.
        delete m_timers.take(place.bookKey);
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, place] { push(place); });
        m_timers.insert(place.bookKey, timer);
        timer->start(m_debounce);
    }
}

void ServerProgressSync::push(ServerComicPlace place)
{
    // This runs inside the timer's own signal, so the timer may only be deleted later.
    if (QTimer *timer = m_timers.take(place.bookKey))
        timer->deleteLater();
    sendProgress(m_alive, &m_servers, &m_lastPushed, place);
}
