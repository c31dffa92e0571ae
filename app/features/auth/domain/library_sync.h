#pragma once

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
};
