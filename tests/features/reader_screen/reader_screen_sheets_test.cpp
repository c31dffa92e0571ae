#include "fake_reader_session.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/reader/screen/sheets/reader_screen_sheets.h"
#include "shared/components/app_notices.h"
#include "shared/navigation/navigation_requests.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct SheetsFixture {
    std::shared_ptr<FakeReaderSession> session = std::make_shared<FakeReaderSession>();
    bool open = true;
    bool book = false;
    int barsShown = 0;
    QStringList snacks;
    QList<std::pair<int, int>> jumps;
    QList<QUrl> opened;
    QStringList browsed; // addresses the in-app browser was asked to show
    bool browserTakes = true;
    bool desktopTakes = true;
    ReaderScreenSheets sheets{{.mounted = [this] { return open; },
                               .state = [this]() -> const ReaderChapterState * {
                                   return session->state() ? &*session->state() : nullptr;
                               },
                               .session = [this]() -> std::shared_ptr<ReaderScreenSession> { return session; },
                               .familyKey = [this] { return book ? QStringLiteral("book:b1") : QStringLiteral("n1"); },
                               .isBook = [this] { return book; },
                               .jumpInBook = [this](int section, int offset) { jumps.append({section, offset}); },
                               .showBars = [this] { ++barsShown; },
                               .snack = [this](const QString &text) { snacks.append(text); },
                               .screen = []() -> QObject * { return nullptr; }}};
    ~SheetsFixture() { setOutsideOpener({}); }
    SheetsFixture()
    {
        setOutsideOpener([this](const QUrl &url) {
            opened.append(url);
            return desktopTakes;
        });
        sheets.browserOpener = [this](const QString &address) {
            browsed.append(address);
            return browserTakes;
        };
    }
};

} // namespace

// Built alone, without a screen: the chapter list brings the bars, a flat chapter is offered again once and only
// for a web novel, reloads go to the reader state while the screen is open, outside addresses open only over the
// web, and a footnote in another section is read from its stored text but not shown once the screen has closed.
TEST(ReaderScreenSheetsTest, SheetsReloadsAndLinksWithoutAScreen)
{
    SheetsFixture f;
    QSignalSpy chapters(&f.sheets, &ReaderScreenSheets::chaptersRequested);
    QSignalSpy offers(&f.sheets, &ReaderScreenSheets::reloadOffered);
    QSignalSpy peeks(&f.sheets, &ReaderScreenSheets::footnotePeekRequested);
    f.sheets.openChapters();
    EXPECT_EQ(chapters.count(), 1);
    EXPECT_EQ(f.barsShown, 1);

    f.session->content = QString(2500, QLatin1Char('x'));
    f.session->showChapter(3);
    f.sheets.offerFlatReload(*f.session->state());
    f.sheets.offerFlatReload(*f.session->state());
    ASSERT_EQ(offers.count(), 1);
    EXPECT_EQ(offers.first().at(0).toInt(), 3);
    f.sheets.reloadChapterAt(offers.first().at(0).toInt());
    f.sheets.reloadChapter();
    EXPECT_EQ(f.session->reloads, (QList<int>{3, 3}));

    f.book = true;
    f.session->showChapter(4);
    f.sheets.offerFlatReload(*f.session->state());
    f.sheets.reloadChapter();
    EXPECT_EQ(offers.count(), 1) << "a book is never offered a reload";
    EXPECT_EQ(f.session->reloads.size(), 2);

    EXPECT_FALSE(f.sheets.openOriginal("file:///etc/passwd"));
    EXPECT_EQ(f.snacks.size(), 1);
    EXPECT_TRUE(f.sheets.openOriginal("https://example.org/chapter"));
    EXPECT_EQ(f.opened, QList<QUrl>{QUrl("https://example.org/chapter")});
    f.sheets.openBookLink({}, 0, 0, 7, 20, false);
    EXPECT_EQ(f.jumps, (QList<std::pair<int, int>>{{7, 20}}));

    f.session->stored.insert(9, CachedChapter{QStringLiteral("The note."), true, {}, QStringLiteral("Nine")});
    f.sheets.peekFootnote(9, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(peeks.count(), 1);
    EXPECT_EQ(peeks.first().at(0).toString(), "The note.");
    f.open = false;
    f.sheets.peekFootnote(9, 0);
    QCoreApplication::processEvents();
    f.sheets.reloadChapterAt(9);
    EXPECT_EQ(peeks.count(), 1);
    EXPECT_EQ(f.session->reloads.size(), 2);
}

// An outside link in a section shown below the current one (the continuous reader) is judged by its own text,
// read from that section's stored text: a text that names the host opens at once, any other asks first, and so
// does a link whose section cannot be read.
TEST(ReaderScreenSheetsTest, AnOutsideLinkInAnotherSectionIsJudgedByThatSectionsText)
{
    SheetsFixture f;
    f.book = true;
    f.session->content = QStringLiteral("Shown chapter text");
    f.session->showChapter(0);
    f.session->stored.insert(1, CachedChapter{QStringLiteral("see example.org here"), true, {}, QStringLiteral("One")});
    f.session->stored.insert(2, CachedChapter{QStringLiteral("click this"), true, {}, QStringLiteral("Two")});
    struct Case {
        int section;
        int start;
        int end;
        bool opens;
    };
    for (const Case &c : {Case{1, 4, 15, true}, Case{2, 0, 10, false}, Case{5, 0, 4, false}}) {
        f.browsed.clear();
        QSignalSpy ask(&f.sheets, &ReaderScreenSheets::bookLinkConfirmRequested);
        f.sheets.openBookLink(QStringLiteral("https://example.org/x"), c.start, c.end, 0, 0, false, c.section);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.browsed.size(), c.opens ? 1 : 0) << "section " << c.section;
        EXPECT_EQ(ask.size(), c.opens ? 0 : 1) << "section " << c.section;
    }
}

