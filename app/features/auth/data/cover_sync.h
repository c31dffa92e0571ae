#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QString>
#include <functional>
#include <optional>

class AppDatabase;
class HttpClient;

// The covers the user picked for novels and books, carried between devices: a changed cover is uploaded
// (PUT /covers), a removed one announced (DELETE /covers), and the covers other devices set or removed arrive
// in the library sync's "covers" section, downloaded into local cover storage or removed here. A cover is
// pending while its stamp is newer than the service's last acknowledgement. Only files inside their own cover
// folder are ever uploaded, whatever path a row names.
class CoverSync
{
public:
    // Requests of one push and downloads of one apply; the rest waits for the next push or pull.
    static constexpr int kMaxRequests = 20;
    static constexpr int kMaxDownloads = 20;

    // The bytes at an http(s) address, fetched without the account's token and within the cover limits.
    using Download = std::function<QCoro::Task<QByteArray>(QString url)>;

    CoverSync(std::function<HttpClient &()> api, std::function<AppDatabase &()> db, Download download = {});

    // Pushes the pending covers. One push runs in the whole application: a call while one runs joins it.
    QCoro::Task<> push();
    // Applies pulled cover entries in order; elements that are not objects are skipped.
    QCoro::Task<> applyRemote(QJsonArray entries);

    struct Item {
        QString kind; // "novel" or "book"
        QString key;
        std::optional<QString> path;
        qint64 updatedSecs = 0;
        std::optional<qint64> syncedSecs;
        std::optional<QString> remoteUrl;
    };

private:
    // Budget of downloads left within the running apply.
    struct Apply {
        int downloadsLeft = kMaxDownloads;
    };
    QCoro::Task<bool> sendPending();
    QCoro::Task<> applyEntry(QJsonObject entry, Apply &budget);
    QCoro::Task<std::optional<Item>> load(QString kind, QString key);
    // Stores the stamp as both changed and acknowledged; the path and the address change only when given (an
    // empty text clears them).
    QCoro::Task<> write(Item item, std::optional<QString> path, std::optional<QString> remoteUrl, qint64 stampSecs);

    std::function<HttpClient &()> m_api;
    std::function<AppDatabase &()> m_db;
    Download m_download;
};
