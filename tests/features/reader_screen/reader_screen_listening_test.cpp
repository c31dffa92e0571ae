#include "fake_reader_session.h"
#include "features/reader/screen/listening/reader_screen_listening.h"
#include "support/fake_clock.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct ListeningFixture {
    FakeClock clock;
    std::shared_ptr<FakeReaderSession> session = std::make_shared<FakeReaderSession>();
    ReaderSpeech speech;
    std::optional<DisplayedTextPipeline::Result> displayed;
    ReaderPrefs prefs;
    bool open = true;
    int speechChanges = 0;
    int shown = 0;
    QList<ReaderSpeech::StartRequest> started;
    ReaderScreenListening listening{
        {.clock = [this]() -> Clock & { return clock; },
         .mounted = [this] { return open; },
         .familyKey = [] { return QStringLiteral("n1"); },
         .state = [this]() -> const ReaderChapterState * { return session->state() ? &*session->state() : nullptr; },
         .session = [this]() -> std::shared_ptr<ReaderScreenSession> { return session; },
         .speech = [this] { return &speech; },
         .displayed = [this]() -> const std::optional<DisplayedTextPipeline::Result> & { return displayed; },
         .prefs = [this]() -> const ReaderPrefs & { return prefs; },
         .backgrounded = [] { return false; },
         .header = [](const ReaderChapterState &) { return std::pair{QStringLiteral("cover.png"), QStringLiteral("Work")}; },
         .afterFrame = [](std::function<void()> work) { work(); },
         .speechChanged = [this] { ++speechChanges; },
         .shownParagraph = [this] { return shown; }}};
    ListeningFixture()
    {
        speech.startHandler = [this](const ReaderSpeech::StartRequest &r) {
            started.append(r);
            speech.setState({ReaderSpeechState::Status::playing, r.familyKey, r.chapterIdx, r.paragraphIdx});
        };
    }
    void show(int idx)
    {
        session->showChapter(idx);
        ReaderChapterState viewed = *session->state();
        displayed = DisplayedTextPipeline::Result{viewed, viewed.content};
    }
};

} // namespace

// Built alone, without a screen: listening asked for by the route starts 600 ms after the first chapter shows,
// with the work's header; the spoken place follows this work's speech only; a paragraph of another chapter than
// the shown one is read from that chapter; speech's own Next takes speech into the chapter it opens; and once the screen has
// stopped speech is no longer followed and its moves are withdrawn.
TEST(ReaderScreenListeningTest, ReadingAloudAndFollowingSpeechWithoutAScreen)
{
    ListeningFixture f;
    QSignalSpy heavy(&f.listening, &ReaderScreenListening::heavyVoiceNoticeShown);
    f.listening.start(true);
    f.show(2);
    f.listening.followChapter(&*f.session->state(), ReaderScreenSession::Status::data, false, true);
    f.clock.advance(599ms);
    EXPECT_TRUE(f.started.isEmpty());
    f.clock.advance(1ms);
    ASSERT_EQ(f.started.size(), 1);
    EXPECT_EQ(f.started.first().chapterIdx, 2);
    EXPECT_EQ(f.started.first().title, "Title 2");
    EXPECT_EQ(f.started.first().coverUri, "cover.png");
    EXPECT_EQ(f.started.first().workTitle, "Work");
    EXPECT_EQ(f.speechChanges, 1);
    EXPECT_TRUE(f.listening.speechPosition()->active());
    EXPECT_EQ(f.listening.speechPosition()->chapterIdx(), 2);

    f.listening.readFromSurfaceParagraph(2, 1);
    ASSERT_EQ(f.started.size(), 2);
    EXPECT_EQ(f.started.last().paragraphIdx, 1);
    EXPECT_TRUE(f.started.last().chosenParagraph);
    EXPECT_EQ(f.started.last().title, "Title 2");
    EXPECT_EQ(f.listening.speechPosition()->paragraphIdx(), 1);
    // A paragraph of another chapter the continuous reader holds (the one appended below): speech reads that
    // chapter from that paragraph, with the reader's text and title of it; one the reader does not hold, nothing.
    f.session->stored.insert(3, CachedChapter{QStringLiteral("a\nb\nc\nd\ne"), true, {}, QStringLiteral("Held 3")});
    f.listening.readFromSurfaceParagraph(7, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.started.size(), 2);
    f.listening.readFromSurfaceParagraph(3, 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.started.size() == 3; }, 1000));
    ASSERT_EQ(f.started.size(), 3);
    EXPECT_EQ(f.started.last().chapterIdx, 3);
    EXPECT_EQ(f.started.last().paragraphIdx, 4);
    EXPECT_TRUE(f.started.last().chosenParagraph);
    EXPECT_EQ(f.started.last().content, "a\nb\nc\nd\ne");
    EXPECT_EQ(f.started.last().title, "Held 3");
    EXPECT_EQ(f.started.last().coverUri, "cover.png");
    f.listening.readFromSurfaceParagraph(2, 1);
    ASSERT_EQ(f.started.size(), 4);

    f.speech.setState({ReaderSpeechState::Status::playing, QStringLiteral("other"), 0, 0, {}, QStringLiteral("Heavy")});
    EXPECT_FALSE(f.listening.speechPosition()->active()) << "another work's speech";
    EXPECT_EQ(heavy.count(), 1);

    f.speech.setState({ReaderSpeechState::Status::paused, QStringLiteral("n1"), 2, 0});
    f.listening.syncChapterNavigators();
    ASSERT_TRUE(f.speech.nextChapter);
    f.speech.nextChapter();
    ASSERT_EQ(f.session->moves.size(), 1);
    EXPECT_EQ(f.session->moves.first().idx, 3);
    f.show(3);
    f.listening.followChapter(&*f.session->state(), ReaderScreenSession::Status::data, true, false);
    ASSERT_EQ(f.started.size(), 5);
    EXPECT_EQ(f.started.last().chapterIdx, 3) << "speech goes on in the chapter its Next opened";

    f.listening.stop();
    EXPECT_FALSE(f.speech.nextChapter);
    EXPECT_FALSE(f.speech.chapterText);
    const int changes = f.speechChanges;
    f.speech.setState({});
    EXPECT_EQ(f.speechChanges, changes);
}

