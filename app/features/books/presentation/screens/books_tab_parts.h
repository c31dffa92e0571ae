#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class BooksTabController;
class CategorySheet;

// The parts of the Books tab the views reach through its controller (`controller.filters.formatPills`, ...).
// Each one reads and changes the controller's state and follows its change signal; the controller owns them.

// The sort sheet's inputs and what it applies, and the format and status pills above the shelf. The filters
// live in the shelf state.
class BooksTabFilters : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sortKey READ sortKey NOTIFY changed)
    // The format filter's pills: { format, label } per chosen format in name order, then { clear: true, label }
    // with two or more.
    Q_PROPERTY(QVariantList formatPills READ formatPills NOTIFY changed)
    // The sort sheet's inputs: the current choices, every facet, the status options.
    Q_PROPERTY(QStringList formats READ formats NOTIFY changed)
    Q_PROPERTY(QStringList hiddenStatuses READ hiddenStatuses NOTIFY changed)
    // The hidden statuses in the shelves' order (the statuses, then "none"): one pill each above the shelf.
    Q_PROPERTY(QStringList statusPills READ statusPills NOTIFY changed)
    Q_PROPERTY(QVariantList facets READ facets NOTIFY changed)
    Q_PROPERTY(QVariantList statusOptions READ statusOptions CONSTANT)

public:
    explicit BooksTabFilters(BooksTabController &tab);

    QString sortKey() const;
    QVariantList formatPills() const;
    QStringList formats() const;
    QStringList hiddenStatuses() const;
    QStringList statusPills() const;
    QVariantList facets() const;
    static QVariantList statusOptions();

    // Applies the sort sheet's working copy: the hidden statuses, the shelf switches of `flags` (showRibbons,
    // keepCurrentOnShelf; each stored only when it changed), then the sort, then the formats.
    Q_INVOKABLE void applySortSheet(const QString &sort, const QStringList &formats, const QStringList &hiddenStatuses,
                                    const QVariantMap &flags = {});
    // The sheet's button: "Show <n>" with formats offered and no status hidden, else "Done".
    Q_INVOKABLE QString sortSheetButtonLabel(const QStringList &formats, const QStringList &hiddenStatuses) const;
    Q_INVOKABLE void toggleFormat(const QString &format);
    Q_INVOKABLE void clearFormats();
    // A hidden status shows again (its pill's tap).
    Q_INVOKABLE void showStatus(const QString &status);
    Q_INVOKABLE void clearStatuses();
    Q_INVOKABLE void setSort(const QString &sortKey);

signals:
    void changed();

private:
    BooksTabController &m_tab;
};

// The selection of the Books tab and its bar's actions.
class BooksTabSelection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    explicit BooksTabSelection(BooksTabController &tab);

    bool active() const;
    int count() const;

    Q_INVOKABLE void toggle(const QString &bookKey);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clear();
    // The bulk category sheet of the selection (added to or moved into the ticked categories; a save clears the
    // selection), owned by `owner`; none while nothing is selected.
    Q_INVOKABLE CategorySheet *openCategorySheet(QObject *owner);
    // The selected keys in name order.
    Q_INVOKABLE QStringList keys() const;
    // Sets the status of the selection with undo, cleared before anything is written.
    Q_INVOKABLE void setStatus(const QString &status);

signals:
    void changed();

private:
    BooksTabController &m_tab;
};
