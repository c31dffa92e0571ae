#pragma once

#include "catalog_search_model.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

struct CatalogBook;

// The offered languages of the public-domain catalogue, in order; the first of the chosen interface locale and
// the system locale that is offered, else "en".
const QStringList &gutenbergOfferedLanguages();
QString defaultCatalogLanguage(const std::optional<QString> &chosenLocale, const QString &systemLocale,
                               const QStringList &offered = gutenbergOfferedLanguages());
// A book as the views see it: id, title, author ("" for none), page, thumbnail and cover addresses.
QVariantMap catalogBookMap(const CatalogBook &book, const QString &origin);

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
    // What a cover shows until its picture arrives: the title's first character, whole, in capitals.
    Q_INVOKABLE QString coverInitial(const QString &title) const;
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

// One search of the public-domain catalogue; its items are catalogBookMap()s.
class GutenbergSearchModel : public CatalogSearchModel
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit GutenbergSearchModel(QObject *parent = nullptr);

protected:
    QCoro::Task<CatalogSearchPage> fetchPage(QString language, QString query, int start) override;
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
    // Worded when read, from the details' facts.
    QString metaLine() const;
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
    QStringList m_languages;
    std::optional<qint64> m_downloads;
    std::optional<qint64> m_epubBytes;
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
