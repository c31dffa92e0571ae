/*
 * Checks what the automatic download manager queues and deletes, running it on the engine and
 * database of the shared fixture. Tests fill tables and chapter files, report an event such as a
 * chapter being read, new chapters or the app resuming, then read back the jobs and the chapter
 * rows. Some of that work can finish after the call has returned, so those checks wait for a state
 * first. Settings have two layers: defaults in reader_prefs and overrides per novel in
 * novel_download_prefs.
 */
#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "core/platform/clock.h"
#include "features/downloads/data/auto_download_manager.h"
#include "downloads_fixture.h"
#include "support/wait_until.h"

#include <QTest>

namespace {

class AutoDownloadTest : public DownloadsFixture
{
protected:
    AutoDownloadTest()
    {
        m_manager = std::make_unique<LiveAutoDownloadManager>(*m_engine);
        // The gate reads m_gateOpen each time it is run, so a test can close and reopen it without
        // building a new manager.
        m_manager->setGate([this]() -> QCoro::Task<bool> { co_return bool(m_gateOpen); });
    }
    ~AutoDownloadTest() override
    {
        // The probe is reached through a static function and outlives the test object; left
        // replaced, it would leak a fake network state into later tests.
        ConnectivityGuard::probe() = &ConnectivityGuard::platformHasNetwork;
    }
    // Writes the body file first, because the row needs the path that write() returns. Rows get
    // cached_at 0, and titles count from 1 while idx counts from 0.
    void storeChapters(const QString &key, int count)
    {
        for (int idx = 0; idx < count; ++idx) {
            const QString path = runTask(ChapterStorage::write(key, idx, QStringLiteral("text %1").arg(idx)));
            exec("INSERT INTO chapters (novel_key, idx, title, content_path, is_downloaded, cached_at) VALUES (?,?,?,?,1,0)",
                 {key, qint64(idx), QString(QStringLiteral("Chapter %1").arg(idx + 1)), path});
        }
    }
    void novel(const QString &key, int chapters, qint64 lastReadAt = 0)
    {
        exec("INSERT INTO novels (novel_key, title, author, chapter_count, added_at, last_read_at) VALUES (?,?,?,?,0,?)",
             {key, QString(QStringLiteral("Title of ") + key), QStringLiteral("A"), qint64(chapters), lastReadAt});
    }
    // Sorted by idx, so results can be compared with a literal list.
    QList<int> downloaded(const QString &key)
    {
        QList<int> out;
        for (const SqlRow &row : runTask(db().select("SELECT idx FROM chapters WHERE novel_key = ? AND is_downloaded = 1 ORDER BY idx", {key})))
            out << int(std::get<qint64>(row.value(u"idx")));
        return out;
    }
    // An UPDATE without an INSERT: it takes effect only if reader_prefs already holds a row.
    void globals(int ahead, int keepBehind, bool autoNew)
    {
        exec("UPDATE reader_prefs SET auto_download_ahead = ?, auto_delete_keep_behind = ?, auto_download_new = ?",
             {qint64(ahead), qint64(keepBehind), qint64(autoNew ? 1 : 0)});
    }

    std::unique_ptr<LiveAutoDownloadManager> m_manager;
    bool m_gateOpen = true;
};

} // namespace

