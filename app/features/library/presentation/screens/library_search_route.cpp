/*
 * Creates a search controller for each opened search and turns its signals into router moves and
 * calls to two replaceable handlers. makeController first wires the router and the handlers and
 * only then starts the load, so a signal sent early in the load already has its receivers. The
 * term rules and both handlers sit in function-local statics shared by the whole process. The
 * rules are handed over when a controller is made, while the handlers are looked up again at each
 * signal.
 */
#include "features/library/presentation/screens/library_search_route.h"

#include "core/database/database_service.h"
#include "core/router/app_router.h"
#include "features/library/presentation/screens/library_search_controller.h"


void LibrarySearchRoute::connectToRouter(LibrarySearchController *controller, AppRouter &router)
{
    // The lambdas below keep this pointer after the function returns, so the router must outlive
    // the controller.
    AppRouter *r = &router;
    // Only close the search while it is on top: a late tap must not pop a page pushed over it.
    const auto closeSearch = [r] {
        if (r->path() == QLatin1String(kLocation))
            r->pop();
    };
    // The controller is also the context object of each connection, so the lambdas stop being
    // called once it is destroyed.
    QObject::connect(controller, &LibrarySearchController::closeRequested, controller, closeSearch);
    QObject::connect(controller, &LibrarySearchController::navigate, controller,
                     [r](const QString &location) { r->push(location); });
    QObject::connect(controller, &LibrarySearchController::openItemPage, controller,
                     [r, closeSearch](const QString &location) {
                         // The order matters: after the push, path() would be the item's page, the
                         // check in closeSearch would fail and the search would stay below it. If
                         // another page already covers the search, nothing is popped and the
                         // item's page goes on top.
                         closeSearch();
                         r->push(location);
                     });
}

TermRulesLookup &LibrarySearchRoute::termRules()
{
    // Created empty on the first call and returned by reference, so other code sets the rules by
    // assigning to the result.
    static TermRulesLookup lookup;
    return lookup;
}

std::function<void(const QString &, const QList<SearchHit> &, bool, int, const QString &, int)> &LibrarySearchRoute::hitsAdopted()
{
    static std::function<void(const QString &, const QList<SearchHit> &, bool, int, const QString &, int)> adopt;
    return adopt;
}

std::function<void(const QString &, int, const QString &)> &LibrarySearchRoute::bookSearchRequested()
{
    static std::function<void(const QString &, int, const QString &)> open;
    return open;
}

LibrarySearchController *LibrarySearchRoute::makeController(AppDatabase &db, AppRouter &router,
                                                            const QString &initialQuery, QObject *owner)
{
    // The constructor takes the lookup by value, so rules set later reach only controllers made
    // after that.
    auto *controller = new LibrarySearchController(db, termRules(), owner);
    connectToRouter(controller, router);
    QObject::connect(controller, &LibrarySearchController::hitsAdopted, controller,
                     [](const QString &key, const QList<SearchHit> &hits, bool capped, int files, const QString &query, int selected) {
                         // Tested at each signal: a handler set while the search is open is still
                         // used, and with none set the hits are dropped.
                         if (hitsAdopted())
                             hitsAdopted()(key, hits, capped, files, query, selected);
                     });
    QObject::connect(controller, &LibrarySearchController::bookSearchRequested, controller,
                     [](const QString &key, int chapterCount, const QString &query) {
                         if (bookSearchRequested())
                             bookSearchRequested()(key, chapterCount, query);
                     });
    // Runs on its own; open() stops at its next step once the page (and so the controller) is gone.
    QCoro::Task<> opening = controller->open(initialQuery);
    // The load may still be waiting at this point, so the caller can receive a controller whose
    // loaded() is false and must follow its signals.
    return controller;
}

LibrarySearchController *LibrarySearchRoute::open(const QVariant &initialQuery, QObject *owner)
{
    const QString q = initialQuery.isNull() ? QString() : initialQuery.toString();
    // Without an owner the controller belongs to this route object and lives as long as it does,
    // not as long as a page.
    return makeController(DatabaseService::instance().db(), AppRouter::instance(), q, owner ? owner : this);
}

void LibrarySearchRoute::openLibrarySearch()
{
    AppRouter &router = AppRouter::instance();
    // Compares the current location only, so a search lying under another page does not prevent
    // the push.
    if (router.path() != QLatin1String(kLocation))
        router.push(QString::fromLatin1(kLocation));
}

QList<QPair<QString, QUrl>> libraryScreens()
{
    return {{QStringLiteral("LibrarySearchScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Library/LibrarySearchPage.qml"))},
            {QStringLiteral("LibraryScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Library/LibraryScreen.qml"))},
            {QStringLiteral("StatusShelfScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Library/StatusShelfPage.qml"))}};
}
