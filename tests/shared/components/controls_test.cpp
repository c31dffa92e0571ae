/*
 * Checks the shared components: link parsing, outside-address opening, now-playing choices and
 * mascot animation. Most cases feed values to plain functions and compare exact results, so they
 * also pin wording, rounding and index bases. The link cases build on one another, with parsed
 * segments going on to rich text, spoken text and stop offsets. The notice and navigation cases
 * act through application-wide instances instead, so they open a ScopedAppScope first and attach a
 * signal spy before the call whose signal they count.
 */
#include "core/state/app_scope.h"
#include "shared/components/app_notices.h"
#include "shared/components/component_rules.h"
#include "shared/components/link_segments.h"
#include "shared/components/mascot_motion.h"
#include "shared/components/notification_count.h"
#include "shared/components/now_playing.h"
#include "shared/navigation/navigation_requests.h"
#include "shared/navigation/reader_location.h"
#include "support/fake_desktop_opener.h"
#include "support/wait_until.h"

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTextCursor>
#include <QTextCharFormat>
#include <gtest/gtest.h>

using Segs = QList<LinkSegment>;

TEST(LinkSegments, ParsesAndTrims)
{
    // Punctuation that closes the sentence is cut off the link: the ")" has no "(" inside the
    // address, so it goes to the plain tail together with the full stop.
    EXPECT_EQ(parseLinkSegments(QStringLiteral("see (https://a.example/x).")),
              (Segs{{QStringLiteral("see ("), false}, {QStringLiteral("https://a.example/x"), true},
                    {QStringLiteral(")."), false}}));
    // Brackets are balanced within the address. The first ")" closes the "(" in "A_(b" and stays
    // in the link; the second has no partner there and is trimmed.
    EXPECT_EQ(parseLinkSegments(QStringLiteral("(https://w.example/A_(b))")),
              (Segs{{QStringLiteral("("), false}, {QStringLiteral("https://w.example/A_(b)"), true},
                    {QStringLiteral(")"), false}}));
    EXPECT_EQ(parseLinkSegments(QStringLiteral("WWW.Example.com<b>")),
              (Segs{{QStringLiteral("WWW.Example.com"), true}, {QStringLiteral("<b>"), false}}));
    // The trimmed comma is a segment of its own and is not merged with the " ok" that follows, so
    // callers can meet two plain segments in a row.
    EXPECT_EQ(parseLinkSegments(QStringLiteral("pack quillnest://rules/abc, ok")),
              (Segs{{QStringLiteral("pack "), false}, {QStringLiteral("quillnest://rules/abc"), true},
                    {QStringLiteral(","), false}, {QStringLiteral(" ok"), false}}));
    EXPECT_EQ(parseLinkSegments(QStringLiteral("no links here")), (Segs{{QStringLiteral("no links here"), false}}));
    // Empty input gives no segments at all, not one empty segment.
    EXPECT_TRUE(parseLinkSegments(QString()).isEmpty());
    EXPECT_EQ(LinkSegment({QStringLiteral("x"), true}).toString(), QStringLiteral("Link(\"x\")"));
}