// The speak action starts at the first paragraph on screen; a paragraph the user picks is handed on as chosen, so
// speech already in that chapter moves there instead of starting it again.
TEST(ReaderScreenListeningTest, SpeechStartsAtTheFirstParagraphOnScreen)
{
    ListeningFixture f;
    f.show(4);
    f.shown = 3;
    f.listening.speak();
    ASSERT_EQ(f.started.size(), 1);
    EXPECT_EQ(f.started.last().paragraphIdx, 3);
    EXPECT_FALSE(f.started.last().chosenParagraph);
    f.listening.readFromSurfaceParagraph(4, 5);
    ASSERT_EQ(f.started.size(), 2);
    EXPECT_EQ(f.started.last().paragraphIdx, 5);
    EXPECT_TRUE(f.started.last().chosenParagraph);
}

// The speak action on the shown chapter: playing speech of it pauses, paused (or still preparing) speech goes
// on from where it is; speech of another chapter or work, or none, starts this chapter instead.
TEST(ReaderScreenListeningTest, SpeakPausesAndResumesThisChaptersSpeech)
{
    ListeningFixture f;
    int pauses = 0;
    int resumes = 0;
    f.speech.pauseHandler = [&] { ++pauses; };
    f.speech.resumeHandler = [&] { ++resumes; };
    f.show(4);
    struct Case {
        ReaderSpeechState::Status status;
        QString key;
        int chapter;
        int pauses, resumes, starts;
    };
    using S = ReaderSpeechState::Status;
    const QList<Case> cases = {
        {S::playing, "n1", 4, 1, 0, 0},   {S::paused, "n1", 4, 0, 1, 0}, {S::preparing, "n1", 4, 0, 1, 0},
        {S::playing, "n1", 3, 0, 0, 1},   {S::paused, "other", 4, 0, 0, 1}, {S::idle, "", -1, 0, 0, 1},
    };
    for (const Case &c : cases) {
        pauses = resumes = 0;
        f.started.clear();
        f.speech.setState({c.status, c.key, c.chapter, 0});
        f.listening.speak();
        EXPECT_EQ(pauses, c.pauses) << int(c.status) << " " << c.key.toStdString() << " " << c.chapter;
        EXPECT_EQ(resumes, c.resumes) << int(c.status) << " " << c.key.toStdString() << " " << c.chapter;
        EXPECT_EQ(f.started.size(), c.starts) << int(c.status) << " " << c.key.toStdString() << " " << c.chapter;
    }
    EXPECT_EQ(f.started.last().chapterIdx, 4);

    // Without a speech side's handlers the seam keeps the state itself: a second press pauses again.
    f.speech.pauseHandler = {};
    f.speech.resumeHandler = {};
    f.speech.setState({S::paused, "n1", 4, 7});
    f.listening.speak();
    EXPECT_EQ(f.speech.state().status, S::playing);
    EXPECT_EQ(f.speech.state().paragraphIdx, 7);
    f.listening.speak();
    EXPECT_EQ(f.speech.state().status, S::paused);
}

// With "Open player on Listen" on, the player is asked for when the user starts speech: Listen from idle or on
// another chapter, or a paragraph picked while speech was idle; not when Listen pauses or resumes this chapter,
// nor when a paragraph is picked while speech runs. Off, it is never asked for.
TEST(ReaderScreenListeningTest, StartingSpeechAsksForThePlayerWhenTheReaderWantsIt)
{
    ListeningFixture f;
    f.show(4);
    QSignalSpy wanted(&f.listening, &ReaderScreenListening::playerWanted);
    f.listening.speak();
    EXPECT_EQ(wanted.size(), 0) << "the preference is off";
    f.speech.setState({});
    f.prefs.ttsOpenPlayerOnStart = true;
    f.listening.speak();
    EXPECT_EQ(wanted.size(), 1) << "Listen from idle";
    f.listening.speak();
    EXPECT_EQ(wanted.size(), 1) << "Listen that pauses this chapter";
    f.listening.readFromSurfaceParagraph(4, 2);
    EXPECT_EQ(wanted.size(), 1) << "a paragraph picked while speech runs";
    f.speech.setState({ReaderSpeechState::Status::playing, QStringLiteral("n1"), 3, 0});
    f.listening.speak();
    EXPECT_EQ(wanted.size(), 2) << "Listen on another chapter than the spoken one";
    f.speech.setState({});
    f.listening.readFromSurfaceParagraph(4, 1);
    EXPECT_EQ(wanted.size(), 3) << "a paragraph picked while speech was idle";
}
