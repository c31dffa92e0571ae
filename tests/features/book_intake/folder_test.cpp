/*
 * Checks the pieces around folder syncing without running a sync: the planner that compares a
 * listing with stored rows, the Linux handler that lists and copies files, and the conversion of
 * result maps into typed values. The handler tests share a fixture that builds a small directory
 * tree with symbolic links leading out of it, so the refused sources are files that really exist.
 * The last test works on process-wide singletons and puts the chosen language back when done.
 */
#include "features/book_intake/data/folder_access.h"
#include "features/book_intake/domain/folder_sync_plan.h"
#include "features/book_intake/presentation/linked_folders_controller.h"
#include "l10n/localizations.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

LinkedFolderFileLocal known(qint64 id, const QString &remoteId, qint64 size, qint64 modified, bool missing = false)
{
    LinkedFolderFileLocal row;
    row.id = id;
    row.remoteId = remoteId;
    row.size = size;
    row.modifiedMs = modified;
    row.state = QStringLiteral("imported");
    if (missing)
        row.missingSince = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return row;
}

TEST(FolderSyncPlan, SortsNewChangedGoneAndBackFiles)
{
    const FolderEntry same{"a", "a.epub", 10, 100, true};
    const FolderEntry changed{"b", "b.epub", 11, 100, true};
    const FolderEntry back{"c", "c.epub", 5, 50, true};
    const FolderEntry fresh{"d", "d.epub", 1, 1, true};
    const FolderEntry remote{"e", "e.epub", 1, 1, false};
    // Rows and entries are matched by id. Entry b has size 11 against a stored 10, so it is
    // imported again; c is unchanged but was marked missing, so it is back; row 4 isn't listed and
    // is newly gone, while row 5 was already missing and isn't reported twice.
    const QList<LinkedFolderFileLocal> rows = {known(1, "a", 10, 100), known(2, "b", 10, 100), known(3, "c", 5, 50, true),
                                               known(4, "gone", 1, 1), known(5, "long-gone", 1, 1, true)};
    // The second entry with id d is dropped: the first one wins, so again.epub doesn't reach
    // toImport.
    const QList<FolderEntry> listing = {same, changed, back, fresh, remote, FolderEntry{"d", "again.epub", 9, 9, true}};

    // The flag decides about entries whose last field, local, is false. With false, e is counted
    // as waiting and left out of toImport; with true it joins the list.
    const FolderSyncPlan offline = planFolderSync(listing, false, rows);
    EXPECT_EQ(offline.toImport, (QList<FolderEntry>{changed, fresh}));
    EXPECT_EQ(offline.backIds, QList<qint64>{3});
    EXPECT_EQ(offline.goneIds, QList<qint64>{4});
    EXPECT_EQ(offline.waitingForWifi, 1);

    const FolderSyncPlan online = planFolderSync(listing, true, rows);
    EXPECT_EQ(online.toImport, (QList<FolderEntry>{changed, fresh, remote}));
    EXPECT_EQ(online.waitingForWifi, 0);
}

TEST(FolderSyncPlan, FiltersBookFilesByExtension)
{
    EXPECT_TRUE(isFolderSyncable(QStringLiteral("dir/Book.EPUB")));
    EXPECT_FALSE(isFolderSyncable(QStringLiteral("cover.jpg")));
    EXPECT_FALSE(isFolderSyncable(QStringLiteral("epub")));
}

class LinuxFolders : public ::testing::Test
{
protected:
    // library is the folder under test and outside is what must not be reached from it. link.epub
    // points to a file there and escape to the whole directory, so a check on the path text alone
    // would let both through.
    LinuxFolders()
    {
        QDir(m_base.path()).mkpath(QStringLiteral("library/sub"));
        QDir(m_base.path()).mkpath(QStringLiteral("outside"));
        QDir(m_base.path()).mkpath(QStringLiteral("books"));
        write(QStringLiteral("library/one.epub"), "one");
        write(QStringLiteral("library/sub/two.PDF"), "two!");
        write(QStringLiteral("library/notes.jpg"), "x");
        write(QStringLiteral("outside/secret.epub"), "secret");
        QFile::link(m_base.filePath(QStringLiteral("outside/secret.epub")), m_base.filePath(QStringLiteral("library/link.epub")));
        QFile::link(m_base.filePath(QStringLiteral("outside")), m_base.filePath(QStringLiteral("library/escape")));
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_base.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString root() const { return QDir(m_base.filePath(QStringLiteral("library"))).canonicalPath(); }
    QString temp(const QString &name = QStringLiteral(".tmp-import-1.bin")) const { return m_base.filePath(QStringLiteral("books/") + name); }
    // Turns the outcome into a word so that successes and failures fit one table. An exception of
    // another type isn't caught here and fails the test.
    QString codeOfCopy(const QString &id, const QString &dest)
    {
        try {
            runTask(m_access.copy(root(), id, dest));
        } catch (const FolderPlatformError &error) {
            return error.code;
        } catch (const FolderAccessLostError &) {
            return QStringLiteral("lost");
        }
        return QStringLiteral("copied");
    }

    QTemporaryDir m_base;
    std::optional<QString> m_picked;
    // The picker reads m_picked on each call, so a test can set it after construction. m_base must
    // be declared earlier, since its path is used here.
    LinuxFolderAccessHandler m_handler{[this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(m_picked); },
                                       m_base.filePath(QStringLiteral("books"))};
    FolderAccess m_access{&m_handler};
};

TEST_F(LinuxFolders, PickGivesTheCanonicalFolderAndItsName)
{
    EXPECT_EQ(runTask(m_access.pick()), std::nullopt);
    // The trailing .. has to be resolved before the name is taken, or the name would not be
    // library.
    m_picked = m_base.filePath(QStringLiteral("library/sub/.."));
    EXPECT_EQ(runTask(m_access.pick()), (PickedFolder{root(), QStringLiteral("library")}));
}

TEST_F(LinuxFolders, ListsBookFilesInsideTheFolderOnly)
{
    QStringList paths;
    for (const FolderEntry &entry : runTask(m_access.list(root(), true)).entries) {
        paths << entry.path;
        EXPECT_EQ(entry.id, entry.path);
        EXPECT_TRUE(entry.local);
    }
    paths.sort();
    // Both links and notes.jpg are absent, though link.epub has a book extension. Sorting first
    // keeps the check independent of the listing order.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("one.epub"), QStringLiteral("sub/two.PDF")}));
    EXPECT_EQ(runTask(m_access.list(root(), false)).entries.size(), 1);
    EXPECT_THROW(runTask(m_access.list(m_base.filePath(QStringLiteral("missing")), true)), FolderAccessLostError);
}

TEST_F(LinuxFolders, CopyStaysInsideTheFolderAndWritesOnlyTheImportersTemporaryFile)
{
    EXPECT_EQ(codeOfCopy(QStringLiteral("sub/two.PDF"), temp()), QStringLiteral("copied"));
    QFile copied(temp());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("two!"));

