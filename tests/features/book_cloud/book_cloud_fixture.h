/*
 * Gives a test a throwaway installation of the app: a temporary folder holding a database file and
 * a tree of book files. Building one points the process-wide books root at its folder, so the
 * installation built or activated last is the one in effect. The row helpers hand a job to the
 * database and wait for it, so a test can insert a row and read it back in the next statement. The
 * file helpers work on the installation's own folder and do not depend on which root is active.
 * The print overloads make failed comparisons of Qt strings readable.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/remote_books_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/storage/book_storage.h"
#include "support/await_task.h"
#include "support/database_closer.h"
#include "support/run_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Googletest picks these overloads by argument type; without them a QString is printed as a
// container of characters. They are inline so that several test files can include the header.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &s, std::ostream *os)
{
    *os << "[" << s.join(QStringLiteral(", ")).toStdString() << "]";
}

// One installation: a data folder with its database and books root (the root is process-wide, so one is active).
struct CloudInstall
{
    // Must stay above db: the database path is built from it, and members are destroyed in reverse
    // order, so the folder is removed only after the database object is gone.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;

    CloudInstall() : db(std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("quill_nest.sqlite"))))
    {
        activate();
        // Waiting for one statement means the database has answered once before a test body
        // starts.
        runTask(db->execute(QStringLiteral("SELECT 1")));
    }
    // The destructor body runs while both members still exist, so the database is closed before
    // its file is deleted with the folder.
    ~CloudInstall() { closeDatabase(*db); }

    // Call this again when another CloudInstall has been built since, because its constructor
    // moved the root to its own folder.
    void activate() const { BookStorage::setRootForTests(books()); }
    QString books() const { return dir.filePath(QStringLiteral("books")); }
    QString path(const QString &sub) const { return dir.filePath(sub); }

    void writeBookFile(const QString &rel, const QByteArray &bytes) const
    {
        const QString p = books() + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        // On failure this returns from the helper only: the failure is recorded, but the calling
        // test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Every file below the books root, hidden ones too, relative to it.
    QStringList bookFiles() const
    {
        QStringList out;
        QDirIterator it(books(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(books()).relativeFilePath(it.next());
        // Directory iteration has no guaranteed order, so sorting lets tests compare against a
        // fixed list.
        out.sort();
        return out;
    }
    QStringList hiddenDirs() const
    {
        // Looks at the top level only. The Hidden flag adds hidden folders to the ordinary ones,
        // so the names still have to be filtered by their leading dot.
        return QDir(books()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression(QStringLiteral("^\\.")));
    }

    void insertBook(const UserBooksCompanion &row)
    {
        // The row is captured by value, so the job does not depend on the caller's reference.
        auto job = [row](SqlConnection &conn) { conn.execute(UserBooksTable().insert(row)); };
        runTask(db->run(std::move(job)));
    }
    void insertSection(const BookSectionsCompanion &row)
    {
        auto job = [row](SqlConnection &conn) { conn.execute(BookSectionsTable().insert(row)); };
        runTask(db->run(std::move(job)));
    }
    void insertRemote(const RemoteBooksCompanion &row)
    {
        auto job = [row](SqlConnection &conn) { conn.execute(RemoteBooksTable().insert(row)); };
        runTask(db->run(std::move(job)));
    }
    std::optional<UserBookLocal> book(const QString &key)
    {
        auto job = [key](SqlConnection &conn) {
            return conn.selectRows(UserBooksTable(), QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {sqlText(key)});
        };
        const QList<UserBookLocal> rows = runTask(db->run(std::move(job)));
        // A key without a row gives nullopt, which lets tests tell a missing book from one with
        // empty fields.
        return rows.isEmpty() ? std::nullopt : std::optional<UserBookLocal>(rows.first());
    }
    QList<BookSectionLocal> sections(const QString &key)
    {
        auto job = [key](SqlConnection &conn) {
            return conn.selectRows(BookSectionsTable(), QStringLiteral("SELECT * FROM book_sections WHERE book_key = ? ORDER BY section_idx"), {sqlText(key)});
        };
        return runTask(db->run(std::move(job)));
    }
    int count(const QString &table)
    {
        // SQL cannot bind a table name as a parameter, so it is joined into the text; pass a
        // literal name.
        const QList<SqlRow> rows = runTask(db->select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table));
        return int(std::get<qint64>(rows.first().value(u"n")));
    }

    // A local, eligible book: two sections with text (and one without), its cover, pictures and the files a
    // cloud copy leaves out.
    void addImportedBook(const QString &key, const QString &title = QStringLiteral("The Glass Orchard"))
    {
        UserBooksCompanion row = UserBooksCompanion::insert(key, title, QStringLiteral("epub"), QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC).toLocalTime());
        row.author = QStringLiteral("Ines Varga");
        row.sectionCount = 3;
        row.source = QStringLiteral("local");
        row.origin = QStringLiteral("file");
        // This path is absolute, while the sections' contentPath below is relative to the books
        // root and starts with the key.
        row.coverUrl = books() + QLatin1Char('/') + key + QStringLiteral("/cover.jpg");
        row.fileSize = qint64(48213);
        row.contentSha = QStringLiteral("sha-") + key;
        row.textRev = QStringLiteral("0123456789abcdef");
        insertBook(row);
        const QDateTime at = QDateTime::currentDateTime();
        for (int i = 0; i < 3; ++i) {
            BookSectionsCompanion s = BookSectionsCompanion::insert(key, i, QStringLiteral("Part %1").arg(i + 1), at);
            // Sections 0 and 1 get a path such as key/sections/0.txt and count as downloaded;
            // section 2 gets a null path and does not, though it still counts in sectionCount.
            s.contentPath = i < 2 ? key + QStringLiteral("/sections/%1.txt").arg(i) : QString();
            s.isDownloaded = i < 2;
            insertSection(s);
        }
        // The first section shows the book's one picture.
        writeBookFile(key + QStringLiteral("/sections/0.txt"), "It was the first morning of the harvest.\n\xEF\xBF\xBC" + key.toUtf8() + "/images/0_1.png");
        writeBookFile(key + QStringLiteral("/sections/1.txt"), QByteArray(20000, 'x'));
        writeBookFile(key + QStringLiteral("/nav.json"), R"({"v":1,"toc":[{"t":"Part 2","d":0,"s":1,"o":0}]})");
        writeBookFile(key + QStringLiteral("/images/0_1.png"), QByteArray("\x89PNG fake", 9));
        writeBookFile(key + QStringLiteral("/cover.jpg"), "jpeg cover");
        writeBookFile(key + QStringLiteral("/audio.json"), "{}");
        writeBookFile(key + QStringLiteral("/custom_cover_1700000000.jpg"), "user cover");
        writeBookFile(key + QStringLiteral("/parts/01.mp3"), "mp3");
        writeBookFile(key + QStringLiteral("/sections/2.txt.tmp"), "half");
    }
};
