/*
 * Makes the book screens known to the application: one function registers the controllers with QML
 * and hands the library shelf its way of opening a book page, the other maps screen names to their
 * QML files.
 */
#include "features/books/presentation/screens/books_qml.h"

#include "features/books/presentation/screens/book_customize_controller.h"
#include "features/books/presentation/screens/book_detail_controller.h"
#include "features/books/presentation/screens/books_tab_controller.h"
#include "features/books/presentation/screens/book_category_rail.h"
#include "features/library/presentation/screens/library_shelf_controller.h"

#include <QQmlEngine>

// Declared by hand because Qt's build tools generate this function for the QML module; its name
// follows the module's URI.
extern void qml_register_types_Velmora_Books();

void registerBooksQml()
{
    qml_register_types_Velmora_Books();
    qmlRegisterType<BooksTabController>("Velmora.Books", 1, 0, "BooksTabController");
    // Uncreatable types can be named in QML, but creating one there fails with the given message.
    qmlRegisterUncreatableType<BookCategoryRail>("Velmora.Books", 1, 0, "BookCategoryRail", QStringLiteral("the Books tab's own"));
    qmlRegisterUncreatableType<BooksTabFilters>("Velmora.Books", 1, 0, "BooksTabFilters", QStringLiteral("the Books tab's own"));
    qmlRegisterUncreatableType<BooksTabSelection>("Velmora.Books", 1, 0, "BooksTabSelection", QStringLiteral("the Books tab's own"));
    qmlRegisterType<BookDetailController>("Velmora.Books", 1, 0, "BookDetailController");
    qmlRegisterType<BookCustomizeController>("Velmora.Books", 1, 0, "BookCustomizeController");
    // The library's mixed shelf opens a book's page as the Books shelf does.
    LibraryShelfController::setBookPageOpener(&BookDetailController::openAfterPreload);
}

// The addresses point into the resources built into the program, so each must match a QML file of
// the module.
QList<QPair<QString, QUrl>> booksScreens()
{
    return {{QStringLiteral("BooksTabScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/BooksTabScreen.qml"))},
            {QStringLiteral("BookDetailScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/BookDetailScreen.qml"))},
            {QStringLiteral("BookStatusShelfScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Books/BookStatusShelfScreen.qml"))}};
}
