#pragma once

#include "features/books/domain/book_shelf.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
template <class T>
class QueryWatcher;

// The book page for its view: the book's shelf item and its contents (watched), the header texts, the progress
// line, the action label, the section search and the routes of the reader. `bookKey` is set by the route.
class BookDetailController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString bookKey READ bookKey WRITE setBookKey NOTIFY bookKeyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariantMap book READ book NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(bool showSectionSearch READ showSectionSearch NOTIFY changed)
    // False for a comic without chapter marks: it has no contents to head.
    Q_PROPERTY(bool showContents READ showContents NOTIFY changed)
    // A comic's chapter marks are still being read (its contents are not known yet).
    Q_PROPERTY(bool contentsLoading READ contentsLoading NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
public:
    explicit BookDetailController(QObject *parent = nullptr);
    ~BookDetailController() override;

    void classBegin() override {}
    void componentComplete() override;
    // Reads through the given database instead of the application's (tests); not owned.
    void setDatabase(AppDatabase *db);

    QString bookKey() const { return m_key; }
    void setBookKey(const QString &key);
    bool loading() const;
    bool found() const;
    QString error() const;
    QVariantMap book() const { return m_book; }
    QVariantList sections() const { return m_sections; }
    bool showSectionSearch() const { return m_sectionCount >= 15; }
    bool showContents() const { return !comicWithoutMarks(); }
    bool contentsLoading() const { return m_comicMarksAsked && !m_comicMarks; }
    bool searching() const { return m_searching; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);

    Q_INVOKABLE void toggleSearch();
    // The pane layout for the given sizes: {twoPanes, sidePaneWidth}.
    Q_INVOKABLE QVariantMap layoutFor(double paneWidth, double windowWidth, double windowHeight) const;
    // Opens the reader at the saved place (-1) or at a section.
    Q_INVOKABLE void openReader(int sectionIdx = -1);
    Q_INVOKABLE QString readerRoute(int sectionIdx = -1) const;
    // Leaves the page (after its book was removed).
    Q_INVOKABLE void leave();

    struct Snapshot
    {
        std::optional<BookLibraryItem> item;
        QList<std::pair<QString, bool>> sections;  // title, stored
    };

    // How the shelves open a book's page: the page's record is read first and kept for a second, so that a page
    // made meanwhile shows it from its first frame. `push` runs once the record is read, or after at most
    // 150 ms (a slow or failed read never keeps the page from opening), unless `context` is gone by then (the
    // shelf was left).
    static void openAfterPreload(AppDatabase &db, const QString &bookKey, QObject *context, std::function<void()> push);

signals:
    void bookKeyChanged();
    void changed();

private:
    bool comicWithoutMarks() const;
    // The record shown: the watch's latest, else the one read ahead of the opening, else none.
    const Snapshot *shown() const;
    void watch();
    void rebuild();
    // A comic's chapter marks come from its comic.json, read once per book key.
    void loadComicMarks();

    AppDatabase *m_db = nullptr;
    QString m_key;
    std::unique_ptr<QueryWatcher<Snapshot>> m_watch;
    std::optional<Snapshot> m_preloaded;
    QVariantMap m_book;
    QVariantList m_sections;
    int m_sectionCount = 0;
    bool m_searching = false;
    QString m_query;
    bool m_complete = false;
    std::optional<QList<std::pair<QString, int>>> m_comicMarks;  // title, first page
    bool m_comicMarksAsked = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
