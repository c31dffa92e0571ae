#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class AppScope;

// What the book cloud asks of the book shelf sync; the shelf sync fills it. Until then a restored book keeps
// the place it came with, a forgotten remote book only leaves this device's shelf table, and shelf changes
// schedule nothing beyond the cloud's own upload.
class BookCloudSyncCalls
{
public:
    virtual ~BookCloudSyncCalls() = default;
    static BookCloudSyncCalls &instance();
    static std::unique_ptr<BookCloudSyncCalls> create(AppScope &);
    // Pulls the book's reading place and applies it when it is newer than the local one.
    virtual QCoro::Task<> pullProgressIfNewer(QString /*bookKey*/) { co_return; }
    // Records a pending removal of the cloud-only book and deletes its shelf row.
    virtual QCoro::Task<> forgetRemote(QString /*bookKey*/) { co_return; }
    // The shelf changed: schedules the shelf push.
    virtual void shelfChanged() {}
};
