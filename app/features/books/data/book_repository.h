#pragma once

#include "features/books/domain/book.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class AppDatabase;
class AppScope;
class HttpClient;
class SqlConnection;
struct BookSectionLocal;
struct UserBookLocal;

// A book, a row or a file the operation needs is not there (the message names which).
class BookStateError : public std::runtime_error
{
public:
    explicit BookStateError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// One section's text as the repository serves it.
struct SectionResult
{
    QString text;
    QString title;
    bool fromCache = false;  // read from a stored file (false: just fetched from the service)
};

// The book-sync facts the repository keeps up to date for the sync that uploads them.
namespace BookSyncFacts {
// Stored in coverUploadedAt: the server copy of the cover must be deleted.
QDateTime coverNeedsDelete();
// The cover file a row shows: its custom cover when that file exists, else the stored cover, else a cover
// address that is a file (not "http...") when it exists; nothing otherwise.
std::optional<QString> coverFileOf(const UserBookLocal &row);
// Inside a transaction: a local book's removal is remembered (pending_book_removals) so that the sync can
// remove it from the account too, stamped `at` (the application clock's time, read by the caller before the
// transaction); a server book or a missing row records nothing.
void recordRemoval(SqlConnection &conn, const QString &bookKey, const QDateTime &at);
} // namespace BookSyncFacts

// The one service through which the application reads, fetches, removes and customises owned books. A book is
// local when its user_books row has source "local"; any other key (also one without a row) is a server book,
// whose record and section texts come from the service and are kept in the book store.
//
// Book keys go into the service's paths as one percent-encoded segment. A section's text is fetched from the
// address the service names with a plain client of the repository's own (no interceptors, so no account
// token), only over http(s) and under a byte cap.
class BookRepository : public QObject
{
    Q_OBJECT
public:
    // The largest section text fetched from a section address.
    static constexpr qint64 kMaxSectionBytes = 16 * 1024 * 1024;
    // Sections of one book fetched at the same time by downloadAllSections.
    static constexpr int kDownloadWorkers = 4;

    // `api` is the shared client to the service (its base address in force).
    BookRepository(AppDatabase &db, HttpClient &api, QObject *parent = nullptr);
    ~BookRepository() override;

    // The application's repository (over the database service and the shared client), kept for the run.
    static BookRepository &instance();
    static std::unique_ptr<BookRepository> create(AppScope &scope);

    QCoro::Task<BookDetail> get(QString bookKey);
    // The meta file's sections, or nothing when there is no meta file or it lists none.
    QCoro::Task<std::optional<QList<BookSectionMeta>>> sectionsFromMeta(QString bookKey);
    // What a section read needs of a book_sections row.
    struct KnownSection
    {
        QString title;
        QString contentPath;
        bool isDownloaded = false;
    };
    QCoro::Task<SectionResult> sectionText(QString bookKey, int idx);
    // Fetches every section of a server book that is not stored yet, four at a time. Failures of single
    // sections are logged; a second call for a book while one runs returns at once.
    QCoro::Task<> downloadAllSections(QString bookKey);
    // The same, started without waiting (failures logged).
    void startDownloadAllSections(const QString &bookKey);
    // Reads ahead sections idx + 1 and idx + 2 when they are not stored; returns at once.
    void prefetch(const QString &bookKey, int idx);
    // Removes a book: the service's copy first for a server book (a 404 counts as gone; any other failure
    // removes nothing), then its rows in one transaction, then its files and cached chapters.
    QCoro::Task<> deleteBook(QString bookKey);
    // `path` relative to the books directory; nothing drops the custom cover.
    QCoro::Task<> setCustomCover(QString bookKey, std::optional<QString> path);
    QCoro::Task<> setCustomMetadata(QString bookKey, std::optional<QString> title, std::optional<QString> author,
                                    QString synopsis, std::optional<QStringList> tags);

    // Makes the reader's section prefetch go through the repository (done at start-up).
    static void installReaderPrefetch();

    // Keys whose downloadAllSections runs.
    QSet<QString> downloadsInFlight() const { return m_downloading; }
    HttpClient &plainClient() { return *m_plain; }

signals:
    // A shelf-visible change (removal, cover, metadata) was written.
    void shelfChanged();

private:
    QCoro::Task<bool> isLocal(QString bookKey);
    QCoro::Task<std::optional<UserBookLocal>> bookRow(QString bookKey);
    QCoro::Task<> readAhead(QString bookKey, int idx);
    void notifyShelfChanged();
    static QString servicePath(const QString &bookKey);
    // The section rows read lately, so that reading a stored section again needs only its file. Every commit
    // that touches book_sections empties it, and a row this repository is about to change is dropped first.
    const KnownSection *knownSection(const QString &bookKey, int idx) const;
    void rememberSection(const QString &bookKey, int idx, const KnownSection &row);
    void forgetSection(const QString &bookKey, int idx);
    void forgetSections();

    AppDatabase &m_db;
    HttpClient &m_api;
    std::unique_ptr<HttpClient> m_plain;
    QSet<QString> m_downloading;
    QHash<QString, QHash<int, KnownSection>> m_knownSections;
    int m_knownSectionCount = 0;
};
