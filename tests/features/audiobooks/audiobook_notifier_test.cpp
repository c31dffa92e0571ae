/*
 * Drives a real AudiobookNotifier over a temporary book directory and database, with a fake player
 * and a fake clock in place of sound and time. A test first writes a book as a database row, files
 * on disk and its audio info, then calls the notifier and checks three places: the state it
 * reports, what reached the player, and the place saved in book_progresses. Playback moves only
 * through the fake's signals, so a position is pushed with playTo and its effects are awaited
 * through the event loop. The last test also joins in the process-wide audio and media sessions,
 * which it resets before and after use.
 */
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/storage/book_storage.h"
#include "features/audiobooks/presentation/audiobook_notifier.h"
#include "features/audiobooks/presentation/audiobook_part_fetcher.h"
#include "features/books/data/audio/audio_info.h"
#include "features/tts/presentation/media_session.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include <QJsonArray>
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Kept by the fixture and outliving the players, so creations and disposals can still be compared
// after a player is destroyed. The QPointers turn null when their player goes and own nothing.
struct PlayerLog
{
    int created = 0;
    int disposed = 0;
    QList<QPointer<class FakePlayer>> players;
};

// A player that answers at once and moves only when told.
class FakePlayer : public AudiobookPlayer
{
public:
    explicit FakePlayer(PlayerLog *log) : m_log(log) {}
    // The start position and the count are recorded before the refusal, so a failed open counts in
    // opens too. The exception is thrown inside the coroutine and reaches whoever awaits the task,
    // as an asynchronous failure would.
    QCoro::Task<> open(QList<AudiobookPart> p, qint64 startMs) override
    {
        parts = p;
        pos = startMs;
        ++opens;
        if (failOpen)
            throw std::runtime_error("refused");
        co_return;
    }
    void play() override
    {
        playing = true;
        emit playingChanged(true);
    }
    // Silent when already paused, so a repeated pause sends no second playingChanged.
    void pause() override
    {
        if (!playing)
            return;
        playing = false;
        emit playingChanged(false);
    }
    void seek(qint64 p) override { pos = p; }
    void setSpeed(double s) override { speed = s; }
    // Counts a player once however often it is disposed; that keeps created minus disposed equal
    // to the number of players still in use.
    void dispose() override
    {
        if (!disposed)
            ++m_log->disposed;
        disposed = true;
    }
    qint64 position() const override { return pos; }
    // Stands in for playback moving on: unlike seek, which only stores the position, it also emits
    // positionChanged.
    void playTo(qint64 p)
    {
        pos = p;
        emit positionChanged(p);
    }

    QList<AudiobookPart> parts;
    qint64 pos = 0;
    bool playing = false;
    double speed = 1.0;
    int opens = 0;
    bool disposed = false;
    bool failOpen = false;

private:
    PlayerLog *m_log;
};

// Back-to-back chapters from 0, titled from 1 though indexed from 0: evenChapters(3, 200000) gives
// 0 to 200000, 200000 to 400000 and 400000 to 600000, and index 2 is "Chapter 3".
QList<AudiobookChapter> evenChapters(int count, qint64 lengthMs)
{
    QList<AudiobookChapter> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("Chapter %1").arg(i + 1), i * lengthMs, (i + 1) * lengthMs});
    return list;
}

class NotifierFixture : public ::testing::Test
{
protected:
    NotifierFixture()
    {
        QDir(m_data.path()).mkpath(QStringLiteral("books"));
        // The storage root has to point into the temporary directory before any book file is
        // written, since touch and writeAudioInfo both go through BookStorage.
        BookStorage::setRootForTests(m_data.filePath(QStringLiteral("books")));
        m_db = std::make_unique<AppDatabase>(m_data.filePath(AppDatabase::fileName()));
        m_notifier = std::make_unique<AudiobookNotifier>(env());
    }
    ~NotifierFixture() override
    {
        // The notifier goes first because env() gave it a raw pointer to the database. The
        // database is closed before it is freed, and the storage root, a global setting, is put
        // back last for the tests that follow.
        m_notifier.reset();
        closeDatabase(*m_db);
        m_db.reset();
        BookStorage::setRootForTests(QString());
    }