// A book's outside web link opens in the in-app browser, never the system's, whether it was asked about or
// not; mail goes to the desktop's mail program. Whatever cannot open is said: an address the browser refuses,
// a mail link with no program for it, and the chapter error view's original page with no system browser.
TEST(ReaderScreenSheetsTest, OutsideLinksOpenInTheInAppBrowserAndEveryFailureIsSaid)
{
    ScopedAppScope scope;
    SheetsFixture f;
    QSignalSpy notices(&AppNotices::instance(), &AppNotices::shown);
    f.book = true;
    f.session->content = QStringLiteral("see example.org or click here");
    f.session->showChapter(0);
    QSignalSpy ask(&f.sheets, &ReaderScreenSheets::bookLinkConfirmRequested);

    f.sheets.openBookLink(QStringLiteral("https://example.org/a"), 4, 15, 0, 0, false); // its text names the host
    EXPECT_EQ(f.browsed, QStringList{QStringLiteral("https://example.org/a")});
    EXPECT_EQ(ask.count(), 0);
    f.sheets.openBookLink(QStringLiteral("https://example.org/b"), 19, 29, 0, 0, false); // "click here"
    EXPECT_EQ(ask.count(), 1);
    EXPECT_EQ(f.browsed.size(), 1) << "nothing opens before the answer";
    f.sheets.confirmBookLink(QStringLiteral("https://example.org/b"));
    EXPECT_EQ(f.browsed.last(), QStringLiteral("https://example.org/b"));
    f.sheets.openWebLink(QStringLiteral("https://a.example/c"), false); // an address in the text
    EXPECT_EQ(f.browsed.last(), QStringLiteral("https://a.example/c"));
    EXPECT_TRUE(f.opened.isEmpty()) << "no web link left for the system browser";
    EXPECT_TRUE(f.snacks.isEmpty());

    f.sheets.openBookLink(QStringLiteral("mailto:a@example.org"), 0, 3, 0, 0, false);
    EXPECT_EQ(f.opened, QList<QUrl>{QUrl(QStringLiteral("mailto:a@example.org"))});
    EXPECT_TRUE(f.snacks.isEmpty());

    f.browserTakes = false;
    f.desktopTakes = false;
    f.sheets.openBookLink(QStringLiteral("https://example.org/a"), 4, 15, 0, 0, false);
    f.sheets.openBookLink(QStringLiteral("mailto:a@example.org"), 0, 3, 0, 0, false);
    EXPECT_FALSE(f.sheets.openOriginal(QStringLiteral("https://example.org/chapter")));
    EXPECT_EQ(f.snacks, QStringList{QStringLiteral("Couldn't open URL: https://example.org/a")});
    // What the desktop could not open is said over every page, with its address to copy.
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices.at(0).at(1).toString(), QStringLiteral("Couldn't open URL: mailto:a@example.org"));
    EXPECT_EQ(notices.at(1).at(1).toString(), QStringLiteral("No browser available to open https://example.org/chapter"));
    EXPECT_EQ(notices.at(1).at(2).toString(), QStringLiteral("Copy"));
}

