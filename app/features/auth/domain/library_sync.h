#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class AppScope;

// The account's library exchange with the server. The reader asks it to send annotations after a change; with no
// account (until the accounts area fills this) everything stays on the device.
class LibrarySyncService
{
public:
    virtual ~LibrarySyncService() = default;
    static LibrarySyncService &instance();
    static std::unique_ptr<LibrarySyncService> create(AppScope &);
    virtual void pushAnnotations() {}
    // The signed-in account's full pull, the push of what is pending, and forgetting the account's sync state
    // at sign-out; nothing while the exchange is not built.
    virtual QCoro::Task<> pullFull();
    virtual QCoro::Task<> pushBatch();
    virtual QCoro::Task<> resetSyncState();
    // The shelf customisations that changed since the last exchange.
    virtual QCoro::Task<> pushCustomizations();
};