    struct Case {
        QString id;
        QString dest;
        QString code;
    };
    // The first three ids leave the folder by dot segments or an absolute path, the next two by
    // symbolic links. The last two cases have a good source but a refused destination: one lies
    // outside the books directory, the other is inside it but doesn't carry a temporary import
    // name.
    const QList<Case> cases = {
        {QStringLiteral("../outside/secret.epub"), temp(), QStringLiteral("refused")},
        {QStringLiteral("sub/../../outside/secret.epub"), temp(), QStringLiteral("refused")},
        {m_base.filePath(QStringLiteral("outside/secret.epub")), temp(), QStringLiteral("refused")},
        {QStringLiteral("link.epub"), temp(), QStringLiteral("refused")},
        {QStringLiteral("escape/secret.epub"), temp(), QStringLiteral("refused")},
        {QStringLiteral("missing.epub"), temp(), QStringLiteral("not_found")},
        {QStringLiteral("one.epub"), m_base.filePath(QStringLiteral("outside/overwritten.epub")), QStringLiteral("refused")},
        {QStringLiteral("one.epub"), temp(QStringLiteral("meta.json")), QStringLiteral("refused")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString() + " -> " + c.dest.toStdString());
        EXPECT_EQ(codeOfCopy(c.id, c.dest), c.code);
    }
    EXPECT_FALSE(QFile::exists(m_base.filePath(QStringLiteral("outside/overwritten.epub"))));
    QDir(m_base.filePath(QStringLiteral("library"))).removeRecursively();
    // With the root itself gone the outcome is lost, not not_found, so a vanished folder can be
    // told from a vanished file.
    EXPECT_EQ(codeOfCopy(QStringLiteral("one.epub"), temp()), QStringLiteral("lost"));
}

TEST(FolderAccessMaps, RequiredKeysAndDefaults)
{
    EXPECT_THROW(FolderAccess::pickedFromResult(QVariantMap{{"ref", "r"}}), std::invalid_argument);
    EXPECT_THROW(FolderAccess::listingFromResult(QVariantMap{{"entries", QVariantList{QVariantMap{{"id", "x"}}}}}),
                 std::invalid_argument);
    const FolderListing listing = FolderAccess::listingFromResult(
        QVariantMap{{"entries", QVariantList{QVariantMap{{"id", "x"}, {"path", "x.epub"}, {"size", 12.7}}}}, {"ref", "new"}});
    ASSERT_EQ(listing.entries.size(), 1);
    // 12.7 is cut to 12, not rounded to 13. The absent time and local keys default to 0 and true.
    EXPECT_EQ(listing.entries.first(), (FolderEntry{"x", "x.epub", 12, 0, true}));
    EXPECT_EQ(listing.ref, QStringLiteral("new"));
    EXPECT_FALSE(listing.incomplete);
}

} // namespace

// The folder rows carry words made in C++; the screen keeps them until told, so a language chosen while the screen
// stays in the stack must tell it.
TEST(LinkedFolderRows, AChosenLanguageRemakesThem)
{
    LinkedFoldersController &folders = LinkedFoldersController::instance();
    QSignalSpy changed(&folders, &LinkedFoldersController::foldersChanged);
    const QString before = CurrentLocalizations::instance().chosenLanguage();
    // The new language must differ from the current one for there to be a change: fr switches to
    // de, anything else to fr.
    CurrentLocalizations::instance().setChosenLanguage(before == QStringLiteral("fr") ? QStringLiteral("de")
                                                                                      : QStringLiteral("fr"));
    EXPECT_EQ(changed.count(), 1);
    // Restored after the count is read, since switching back is a change too. EXPECT_EQ doesn't
    // abort on failure, so this line is reached either way.
    CurrentLocalizations::instance().setChosenLanguage(before);
}
