/*
 * Shows the Books tab's selection to the views and runs the bulk actions on it. The picked keys
 * live in the controller's m_selected, so this object stores nothing and tells the views of
 * changes by passing on the controller's change signal. The bulk actions take their books from
 * keys() and empty the selection at different moments: a status change before it writes, the
 * category sheet only once it is saved.
 */
#include "features/books/presentation/screens/books_tab_parts.h"
#include "features/books/presentation/screens/books_tab_controller.h"
#include "features/library/presentation/providers/library_shelf_preferences.h"

#include "core/state/close_work.h"
#include "core/router/app_router.h"
#include "core/storage/app_paths.h"
#include "features/books/domain/book_view_rules.h"
#include "features/books/domain/books_tab_rules.h"
#include "features/books/presentation/books_shelf_state.h"
#include "features/books/presentation/screens/book_category_rail.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "features/book_intake/data/import_jobs.h"
#include "features/books/domain/local_import_queue.h"
#include "features/library/data/library_service.h"
#include "features/library/domain/reading_status.h"
#include "features/library/domain/shelf_pick.h"
#include "features/library/presentation/library_rules.h"
#include "features/library/presentation/screens/category_sheets.h"
#include "features/library/presentation/screens/shelf_arrange.h"
#include "l10n/app_localizations_qml.h"
#include "features/book_cloud/presentation/book_cloud_service.h"
#include "features/book_cloud/presentation/book_cloud_views.h"
#include "features/books/domain/remote_shelf.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/comic.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

BooksTabSelection::BooksTabSelection(BooksTabController &tab)
    : QObject(&tab)
    , m_tab(tab)
{
    connect(&tab, &BooksTabController::changed, this, &BooksTabSelection::changed);
}

bool BooksTabSelection::active() const { return m_tab.m_selected->count() > 0; }

int BooksTabSelection::count() const { return m_tab.m_selected->count(); }

void BooksTabSelection::toggle(const QString &bookKey)
{
    m_tab.m_selected->toggle(bookKey);
}

void BooksTabSelection::selectAll()
{
    // Exactly the books listed now: a book picked earlier that the search hides is let go.
    m_tab.m_selected->selectAll(BooksTabRules::selectAllKeys(m_tab.m_listed));
}

void BooksTabSelection::clear()
{
    m_tab.m_selected->clear();
}

CategorySheet *BooksTabSelection::openCategorySheet(QObject *owner)
{
    // Callers must be ready for null, here and when the controller returns no sheet.
    if (m_tab.m_selected->count() == 0)
        return nullptr;
    CategorySheet *sheet = m_tab.openBooksCategorySheet(keys(), owner);
    // Tied to saved alone, so a sheet closed without saving leaves the books selected for another
    // try.
    if (sheet)
        connect(sheet, &CategorySheet::saved, this, &BooksTabSelection::clear);
    return sheet;
}

QStringList BooksTabSelection::keys() const
{
    QStringList keys = m_tab.m_selected->keys();
    // Makes the result independent of the order in which the books were picked.
    keys.sort();
    return keys;
}

void BooksTabSelection::setStatus(const QString &status)
{
    // The keys have to be taken before the clear; read after it, the list would be empty and no
    // book would get the status.
    const QStringList keys = this->keys();
    m_tab.m_selected->clear();
    m_tab.setStatusWithUndo(keys, status);
}
