/*
 * Registers the C++ types of the QML module Velmora.Library, version 1.0, and has to run before
 * QML that imports them is loaded. Types built by C++ are uncreatable: QML can name them but not
 * construct them. Singletons come in two kinds. Some factories make a new object for the engine
 * that asks, while others hand out an existing instance(), so that C++ and QML work on the same
 * object.
 */
#include "features/library/presentation/library_qml.h"

#include "features/library/presentation/library_rules.h"
#include "features/library/presentation/screens/library_search_controller.h"
#include "features/library/presentation/screens/library_search_route.h"
#include "features/library/presentation/screens/library_shelf_controller.h"
#include "features/library/presentation/screens/library_shelf_route.h"
#include "features/library/presentation/screens/sort_filter_sheet.h"
#include "features/library/presentation/screens/category_sheets.h"
#include "features/library/presentation/screens/shelf_arrange.h"
#include "features/library/presentation/screens/shelf_group_sheet.h"
#include "features/library/presentation/screens/library_add_panel.h"
#include "features/library/presentation/screens/novel_edit_door.h"
#include "features/library/presentation/providers/shelf_notifiers.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"
#include "features/library/presentation/providers/library_source_favicons.h"
#include "features/library/presentation/providers/library_banners.h"
#include "features/library/presentation/screens/finished_prompt.h"
#include "features/library/presentation/screens/arrange_tile_access.h"

#include "core/state/qml_singleton.h"

#include <QQmlEngine>

// The name follows Qt's pattern for a module's generated registration function, with the dots of
// the URI turned into underscores. A change of URI therefore has to reach this declaration, the
// call and each string below.
extern void qml_register_types_Velmora_Library();

