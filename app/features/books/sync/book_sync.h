#pragma once

#include "features/books/seams/book_reader_links.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class AppDatabase;
class HttpClient;
class SqlConnection;
struct BookProgressLocal;
struct UserBookLocal;

// The sync of imported books with the account: the shelf (which local books this device has, with their
// fingerprints and last-read times), the books that are only on the account's shelf (remote_books), pending
// removals, and each book's reading place. Everything goes through the books part of POST /library/sync, the
// shelf listing GET /library/books and the place GET /library/books/<key>/progress.
//
// Who wins: a local book's metadata is this device's; its last-read time is the later of both; a cloud-only
// entry is the server's unless a local removal is at least as new; "deleted" removes a cloud-only entry but
// never a book stored here; a catalogue book known under another key is the local one.
//
// Holds no state but the database and the client source; one process-wide flag remembers a server that
// answered a book push without "books" (no book sync there): from then on until the program restarts no
// shelf or place push is sent.
class LiveBookSync : public BookSync
{
public:
    static constexpr int kWindow = 400;

    // `client` gives the service's shared client for the seam's push operations (nullptr: none yet).
    LiveBookSync(std::function<AppDatabase &()> db, std::function<HttpClient *()> client);

    // ---- Fingerprints ----
    // Text revisions of local books without one (comics and audiobooks get ""); stamps each entry for the
    // shelf. The number of rows updated; a failing book stops the run (those before keep theirs).
    QCoro::Task<int> backfillTextRevs();

    // ---- Shelf push ----
    QCoro::Task<bool> pushShelf(HttpClient &api);
    QCoro::Task<bool> push(HttpClient &api);
    QCoro::Task<QJsonArray> pendingEntries();
    QCoro::Task<QJsonArray> pendingRemovals();
    static QJsonObject entryJson(const UserBookLocal &row);
    QCoro::Task<> recordRemoval(QString bookKey);
    QCoro::Task<> forgetRemote(QString bookKey) override;

    // ---- Apply and pull ----
    // Merges "books" and (with includePlaces) "book_progress" of an answer; inside the caller's transaction.
    static void applyAnswer(SqlConnection &conn, const QJsonObject &response, bool full, bool includePlaces,
                            const QSet<QString> &heldKeys);
    QCoro::Task<bool> pullShelf(HttpClient &api);
    // Inside the import's transaction: a newly imported book takes over what the cloud shelf knew of it.
    static void adoptRemoteShelfFacts(SqlConnection &conn, const QString &bookKey);

    // ---- Places ----
    QCoro::Task<bool> pushProgress(HttpClient &api);
    QCoro::Task<QJsonArray> pendingProgress();
    static QJsonObject progressJson(const BookProgressLocal &place, const UserBookLocal &book);
    QCoro::Task<std::optional<RemoteReadingPosition>> pullProgressIfNewer(HttpClient &api, QString bookKey);
    // One place from the server, for a book's own key; the position when it replaced this device's.
    static std::optional<RemoteReadingPosition> applyPlace(SqlConnection &conn, const QString &bookKey,
                                                           const QJsonObject &place, const UserBookLocal &book);
    static void raiseLastRead(SqlConnection &conn, const QString &bookKey, const QDateTime &at);

    // ---- The seam ----
    void apply(SqlConnection &conn, const QJsonObject &response, bool full, bool includePlaces,
               const QSet<QString> &heldKeys) override;
    QCoro::Task<> fetchRemoteCovers() override;
    QCoro::Task<bool> push() override;
    QCoro::Task<bool> pushShelf() override;
    QCoro::Task<> resetForAccountChange() override;
    QCoro::Task<std::optional<RemoteReadingPosition>> pullProgressIfNewer(QString bookKey) override;

    // The server without book sync (process-wide).
    static bool serverLacksBookSync();
    static void resetServerFlagForTests();

private:
    QCoro::Task<bool> postAll(HttpClient &api, QString key, QJsonArray list, bool places);
    HttpClient *client() const;

    std::function<AppDatabase &()> m_db;
    std::function<HttpClient *()> m_client;
};
