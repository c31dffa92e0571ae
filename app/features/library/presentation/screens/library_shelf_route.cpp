#include "features/library/presentation/screens/library_shelf_route.h"

#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "features/library/data/library_service.h"
#include "features/library/presentation/screens/library_shelf_controller.h"

LibraryShelfController *LibraryShelfRoute::open(QObject *owner)
{
    auto *controller = new LibraryShelfController(DatabaseService::instance().db(), LibraryService::instance(),
                                                  owner ? owner : this);
    connect(controller, &LibraryShelfController::navigate, controller,
            [](const QString &location) { AppRouter::instance().push(location); });
    connect(controller, &LibraryShelfController::popRequested, controller, [] { AppRouter::instance().pop(); });
    return controller;
}
