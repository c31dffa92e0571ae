#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <memory>

class BooksShelfState;
class LibraryViewOptions;

// The Books tab's category chips: the library's categories with the books in each (and the books in none),
// spoken as books; a chip's tap selects that category on the shelf (All: none). A horizontal swipe over the
// shelf moves to the neighbouring chip and, past the first or last, is handed to the home tabs. The counts
// follow the category and book tables.
class BookCategoryRail : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    // The selected category's name ("" for All, the uncategorized label for Uncategorized), for its empty state.
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    // What the last category swipe told screen readers: the category it moved to, with its count.
    Q_PROPERTY(QString swipeAnnouncement READ swipeAnnouncement NOTIFY swipeAnnounced)
public:
    explicit BookCategoryRail(QObject *parent = nullptr);
    ~BookCategoryRail() override;
    // Uses the given state instead of the application's (tests); not owned.
    void setState(BooksShelfState *state);

    QVariantList chips() const { return m_chips; }
    QString swipeAnnouncement() const { return m_swipeAnnouncement; }
    QString selectedName() const;
    QString selectedId() const;
    // The shelf the pick runs in, for its eyebrow: none for All and for an id no category has.
    std::optional<QString> pickShelfName() const;
    Q_INVOKABLE void select(const QString &id);
    // The swipe's answer: 0 when it moved to a category or did nothing, else the direction for the home tabs.
    Q_INVOKABLE int swipe(double distance, double velocity, bool rightToLeft);

signals:
    void changed();
    void swipeAnnounced();

private:
    struct Counts;
    void rebuild();
    QCoro::Task<> read();
    bool hiddenRevealed() const;

    QPointer<BooksShelfState> m_state;
    QPointer<LibraryViewOptions> m_options;
    std::unique_ptr<Counts> m_counts;
    QVariantList m_chips;
    QStringList m_ids;
    QString m_swipeAnnouncement;
    bool m_reading = false;
    bool m_again = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