TEST(LinkSegments, NormalisesEscapesAndLabels)
{
    EXPECT_EQ(normalizeLinkUrl(QStringLiteral("www.a.example")), QStringLiteral("https://www.a.example"));
    // Unlike parsing, the prefix test here depends on case, so the uppercase form comes back
    // unchanged.
    EXPECT_EQ(normalizeLinkUrl(QStringLiteral("WWW.a.example")), QStringLiteral("WWW.a.example"));
    EXPECT_EQ(normalizeLinkUrl(QStringLiteral("http://a")), QStringLiteral("http://a"));
    // Plain parts are escaped so text from outside cannot inject markup.
    const QString html = linkSegmentsToRichText(parseLinkSegments(QStringLiteral("<img src=x> https://a.example/?q=\"1\"")),
                                                QStringLiteral("#abcdef"));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;img src=x&gt;")));
    // Spoken: every link announced as one, the rest as written.
    EXPECT_EQ(linkSegmentsSpokenText(parseLinkSegments(QStringLiteral("see (https://a.example/x). or www.b.example"))),
              QStringLiteral("see (Link: https://a.example/x). or Link: www.b.example"));
    EXPECT_EQ(linkSegmentsSpokenText(parseLinkSegments(QStringLiteral("no links"))), QStringLiteral("no links"));
    // The closing quote was trimmed from the link as trailing punctuation, while the one inside
    // the address is kept and escaped, so it cannot end the href attribute early.
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://a.example/?q=&quot;1\"")));
    // The underline takes its own colour: the rich text's document reads it with its alpha.
    QTextDocument document;
    document.setHtml(ComponentRules::linkRichText(QStringLiteral("go www.a.example"), QColor(QStringLiteral("#336699"))));
    QTextCursor cursor(&document);
    cursor.setPosition(5);
    const QTextCharFormat link = cursor.charFormat();
    EXPECT_TRUE(link.isAnchor());
    EXPECT_TRUE(link.fontUnderline());
    EXPECT_EQ(link.foreground().color(), QColor(QStringLiteral("#336699")));
    // The underline uses the link's own colour at alpha 128, about half strength, while the text
    // colour above stays opaque.
    EXPECT_EQ(link.underlineColor(), QColor::fromRgb(0x33, 0x66, 0x99, 128));
    // Each link's place in the shown text.
    const QList<LinkStop> stops = linkStops(parseLinkSegments(QStringLiteral("a <b> www.x.y, https://z")));
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[0].start, 6);
    EXPECT_EQ(stops[0].end, 13);
    EXPECT_EQ(stops[1].start, 15);
    EXPECT_EQ(stops[1].text, QStringLiteral("https://z"));

    // The label keeps just the last folder and the file name, joined by "/" even for Windows
    // paths. A drive or a root is not counted as a folder, so a file directly under one is shown
    // by name alone.
    EXPECT_EQ(savedFileLocationLabel(QStringLiteral("/home/u/Exports/book.epub")), QStringLiteral("Exports/book.epub"));
    EXPECT_EQ(savedFileLocationLabel(QStringLiteral("C:\\Users\\me\\notes.md")), QStringLiteral("me/notes.md"));
    EXPECT_EQ(savedFileLocationLabel(QStringLiteral("C:\\notes.md")), QStringLiteral("notes.md"));
    EXPECT_EQ(savedFileLocationLabel(QStringLiteral("/notes.md")), QStringLiteral("notes.md"));
}

// An address the desktop takes no program for (no system browser, no mail program) is said in the root
// window's notice, whatever opened it: a link in a text, or any screen's own opener; one that opens says nothing.
TEST(OutsideLinks, AnAddressNothingOpensIsSaid)
{
    ScopedAppScope scope;
    // The signal's arguments are read by index in both tests of this group: 0 is the id that
    // runAction takes, 1 the message and 2 the action's label.
    QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
    QList<QUrl> handed;
    bool takes = false;
    setOutsideOpener([&](const QUrl &url) {
        handed << url;
        return takes;
    });
    EXPECT_FALSE(openOutside(QUrl(QStringLiteral("https://x.example/a"))));
    NavigationQml links;
    links.openExternal(QStringLiteral("www.y.example")); // a link in a text, made a web address
    links.openExternal(QStringLiteral("mailto:a@x.example"));
    ASSERT_EQ(shown.count(), 3);
    // Web addresses get the browser wording; other schemes, such as mailto below, get the general
    // one.
    EXPECT_EQ(shown.at(0).at(1).toString(), QStringLiteral("No browser available to open https://x.example/a"));
    EXPECT_EQ(shown.at(1).at(1).toString(), QStringLiteral("No browser available to open https://www.y.example"));
    EXPECT_EQ(shown.at(2).at(1).toString(), QStringLiteral("Couldn't open URL: mailto:a@x.example"));
    EXPECT_EQ(handed.size(), 3);

    // The installed opener holds this flag by reference, so changing it here alters the opener's
    // answer without installing another.
    takes = true;
    EXPECT_TRUE(openOutside(QUrl(QStringLiteral("https://x.example/a"))));
    EXPECT_EQ(shown.count(), 3);
    EXPECT_FALSE(openOutside(QUrl(QStringLiteral("no scheme"))));
    EXPECT_EQ(shown.count(), 4) << "refused without being handed, and said";
    EXPECT_EQ(handed.size(), 4);
    // The opener refers to locals of this test, so it must be replaced before they go out of
    // scope.
    setOutsideOpener({});
}

