#pragma once

#include "features/backup/data/presigned_transfer.h"
#include "features/book_cloud/domain/book_cloud_types.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class HttpClient;

// The account's per-book cloud copies at the API: list, upload through presigned storage addresses (one PUT
// or numbered parts), download into a file, delete. API calls go through the shared client (token, failover);
// the bytes go through a transfer of the client's own that carries no token. Fails with BookCloudException;
// file-system failures pass through.
class BookCloudClient
{
public:
    explicit BookCloudClient(HttpClient &api);

    QCoro::Task<BookCloudListing> list();
    QCoro::Task<BookCloudFile> upload(QString bookKey, std::optional<QString> contentSha, QString archivePath,
                                      std::optional<QString> textRev);
    // Writes the copy to `targetPath`; a failure leaves no file.
    QCoro::Task<QString> download(QString bookKey, QString targetPath, TransferProgress onProgress);
    // A copy the service no longer has counts as deleted.
    QCoro::Task<> remove(QString bookKey);

    PresignedTransfer &transfer() { return m_transfer; }

    // The largest archive a download accepts.
    static constexpr qint64 kDownloadCapBytes = 4LL * 1024 * 1024 * 1024;

private:
    QCoro::Task<QJsonObject> api(QString method, QString path, QJsonValue body = QJsonValue(QJsonValue::Undefined));

    HttpClient &m_api;
    PresignedTransfer m_transfer;
};

// A book key as one percent-encoded path segment.
QString bookCloudKeySegment(const QString &bookKey);
// A failed storage transfer as a book cloud failure.
BookCloudException bookCloudTransferError(const CloudBackupException &failure);
