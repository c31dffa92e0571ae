#pragma once

#include "support/fake_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// A loopback stand-in for the backups API and its presigned object store. The API hands out one PUT address
// (whole uploads) or numbered part addresses; the store checks every body against its declared length and
// its part's range, answers each part with an ETag, and upload-complete refuses a parts list that is not the
// stored ETags in order or an object whose size differs from the one announced. Faults on demand: answers for
// the next storage requests, a download served altered.
class FakeBackupService
{
public:
    FakeBackupService();

    FakeHttpServer &api() { return m_api; }
    FakeHttpServer &storage() { return m_storage; }
    QString apiBase() const; // "http://127.0.0.1:<port>"

    // Multipart from this size on, with this part size; below it one PUT.
    qint64 multipartFrom = 1LL << 40;
    qint64 partSize = 5 * 1024 * 1024;
    // The part size as upload-init writes it ("5242880.0"); an empty text leaves the member out. Unset: the
    // integer itself.
    std::optional<QByteArray> partSizeWritten;
    // One more part address than needed (the client must never use it).
    bool spareAddress = false;
    // Whether upload-init accepts "resume_backup_id" of a pending upload.
    bool acceptResume = true;
    int keepCount = 3;

    // The next storage requests get these answers instead (then the store answers again).
    QList<FakeHttpReply> storageFaults;
    // A handler that may answer a storage request itself (returning nothing lets the store answer).
    std::function<std::optional<FakeHttpReply>(const FakeHttpRequest &)> storageFilter;
    // Downloads serve the object with one byte changed at this offset.
    std::optional<qint64> corruptAt;

    struct Stored
    {
        QJsonObject record;
        QByteArray bytes;
    };
    QMap<QString, Stored> backups;       // by id, in creation order of ids
    QList<QJsonObject> initBodies;       // every upload-init body
    QList<QJsonObject> completeBodies;   // every upload-complete body
    QList<int> partsReceived;            // part numbers the store accepted, in order

    // Adds a finished copy (for list, download and delete).
    void addBackup(const QString &id, const QByteArray &bytes, const QString &createdAt = QStringLiteral("2026-01-10T08:00:00Z"));

private:
    struct Pending
    {
        QString uploadId;
        qint64 bytes = 0;
        qint64 partSize = 0;
        int parts = 0;
        QMap<int, QByteArray> partBytes;
        QMap<int, QString> etags;
        QByteArray whole;
        bool multipart = false;
        QJsonObject init;
    };
    FakeHttpReply handleApi(const FakeHttpRequest &request);
    FakeHttpReply handleStorage(const FakeHttpRequest &request);
    QJsonObject initAnswer(const QString &id, const Pending &pending) const;

    FakeHttpServer m_api;
    FakeHttpServer m_storage;
    QHash<QString, Pending> m_pending;
    int m_nextId = 1;
};