TEST_F(AutoDownloadTest, EffectiveSettingsAndOverrides)
{
    using G = NovelDownloadSettings::Globals;
    struct Case {
        std::optional<int> ahead, keep;
        std::optional<bool> autoNew;
        G globals;
        NovelDownloadSettings want;
    };
    // An unset override falls back to the global value, and ahead is held to 0..30. So a global 50
    // becomes 30 and an override of -4 becomes 0, while a keep of 0 is a real override that beats
    // the global 9.
    const Case cases[] = {
        {{}, {}, {}, G{50, 3, true, true}, {30, 3, true}},
        {5, {}, false, G{50, 3, true, true}, {5, 3, false}},
        {-4, 0, {}, G{2, 9, false, true}, {0, 0, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NovelDownloadSettings::resolve(c.ahead, c.keep, c.autoNew, c.globals), c.want);

    globals(50, 0, false);
    EXPECT_EQ(runTask(NovelDownloadSettings::resolve(db(), "n")).ahead, 30);
    // Bracketing the write with two clock readings lets the check pass even when the second
    // changes in between.
    const qint64 before = AppScope::instance().clock().nowUtc().toSecsSinceEpoch();
    runTask(setNovelDownloadOverride(db(), "n", NovelDownloadField::ahead, 5));
    const qint64 after = AppScope::instance().clock().nowUtc().toSecsSinceEpoch();
    auto row = runTask(db().select("SELECT ahead, keep_behind, auto_new, updated_at FROM novel_download_prefs WHERE novel_key = 'n'"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0].value(u"ahead"), SqlValue(qint64(5)));
    // NULL marks a field as not overridden, which differs from a stored 0.
    EXPECT_TRUE(isSqlNull(row[0].value(u"keep_behind")));
    EXPECT_TRUE(isSqlNull(row[0].value(u"auto_new")));
    // Stored like every other time stamp of the database: whole Unix seconds.
    const qint64 stamped = std::get<qint64>(row[0].value(u"updated_at"));
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    runTask(setNovelDownloadOverride(db(), "n", NovelDownloadField::autoNew, 1));
    EXPECT_TRUE(runTask(NovelDownloadSettings::resolve(db(), "n")).autoNew);
    // After this call the row still carries autoNew; clearing that as well leaves nothing
    // overridden.
    runTask(setNovelDownloadOverride(db(), "n", NovelDownloadField::ahead, std::nullopt));
    runTask(setNovelDownloadOverride(db(), "n", NovelDownloadField::autoNew, std::nullopt));
    EXPECT_TRUE(runTask(db().select("SELECT * FROM novel_download_prefs")).isEmpty()) << "the last cleared override deletes the row";
}

TEST_F(AutoDownloadTest, ReaderChapterDeletesBehindButKeepsMarkedAndFive)
{
    storeChapters("w", 20);
    exec("INSERT INTO highlights (novel_key, chapter_idx, start_offset, end_offset, color, created_at) VALUES ('w', 3, 0, 1, 'y', 0)");
    // This bookmark has deleted_at set, yet its chapter is still expected in the protected set.
    exec("INSERT INTO bookmarks (novel_key, chapter_idx, scroll_percent, created_at, deleted_at) VALUES ('w', 4, 0, 0, 5)");
    exec("INSERT INTO audio_bookmarks (novel_key, chapter_idx, paragraph_idx, created_at) VALUES ('w', 5, 0, 0)");
    EXPECT_EQ(runTask(m_manager->_protectedSet("w")), (QSet<int>{3, 4, 5}));
    // Resolved up front so that the file's removal can be checked as well as the row's change.
    const QString gone = ChapterStorage::resolve(ChapterStorage::relPathFor("w", 0));

    for (const QString key : {"book:x", "local:y"})
        EXPECT_FALSE(runTask(m_manager->onReaderChapter(key, 15)));
    runTask(setNovelDownloadOverride(db(), "w", NovelDownloadField::keepBehind, 2));
    m_gateOpen = false;
    EXPECT_FALSE(runTask(m_manager->onReaderChapter("w", 15)));
    EXPECT_EQ(downloaded("w").size(), 20) << "nothing happens while the gate is closed";

    m_gateOpen = true;
    EXPECT_FALSE(runTask(m_manager->onReaderChapter("w", 15))) << "keeping behind alone does not take over";
    // Keeping 2 behind is raised to five: at chapter 15 that spares 10 to 14. Chapters 0 to 2 and
    // 6 to 9 go, 3 to 5 stay as marked, and 20 - 7 leaves 13.
    EXPECT_TRUE(waitUntil([&] { return downloaded("w").size() <= 13; }));
    EXPECT_EQ(downloaded("w"), (QList<int>{3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(jobs().isEmpty());

    // Chapters 10 to 13 are unmarked and more than five behind 19, so the 0 comes from the keep
    // argument and not from a lack of candidates.
    EXPECT_EQ(runTask(m_manager->deleteBehind("w", 19, 0)), 0) << "below 1 turns deletion off";
}

TEST_F(AutoDownloadTest, ReadingAheadAndResume)
{
    novel("r", 6, 100);
    listing("r", 6);
    for (int idx = 0; idx < 6; ++idx)
        cdnChapter("r", idx, "r text");
    runTask(setNovelDownloadOverride(db(), "r", NovelDownloadField::ahead, 10));
    EXPECT_TRUE(runTask(m_manager->onReaderChapter("r", 2)));
    // The job may appear after onReaderChapter() has returned, so wait for it before waiting for
    // the engine to go idle.
    EXPECT_TRUE(waitUntil([&] { return !jobs().isEmpty(); }));
    runTask(m_engine->idle());
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(jobs()[0].chStart, 3);
    EXPECT_EQ(jobs()[0].chEnd, 5) << "held to the novel's last chapter";
    EXPECT_EQ(downloaded("r"), (QList<int>{3, 4, 5}));

    // Empties the job list; otherwise the next wait would be satisfied by the old job.
    runTask(m_engine->clearFinished());
    // Resuming starts after the stored progress: chapter 0 gives a job from 1, although the reader
    // was last reported at 2.
    exec("INSERT INTO reading_progress (novel_key, chapter_idx, updated_at) VALUES ('r', 0, 1)");
    runTask(m_manager->onAppResume());
    EXPECT_TRUE(waitUntil([&] { return !jobs().isEmpty(); }));
    runTask(m_engine->idle());
    EXPECT_EQ(jobs()[0].chStart, 1);
    EXPECT_EQ(downloaded("r"), (QList<int>{1, 2, 3, 4, 5}));
}

TEST_F(AutoDownloadTest, NewChaptersDownloadTwentyAndStopWhenOffline)
{
    globals(0, 0, false);
    runTask(setNovelDownloadOverride(db(), "g", NovelDownloadField::autoNew, 1));
    ConnectivityGuard::probe() = []() -> QCoro::Task<bool> { co_return true; };
    LogCapture log;
    // Each entry is a novel key with its chapter count before and after. "plain" has no override
    // and the global setting is off; "g" grew by 30 from index 10, and the limit of twenty ends
    // its job at 29.
    runTask(m_manager->onNewChapters({{"", 0, 5}, {"book:b", 0, 5}, {"local:l", 0, 5}, {"plain", 0, 5}, {"g", 10, 40}}));
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(jobs()[0].novelKey, "g");
    EXPECT_EQ(jobs()[0].chStart, 10);
    EXPECT_EQ(jobs()[0].chEnd, 29);
    EXPECT_TRUE(log.contains("reason=new"));
    EXPECT_TRUE(m_manager->downloading().isEmpty());

    // The listing fails while the network is gone: the next growth is not handled.
    runTask(m_engine->clearFinished());
    runTask(setNovelDownloadOverride(db(), "h", NovelDownloadField::autoNew, 1));
    ConnectivityGuard::probe() = []() -> QCoro::Task<bool> { co_return false; };
    // The order matters: "g" comes first and still gets its job, and "h" follows once the network
    // is found to be gone. Its override rules out the setting as the reason it gets none.
    runTask(m_manager->onNewChapters({{"g", 40, 41}, {"h", 0, 2}}));
    ASSERT_EQ(jobs().size(), 1);
    EXPECT_EQ(jobs()[0].novelKey, "g");
}

// Deleting behind clears a row only while it still holds the body read before: a chapter stored again in
// between (same path, new cached_at, or another path) keeps its row and its file.
TEST_F(AutoDownloadTest, ClearingABodyLeavesAChapterStoredAgainAlone)
{
    storeChapters("s", 3);
    // Values come back in the order of the SELECT, which the at(0), at(1) and at(2) below rely on.
    const auto readRow = [&](int idx) {
        return runTask(db().select("SELECT id, content_path, cached_at FROM chapters WHERE novel_key = 's' AND idx = ?",
                                   {qint64(idx)}))
            .first()
            .values();
    };
    struct Case {
        int idx;
        const char *change; // run between reading the row and clearing it
        bool cleared;
    };
    // Stored chapters start with cached_at 0, so the second case moves it to 1000 under the same
    // path, and the third changes the path alone.
    const Case cases[] = {
        {0, "", true},
        {1, "UPDATE chapters SET cached_at = cached_at + 1000 WHERE novel_key = 's' AND idx = 1", false},
        {2, "UPDATE chapters SET content_path = 'other.txt' WHERE novel_key = 's' AND idx = 2", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.idx);
        const QList<SqlValue> row = readRow(c.idx);
        const QString path = std::get<QString>(row.at(1));
        // Taken from the row as first read, so the third case checks the original file and not
        // other.txt.
        const QString file = ChapterStorage::resolve(path);
        if (*c.change)
            exec(QString::fromUtf8(c.change));
        // Passes the path and cached_at read before the change; a mismatch with the current row
        // must give an empty result and leave file and row untouched.
        const std::optional<QString> outcome =
            runTask(clearStoredBody(db(), std::get<qint64>(row.at(0)), path, row.at(2)));
        EXPECT_EQ(outcome.has_value(), c.cleared);
        EXPECT_EQ(QFile::exists(file), !c.cleared);
        EXPECT_EQ(downloaded("s").contains(c.idx), !c.cleared);
    }
}
