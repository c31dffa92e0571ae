#pragma once

#include "core/network/http_client.h"
#include "features/backup/domain/backup_types.h"
#include "features/backup/domain/cloud_backup.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Bytes done and the total, as transfers report them.
using TransferProgress = std::function<void(qint64 done, qint64 total)>;
using TransferHeaders = QList<QPair<QString, QString>>;

// A failed storage request as the transfer sees it: cancelled, the status (0 without an answer), the
// network's message and the answer's body.
struct StorageFailure
{
    bool cancelled = false;
    int status = 0;
    QString message;
    QByteArray body;
};

// Presigned addresses are https; plain http only to this machine (the loopback stand-ins).
bool isAllowedStorageAddress(const QString &address);

// Moves archive bytes straight to and from presigned storage addresses on a client of its own: no account
// token, no failover. Uploads stream from file ranges and are tried three times on transient failures (no
// answer, 5xx, 408, 429), waiting 2 s and 8 s on the application's clock; downloads are tried once and leave
// nothing behind when they fail. Every failure comes out as CloudBackupException.
class PresignedTransfer
{
public:
    PresignedTransfer();

    QCoro::Task<> putWhole(QString filePath, qint64 contentLength, TransferProgress onProgress, TransferHeaders headers,
                           QString url, std::optional<BackupCancelToken> cancelToken = std::nullopt);
    // The bytes [start, end) of the file as one part; the part's ETag as the storage sent it.
    QCoro::Task<QString> putPart(QString url, QString filePath, qint64 start, qint64 end, TransferHeaders headers,
                                 std::optional<BackupCancelToken> cancelToken = std::nullopt);
    // Streams the address into the file; an answer past `maxBytes` is refused.
    QCoro::Task<QString> download(QString url, QString destination, TransferProgress onProgress, qint64 maxBytes);

    static CloudBackupException mapTransferError(const StorageFailure &failure);

    // The plain client (also the cloud client's presigned download).
    HttpClient &client() { return m_client; }

    static constexpr int kAttempts = 3;
    static constexpr std::chrono::milliseconds kWaits[] = {std::chrono::seconds(2), std::chrono::seconds(8)};

private:
    QCoro::Task<QString> putOnce(QString url, QString filePath, qint64 start, qint64 end, TransferHeaders headers,
                                 TransferProgress onProgress, std::optional<BackupCancelToken> cancelToken, bool wantEtag);
    QCoro::Task<QString> withRetries(std::function<QCoro::Task<QString>()> attempt,
                                     std::optional<BackupCancelToken> cancelToken);

    HttpClient m_client;
};

// A GET of a presigned address into a file: the address refused unless allowed (unknown), redirects only to
// allowed addresses, at most `maxBytes`.
RequestOptions storageDownload(const QString &url, qint64 maxBytes);

// Removes a file when it exists; a failure is logged under `tag` and swallowed.
void deleteQuietly(const QString &tag, const QString &path);