// The desktop's real opener: xdg-open that starts and then finds no program (exit 3, as on a bare desktop), or no
// xdg-open at all. Either way the root notice names what could not be opened and copies its address on Copy;
// an opener that takes the address says nothing.
TEST(OutsideLinks, AFailingOrMissingOpenerIsSaidWithTheAddressToCopy)
{
    ScopedAppScope scope;
    QTemporaryDir somewhere;
    const QString folder = somewhere.path();
    struct Case {
        std::optional<int> exitCode; // none: no xdg-open at all
        QUrl url;
        QString said; // "" when nothing is said
        QString copied;
    };
    // For a folder, both the message and the copied text use the plain local path, not the file
    // URL that was opened.
    const QList<Case> cases{
        {3, QUrl(QStringLiteral("mailto:a@x.example")), QStringLiteral("Couldn't open URL: mailto:a@x.example"), QStringLiteral("mailto:a@x.example")},
        {3, QUrl(QStringLiteral("https://x.example/terms")), QStringLiteral("No browser available to open https://x.example/terms"), QStringLiteral("https://x.example/terms")},
        {3, QUrl::fromLocalFile(folder), QStringLiteral("Couldn't open URL: ") + folder, folder},
        {std::nullopt, QUrl(QStringLiteral("mailto:a@x.example")), QStringLiteral("Couldn't open URL: mailto:a@x.example"), QStringLiteral("mailto:a@x.example")},
        {std::nullopt, QUrl::fromLocalFile(folder), QStringLiteral("Couldn't open URL: ") + folder, folder},
        {0, QUrl(QStringLiteral("mailto:a@x.example")), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QStringLiteral("exit %1 ").arg(c.exitCode.value_or(-1)) + c.url.toString()).toStdString());
        FakeDesktopOpener opener(c.exitCode);
        // Emptied for each case, so text copied by an earlier one cannot satisfy the clipboard
        // check.
        QGuiApplication::clipboard()->clear();
        QSignalSpy shown(&AppNotices::instance(), &AppNotices::shown);
        // The return value is not checked: a program that starts and then fails is known only
        // later, so the result is awaited through the notice.
        openOutside(c.url);
        if (c.said.isEmpty()) {
            // Silence cannot be waited for directly. The wait is first for the address to arrive,
            // then for a fixed time in which a wrong notice would have shown up.
            ASSERT_TRUE(waitUntil([&] { return !opener.handed().isEmpty(); }));
            QTest::qWait(500); // its exit is read by now
            EXPECT_EQ(opener.handed(), c.url.toString()) << "the address as one argument";
            EXPECT_EQ(shown.count(), 0);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
        EXPECT_EQ(shown.first().at(1).toString(), c.said);
        EXPECT_EQ(shown.first().at(2).toString(), QStringLiteral("Copy"));
        // Running the action by the notice's id fills the clipboard and raises a second notice,
        // both before the call returns, as no wait follows.
        AppNotices::instance().runAction(shown.first().at(0).toInt());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
        ASSERT_EQ(shown.count(), 2);
        EXPECT_EQ(shown.last().at(1).toString(), QStringLiteral("Copied to clipboard"));
    }
}

