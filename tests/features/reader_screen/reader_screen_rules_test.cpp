/*
 * Checks the reader's rules as plain calls with values in and values out: route writing and
 * parsing, reading speed, bar and drawer geometry, error wording, book links, footnotes and
 * loading texts. Tables of cases are used where one rule has many inputs, and they print the
 * failing input. The last test differs in that it keeps state: several ReaderKeepAwake objects
 * take turns on one fake clock and one recording wake lock, so time and counts carry over from one
 * to the next.
 */
#include "core/router/route_table.h"
#include "features/books/domain/book_nav.h"
#include "features/reader/domain/chapter_parse.h"
#include "core/platform/clock_timer.h"
#include "features/reader/screen/reader_keep_awake.h"
#include "shared/navigation/reader_location.h"
#include "features/reader/screen/reader_screen_rules.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>
#include <limits>

using namespace ReaderScreenRules;
using ReaderRoutes::readerLocation;

// A key with the "book:" prefix gets the book route with the index as a query value; other keys
// get the novel route with it in the path. When both a highlight and a fraction are given, only
// the highlight is written. Fractions are held to 0..1, so 1.7 becomes 1.0, and reserved
// characters in keys are percent-encoded so that "/", "?" and "#" cannot split the route.
TEST(ReaderLocation, WritesTheRouteOfAPlace)
{
    struct Case {
        QString key;
        int idx;
        std::optional<int> hl;
        std::optional<double> pct;
        QString expected;
    };
    const QList<Case> cases{
        {"abc", 4, {}, {}, "/novel/abc/reader/4"},
        {"book:k1", 2, {}, {}, "/book/k1?idx=2"},
        {"abc", 0, 10, 0.5, "/novel/abc/reader/0?hl=10"},
        {"abc", 0, {}, 1.7, "/novel/abc/reader/0?pct=1.0"},
        {"abc", 0, {}, -2.0, "/novel/abc/reader/0?pct=0.0"},
        {"abc def", 4, {}, 0.25, "/novel/abc%20def/reader/4?pct=0.25"},
        {"abc", 1, {}, 1e-7, "/novel/abc/reader/1?pct=1e-7"},
        {"book:k1", 2, 120, {}, "/book/k1?idx=2&hl=120"},
        {"book:x/y", 3, {}, 0.5, "/book/x%2Fy?idx=3&pct=0.5"},
        {"a?b#c", 1, {}, {}, "/novel/a%3Fb%23c/reader/1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readerLocation(c.key, c.idx, c.hl, c.pct), c.expected) << c.key.toStdString();
}

TEST(ReaderLocation, RouteParametersParseStrictly)
{
    using S = std::optional<QString>;
    EXPECT_EQ(parseReaderScrollPercent(S("0.5")), 0.5);
    EXPECT_EQ(parseReaderScrollPercent(S("1.7")), 1.0);
    EXPECT_EQ(parseReaderScrollPercent(S("-3")), 0.0);
    // Infinity is a number beyond the range and is clamped like 1.7, while NaN has no order to
    // clamp by and counts as no value.
    EXPECT_EQ(parseReaderScrollPercent(S("Infinity")), 1.0);
    EXPECT_FALSE(parseReaderScrollPercent(S("NaN")));
    EXPECT_FALSE(parseReaderScrollPercent(S("half")));
    EXPECT_FALSE(parseReaderScrollPercent(std::nullopt));
    EXPECT_EQ(parseReaderHighlightOffset(S("120")), 120);
    // A negative offset is refused, not clamped to 0 as a negative fraction is.
    EXPECT_FALSE(parseReaderHighlightOffset(S("-5")));
    EXPECT_FALSE(parseReaderHighlightOffset(S("x")));
    EXPECT_TRUE(parseReaderListen(S("1")));
    // Only the exact text "1" turns listening on; other usual spellings of yes do not.
    for (const char *no : {"true", "yes", "0", ""})
        EXPECT_FALSE(parseReaderListen(S(QString::fromLatin1(no)))) << no;
    EXPECT_FALSE(parseReaderListen(std::nullopt));

    // A location written here opens the same place again.
    const auto m = RouteTable::match(readerLocation("abc def", 4, {}, 0.25));
    // The key comes back decoded, "abc%20def" as "abc def", so writing and matching must stay in
    // step about the encoding.
    ASSERT_TRUE(m);
    const QVariantMap a = RouteTable::screenArguments(*m);
    EXPECT_EQ(a.value("novelKey").toString(), "abc def");
    EXPECT_EQ(a.value("index").toInt(), 4);
    EXPECT_EQ(a.value("scrollFraction").toDouble(), 0.25);

    // A book route without an index opens at -1 and ignores the fraction.
    const auto book = RouteTable::match("/book/k1?pct=0.5");
    ASSERT_TRUE(book);
    const QVariantMap b = RouteTable::screenArguments(*book);
    EXPECT_EQ(b.value("index").toInt(), -1);
    // The fraction is null, not 0, so a caller can tell "no place given" from "the start".
    EXPECT_TRUE(b.value("scrollFraction").isNull());
    EXPECT_EQ(b.value("bookKey").toString(), "k1");
}

TEST(ReaderScreenRules, ReadingSpeedAndMinutes)
{
    // The arguments are seconds read and words read. 299 seconds is too little to measure, and no
    // words means no measurement, so both give the default of 220. Otherwise it is words per
    // minute with a ceiling: 10000 words in 10 minutes would be 1000 and is cut to 600.
    EXPECT_EQ(resolveWpm(299, 5000), 220);
    EXPECT_EQ(resolveWpm(600, 0), 220);
    EXPECT_EQ(resolveWpm(600, 1000), 100);
    EXPECT_EQ(resolveWpm(600, 10000), 600);
    EXPECT_EQ(resolveWpm(1200, 5000), 250);
    EXPECT_EQ(remainingReadMinutes(1000, 250, 0.5), 2);
    // A NaN progress counts as nothing read yet: 1000 / 250 = 4. Nine words still show as 1
    // minute, and only an empty chapter gives 0.
    EXPECT_EQ(remainingReadMinutes(1000, 250, std::numeric_limits<double>::quiet_NaN()), 4);
    EXPECT_EQ(remainingReadMinutes(9, 250, 0), 1);
    EXPECT_EQ(remainingReadMinutes(0, 250, 0), 0);
    EXPECT_EQ(ttsLocaleForLang("en"), "en-US");
    // The lookup is case-sensitive: only a known lower-case code gains a region, and the rest pass
    // through unchanged.
    EXPECT_EQ(ttsLocaleForLang("EN"), "EN");
    EXPECT_EQ(ttsLocaleForLang("sv"), "sv");
}

TEST(ReaderScreenRules, BarsKeysAndPlaces)
{
    // Hover zones: the top 96 px and the bottom 120 px, edges included.
    EXPECT_TRUE(inHoverZone(96, 800));
    EXPECT_FALSE(inHoverZone(97, 800));
    // The lower zone starts at 800 − 120 = 680.
    EXPECT_TRUE(inHoverZone(680, 800));
    EXPECT_FALSE(inHoverZone(679, 800));
    // Font steps stay within 15..60; an out-of-range stored size is clamped first.
    EXPECT_EQ(stepFontSize(60, +1), 60);
    // 70 is first brought to 60 and then stepped to 59; likewise 10 becomes 15 and then 16.
    EXPECT_EQ(stepFontSize(70, -1), 59);
    EXPECT_EQ(stepFontSize(15, -1), 15);
    EXPECT_EQ(stepFontSize(10, +1), 16);
    EXPECT_EQ(stepFontSize(20, +1), 21);
    // Seeks remember a place from 5 % on (plain difference).
    EXPECT_FALSE(seekRemembers(0.50, 0.54));
    EXPECT_TRUE(seekRemembers(0.50, 0.56));
    // In binary floating point 0.45 − 0.40 comes out just below 0.05, so this step does not count.
    // Adding a tolerance or rounding would change the result.
    EXPECT_FALSE(seekRemembers(0.40, 0.45));
    // Go-to field.
    EXPECT_EQ(parseGoToChapter(" 250 ", 250), 250);
    // The range is 1 to the chapter count, both included. The last entry is an Arabic-Indic three,
    // which Unicode counts as a digit but this field refuses.
    for (const char *bad : {"251", "0", "", "12a", "-3", "\u0663"})
        EXPECT_FALSE(parseGoToChapter(QString::fromUtf8(bad), 250)) << bad;
    // Return places keep the newest ten.
    QList<ReturnPlace> places;
    // The eleventh push drops the oldest place, index 0, from the front, so the list runs from 1
    // to 10 with the newest last.
    for (int i = 0; i < 11; ++i)
        pushReturnPlace(places, {i, 0.1 * i, {}});
    ASSERT_EQ(places.size(), 10);
    EXPECT_EQ(places.first().chapterIdx, 1);
    EXPECT_EQ(places.last().chapterIdx, 10);
}

TEST(ReaderScreenRules, ScrubberAndDrawerGeometry)
{
    EXPECT_EQ(scrubberShareAt(-5, 200), 0);
    EXPECT_EQ(scrubberShareAt(250, 200), 1);
    // A width of zero, as before layout, gives 0 and must not reach a division.
    EXPECT_EQ(scrubberShareAt(50, 0), 0);
    // Halves round up: 12.5 becomes 13.
    EXPECT_EQ(wholePercent(0.125), 13);
    EXPECT_EQ(wholePercent(0.5), 50);

    EXPECT_EQ(drawerGroupCount(100), 1);
    EXPECT_EQ(drawerGroupCount(101), 2);
    // The pair is the first and last chapter index, both included: with 101 chapters the second
    // group holds index 100 alone.
    EXPECT_EQ(drawerGroupRange(1, 101), std::make_pair(100, 100));
    // A chapter in the first displayed group causes no jump.
    EXPECT_FALSE(drawerInitialOffset(5, 250, false, 600, 1e6));
    // Descending order shows the last group, indexes 200 to 249, at the top, and 240 lies in it.
    EXPECT_FALSE(drawerInitialOffset(240, 250, true, 600, 1e6));
    // Ascending, chapter 4,050 of 5,000: group 40, row 50.
    EXPECT_EQ(*drawerInitialOffset(4050, 5000, false, 600, 1e6), 56.0 * 40 + 56 + 48 * 50 - 300);
    // The offset is 56 for each of 40 earlier groups, 56 for the group's own header and 48 for
    // each of 50 rows, less half the 600 viewport: 2240 + 56 + 2400 − 300 = 4396. The last
    // argument is the furthest scroll, so here it is cut to 100.
    EXPECT_EQ(*drawerInitialOffset(4050, 5000, false, 600, 100), 100);

    const QList<BookTocEntry> toc{{"A", 0, 0, 0}, {"A.1", 1, 0, 300}, {"B", 0, 1, 0}, {"B.1", 1, 2, 40}};
    // The current entry is the last one starting at or before the chapter's beginning. A.1 starts
    // 300 into chapter 0, so A is chosen; chapter 1 has no entry and stays under B; B.1 starts 40
    // into chapter 2, so B still holds there.
    EXPECT_EQ(bookContentsCurrentEntry(toc, 0), 0);
    EXPECT_EQ(bookContentsCurrentEntry(toc, 1), 2);
    EXPECT_EQ(bookContentsCurrentEntry(toc, 2), 2);
    EXPECT_EQ(bookContentsCurrentEntry(toc, 3), 3);
    EXPECT_EQ(bookContentsCurrentEntry({}, 3), -1);
}

TEST(ReaderScreenRules, ErrorViewTexts)
{
    ChapterParseException fresh;
    fresh.reason = ChapterParseFailure::serverError;
    fresh.status = 502;
    fresh.chapterUrl = "https://example.org/c/1";
    ErrorViewTexts t = errorViewTexts("x", &fresh, 6);
    EXPECT_EQ(t.headline, "Couldn't reach the reader service");
    EXPECT_TRUE(t.message.contains("(error 502)"));
    EXPECT_TRUE(t.openOriginal);
    EXPECT_FALSE(t.retryAnyway);
    EXPECT_FALSE(t.cachedNote);

    ChapterParseException cached = fresh;
    // A remembered failure differs from a fresh one only by this flag, which adds the note and the
    // offer to retry anyway.
    cached.cached = true;
    t = errorViewTexts("x", &cached, 6);
    EXPECT_TRUE(t.retryAnyway);
    EXPECT_TRUE(t.cachedNote);

    ChapterParseException noUrl;
    noUrl.reason = ChapterParseFailure::badPayload;
    t = errorViewTexts("x", &noUrl, 0);
    EXPECT_EQ(t.headline, "Couldn't extract this chapter");
    EXPECT_TRUE(t.message.contains("(unknown error)"));
    // With no chapter address there is nothing to open, so the original is not offered.
    EXPECT_FALSE(t.openOriginal);

    ChapterParseException empty;
    empty.reason = ChapterParseFailure::emptyBody;
    empty.extractionAttempted = "readability";
    EXPECT_TRUE(userFacingMessage(empty).startsWith("No readable content was found"));

    // Without a parse exception the raw text is used: the "Exception:" prefix is stripped, and the
    // headline counts from one, so index 6 reads Chapter 7.
    t = errorViewTexts("Exception: socket closed", nullptr, 6);
    EXPECT_EQ(t.headline, "Chapter 7 failed to load");
    EXPECT_EQ(t.message, "socket closed");
    EXPECT_EQ(humanise("HttpRequestError [timeout]: GET /x \u2014 read timed out "), "GET /x \u2014 read timed out");
    // When nothing is left after stripping, a general sentence stands in so the message is never
    // blank.
    EXPECT_EQ(humanise("Exception:"), "Something went wrong. Please check your connection and try again.");
    EXPECT_EQ(humanise("   "), "Something went wrong. Please check your connection and try again.");

    const QVariantMap ctx = errorReportContext("n1", 6, "detail", &cached);
    // The report also counts chapters from one, unlike the index passed in.
    EXPECT_EQ(ctx.value("chapter_idx").toInt(), 7);
    EXPECT_EQ(ctx.value("parse_failure_reason").toString(), "serverError");
    EXPECT_EQ(ctx.value("http_status").toInt(), 502);
    EXPECT_FALSE(ctx.contains("parse_failure_code"));
    // Values that are not known are left out of the map altogether, so readers of it should test
    // for the key.
    EXPECT_FALSE(errorReportContext("n1", 0, "d", nullptr).contains("http_status"));

    // Index 248 of 250 still has 249 after it, while 249 is the last; a count of 0 means the end
    // is unknown and does not block moving on.
    EXPECT_TRUE(errorSkipAheadEnabled(248, 250));
    EXPECT_FALSE(errorSkipAheadEnabled(249, 250));
    EXPECT_TRUE(errorSkipAheadEnabled(249, 0)); // books and unknown counts
}

TEST(ReaderScreenRules, BookLinks)
{
    // A web link opens directly when its visible text shows the address, and asks first when the
    // text hides it. Schemes outside the handled ones, and addresses that do not parse, are
    // ignored.
    struct Case {
        const char *address;
        const char *text;
        BookLinkAction expected;
    };
    const Case cases[] = {
        {"https://example.org/map", "see example.org/map", BookLinkAction::open},
        {"https://example.org/map", "click here", BookLinkAction::confirmOpen},
        {"mailto:author@example.org", "write to me", BookLinkAction::mailto},
        {"quillnest://novel/abc", "quillnest://novel/abc", BookLinkAction::appLink},
        {"javascript:alert(1)", "javascript:alert(1)", BookLinkAction::ignore},
        {"file:///etc/passwd", "notes", BookLinkAction::ignore},
        {"http://exa mple.org", "x", BookLinkAction::ignore},
        {"not a link", "x", BookLinkAction::ignore},
    };
    for (const Case &c : cases)
        EXPECT_EQ(classifyBookLink(c.address, c.text), c.expected) << c.address;

    const QList<BookTocEntry> toc{{"Part One", 0, 0, 0}, {"A scene", 1, 0, 900}, {"Part Two", 0, 3, 0}};
    EXPECT_EQ(bookLinkLabel("https://x.org", false, 0, toc), "Link: https://x.org");
    EXPECT_EQ(bookLinkLabel({}, true, 3, toc), "Footnote");
    EXPECT_EQ(bookLinkLabel({}, false, 3, toc), "Link to Part Two");
    // Only an entry starting in the target chapter lends its title. Chapter 1 lies inside Part One
    // but starts no entry, so it is named by its number.
    EXPECT_EQ(bookLinkLabel({}, false, 1, toc), "Chapter 2");
}

TEST(ReaderScreenRules, FootnoteTextAtTheLinksTarget)
{
    // An image line is the object replacement character followed by its name; a link pointing at
    // one yields the next text line.
    const QString img = QString(QChar(0xFFFC)) + QStringLiteral("img:cover.png");
    const QString text = QStringLiteral("Body text.\n12\n\n\nThe ferryman never takes coins.\nMore.\n") + img
                         + QStringLiteral("\nAfter the picture, a long enough line.\nNext.");
    // Offsets are searched for in the text, so rewording the sample does not shift the cases.
    const int number = int(text.indexOf("12"));
    const int note = int(text.indexOf("The ferryman"));
    struct Case {
        int offset;
        QString expected;
    };
    const QList<Case> cases = {
        {number, "12 The ferryman never takes coins."}, // the short number joined to the note, empty lines skipped
        {note, "The ferryman never takes coins."},      // a long line alone
        {int(text.indexOf(img)), "After the picture, a long enough line."},
        {int(text.indexOf("Next.")), "Next."},
        {-1, ""},
        {int(text.size()), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(footnoteTextAt(text, c.offset), c.expected) << c.offset;
    EXPECT_EQ(footnoteTextAt(QString(QChar(0xFFFC)), 0), QString(QChar(0xFFFC))); // a bare image mark counts
    // The note's back-link, as text or as emoji, is no part of the note.
    EXPECT_EQ(footnoteTextAt(QString::fromUtf8("3 \u21a9\n The tide turns at dusk. \u21a9\ufe0e"), 0),
              QStringLiteral("3 The tide turns at dusk."));

    QString longNote;
    while (longNote.size() < 5000)
        longNote += QStringLiteral("word ");
    const QString cut = footnoteTextAt(longNote, 0);
    // The limit is 1200 characters plus the ellipsis. The cut falls back to a space and drops it,
    // so the result may be shorter and has no gap before the ellipsis.
    EXPECT_LE(cut.size(), 1201);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_FALSE(cut.chopped(1).endsWith(u' '));
    EXPECT_EQ(footnoteTextAt(QString(3000, u'x'), 0).size(), 1201); // no space: cut at 1,200
}

TEST(ReaderScreenRules, LoadingFooter)
{
    EXPECT_EQ(loadingStatusText("cf_challenge", 3), "Verifying browser with source\u2026");
    EXPECT_EQ(loadingSwitchKey("cf_challenge", 3), "byo:cf_challenge");
    EXPECT_EQ(loadingStatusText("odd", 1), loadingStatusText({}, 1)); // unknown phase: the cycling line
    // The key keeps the unknown phase's name although the text falls back to the cycling line.
    EXPECT_EQ(loadingSwitchKey("odd", 1), "byo:odd");
    // The cycle wraps, so step 4 shows the line of step 0.
    EXPECT_EQ(loadingStatusText({}, 4), loadingStatusText({}, 0));
    EXPECT_EQ(loadingSwitchKey({}, 2), "cycle:2");
    EXPECT_EQ(loadingTipText(7), "Tip: Download the whole novel to read offline anytime.");
}

namespace {

struct RecordingWakeLock final : ReaderWakeLock {
    void acquire(const void *) override
    {
        // Counted before the throw, so a failed attempt shows in the total too.
        ++acquires;
        if (fail)
            throw std::runtime_error("unsupported");
    }
    void release(const void *) override { ++releases; }
    int acquires = 0;
    int releases = 0;
    bool fail = false;
};

} // namespace

TEST(ReaderKeepAwake, FollowsMinutesTouchesAndBusySpells)
{
    using namespace std::chrono_literals;
    FakeClock clock;
    RecordingWakeLock lock;
    {
        ReaderKeepAwake off(lock, clock);
        off.configure(0);
        off.touch();
        // With 0 minutes neither a touch nor a busy spell may take the lock, so the platform is
        // never called.
        off.setBusy(true);
        EXPECT_FALSE(off.held());
    }
    EXPECT_EQ(lock.acquires, 0);

    ReaderKeepAwake always(lock, clock);
    // −1 means no time limit, so a whole day passes without a release.
    always.configure(-1);
    EXPECT_TRUE(always.held());
    clock.advance(24h);
    EXPECT_TRUE(always.held());
    always.dispose();
    EXPECT_FALSE(always.held());
    // Disposal is final: later touches and busy spells must not take the lock again.
    always.touch();
    always.setBusy(true);
    EXPECT_FALSE(always.held());

    ReaderKeepAwake five(lock, clock);
    five.configure(5);
    EXPECT_TRUE(five.held());
    clock.advance(4min);
    five.touch();
    clock.advance(4min);
    // Eight minutes have passed since configure but only four since the touch, which restarted the
    // five; one more minute ends it.
    EXPECT_TRUE(five.held());
    clock.advance(1min);
    EXPECT_FALSE(five.held());
    five.setBusy(true);
    EXPECT_TRUE(five.held());
    clock.advance(30min);
    EXPECT_TRUE(five.held());
    five.setBusy(false); // the idle period starts when the busy spell ends
    clock.advance(4min);
    EXPECT_TRUE(five.held());
    five.configure(15); // restarts the idle period
    clock.advance(14min);
    EXPECT_TRUE(five.held());
    clock.advance(1min);
    EXPECT_FALSE(five.held());

    // A failing platform call is logged; the requested state is kept and not retried.
    lock.fail = true;
    ReaderKeepAwake failing(lock, clock);
    // The lock is shared with the objects above, so the count is compared with its value here.
    const int before = lock.acquires;
    failing.configure(-1);
    // The lock already counts as held after the failed call, so a touch makes no second attempt.
    failing.touch();
    EXPECT_EQ(lock.acquires, before + 1);
    EXPECT_TRUE(failing.held());
}
