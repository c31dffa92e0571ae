#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

struct CatalogBook;
struct CatalogPage;

// The offered languages of the public-domain catalogue, in order; the first of the chosen interface locale and
// the system locale that is offered, else "en".
const QStringList &gutenbergOfferedLanguages();
QString defaultCatalogLanguage(const std::optional<QString> &chosenLocale, const QString &systemLocale,
                               const QStringList &offered = gutenbergOfferedLanguages());
// A book as the views see it: id, title, author ("" for none), page, thumbnail and cover addresses.
QVariantMap catalogBookMap(const CatalogBook &book, const QString &origin);
// `books` followed by those of `page` not yet among them (by ebook number), each once.
QList<CatalogBook> appendNewBooks(QList<CatalogBook> books, const QList<CatalogBook> &page);

// What the catalogue's screens share: languages, which books are on the shelf, the running downloads, and the
// add and cancel actions (add tells its outcome in a snack bar).
class GutenbergCatalogHub : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList offeredLanguages READ offeredLanguages CONSTANT)
    Q_PROPERTY(QVariantMap library READ library NOTIFY libraryChanged)
    Q_PROPERTY(QVariantMap progress READ progress NOTIFY progressChanged)
public:
    explicit GutenbergCatalogHub(QObject *parent = nullptr);
    static GutenbergCatalogHub *create(QQmlEngine *, QJSEngine *);

    QStringList offeredLanguages() const { return gutenbergOfferedLanguages(); }
    QVariantMap library() const;
    QVariantMap progress() const;

    Q_INVOKABLE QString defaultLanguage() const;
    // The language's own name, or the code in capitals when the table lacks it.
    Q_INVOKABLE QString languageName(const QString &code) const;
    // The library key of a book, "" when it is not on the shelf.
    Q_INVOKABLE QString bookKeyOf(int id) const;
    // The download progress of a book, -1 when none runs.
    Q_INVOKABLE double progressOf(int id) const;
    Q_INVOKABLE void add(int id, const QString &title, const QString &author);
    Q_INVOKABLE void cancel(int id);

signals:
    void libraryChanged();
    void progressChanged();
};

// One search of the catalogue (a language, "" for all, and the submitted query): its first page, further pages on
// request, and its failures. A new language or query starts a fresh search; answers of an old one are dropped.
class GutenbergSearchModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY keyChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY keyChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)  // "loading", "failed", "ready"
    Q_PROPERTY(QVariantList books READ books NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool loadMoreFailed READ loadMoreFailed NOTIFY changed)
public:
    explicit GutenbergSearchModel(QObject *parent = nullptr);
    ~GutenbergSearchModel() override;

    QString language() const { return m_language; }
    void setLanguage(const QString &language);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString status() const { return m_status; }
    QVariantList books() const;
    bool hasMore() const { return m_nextStart.has_value(); }
    bool loadingMore() const { return m_loadingMore; }
    bool loadMoreFailed() const { return m_loadMoreFailed; }

    // Starts the search again from its first page.
    Q_INVOKABLE void retry();
    // Fetches the next page when there is one and none is on its way.
    Q_INVOKABLE void loadMore();

signals:
    void keyChanged();
    void changed();

private:
    void start();

    QString m_language;
    QString m_query;
    QString m_status = QStringLiteral("loading");
    QList<CatalogBook> m_books;
    std::optional<int> m_nextStart;
    bool m_loadingMore = false;
    bool m_loadMoreFailed = false;
    bool m_started = false;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

// One book's sheet: its details (meta line, summary, subjects, whether it has an EPUB) while the sheet shows.
class CatalogBookSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int bookId READ bookId WRITE setBookId NOTIFY bookChanged)
    Q_PROPERTY(QString status READ status NOTIFY changed)  // "loading", "failed", "ready"
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString subjects READ subjects NOTIFY changed)
    Q_PROPERTY(bool hasEpub READ hasEpub NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY bookChanged)
    Q_PROPERTY(QString pageUrl READ pageUrl NOTIFY bookChanged)
public:
    explicit CatalogBookSheetModel(QObject *parent = nullptr);
    ~CatalogBookSheetModel() override;

    int bookId() const { return m_id; }
    void setBookId(int id);
    QString status() const { return m_status; }
    QString metaLine() const { return m_metaLine; }
    QString summary() const { return m_summary; }
    QString subjects() const { return m_subjects; }
    // While the details load or when they failed, the book counts as having one.
    bool hasEpub() const { return m_hasEpub; }
    QString coverUrl() const;
    QString pageUrl() const;

signals:
    void bookChanged();
    void changed();

private:
    int m_id = 0;
    QString m_status = QStringLiteral("loading");
    QString m_metaLine;
    QString m_summary;
    QString m_subjects;
    bool m_hasEpub = true;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

// Opens the book sheet for a book over the application's window (the shared-link handler's door).
void showCatalogBookSheet(const CatalogBook &book);

// A shared public-domain book link opens its sheet.
void wireFreeCatalogs();

// The screens of the free catalogues, by the names the route table gives them.
QList<std::pair<QString, QUrl>> freeCatalogScreens();
