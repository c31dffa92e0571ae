#pragma once

#include "core/network/http_types.h"
#include "features/backup/data/presigned_transfer.h"
#include "features/backup/domain/backup_manifest.h"
#include "features/backup/domain/backup_types.h"
#include "features/backup/domain/cloud_backup.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

class HttpClient;
class PreferenceStore;

// The state of one multipart upload, kept so that the same unchanged file can go on within 24 hours.
struct CloudUploadSession
{
    QString backupId;
    std::optional<QString> uploadId;
    QString filePath;
    qint64 fileLength = -1;
    qint64 fileModifiedMs = -1;
    qint64 partSize = 0;
    QMap<int, QString> etags;
    QDateTime createdAt; // local

    QJsonObject toJson() const;
    // Nothing without text ids and a readable "createdAt"; a wrongly typed number throws std::runtime_error.
    static std::optional<CloudUploadSession> fromJson(const QJsonObject &json);
    // More than 24 hours old at `now`.
    bool isStale(const QDateTime &now) const;
    // The same path, and the file's size and modification time (whole milliseconds) unchanged.
    bool matches(const QString &path) const;
    CloudUploadSession withEtag(int part, const QString &etag) const;
};

// One session at most, under "auto_backup_upload_session"; failures are logged, never thrown.
namespace CloudUploadSessionStore {
inline const QString kKey = QStringLiteral("auto_backup_upload_session");
std::optional<CloudUploadSession> load(PreferenceStore &prefs);
void save(PreferenceStore &prefs, const CloudUploadSession &session);
void clear(PreferenceStore &prefs);
} // namespace CloudUploadSessionStore

// The account's cloud backups at the backups API: list, upload (one PUT or numbered parts, resumable), download
// into a file for a restore, delete. API requests go through the shared client (token, failover) and are not
// retried; the bytes go to presigned storage through a transfer of its own. Fails with CloudBackupException.
class CloudBackupClient
{
public:
    CloudBackupClient(HttpClient &api, PreferenceStore &prefs);

    QCoro::Task<CloudBackupList> list();
    QCoro::Task<CloudBackup> upload(BackupCancelToken token, QString filePath, BackupManifest manifest,
                                    TransferProgress onProgress, CloudBackupScope scope);
    // Refuses an answer larger than `maxBytes`; a failed download leaves no file.
    QCoro::Task<QString> download(QString backupId, BackupCancelToken token, QString destination,
                                  TransferProgress onProgress, qint64 maxBytes = kDownloadCapBytes);
    // A copy the service no longer has counts as deleted.
    QCoro::Task<> remove(QString backupId);

    PresignedTransfer &transfer() { return m_presigned; }

    static constexpr qint64 kDownloadCapBytes = 8LL * 1024 * 1024 * 1024;

private:
    // `body`: the JSON text sent as it is (members in the order the service documents); null sends nothing.
    QCoro::Task<QJsonObject> api(QString method, QString path, QByteArray body = {});
    // The same request, its answer as it came (for an answer whose numbers are read by how they are written).
    QCoro::Task<HttpResponse> apiResponse(QString method, QString path, QByteArray body = {});
    QCoro::Task<CloudBackup> complete(QString backupId, QMap<int, QString> etags, std::optional<QString> uploadId);
    std::optional<CloudUploadSession> resumableSession(const QString &filePath);

    HttpClient &m_api;
    PreferenceStore &m_prefs;
    PresignedTransfer m_presigned;
};

// A backup id as one path segment of the API's addresses.
QString backupIdSegment(const QString &backupId);