TEST(NowPlaying, PillKindAndLines)
{
    SpeechSnapshot speech;
    EXPECT_EQ(dockPillKind(speech, false), DockPillKind::none);
    EXPECT_EQ(dockPillKind(speech, true), DockPillKind::reading);
    speech.status = SpeechStatus::paused;
    speech.novelKey = QStringLiteral("n1");
    EXPECT_EQ(dockPillKind(speech, true), DockPillKind::listening); // paused counts as listening
    // A paused status alone is not listening: without a novel key the pill falls back to the
    // current read.
    speech.novelKey.clear();
    EXPECT_EQ(dockPillKind(speech, true), DockPillKind::reading);

    CurrentReadInfo read;
    // With no total there is nothing to count against, so the line falls back to a rounded
    // percentage: 0.456 gives 46.
    read.total = 0;
    read.overallFraction = 0;
    EXPECT_EQ(readingLine(read), (ReadingLine{ReadingLineKind::percentRead, 0, 0}));
    read.overallFraction = 0.456;
    EXPECT_EQ(readingLine(read).first, 46);
    read.isBook = true;
    read.total = 4;
    // Positions count from zero and are shown from one, so 9 would read as 10 and is held at the
    // total of 4.
    read.position = 9;
    EXPECT_EQ(readingLine(read), (ReadingLine{ReadingLineKind::partOf, 4, 4})); // clamped
    // isBook is still set here and in the m4b case, so the comic flag and an audio format each
    // take precedence over the plain book wording.
    read.isComic = true;
    read.position = 0;
    EXPECT_EQ(readingLine(read), (ReadingLine{ReadingLineKind::pageOf, 1, 4}));
    read.isComic = false;
    read.bookFormat = QStringLiteral("m4b");
    EXPECT_EQ(readingLine(read), (ReadingLine{ReadingLineKind::chapterOf, 1, 4}));
    read.isBook = false;
    read.bookFormat.clear();
    read.position = 2;
    EXPECT_EQ(readingLine(read), (ReadingLine{ReadingLineKind::chapterOf, 3, 4}));

    EXPECT_EQ(listeningSecondLine(4, QString()), QStringLiteral("Chapter 5"));
    // The escapes are the two UTF-8 bytes of a middle dot, hence fromUtf8. With a title present,
    // "Chapter" shortens to "Ch.".
    EXPECT_EQ(listeningSecondLine(4, QStringLiteral("The Gate")), QString::fromUtf8("Ch. 5 \xC2\xB7 The Gate"));

    CurrentReadInfo novel;
    novel.key = QStringLiteral("k");
    novel.title = QStringLiteral("Original");
    // A translation found under the read's key wins over its stored title.
    EXPECT_EQ(readingTitle(novel, {{QStringLiteral("k"), QStringLiteral("Translated")}}), QStringLiteral("Translated"));
}

TEST(NowPlaying, LocationsAndBars)
{
    CurrentReadInfo novel;
    novel.key = QStringLiteral("my novel");
    novel.position = 4;
    // The key is percent-encoded and the position goes into the path still counted from zero. When
    // the last argument is false, the novel's own page is opened and the listen request is
    // dropped.
    EXPECT_EQ(openReadLocation(novel, true, true), QStringLiteral("/novel/my%20novel/reader/4?listen=1"));
    EXPECT_EQ(openReadLocation(novel, false, true), QStringLiteral("/novel/my%20novel/reader/4"));
    EXPECT_EQ(openReadLocation(novel, true, false), QStringLiteral("/novel/my%20novel"));
    CurrentReadInfo book;
    book.isBook = true;
    book.key = QStringLiteral("b1");
    // For a book the last argument being false does not drop the listen request. An audio format
    // changes both the route and the query, to play=1.
    EXPECT_EQ(openReadLocation(book, true, false), QStringLiteral("/book/b1?listen=1"));
    book.bookFormat = QStringLiteral("mp3");
    EXPECT_EQ(openReadLocation(book, true, false), QStringLiteral("/audiobook/b1?play=1"));
    EXPECT_EQ(audiobookLocation(QStringLiteral("b1"), 3, true), QStringLiteral("/audiobook/b1?ch=3&play=1"));
    EXPECT_EQ(ReaderRoutes::readerLocation(QStringLiteral("book:b2"), 7), QStringLiteral("/book/b2?idx=7"));

    SpeechSnapshot speech;
    speech.status = SpeechStatus::playing;
    speech.novelKey = QStringLiteral("n");
    EXPECT_TRUE(ttsMiniPlayerVisible(speech, QStringLiteral("/library")));
    // The mini player hides on the reader of the very novel being spoken.
    EXPECT_FALSE(ttsMiniPlayerVisible(speech, QStringLiteral("/novel/n/reader/3")));
    // The speech state is the same in these three checks; the owner and the route decide the bar.
    EXPECT_EQ(nowPlayingBar(true, MediaOwner::tts, speech, QStringLiteral("/library"), QStringLiteral("b")),
              NowPlayingBarChoice::tts);
    EXPECT_EQ(nowPlayingBar(true, MediaOwner::audiobook, speech, QStringLiteral("/library"), QStringLiteral("b")),
              NowPlayingBarChoice::audiobook);
    EXPECT_EQ(nowPlayingBar(true, MediaOwner::audiobook, speech, QStringLiteral("/books/b"), QStringLiteral("b")),
              NowPlayingBarChoice::none);
    speech.novelKey.clear();
    EXPECT_FALSE(ttsMiniPlayerVisible(speech, QStringLiteral("/library")));
}

