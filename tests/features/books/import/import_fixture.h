/*
 * Gives each test its own data directory, with the database beside the book root and the picked
 * files in a third place, so that a listing of the root shows only what imports put there.
 * importPicked() writes a source file and runs the import to its end, and the remaining helpers
 * read back rows, JSON files and directory entries. The book root is a setting of the whole
 * process: the constructor points it at the temporary directory and the destructor clears it
 * again.
 */
#pragma once

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/book_sections_table.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/storage/book_storage.h"
#include "features/books/data/local_book_importer.h"
#include "support/books/book_fixtures.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

// A temporary data directory with its database and book root, the application's importer over them, and
// small helpers to write source files and read rows back.
class ImportFixture : public ::testing::Test
{
protected:
    // The directories and the root come first, so that they are in place before the database and
    // the importer are created.
    ImportFixture()
    {
        QDir(m_data.path()).mkpath(QStringLiteral("books"));
        QDir(m_data.path()).mkpath(QStringLiteral("picked"));
        BookStorage::setRootForTests(booksRoot());
        m_db = std::make_unique<AppDatabase>(m_data.filePath(AppDatabase::fileName()));
        m_importer = std::make_unique<LocalBookImporter>(*m_db);
    }
    ~ImportFixture() override
    {
        // The importer was built on a reference to the database, so it has to go first.
        m_importer.reset();
        m_db.reset();
        BookStorage::setRootForTests(QString());
    }

    AppDatabase &db() { return *m_db; }
    LocalBookImporter &importer() { return *m_importer; }
    QString booksRoot() const { return m_data.filePath(QStringLiteral("books")); }

    // A file the user picked (outside the book root).
    QString picked(const QString &name, const QByteArray &bytes)
    {
        // All picked files share one directory, which is how the volumes of a set come to lie side
        // by side.
        const QString path = m_data.filePath(QStringLiteral("picked/") + name);
        writeFile(path, bytes);
        return path;
    }

    // An import that fails throws from here, so tests can put the call straight into EXPECT_THROW.
    Book importPicked(const QString &name, const QByteArray &bytes, ImportIsCancelled isCancelled = {},
                      ImportOnProgress onProgress = {})
    {
        return runTask(importer().import(ImportFile::fromPath(picked(name, bytes)), isCancelled, onProgress));
    }

    QList<UserBookLocal> bookRows()
    {
        // The table is fetched before the job starts and captured, as the job itself is given only
        // the connection.
        return runTask(db().run([table = db().userBooks()](SqlConnection &conn) {
            return conn.selectRows(table, QStringLiteral("SELECT * FROM user_books"));
        }));
    }
    QList<BookSectionLocal> sectionRows(const QString &key)
    {
        // The key is captured by value, so the job holds its own copy.
        return runTask(db().run([table = db().bookSections(), key](SqlConnection &conn) {
            return conn.selectRows(table, QStringLiteral("SELECT * FROM book_sections WHERE book_key = ? "
                                                         "ORDER BY section_idx"),
                                   {SqlValue{key}});
        }));
    }
    // A JSON file below the book root; empty when missing or unreadable.
    QJsonObject jsonFile(const QString &relative) const
    {
        QFile f(booksRoot() + u'/' + relative);
        // An empty object makes lookups return their defaults, so a check that a field is absent
        // also passes when the file is missing.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // Everything left in the book root (names only, hidden ones included).
    QStringList rootEntries() const
    {
        // Hidden entries count because leftovers may have names that begin with a dot.
        return QDir(booksRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Two chapters with a link from the first to an anchor in the second, a table of contents, a
    // picture used in the text and a cover.
    static QByteArray smallEpub(const QString &title = QStringLiteral("A Book"))
    {
        EpubFixture f;
        f.title = title;
        f.docs = {{"c1", "text/ch1.xhtml",
                   "<h1>One</h1><p>First words <a href=\"ch2.xhtml#n1\">see</a>.</p><p><img src=\"../img/p.png\"/></p>"},
                  {"c2", "text/ch2.xhtml", "<h1>Two</h1><p id=\"n1\">Second words.</p>"}};
        f.navBody = "<nav epub:type=\"toc\"><ol><li><a href=\"text/ch1.xhtml\">One</a></li>"
                    "<li><a href=\"text/ch2.xhtml\">Two</a></li></ol></nav>";
        f.extraManifest = {"<item id=\"cov\" href=\"img/cover.jpg\" media-type=\"image/jpeg\" "
                           "properties=\"cover-image\"/>"};
        // The picture is a real PNG of 400 by 300, while the cover is plain text under a .jpg name
        // and cannot be decoded as an image.
        f.extraFiles = {{"OEBPS/img/p.png", pngBytes(400, 300)}, {"OEBPS/img/cover.jpg", "JPEGDATA"}};
        return f.build();
    }

private:
    // Declared first and so destroyed last: the directory outlives the database file opened in it.
    TempDataDir m_data;
    std::unique_ptr<AppDatabase> m_db;
    std::unique_ptr<LocalBookImporter> m_importer;
};