// The welcome-back card in a sheet: only for a chapter resumed after a day or more, once per chapter in a row,
// in the scrolling reader only away from the chapter's top (which stays eligible), and only when the card has
// something to show; a failing look-up is logged and shows nothing.
TEST(ReaderScreenSheetsTest, TheLastTimeCardIsOfferedOncePerResumedChapter)
{
    ScopedAppScope scope;
    SheetsFixture f;
    QSignalSpy offered(&f.sheets, &ReaderScreenSheets::lastTimeCardRequested);
    bool hasCard = true;
    bool failing = false;
    QList<double> asked;
    ReaderScreenHooks::instance().lastTimeHasCard.install(
        [&](QString, int, QString, double share) -> QCoro::Task<bool> {
            asked << share;
            if (failing)
                throw std::runtime_error("no horizon");
            co_return hasCard;
        });
    const auto resume = [&](int idx, double share, bool recap = true) {
        f.session->showChapter(idx, false, 250, {}, share);
        const_cast<ReaderChapterState &>(*f.session->state()).showRecap = recap;
        return *f.session->state();
    };
    f.sheets.offerLastTime(resume(2, 0.4, false), true); // opened fresh, or within the day
    f.sheets.offerLastTime(resume(2, 0.01), false);      // the scrolling reader's own card shows at the top
    EXPECT_TRUE(asked.isEmpty());
    f.sheets.offerLastTime(resume(2, 0.4), false);
    f.sheets.offerLastTime(resume(2, 0.4), false); // the same chapter again in a row
    ASSERT_EQ(offered.count(), 1);
    const QVariantMap key = offered.first().first().toMap();
    EXPECT_EQ(key.value("familyKey").toString(), "n1");
    EXPECT_EQ(key.value("chapterIdx").toInt(), 2);
    EXPECT_EQ(key.value("content").toString(), "Text of chapter 2");
    EXPECT_DOUBLE_EQ(key.value("scrollShare").toDouble(), 0.4);
    f.sheets.offerLastTime(resume(3, 0.0), true); // paginated: any place
    EXPECT_EQ(offered.count(), 2);

    hasCard = false;
    f.sheets.offerLastTime(resume(4, 0.5), true);
    failing = true;
    LogCapture log;
    f.sheets.offerLastTime(resume(5, 0.5), true);
    EXPECT_TRUE(log.contains(QStringLiteral("[ReaderScreen] last time: no horizon")));
    failing = false;
    hasCard = true;
    f.open = false;
    f.sheets.offerLastTime(resume(6, 0.5), true); // the screen has closed
    EXPECT_EQ(offered.count(), 2);
    EXPECT_EQ(asked, (QList<double>{0.4, 0.0, 0.5, 0.5, 0.5}));
    ReaderScreenHooks::instance().lastTimeHasCard.reset();
}
