/*
 * Sets the shared source address lookup to the origin "server" and hands it the application's
 * database.
 */
#include "features/book_servers/data/server_library.h"

#include "core/database/database_service.h"
#include "core/state/app_scope.h"

ServerLibrary::ServerLibrary(AppDatabase &db, QObject *parent) : SourceAddressLibrary(db, QStringLiteral("server"), parent) {}

std::unique_ptr<ServerLibrary> ServerLibrary::create(AppScope &)
{
    return std::make_unique<ServerLibrary>(DatabaseService::instance().db());
}