TEST(NowPlaying, OpeningTheReadAsksTheChapterStore)
{
    ScopedAppScope scope;
    NowPlayingHub &hub = NowPlayingHub::instance();
    CurrentReadInfo read;
    read.key = QStringLiteral("n1");
    read.position = 2;
    read.total = 10;
    hub.setCurrentRead(read);
    // The parameters are taken by value because a coroutine copies them into its own frame, where
    // references could outlive their targets. Only chapter 2 of n1 is reported as present, so the
    // reader address below shows that this key and position were asked about.
    hub.setLocalContentCheck([](QString key, int index) -> QCoro::Task<bool> {
        co_return key == QStringLiteral("n1") && index == 2;
    });
    QSignalSpy zoom(&NavigationRequests::instance(), &NavigationRequests::pushCoverZoomRequested);
    NowPlayingModel model;
    EXPECT_EQ(model.kind(), NowPlayingModel::Reading);
    model.openRead(true, QRectF(10, 20, 46, 46));
    // No wait is needed: the check finishes without suspending, so the request is emitted within
    // openRead.
    ASSERT_EQ(zoom.count(), 1);
    EXPECT_EQ(zoom[0][0].toString(), QStringLiteral("/novel/n1/reader/2?listen=1"));
    EXPECT_EQ(zoom[0][1].toString(), QStringLiteral("novel:n1"));
    // Half of the 46-wide cover rectangle.
    EXPECT_DOUBLE_EQ(zoom[0][3].toDouble(), 23);
}

TEST(MascotMotion, PhasesKeyframesAndSizes)
{
    // A false last argument pins the phase to 0 whatever the time.
    EXPECT_DOUBLE_EQ(mascotPhase(5, 4.6, 0, false), 0);
    EXPECT_NEAR(mascotPhase(5, 4.6), 0.4 / 4.6, 1e-12);
    // The delay of 0.2 puts the time at -0.1; adding one period of 1.2 gives 1.1, a phase of about
    // 0.917.
    EXPECT_NEAR(mascotPhase(0.1, 1.2, 0.2), (1.2 - 0.1) / 1.2, 1e-12); // negative times wrap
    // Each key pairs a phase with its values. Before the first key its value is held, so phase 0.5
    // gives 1.0.
    const std::vector<MascotKey> blink = {{0.91, {1.0}}, {0.94, {0.08}}, {1.0, {1.0}}};
    EXPECT_DOUBLE_EQ(mascotFrame(blink, 0.5)[0], 1.0);
    EXPECT_DOUBLE_EQ(mascotFrame(blink, 0.94)[0], 0.08);
    EXPECT_NEAR(mascotFrame(blink, 0.925)[0], 0.54, 1e-9); // eased midpoint is the linear midpoint
    // Phase 0.92 is a third of the way from 0.91 to 0.94. The 0.92 in the expected value is
    // instead the drop from 1.0 to 0.08, so a linear fall would give about 0.693 and the eased one
    // must still be above it.
    EXPECT_GT(mascotFrame(blink, 0.92)[0], 1.0 - 0.92 / 3); // eased: slower than linear at the start
    // Both limits are inclusive: 24 is still tiny and 56 still small.
    EXPECT_EQ(mascotSizeClass(24), MascotSizeClass::tiny);
    EXPECT_EQ(mascotSizeClass(25), MascotSizeClass::small);
    EXPECT_EQ(mascotSizeClass(56), MascotSizeClass::small);
    EXPECT_EQ(mascotSizeClass(57), MascotSizeClass::large);
}
