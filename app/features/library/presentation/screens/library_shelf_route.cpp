/*
 * Opens shelf controllers wired to the router, and carries requests and category rows between the
 * sidebar and the library page. A request is stored first and signalled second, so a page that is
 * already alive can take it from the signal and one still being built can take it later. Rail
 * chips travel the other way: they are reduced to sidebar rows, compared with the last ones and
 * announced when they differ.
 */
#include "features/library/presentation/screens/library_shelf_route.h"

#include "core/database/database_error.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "features/library/data/library_service.h"
#include "features/library/domain/novel_with_progress.h"
#include "features/library/presentation/screens/library_shelf_controller.h"

LibraryShelfController *LibraryShelfRoute::open(QObject *owner)
{
    AppDatabase *db = nullptr;
    try {
        db = &DatabaseService::instance().db();
    } catch (const DatabaseError &error) {
        // No database at all (its start-up step failed before storing one): the page shows its error state.
        logLine(QStringLiteral("LibraryShelf"), QStringLiteral("no database — ") + QString::fromUtf8(error.what()));
        return nullptr;
    }
    // Without an owner the controller becomes a child of this object, so it has a parent either
    // way.
    auto *controller = new LibraryShelfController(*db, LibraryService::instance(), owner ? owner : this);
    // The controller is also the context of these connections, so they end when it is destroyed.
    connect(controller, &LibraryShelfController::navigate, controller, [](const QString &location, const QString &tag) {
        if (tag.isEmpty())
            AppRouter::instance().push(location);
        else
            AppRouter::instance().push(location, QVariantMap{{QStringLiteral("coverZoomTag"), tag}});
    });
    connect(controller, &LibraryShelfController::goRequested, controller,
            [](const QString &location) { AppRouter::instance().go(location); });
    connect(controller, &LibraryShelfController::popRequested, controller, [] { AppRouter::instance().pop(); });
    return controller;
}

LibraryCollectionsDoor &LibraryCollectionsDoor::instance()
{
    static LibraryCollectionsDoor door;
    return door;
}

void LibraryCollectionsDoor::open()
{
    AppRouter::instance().selectBranch(0);
    // The flag is raised before the signal, because a handler that calls take() at once would
    // otherwise find nothing waiting.
    m_pending = true;
    emit requested();
}

bool LibraryCollectionsDoor::take()
{
    const bool was = m_pending;
    m_pending = false;
    return was;
}

namespace {

// The sidebar's rows of a rail: its categories without the pseudo chips; `selected` gets the selected chip's id.
QVariantList sidebarRowsOf(const QVariantList &railChips, QString *selected)
{
    QVariantList rows;
    for (const QVariant &chip : railChips) {
        const QVariantMap map = chip.toMap();
        const QString id = map.value(QStringLiteral("id")).toString();
        if (id.isEmpty() || id == QLatin1String("__all__"))
            continue;
        // Read before the uncategorized chip is skipped: that chip makes no row, yet it can be the
        // selected one and its id must still be reported.
        if (selected && map.value(QStringLiteral("selected")).toBool())
            *selected = id;
        if (id == kUncategorizedCategory)
            continue;
        QVariantMap row = map;
        // The selection is kept out of the rows, so choosing another chip leaves them equal and
        // changes just the selected id.
        row.remove(QStringLiteral("selected"));
        rows << row;
    }
    return rows;
}

} // namespace

void LibraryCollectionsDoor::publish(const QVariantList &railChips)
{
    QString selected;
    const QVariantList rows = sidebarRowsOf(railChips, &selected);
    if (rows == m_categories && selected == m_selected)
        return;
    m_categories = rows;
    m_selected = selected;
    emit categoriesChanged();
}

// The books rail's own selection is not collected; selectedCategory follows the library page's
// rail alone.
void LibraryCollectionsDoor::publishBooks(const QVariantList &railChips)
{
    const QVariantList rows = sidebarRowsOf(railChips, nullptr);
    if (rows == m_bookCategories)
        return;
    m_bookCategories = rows;
    emit categoriesChanged();
}

void LibraryCollectionsDoor::selectCategory(const QString &id)
{
    AppRouter::instance().selectBranch(0);
    // An empty id is a real request, for every novel, so the optional tells it apart from no
    // request. A second request made before the first is taken replaces it.
    m_pendingCategory = id;
    emit categoryRequested();
}

QVariant LibraryCollectionsDoor::takeCategory()
{
    if (!m_pendingCategory)
        return {};
    const QString id = *m_pendingCategory;
    m_pendingCategory.reset();
    return id;
}
