#pragma once

#include "core/database/tables/generated/library_categories_table.h"
#include "features/library/domain/shelf_facts.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <memory>
#include <optional>

class LibraryService;
class LibraryViewOptions;
template <class T>
class DistinctWatch;

// What the category rail and the source chips show, derived from the tables: the live categories, the rail
// order, the uncategorized and per-category counts, and the per-source facets of the selected category.
// Recomputed after writes to novels, novel_categories or library_categories, and when the selected category,
// the hidden-revealed switch or the downloaded set changes. A failed read leaves that value empty and its
// error set.
class LibraryShelfState : public QObject
{
    Q_OBJECT
public:
    LibraryShelfState(LibraryService &service, LibraryViewOptions &options, QObject *parent = nullptr);
    ~LibraryShelfState() override;

    bool loaded() const { return m_loaded; }
    QString error() const { return m_error; }
    const QList<LibraryCategoryLocal> &categories() const { return m_categories; }
    QList<LibraryCategoryLocal> visibleCategories() const;
    // The rail order for an anchor (the Uncategorized chip's place).
    QStringList railOrder(const std::optional<QString> &anchor) const;
    int uncategorizedCount() const { return m_uncategorized; }
    // The books' side of the same counts, for the rail of the shelf that shows both kinds.
    const QHash<QString, int> &bookCategoryCounts() const { return m_bookCounts; }
    int uncategorizedBookCount() const { return m_bookUncategorized; }
    const QHash<QString, int> &categoryCounts() const { return m_counts; }
    const QList<LibrarySourceFacet> &shelfFacets() const { return m_facets; }
    QList<LibrarySourceFacet> sourceFacets() const;

signals:
    void changed();

private:
    void request();
    QCoro::Task<> drain();

    LibraryService &m_service;
    LibraryViewOptions &m_options;
    std::unique_ptr<DistinctWatch<QSet<QString>>> m_downloaded;
    QList<LibraryCategoryLocal> m_categories;
    int m_uncategorized = 0;
    QHash<QString, int> m_bookCounts;
    int m_bookUncategorized = 0;
    QHash<QString, int> m_counts;
    QList<LibrarySourceFacet> m_facets;
    bool m_loaded = false;
    QString m_error;
    bool m_running = false;
    bool m_again = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
