#pragma once

#include "features/library/data/library_search_service.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

class AppRouter;
class AppDatabase;
class LibrarySearchController;

// The "/library-search" page's link to the rest of the app (QML singleton LibrarySearchRoute): makes the
// controller of each opened search and sends its navigation to the router.
class LibrarySearchRoute : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int enterMs READ enterMs CONSTANT)
    Q_PROPERTY(int exitMs READ exitMs CONSTANT)
public:
    static constexpr const char *kLocation = "/library-search";
    static constexpr int kEnterMs = 280;
    static constexpr int kExitMs = 200;

    explicit LibrarySearchRoute(QObject *parent = nullptr) : QObject(parent) {}
    int enterMs() const { return kEnterMs; }
    int exitMs() const { return kExitMs; }

    // A controller for one opened search (owned by `owner`, the page), already loading and, when the trimmed
    // initial query is not empty, about to run it.
    Q_INVOKABLE LibrarySearchController *open(const QVariant &initialQuery, QObject *owner);
    // Pushes the search unless it already is the current location.
    Q_INVOKABLE static void openLibrarySearch();

    // The term rules the text search applies to each novel's chapters; none until the glossary area sets it.
    static TermRulesLookup &termRules();
    // What the in-book search does with a novel's hits picked here, and with "all matches"; nothing until the
    // in-book search sets them.
    static std::function<void(const QString &readerKey, const QList<SearchHit> &hits, bool capped, int fileCount,
                              const QString &query, int selected)> &hitsAdopted();
    static std::function<void(const QString &readerKey, int chapterCount, const QString &query)> &bookSearchRequested();

    // Wires a controller's navigation to a router (the page uses the app's router).
    static void connectToRouter(LibrarySearchController *controller, AppRouter &router);
    static LibrarySearchController *makeController(AppDatabase &db, AppRouter &router, const QString &initialQuery,
                                                   QObject *owner);
};

// The screens of the library area, by the names the route table gives them.
QList<QPair<QString, QUrl>> libraryScreens();
