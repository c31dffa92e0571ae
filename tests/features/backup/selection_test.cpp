#include "backup_fixture.h"

#include "features/backup/data/backup_options.h"
#include "features/backup/presentation/backup_selection_model.h"

TEST(BackupSelection, OptionsAreMeasuredAndSorted)
{
    BackupInstall lib;
    lib.exec("INSERT INTO novels (novel_key, title, author, added_at, last_read_at, custom_title) VALUES "
             "('a:1', 'beta', '', 1, 1, NULL), ('a:2', 'Alpha', '', 1, 1, '  '), ('a:3', 'Big', '', 1, 1, ' Renamed '), "
             "('a:4', 'Empty', '', 1, 1, NULL), ('local:me', 'Mine', '', 1, 1, NULL)");
    const QString dir1 = QFileInfo(ChapterStorage::pathFor("a:1", 0)).absolutePath();
    const QString dir2 = QFileInfo(ChapterStorage::pathFor("a:2", 0)).absolutePath();
    const QString dir3 = QFileInfo(ChapterStorage::pathFor("a:3", 0)).absolutePath();
    const auto write = [](const QString &path, qsizetype size) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    };
    write(dir1 + "/0.txt", 10);
    write(dir2 + "/0.txt", 10);
    write(dir3 + "/0.txt", 50);
    write(dir3 + "/0.ai.txt", 5);      // side files end in ".txt" too and count
    write(dir3 + "/meta.json", 999);   // not a chapter
    write(dir3 + "/sub/1.txt", 999);   // not a direct entry

    const QList<BackupNovelOption> novels = runTask(BackupOptions::novels(*lib.db));
    QStringList order;
    for (const BackupNovelOption &o : novels)
        order << o.title + QLatin1Char('=') + QString::number(o.chapterFiles) + QLatin1Char('/') + QString::number(o.bytes);
    // Largest first, equal sizes by title without regard to case; no "local:" novel; no directory is 0 and 0.
    EXPECT_EQ(order, (QStringList{"Renamed=2/55", "Alpha=1/10", "beta=1/10", "Empty=0/0"}));

    lib.exec("INSERT INTO user_books (book_key, title, format, created_at) VALUES ('book:b1', 'One', 'epub', 1), ('book:b2', 'Two', 'pdf', 1)");
    lib.writeFile("books/book_b1/sections/0.txt", QByteArray(30, 'a'));
    lib.writeFile("books/book_b1/sections/1.txt", QByteArray(30, 'a'));
    lib.writeFile("books/book_b1/cover.jpg", QByteArray(40, 'c'));
    lib.writeFile("books/book_b2/original.pdf", QByteArray(500, 'p'));
    const QList<BackupBookOption> books = runTask(BackupOptions::books(*lib.db));
    ASSERT_EQ(books.size(), 2);
    EXPECT_EQ(books[0].bookKey, "book:b2");
    EXPECT_EQ(books[0].sectionFiles, 0); // "Nothing on disk" though it has a stored file
    EXPECT_EQ(books[0].bytes, 500);
    EXPECT_EQ(books[1].sectionFiles, 2);
    EXPECT_EQ(books[1].bytes, 100);
}

TEST(BackupSelection, TheConfirmedChoice)
{
    BackupOptionList novels;
    BackupOptionList books;
    novels.setOptions({{"a:1", "One", 1, 10}, {"a:2", "Two", 1, 20}});
    books.setOptions({{"book:1", "B", 1, 5}});
    // Everything ticked: both sets absent, so the backup also holds what the sheet does not list.
    EXPECT_FALSE(novels.chosenKeys());
    EXPECT_FALSE(books.chosenKeys());
    EXPECT_EQ(novels.checkedBytes() + books.checkedBytes(), 35);

    novels.toggle(0);
    EXPECT_EQ(novels.chosenKeys(), (QSet<QString>{"a:2"}));
    novels.setAll(false);
    EXPECT_EQ(novels.chosenKeys(), QSet<QString>{});
    EXPECT_FALSE(books.chosenKeys());
    books.setAll(false);
    EXPECT_EQ(novels.checkedCount() + books.checkedCount(), 0);

    // A later load keeps the choice.
    novels.toggle(1);
    novels.setOptions({{"a:1", "One", 1, 10}, {"a:2", "Two", 1, 20}, {"a:3", "Three", 0, 0}});
    EXPECT_EQ(novels.chosenKeys(), (QSet<QString>{"a:2"}));
}
