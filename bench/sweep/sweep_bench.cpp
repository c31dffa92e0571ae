// The library's new-chapter sweep over 5,000 novels: 25 batched checks answered by a loopback stand-in, each
// batch's results applied in one transaction, the stamps and the notices of the novels that grew (one in 50)
// — beside the same requests through a bare network manager and the same updates through raw sqlite3.

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "features/library_updates/new_chapter_service.h"
#include "support/fake_api_server.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/shared_client_setup.h"
#include "support/temp_data_dir.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include "bench_run.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kNovels = 5000;

struct Env {
    Env() : api(1)
    {
        scope.scope().set<Clock>(std::make_unique<FakeClock>());
        AppPaths::resetForTests();
        db = std::make_unique<AppDatabase>(data.filePath(QStringLiteral("bench.sqlite")));
        startSharedClientAgainst(api, {}, std::chrono::milliseconds(30000));
        // Every novel answered; one in 50 has grown by two chapters since it was last told.
        api.on("POST", QStringLiteral("/novels/check-updates"), [](const FakeHttpRequest &request) {
            QJsonArray results;
            for (const QJsonValue &novel : request.json().toObject().value("novels").toArray()) {
                const QString key = novel["novel_key"].toString();
                const qint64 known = qint64(novel["known_chapter_count"].toDouble());
                // The text test is a cheap filter that spares nine of ten keys the number parsing.
                // "n4950" passes both tests and grows, while "n4960" ends in 0 but leaves 10.
                // toInt answers 0 for text that is no number, so a key such as "nx0" would count
                // as grown; the fixture's keys are all "n" and a number.
                const bool grows = key.endsWith(QLatin1String("0")) && key.mid(1).toInt() % 50 == 0;
                results.append(QJsonObject{{"novel_key", key}, {"chapter_count", grows ? known + 2 : known}});
            }
            return FakeHttpReply::json(QJsonObject{{"results", results}});
        });
        // One transaction for all the rows, not a commit for each. last_read_at rises with i, so a
        // query ordered by it descending starts at n4999.
        runTask(db->runInTransaction([](SqlConnection &conn) {
            for (int i = 0; i < kNovels; ++i)
                conn.execute(QStringLiteral("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) "
                                            "VALUES (?, ?, 'A', 100, 0, ?)"),
                             {QStringLiteral("n%1").arg(i), QStringLiteral("Novel %1").arg(i), qint64(i)});
        }));
        // Notices are written to the inbox only; no desktop notice in a measurement.
        runTask(db->execute(
            QStringLiteral("INSERT INTO notification_prefs (id, new_chapter_enabled) SELECT 1, 0 "
                           "WHERE NOT EXISTS (SELECT 1 FROM notification_prefs)")));
        // The insert above adds a row only to an empty table; this update also covers a row that
        // was already there.
        runTask(db->execute(QStringLiteral("UPDATE notification_prefs SET new_chapter_enabled = 0")));
    }

    // Members are destroyed in reverse order: the database goes first, then the server and the
    // scope, and the folder that holds the database file goes last.
    TempDataDir data;
    ScopedAppScope scope;
    FakeApiServer api;
    std::unique_ptr<AppDatabase> db;
};

// A plain pointer and not a static object, because a static would outlive main's application
// object; main deletes it while that still exists.
Env *g_env = nullptr;
Env &env()
{
    // The first benchmark that asks pays for the fixture, before its timed loop starts. Both
    // benchmarks then share one database, so the second begins with the counts the first has left.
    if (!g_env)
        g_env = new Env;
    return *g_env;
}

void BM_Sweep(benchmark::State &state)
{
    // Made outside the loop, so neither the service's construction nor the fixture's is timed.
    LiveNewChapterService service(nullptr, env().db.get());
    for (auto _ : state) {
        const QList<NovelGrowth> growths = runTask(service.checkAll(true));
        if (growths.size() != kNovels / 50) {
            state.SkipWithError("the sweep did not find the grown novels");
            break;
        }
    }
}

// Blocks on a local event loop until the reply finishes. A body that is no JSON object gives an
// empty array, which leaves the caller's count of grown novels short and so fails its check.
QJsonArray postBatch(QNetworkAccessManager &manager, const QUrl &url, const QJsonArray &novels)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = manager.post(request, QJsonDocument(QJsonObject{{"novels", novels}}).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonArray results = QJsonDocument::fromJson(reply->readAll()).object().value("results").toArray();
    reply->deleteLater();
    return results;
}