void registerLibraryQml()
{
    qml_register_types_Velmora_Library();
    // Declaring this type as an element in QML fails with the given text as the error, while its
    // name can still be used, for example as a property type.
    qmlRegisterUncreatableType<LibrarySearchController>("Velmora.Library", 1, 0, "LibrarySearchController",
                                                        QStringLiteral("made by C++ for each opened search"));
    // The engine owns an object made this way and deletes it with itself. A second engine would
    // get its own copy, so state that must be shared does not belong in a singleton registered
    // with new.
    qmlRegisterSingletonType<LibraryRules>("Velmora.Library", 1, 0, "LibraryRules",
                                           [](QQmlEngine *, QJSEngine *) -> QObject * { return new LibraryRules(); });
    qmlRegisterSingletonType<LibrarySearchRoute>(
        "Velmora.Library", 1, 0, "LibrarySearchRoute",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new LibrarySearchRoute(); });
    qmlRegisterUncreatableType<LibraryShelfController>("Velmora.Library", 1, 0, "LibraryShelfController",
                                                       QStringLiteral("made by LibraryShelfRoute for each page"));
    // One refusal text serves the five shelf parts registered next.
    const QString madeByShelf = QStringLiteral("made by the shelf controller");
    qmlRegisterUncreatableType<LibraryShelfSelection>("Velmora.Library", 1, 0, "LibraryShelfSelection", madeByShelf);
    qmlRegisterUncreatableType<LibraryShelfFilters>("Velmora.Library", 1, 0, "LibraryShelfFilters", madeByShelf);
    qmlRegisterUncreatableType<LibraryShelfCategories>("Velmora.Library", 1, 0, "LibraryShelfCategories", madeByShelf);
    qmlRegisterUncreatableType<LibraryShelfSheets>("Velmora.Library", 1, 0, "LibraryShelfSheets", madeByShelf);
    qmlRegisterUncreatableType<LibraryShelfPick>("Velmora.Library", 1, 0, "LibraryShelfPick", madeByShelf);
    // The QML name differs from the C++ class name here, and for the other sheet, manager and
    // group types below. QML sees only the string, so renaming the class is harmless to it, but
    // changing the string breaks its users.
    qmlRegisterUncreatableType<SortFilterSheet>("Velmora.Library", 1, 0, "SortFilterSheetModel",
                                                QStringLiteral("made by the shelf controller"));
    qmlRegisterUncreatableType<CategorySheet>("Velmora.Library", 1, 0, "CategorySheetModel",
                                              QStringLiteral("made by the shelf controller"));
    // Easily confused with the type above: CategorySheets is a singleton QML can call at once,
    // CategorySheetModel a type it can only receive.
    qmlRegisterSingletonType<CategorySheets>("Velmora.Library", 1, 0, "CategorySheets",
                                             [](QQmlEngine *, QJSEngine *) -> QObject * { return new CategorySheets(); });
    qmlRegisterUncreatableType<CategoryManager>("Velmora.Library", 1, 0, "CategoryManagerModel",
                                                QStringLiteral("made by the shelf controller"));
    qmlRegisterUncreatableType<ShelfArrangeModel>("Velmora.Library", 1, 0, "ShelfArrangeModel",
                                                  QStringLiteral("made by the shelf controller"));
    qmlRegisterUncreatableType<ShelfGroupSheet>("Velmora.Library", 1, 0, "ShelfGroupSheetModel",
                                                QStringLiteral("made by the shelf controller"));
    // The factory returns the object C++ already reaches through instance(); a new one here would
    // leave QML with a second object whose state C++ does not see. An engine by default deletes
    // what a factory returns, so the ownership of a shared instance matters here.
    qmlRegisterSingletonType<LibraryAddPanelDoors>(
        "Velmora.Library", 1, 0, "LibraryAddPanelDoors",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton(LibraryAddPanelDoors::instance()); });
    qmlRegisterSingletonType<LibraryUpdateStatus>(
        "Velmora.Library", 1, 0, "LibraryUpdateStatus",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton(LibraryUpdateStatus::instance()); });
    // Unlike the types above, this one and the next are made by QML itself, one object for each
    // element declared, so both need a default constructor.
    qmlRegisterType<FinishedPromptModel>("Velmora.Library", 1, 0, "FinishedPromptModel");
    qmlRegisterType<ArrangeTileAccess>("Velmora.Library", 1, 0, "ArrangeTileAccess");
    // Installed together with the registration, so it is in place before QML can create the first
    // ArrangeTileAccess.
    ArrangeTileAccess::installAccessibility();
    qmlRegisterSingletonType<LibraryBanners>(
        "Velmora.Library", 1, 0, "LibraryBanners",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton(LibraryBanners::instance()); });
    qmlRegisterSingletonType<LibraryShelfRoute>(
        "Velmora.Library", 1, 0, "LibraryShelfRoute",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new LibraryShelfRoute(); });
    qmlRegisterSingletonType<LibraryCollectionsDoor>(
        "Velmora.Library", 1, 0, "LibraryCollectionsDoor",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton(LibraryCollectionsDoor::instance()); });
    // In QML, LibraryShelfKind means this notifier object, whereas in C++ the same name is the
    // enum of shelf kinds.
    qmlRegisterSingletonType<LibraryShelfKindNotifier>(
        "Velmora.Library", 1, 0, "LibraryShelfKind",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton(LibraryShelfKindNotifier::instance()); });
    // The same split applies here: QML's ShelfColumns is the notifier, C++'s ShelfColumns the
    // struct with the two counts.
    qmlRegisterSingletonType<ShelfColumnsNotifier>(
        "Velmora.Library", 1, 0, "ShelfColumns",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton(ShelfColumnsNotifier::instance()); });
    // The shelf switches (ribbons on covers, keep the current read in the grid) the Books tab reads and sets too.
    qmlRegisterSingletonType<LibraryShelfPreferences>(
        "Velmora.Library", 1, 0, "LibraryShelfSwitches",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton(LibraryShelfPreferences::instance()); });
    qmlRegisterSingletonType<LibrarySourceFavicons>(
        "Velmora.Library", 1, 0, "LibrarySourceFavicons",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton(LibrarySourceFavicons::instance()); });
    qmlRegisterSingletonType<NovelEditDoor>("Velmora.Library", 1, 0, "NovelEditDoor",
                                            [](QQmlEngine *, QJSEngine *) -> QObject * { return new NovelEditDoor(); });
}
