/*
 * Provides the shared library of books whose origin is "catalog", the origin under which the
 * catalogue downloads are stored.
 */
#include "catalog_library.h"

#include "core/database/database_service.h"
#include "core/state/app_scope.h"

CatalogLibrary &CatalogLibrary::instance()
{
    return AppScope::instance().get<CatalogLibrary>();
}

std::unique_ptr<CatalogLibrary> CatalogLibrary::create(AppScope &)
{
    return std::make_unique<CatalogLibrary>(DatabaseService::instance().db(), QStringLiteral("catalog"));
}