    // The factory runs later, at each player creation, so it reads m_failOpens at that moment. The
    // clock, database and fetcher pointers are copied now: a changed m_fetcher would reach only a
    // notifier built afterwards.
    AudiobookEnv env()
    {
        AudiobookEnv e;
        e.playerFactory = [this]() -> std::unique_ptr<AudiobookPlayer> {
            ++m_log.created;
            auto player = std::make_unique<FakePlayer>(&m_log);
            player->failOpen = m_failOpens;
            // The log keeps a guarded pointer while ownership moves to the caller with the
            // returned unique_ptr.
            m_log.players.append(player.get());
            return player;
        };
        e.clock = &m_clock;
        e.db = m_db.get();
        e.fetcher = m_fetcher;
        return e;
    }

    void addRow(const QString &key, const QString &format = QStringLiteral("mp3"))
    {
        runTask(m_db->run([key, format](SqlConnection &conn) {
            conn.execute(QStringLiteral("INSERT INTO user_books (book_key, title, author, format, created_at) "
                                        "VALUES (?, 'Long Walk', 'A. Writer', ?, 1)"),
                         {key, format});
        }));
    }
    // Makes a one-byte file, enough for tests in which the fake player never reads it. A failed
    // ASSERT_TRUE returns from this helper only; the calling test runs on, marked as failed.
    void touch(const QString &key, const QString &relative)
    {
        const QString path = BookStorage::audioFilePath(key, relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A single-file book of `chapters` with its file.
    void addBook(const QString &key, const QList<AudiobookChapter> &chapters)
    {
        addRow(key);
        touch(key, QStringLiteral("audio.mp3"));
        // The book's length is taken from the end of the last chapter, so the list must not be
        // empty.
        runTask(BookStorage::writeAudioInfo(key, singleFileAudioInfoJson(QStringLiteral("mp3"), chapters.last().endMs,
                                                                         chapters)));
    }
    // The place is a chapter index counted from 0 and a fraction of that chapter, not of the book.
    void addProgress(const QString &key, int section, double fraction)
    {
        runTask(m_db->run([key, section, fraction](SqlConnection &conn) {
            conn.execute(QStringLiteral("INSERT INTO book_progresses (book_key, section_idx, scroll_pct, updated_at) "
                                        "VALUES (?, ?, ?, 1)"),
                         {key, qint64(section), fraction});
        }));
    }
    std::optional<std::pair<int, double>> progressOf(const QString &key)
    {
        const QList<SqlRow> rows = runTask(
            m_db->select(QStringLiteral("SELECT section_idx, scroll_pct FROM book_progresses WHERE book_key = ?"), {key}));
        if (rows.isEmpty())
            return std::nullopt;
        return std::pair{int(std::get<qint64>(rows[0].value(u"section_idx"))),
                         std::get<double>(rows[0].value(u"scroll_pct"))};
    }
    // Throws instead of returning null, so a test that expected an open book fails with a message
    // and not with a crash.
    const AudiobookActive &active()
    {
        const AudiobookActive *a = m_notifier->active();
        if (!a)
            throw std::runtime_error("no book is active");
        return *a;
    }
    // The newest player made. Valid only while that player exists, since the QPointer behind it
    // becomes null with it.
    FakePlayer &player() { return *m_log.players.last(); }

    TempDataDir m_data;
    FakeClock m_clock;
    std::unique_ptr<AppDatabase> m_db;
    PlayerLog m_log;
    bool m_failOpens = false;
    // Null in each test here, so parts that are missing on disk are streamed with no background
    // download.
    AudiobookPartFetcher *m_fetcher = nullptr;
    std::unique_ptr<AudiobookNotifier> m_notifier;
};

const QString kA = QStringLiteral("local-aaaa");
const QString kB = QStringLiteral("local-bbbb");

}  // namespace

TEST_F(NotifierFixture, OpensPausedAtTheSavedPlaceOnce)
{
    QList<AudiobookChapter> chapters = evenChapters(3, 200000);
    // Twice as long as the others, so the saved fraction must be measured against this chapter's
    // own length: 600000 + 0.25 * 400000 = 700000. With the length of the other chapters it would
    // come to 650000.
    chapters.append({QStringLiteral("Four"), 600000, 1000000});
    addBook(kA, chapters);
    addProgress(kA, 3, 0.25);
    // Two quick opens of one book make one player; the second returns with the first.
    auto first = m_notifier->open(kA);
    runTask(m_notifier->open(kA));
    EXPECT_TRUE(m_notifier->active());
    runTask(first);
    EXPECT_EQ(m_log.created, 1);
    EXPECT_EQ(player().pos, 700000);
    EXPECT_EQ(active().chapterIdx, 3);
    EXPECT_FALSE(active().playing);
    EXPECT_EQ(active().track.title, QStringLiteral("Long Walk"));
    EXPECT_EQ(active().track.author, QStringLiteral("A. Writer"));

    // The loaded book opened again stays where it is, playing.
    runTask(m_notifier->play());
    player().playTo(750000);
    runTask(m_notifier->open(kA));
    EXPECT_EQ(m_log.created, 1);
    EXPECT_TRUE(active().playing);
    // The saved place would be another one; staying at 750000 shows that the second open did not
    // seek the loaded book.
    EXPECT_EQ(player().pos, 750000);
}

TEST_F(NotifierFixture, ALaterOpeningSupersedesOneStillLoading)
{
    addBook(kA, evenChapters(2, 60000));
    addBook(kB, evenChapters(2, 60000));
    std::vector<QString> shown;
    QObject::connect(m_notifier.get(), &AudiobookNotifier::stateChanged, [&] {
        if (const AudiobookActive *a = m_notifier->active())
            shown.push_back(a->track.bookKey);
    });
    // The task is kept and not yet waited for, so the second book is asked for while this opening
    // is unfinished. It is run to its end below to show that finishing late does not bring the
    // first book back.
    auto a = m_notifier->open(kA);
    runTask(m_notifier->open(kB));
    runTask(a);
    EXPECT_EQ(active().track.bookKey, kB);
    // The last state alone would not show a brief flash of the superseded book, so each active
    // state seen on the way is checked.
    for (const QString &key : shown)
        EXPECT_EQ(key, kB);
    // Holds whether the superseded opening never made a player or made one and disposed of it;
    // just one may remain.
    EXPECT_EQ(m_log.created - m_log.disposed, 1);
}

TEST_F(NotifierFixture, FailuresAndWhatTheTrackHolds)
{
    // No row.
    runTask(m_notifier->open(kA));
    EXPECT_EQ(m_notifier->state(), AudiobookState(AudiobookFailed{kA, AudiobookFailure::unreadable}));

    // audio.json whose length is text.
    addRow(kA);
    touch(kA, QStringLiteral("audio.mp3"));
    // The row and the file are in place by now, so the text where a number belongs is what makes
    // the book unreadable.
    runTask(BookStorage::writeAudioInfo(kA, QJsonObject{{QStringLiteral("duration_ms"), QStringLiteral("60000")}}));
    runTask(m_notifier->close());
    runTask(m_notifier->open(kA));
    EXPECT_EQ(m_notifier->state(), AudiobookState(AudiobookFailed{kA, AudiobookFailure::unreadable}));

    // A parts list naming no part, even with a single file in place.
    QJsonObject noParts = singleFileAudioInfoJson(QStringLiteral("mp3"), 60000, evenChapters(1, 60000));
    // An empty list is not the same as no list: the book counts as one made of parts, and the
    // audio.mp3 beside it is not used instead.
    noParts[QStringLiteral("parts")] = QJsonArray();
    runTask(BookStorage::writeAudioInfo(kA, noParts));
    runTask(m_notifier->close());
    runTask(m_notifier->open(kA));
    EXPECT_EQ(m_notifier->state(), AudiobookState(AudiobookFailed{kA, AudiobookFailure::unreadable}));

    // A part missing without an address; with one it streams.
    QList<AudioInfoPart> parts{{QStringLiteral("parts/001.mp3"), QString(), 0, 300000},
                               {QStringLiteral("parts/002.mp3"), QString(), 300000, 300000}};
    addRow(kB);
    touch(kB, parts[0].file);
    runTask(BookStorage::writeAudioInfo(kB, partsAudioInfoJson(parts, {})));
    runTask(m_notifier->open(kB));
    EXPECT_EQ(m_notifier->state(), AudiobookState(AudiobookFailed{kB, AudiobookFailure::missingFile}));
    parts[1].url = QStringLiteral("https://example.invalid/2.mp3");
    runTask(BookStorage::writeAudioInfo(kB, partsAudioInfoJson(parts, {})));
    // Opened straight from the failed state, with no close between: a failure does not block
    // another try at the same book.
    runTask(m_notifier->open(kB));
    ASSERT_TRUE(m_notifier->active());
    EXPECT_TRUE(active().track.streams());
    // A part that is on disk carries no address in the track, even when the book as a whole
    // streams.
    EXPECT_EQ(active().track.parts[0].url, std::nullopt);
    EXPECT_EQ(active().track.parts[1].url, parts[1].url);
    // Without chapters: one over the whole book, titled with the book.
    ASSERT_EQ(active().track.chapters.size(), 1);
    EXPECT_EQ(active().track.chapters[0], (AudiobookChapter{QStringLiteral("Long Walk"), 0, 600000}));

    // The engine refusing the sources.
    runTask(m_notifier->close());
    // Destroys the old notifier first. Assigning the new one directly would build it while the old
    // one still existed, since the right side is evaluated before the old object is released.
    m_notifier = nullptr;
    m_failOpens = true;
    m_notifier = std::make_unique<AudiobookNotifier>(env());
    runTask(m_notifier->open(kB));
    EXPECT_EQ(m_notifier->state(), AudiobookState(AudiobookFailed{kB, AudiobookFailure::unreadable}));
    // A player whose open was refused has to be disposed as well, not just dropped from the state.
    EXPECT_EQ(m_log.created, m_log.disposed);
    runTask(m_notifier->close());
    EXPECT_EQ(m_notifier->state(), AudiobookState(AudiobookIdle{}));
}

// The row's format, the "file" entry and the file on disk all disagree here. The path must follow
// the file that is there, audio.m4a.
TEST_F(NotifierFixture, AnM4bPlaysItsOwnFileName)
{
    addRow(kA, QStringLiteral("m4b"));
    touch(kA, QStringLiteral("audio.m4a"));
    QJsonObject json = singleFileAudioInfoJson(QStringLiteral("m4b"), 60000, evenChapters(1, 60000));
    json[QStringLiteral("file")] = QStringLiteral("other.m4b");
    runTask(BookStorage::writeAudioInfo(kA, json));
    runTask(m_notifier->open(kA));
    ASSERT_TRUE(m_notifier->active());
    EXPECT_TRUE(active().track.parts[0].path.endsWith(QStringLiteral("/audio.m4a")));
}

TEST_F(NotifierFixture, TransportChaptersAndSaving)
{
    addBook(kA, evenChapters(4, 60000));
    runTask(m_notifier->open(kA));

    // previousChapter: within 2 s of a chapter's start goes back one, later to the start.
    runTask(m_notifier->seek(180000 + 1500));
    runTask(m_notifier->previousChapter());
    EXPECT_EQ(player().pos, 120000);
    runTask(m_notifier->seek(180000 + 2001));
    runTask(m_notifier->previousChapter());
    EXPECT_EQ(player().pos, 180000);
    // Close to the start of the first chapter there is none before it, so the step ends at 0.
    runTask(m_notifier->seek(500));
    runTask(m_notifier->previousChapter());
    EXPECT_EQ(player().pos, 0);

    // Seeks clamp and save the target's chapter and fraction.
    runTask(m_notifier->seek(-5000));
    EXPECT_EQ(player().pos, 0);
    runTask(m_notifier->seek(10'000'000));
    EXPECT_EQ(player().pos, 240000);
    // 90000 lies 30000 into the chapter from 60000 to 120000, which is saved as index 1 and
    // fraction 0.5. The fraction is exact in binary, so comparing with equality is fine.
    runTask(m_notifier->seek(90000));
    EXPECT_EQ(active().chapterIdx, 1);
    EXPECT_EQ(progressOf(kA), (std::pair{1, 0.5}));
    runTask(m_notifier->seekBy(-120000));
    EXPECT_EQ(player().pos, 0);
    // From the last chapter, going to the next one or to an index outside 0 to 3 must leave the
    // position at 180000.
    runTask(m_notifier->jumpToChapter(3));
    runTask(m_notifier->nextChapter());
    runTask(m_notifier->jumpToChapter(4));
    runTask(m_notifier->jumpToChapter(-1));
    EXPECT_EQ(player().pos, 180000);

    // A finished book starts again from the beginning; 600 ms before the end it plays on.
    runTask(m_notifier->seek(240000 - 600));
    runTask(m_notifier->play());
    EXPECT_EQ(player().pos, 240000 - 600);
    runTask(m_notifier->pause());
    runTask(m_notifier->seek(240000 - 400));
    runTask(m_notifier->play());
    EXPECT_EQ(player().pos, 0);
    EXPECT_EQ(active().chapterIdx, 0);

    // Within a chapter a playing book saves at most every 10 s.
    runTask(m_db->run([](SqlConnection &conn) { conn.execute(QStringLiteral("DELETE FROM book_progresses")); }));
    m_clock.advance(std::chrono::seconds(5));
    player().playTo(5000);
    // Real time for the event loop, so that a save made too early would have landed before the
    // check.
    QTest::qWait(50);
    settleUntil([&] { return progressOf(kA) == std::nullopt; });
    EXPECT_EQ(progressOf(kA), std::nullopt);
    // Five and six seconds make 11 since the last save, past the 10 s limit, so this position is
    // written.
    m_clock.advance(std::chrono::seconds(6));
    player().playTo(11000);
    ASSERT_TRUE(waitUntil([&] { return progressOf(kA).has_value(); }));
    EXPECT_EQ(progressOf(kA)->first, 0);

    // Speed is not carried to the next opening.
    runTask(m_notifier->setSpeed(1.75));
    EXPECT_EQ(player().speed, 1.75);
    runTask(m_notifier->close());
    runTask(m_notifier->open(kA));
    EXPECT_EQ(active().speed, 1.0);
}

// Nothing calls the notifier after the row is deleted; it has to notice the change itself, go idle
// and leave no progress row behind for a book that no longer exists.
TEST_F(NotifierFixture, ADeletedBookClosesWithoutAPlace)
{
    addBook(kA, evenChapters(2, 60000));
    runTask(m_notifier->open(kA));
    runTask(m_notifier->play());
    runTask(m_db->run([](SqlConnection &conn) { conn.execute(QStringLiteral("DELETE FROM user_books")); }));
    settleUntil([&] { return !m_notifier->active(); });
    settleUntil([&] { return m_notifier->state() == AudiobookState(AudiobookIdle{}); });
    EXPECT_EQ(m_notifier->state(), AudiobookState(AudiobookIdle{}));
    EXPECT_EQ(progressOf(kA), std::nullopt);
    // A seek of a book whose row is gone (before the watch notices) writes nothing either.
    addBook(kB, evenChapters(2, 60000));
    runTask(m_notifier->open(kB));
    runTask(m_db->run([](SqlConnection &conn) { conn.execute(QStringLiteral("DELETE FROM user_books")); }));
    runTask(m_notifier->seek(70000));
    EXPECT_EQ(progressOf(kB), std::nullopt);
}

TEST_F(NotifierFixture, SleepTimerByMinutesAndByChapters)
{
    addBook(kA, evenChapters(10, 60000));
    runTask(m_notifier->open(kA));
    // Set while paused: held.
    m_notifier->setSleepMinutes(15);
    EXPECT_EQ(active().sleep->leftMs, 15 * 60000);
    EXPECT_FALSE(active().sleep->endTime);
    runTask(m_notifier->play());
    EXPECT_TRUE(active().sleep->endTime);
    m_clock.advance(std::chrono::minutes(5));
    runTask(m_notifier->pause());
    EXPECT_EQ(active().sleep->leftMs, 10 * 60000);
    // Paused time does not count; playing runs it out and pauses.
    m_clock.advance(std::chrono::minutes(30));
    runTask(m_notifier->play());
    m_clock.advance(std::chrono::minutes(10));
    player().playTo(1000);
    EXPECT_TRUE(waitUntil([&] { return !active().playing; }));
    EXPECT_FALSE(active().sleep);

    // Two chapters from chapter 6: one left at chapter 7, paused at the start of chapter 8.
    runTask(m_notifier->jumpToChapter(6));
    player().playTo(6 * 60000 + 100);
    runTask(m_notifier->play());
    // A count of zero chapters sets no timer.
    m_notifier->setSleepAfterChapters(0);
    EXPECT_FALSE(active().sleep);
    m_notifier->setSleepAfterChapters(2);
    player().playTo(7 * 60000 + 50);
    ASSERT_TRUE(waitUntil([&] { return active().sleep && active().sleep->chaptersLeft == 1; }));
    EXPECT_TRUE(active().playing);
    // The position is already 70 ms into chapter 8 when the change is seen, so the notifier pauses
    // and then seeks back to 480000; the listener resumes at the chapter's first words.
    player().playTo(8 * 60000 + 70);
    // The pause and the seek back to the chapter's start come through the event loop: wait for them, not a time.
    EXPECT_TRUE(waitUntil([&] { return !active().playing && player().pos == 8 * 60000; })) << player().pos;
    EXPECT_FALSE(active().sleep);
    EXPECT_EQ(active().chapterIdx, 8);

    // A seek into the next chapter uses none up.
    m_notifier->setSleepAfterChapters(1);
    runTask(m_notifier->play());
    runTask(m_notifier->seek(9 * 60000 + 10));
    player().playTo(9 * 60000 + 20);
    QTest::qWait(20);
    settleUntil([&] { return active().playing; });
    EXPECT_TRUE(active().playing);
    EXPECT_EQ(active().sleep->chaptersLeft, 1);
}

TEST_F(NotifierFixture, AStreamErrorPausesAndThePlayAfterItReloads)
{
    QList<AudioInfoPart> parts{{QStringLiteral("parts/001.mp3"), QStringLiteral("https://example.invalid/1.mp3"), 0, 300000},
                               {QStringLiteral("parts/002.mp3"), QStringLiteral("https://example.invalid/2.mp3"), 300000, 300000}};
    addRow(kA);
    runTask(BookStorage::writeAudioInfo(kA, partsAudioInfoJson(parts, {})));
    // No file exists for either part; the addresses alone are enough to open the book.
    runTask(m_notifier->open(kA));
    runTask(m_notifier->play());
    player().playTo(320000);
    emit player().playbackError(QStringLiteral("unreachable"), 0);
    EXPECT_TRUE(waitUntil([&] { return !active().playing; }));
    EXPECT_EQ(active().streamFailures, 1);
    // The first part arrived meanwhile: the reload plays it from its file, at the last place.
    touch(kA, parts[0].file);
    // After a stream error play opens the sources again on the same player: opens goes to 2 while
    // created stays 1. The files are looked up anew, which is how the first part loses its
    // address.
    runTask(m_notifier->play());
    EXPECT_EQ(player().opens, 2);
    EXPECT_EQ(player().pos, 320000);
    EXPECT_EQ(active().track.parts[0].url, std::nullopt);
    EXPECT_TRUE(active().playing);
    EXPECT_EQ(m_log.created, 1);
}

// The audio session is claimed while the book plays and let go when it stops, ends or closes; the media session
// shows the book while it plays and pauses it when speech takes the session back.
TEST_F(NotifierFixture, TakesTheAudioAndMediaSessionsWhileItPlays)
{
    TtsAudioSession &session = TtsAudioSession::instance();
    // The session is a singleton shared by the whole test process, so claims left by other tests
    // are cleared first.
    session.resetForTests();
    const auto claimed = [&session] { return session.claims().count(AudioClaim::audiobook) == 1; };
    QList<AudiobookChapter> chapters = evenChapters(2, 60000);
    // An empty title makes the later check for falling back to the book's title possible.
    chapters[1].title.clear();
    addBook(kA, chapters);

    // No media session (the desktop): the claim still follows playback.
    runTask(m_notifier->open(kA));
    ASSERT_TRUE(TtsAudioHandlerHost::audiobookControls().has_value());
    runTask(m_notifier->play());
    EXPECT_TRUE(claimed());
    runTask(m_notifier->pause());
    EXPECT_FALSE(claimed());
    runTask(m_notifier->play());
    emit player().completed();
    ASSERT_TRUE(waitUntil([&] { return !active().playing; }));
    EXPECT_FALSE(claimed()) << "the end of the book lets go";

    // A platform with one: speech playing is paused when the book starts.
    TtsAudioHandler handler;
    // Set only now, so the part above ran without a media session. The host keeps a pointer to
    // this local object and must be given null before the test returns.
    TtsAudioHandlerHost::setHandlerForTests(&handler);
    int speechPauses = 0;
    TtsAudioHandlerHost::setCallbacks({[&speechPauses] { ++speechPauses; }, {}, {}, {}, {}});
    // Makes speech the one that is playing, so that starting the book has something to pause.
    handler.notifyPlaying();
    runTask(m_notifier->seek(30000));
    runTask(m_notifier->play());
    EXPECT_EQ(speechPauses, 1);
    EXPECT_EQ(handler.owner(), MediaOwner::audiobook);
    ASSERT_TRUE(handler.mediaItem().has_value());
    EXPECT_EQ(handler.mediaItem()->id, QStringLiteral("audiobook:") + kA);
    EXPECT_EQ(handler.mediaItem()->title, QStringLiteral("Chapter 1"));
    EXPECT_EQ(handler.mediaItem()->artist, QStringLiteral("A. Writer"));
    // The length shown is that of the whole book, 2 * 60000, though the title is the chapter's.
    EXPECT_EQ(handler.mediaItem()->durationMs, 120000);
    EXPECT_TRUE(handler.playbackState().playing);
    // An untitled chapter shows the book's title.
    player().playTo(90000);
    ASSERT_TRUE(waitUntil([&] { return handler.mediaItem()->title == QStringLiteral("Long Walk"); }));

    // Speech starting again takes the session: the book pauses, lets the claim go and keeps its place.
    runTask(m_db->run([](SqlConnection &conn) { conn.execute(QStringLiteral("DELETE FROM book_progresses")); }));
    handler.notifyPreparing();
    ASSERT_TRUE(waitUntil([&] { return progressOf(kA).has_value(); }));
    EXPECT_FALSE(active().playing);
    EXPECT_FALSE(player().playing);
    EXPECT_FALSE(claimed());
    EXPECT_EQ(handler.owner(), MediaOwner::tts);

    // Closing gives the session back and takes the controls away.
    runTask(m_notifier->play());
    EXPECT_EQ(handler.owner(), MediaOwner::audiobook);
    runTask(m_notifier->close());
    EXPECT_FALSE(TtsAudioHandlerHost::audiobookControls().has_value());
    EXPECT_EQ(handler.owner(), MediaOwner::tts);
    EXPECT_FALSE(handler.mediaItem().has_value());
    EXPECT_FALSE(claimed());

    TtsAudioHandlerHost::setHandlerForTests(nullptr);
    // The callbacks hold a reference to the local speechPauses, so they must not stay behind in
    // the host.
    TtsAudioHandlerHost::setCallbacks({});
    session.resetForTests();
}