// The same work by hand: read the eligible rows, post the 25 batches, apply each batch's results in one
// transaction (totals, badges, stamps in one statement) and insert the notices.
void BM_Sweep_RawSqliteAndNetwork(benchmark::State &state)
{
    Env &e = env();
    sqlite3 *raw = nullptr;
    sqlite3_open(e.data.filePath(QStringLiteral("bench.sqlite")).toUtf8().constData(), &raw);
    // This is a second connection to a file the app's database also has open, so a lock held there
    // is waited for up to five seconds.
    sqlite3_busy_timeout(raw, 5000);
    QNetworkAccessManager manager;
    const QUrl url(e.api.url(0) + QStringLiteral("novels/check-updates"));
    qint64 stamp = 1800000000;
    for (auto _ : state) {
        struct Row {
            qint64 count, badge;
            QString title;
        };
        // The hash finds a row by the key in a result; the list keeps the query's order, which a
        // hash loses. Both are read anew in each iteration because the previous one changed the
        // counts.
        QHash<QString, Row> rows;
        QStringList order;
        sqlite3_stmt *select = nullptr;
        // IS NOT treats NULL as a plain value: a novel with neither status set stays in the sweep,
        // where <> would give NULL and drop it.
        sqlite3_prepare_v2(raw, "SELECT novel_key, chapter_count, new_chapter_count, title FROM novels WHERE is_byo_html = 0 "
                                "AND COALESCE(custom_status, status) IS NOT 'completed' AND novel_key NOT LIKE 'local:%' "
                                "ORDER BY last_read_at DESC", -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            const QString key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
            rows.insert(key, Row{sqlite3_column_int64(select, 1), sqlite3_column_int64(select, 2),
                                 QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 3)))});
            order.append(key);
        }
        sqlite3_finalize(select);
        int grown = 0;
        ++stamp;
        for (int start = 0; start < order.size(); start += 200) {
            QJsonArray novels;
            for (int i = start; i < std::min<int>(order.size(), start + 200); ++i)
                novels.append(QJsonObject{{"novel_key", order.at(i)}, {"known_chapter_count", rows.value(order.at(i)).count}});
            const QJsonArray results = postBatch(manager, url, novels);
            // Opened only after the reply has arrived, so the transaction does not span the
            // network wait.
            sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_stmt *update = nullptr;
            sqlite3_prepare_v2(raw, "UPDATE novels SET chapter_count = ?, new_chapter_count = ? WHERE novel_key = ?", -1, &update, nullptr);
            QByteArray stampSql = "UPDATE novels SET last_checked_at = " + QByteArray::number(stamp) + " WHERE novel_key IN (";
            for (const QJsonValue &value : results) {
                const QJsonObject result = value.toObject();
                const QString key = result.value("novel_key").toString();
                const Row row = rows.value(key);
                const qint64 reported = qint64(result.value("chapter_count").toDouble());
                stampSql += "'" + key.toUtf8() + "',";
                // Only changed novels get their own UPDATE: four in a batch of 200. From 100 to
                // 102 the badge rises by 2; a lower count would be stored but leave the badge as
                // it was.
                if (reported != row.count) {
                    const QByteArray k = key.toUtf8();
                    sqlite3_bind_int64(update, 1, reported);
                    sqlite3_bind_int64(update, 2, row.badge + std::max<qint64>(0, reported - row.count));
                    sqlite3_bind_text(update, 3, k.constData(), int(k.size()), SQLITE_TRANSIENT);
                    sqlite3_step(update);
                    sqlite3_reset(update);
                    grown += reported > row.count ? 1 : 0;
                }
            }
            sqlite3_finalize(update);
            // Drops the comma after the last key, so the list closes as 'n1','n0').
            stampSql.chop(1);
            stampSql += ")";
            sqlite3_exec(raw, stampSql.constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        }
        // As the inbox does: the novel's status is read before each notice.
        sqlite3_stmt *status = nullptr;
        sqlite3_prepare_v2(raw, "SELECT status, custom_status FROM novels WHERE novel_key = ?", -1, &status, nullptr);
        sqlite3_stmt *notice = nullptr;
        sqlite3_prepare_v2(raw, "INSERT OR IGNORE INTO notifications (type, title, body, created_at, dedupe_key) VALUES ('newChapter', ?, 'New', ?, ?)",
                           -1, &notice, nullptr);
        // Rebuilds the grown keys from their spacing: i = 0 gives n0, i = 99 gives n4950. No
        // transaction is open here, so each insert commits by itself. The stamp in the key differs
        // between the iterations of a call, so OR IGNORE does not drop their notices as duplicates
        // of each other.
        for (int i = 0; i < grown; ++i) {
            const QByteArray novel = "n" + QByteArray::number(i * 50);
            sqlite3_bind_text(status, 1, novel.constData(), int(novel.size()), SQLITE_TRANSIENT);
            sqlite3_step(status);
            sqlite3_reset(status);
            const QByteArray key = QByteArray("raw:") + QByteArray::number(stamp) + ":" + QByteArray::number(i);
            sqlite3_bind_text(notice, 1, "Novel", -1, SQLITE_STATIC);
            sqlite3_bind_int64(notice, 2, stamp);
            sqlite3_bind_text(notice, 3, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_step(notice);
            sqlite3_reset(notice);
        }
        sqlite3_finalize(notice);
        sqlite3_finalize(status);
        if (grown != kNovels / 50) {
            state.SkipWithError("the raw sweep did not find the grown novels");
            break;
        }
    }
    sqlite3_close(raw);
}

} // namespace

// Wall time is what counts here, since much of a sweep is spent waiting for replies, which the
// thread's CPU time would miss.
BENCHMARK(BM_Sweep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Sweep_RawSqliteAndNetwork)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The names must match the registered functions. At 1.3, a raw sweep of 100 ms allows the
    // service 130 ms.
    const int status = runBenchmarks(argc, argv, {{"BM_Sweep", "BM_Sweep_RawSqliteAndNetwork", 1.3}});
    delete g_env; // before the application goes
    return status;
}
