/*
 * Checks how chapter text is cut into weighted flashes, where the eye's pivot falls in each, and
 * how the reader moves between sentences. Most checks call `RsvpDocument::build` directly and
 * compare tokens, whose offsets are half-open ranges of UTF-16 code units in the chapter. The last
 * two tests take the asynchronous path, through `buildRsvpDocument` and `RsvpDocumentRequests`.
 * Two pieces of process-wide state are touched, the language detector and the global thread pool,
 * and each test that changes one puts it back before it ends.
 */
#include "features/reader/rsvp/rsvp_document.h"
#include "features/reader/rsvp/rsvp_text.h"
#include "support/await_task.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

// Keeps one entry per token, so an image shows up as an empty string and positions in the list
// match token indices.
QStringList texts(const RsvpDocument &doc)
{
    QStringList out;
    for (const RsvpToken &t : doc.tokens())
        out << t.text;
    return out;
}

// `end` is exclusive, so the slice can hold more than one code unit when the pivot letter has a
// combining mark or is a surrogate pair.
QString pivotOf(const QString &text, bool rtl = false, bool chunk = false)
{
    const RsvpPivot p = chunk ? rsvpChunkPivotRange(text, rtl) : rsvpPivotRange(text, rtl);
    return text.mid(p.start, p.end - p.start);
}

} // namespace

TEST(RsvpDocument, SentenceOfTwoWordsCarriesClauseAndParagraphWeights)
{
    const RsvpDocument doc = RsvpDocument::build(QStringLiteral("Hello, world."), 1);
    ASSERT_EQ(doc.size(), 2);
    EXPECT_EQ(doc.tokens()[0].text, QStringLiteral("Hello,"));
    EXPECT_EQ(doc.tokens()[0].breakKind, RsvpBreak::clause);
    EXPECT_DOUBLE_EQ(doc.tokens()[0].weight, 1.6);
    EXPECT_EQ(doc.tokens()[1].text, QStringLiteral("world."));
    EXPECT_EQ(doc.tokens()[1].breakKind, RsvpBreak::paragraph);
    EXPECT_DOUBLE_EQ(doc.tokens()[1].weight, 2.8);
    // "Hello, " takes seven code units, so the second word covers 7 up to but not including 13,
    // its full stop included.
    EXPECT_EQ(doc.tokens()[1].start, 7);
    EXPECT_EQ(doc.tokens()[1].end, 13);
    // (1.6 + 2.8) / 2, as each flash here holds one word.
    EXPECT_DOUBLE_EQ(doc.meanWeight(), 2.2);
    EXPECT_EQ(doc.sentenceStart(1), 0);
    EXPECT_EQ(toString(RsvpBreak::clause), QStringLiteral("RsvpBreak.clause"));
}

TEST(RsvpDocument, WordsSplitAndCutAsRead)
{
    // The first two rows show long words halved: 20 letters give 10 + 10 and 14 give 7 + 7.
    // Chinese text goes two characters at a time, and brackets or a full stop stay with their
    // neighbour instead of making a flash of their own.
    const struct {
        const char16_t *text;
        QStringList flashes;
    } cases[] = {
        {u"internationalization", {"internatio-", "nalization"}},
        {u"abcdefghijklmn", {"abcdefg-", "hijklmn"}},
        {u"abcdefghijklmnopqrstuvwxyz12", {"abcdefghijklmnopqrstuvwxyz12"}},  // a digit keeps it whole
        {u"abcdefghij/klmnopqrstuvwxyz", {"abcdefghij/klmnopqrstuvwxyz"}},
        {u"我们是朋友。", {"我们", "是朋", "友。"}},
        {u"abc我们", {"abc", "我们"}},
        {u"我abc", {"我", "abc"}},
        {u"「我们」", {"「我们」"}},
        {u"word—another", {"word—", "another"}},
        {u"—word", {"—word"}},
        // U+00A0 and U+3000 separate words as any white space does; U+0085 is no white space
        {u"one\u00A0two\u3000three", {"one", "two", "three"}},
        // the prolonged sound mark is Common script: a letter but no CJK letter, so it pairs with neither side
        {u"ラーメン", {"ラ", "ー", "メン"}},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(texts(RsvpDocument::build(text, 1)), c.flashes) << text.toStdString();
    }
    const RsvpDocument cut = RsvpDocument::build(QStringLiteral("internationalization"), 1);
    // The hyphen exists only in the flash's text: that is 11 code units long, while the range
    // still covers the 10 taken from the chapter. Offsets would drift from the source if the
    // hyphen were counted.
    EXPECT_EQ(cut.tokens()[0].end - cut.tokens()[0].start, 10);
    EXPECT_EQ(cut.tokens()[1].start, 10);
    const RsvpDocument dash = RsvpDocument::build(QStringLiteral("word—another"), 1);
    // The dash ends a clause even though no white space follows it.
    EXPECT_EQ(dash.tokens()[0].breakKind, RsvpBreak::clause);
}

TEST(RsvpDocument, LettersCountPerCharacterNotPerCodeUnit)
{
    // 14 letters, each an "e" with a combining acute: 28 code units, still two parts of seven characters.
    QString word;
    for (int i = 0; i < 14; ++i)
        word += QStringLiteral("e\u0301");
    const RsvpDocument doc = RsvpDocument::build(word, 1);
    ASSERT_EQ(doc.size(), 2);
    // Seven characters of two code units each make 14, so the cut never separates a letter from
    // its accent.
    EXPECT_EQ(doc.tokens()[0].text, word.left(14) + u'-');
    EXPECT_EQ(doc.tokens()[1].start, 14);
    // A letter outside the basic plane is one letter of two code units.
    const QString math = QStringLiteral("a\U0001D400c");
    // The pivot is the second of three letters; its surrogate pair fills units 1 and 2, hence the
    // exclusive end of 3.
    EXPECT_EQ(rsvpPivotRange(math, false), (RsvpPivot{1, 3}));
}

TEST(RsvpDocument, JoinedFlashes)
{
    const RsvpDocument three = RsvpDocument::build(QStringLiteral("a b c d"), 3);
    EXPECT_EQ(texts(three), (QStringList{"a b c", "d"}));
    EXPECT_EQ(three.tokens()[0].wordCount, 3);
    EXPECT_EQ(three.tokens()[0].breakKind, RsvpBreak::none);
    // A joined flash adds up its words: 3 × 0.8 = 2.4.
    EXPECT_DOUBLE_EQ(three.tokens()[0].weight, 2.4);
    // The sum is divided by the four words, not the two flashes: (2.4 + 2.24) / 4 = 1.16.
    EXPECT_DOUBLE_EQ(three.meanWeight(), (2.4 + 0.8 * 2.8) / 4);
    const RsvpDocument two = RsvpDocument::build(QStringLiteral("a b c d"), 2);
    EXPECT_EQ(texts(two), (QStringList{"a b", "c d"}));
    EXPECT_EQ(two.tokens()[1].breakKind, RsvpBreak::paragraph);
    // The chunk size is an upper limit: two words this long stay apart even when two are allowed.
    EXPECT_EQ(texts(RsvpDocument::build(QStringLiteral("extraordinary circumstances"), 2)),
              (QStringList{"extraordinary", "circumstances"}));
    // A clause end closes the flash, so "yes," stands alone and the count starts again after it.
    EXPECT_EQ(texts(RsvpDocument::build(QStringLiteral("yes, I do it"), 3)), (QStringList{"yes,", "I do it"}));
    // A joined flash keeps the chapter's own spacing and pivots 35 % into its letters.
    const RsvpDocument spaced = RsvpDocument::build(QStringLiteral("the  big cat"), 3);
    ASSERT_EQ(spaced.size(), 1);
    EXPECT_EQ(spaced.tokens()[0].text, QStringLiteral("the  big cat"));
    // 35 % of nine letters is 3.15, so the letter at index 3 is chosen, the "b". Spaces are no
    // letters but do count in the offset: three letters and two spaces put it at 5.
    EXPECT_EQ(spaced.tokens()[0].pivotStart, 5);
}

TEST(RsvpDocument, ParagraphsImagesAndTranslations)
{
    const QString chapter = QStringLiteral("First one.\n\n\uFFFCimages/a.png\nSecond");
    const RsvpDocument doc = RsvpDocument::build(chapter, 1);
    // The blank line makes no paragraph of its own.
    ASSERT_EQ(doc.paragraphs().size(), 3);
    EXPECT_EQ(texts(doc), (QStringList{"First", "one.", "", "Second"}));
    const RsvpToken &image = doc.tokens()[2];
    EXPECT_TRUE(image.isImage);
    EXPECT_EQ(image.breakKind, RsvpBreak::paragraph);
    EXPECT_DOUBLE_EQ(image.weight, 0.0);
    EXPECT_TRUE(doc.paragraphs()[1].isImage);
    EXPECT_EQ(doc.tokens()[3].paragraph, 2);
    EXPECT_EQ(doc.tokens()[3].start, chapter.indexOf(QStringLiteral("Second")));
    // "First one." and "Second"; the image's path is not counted as text.
    EXPECT_EQ(doc.textChars(), 10 + 6);
    EXPECT_EQ(doc.imagesFrom(0), 1);
    EXPECT_EQ(doc.imagesFrom(3), 0);
    EXPECT_DOUBLE_EQ(doc.weightFrom(doc.size()), 0.0);
    EXPECT_EQ(doc.imagesFrom(99), 0);
    EXPECT_DOUBLE_EQ(doc.weightFrom(0), 1.0 + 2.8 + 0.0 + 2.8);
    // Paragraphs and offsets past the end lead to the last token here instead of failing.
    EXPECT_EQ(doc.firstTokenOf(9), 3);
    EXPECT_EQ(doc.tokenAtOffset(10000), 3);
    EXPECT_EQ(doc.tokenAtOffset(6), 1);

    const QString bilingual = QStringLiteral("Original line\n\u2063Translated line\nOther original\n\u2063More");
    const RsvpDocument pair = RsvpDocument::build(bilingual, 1);
    // Only the lines marked with U+2063 are played. The originals before them take no paragraph
    // number either, so "More" is in paragraph 1.
    EXPECT_EQ(texts(pair), (QStringList{"Translated", "line", "More"}));
    EXPECT_EQ(pair.tokens()[2].paragraph, 1);

    for (const QString &empty : {QString(), QStringLiteral("\n  \n\t")}) {
        const RsvpDocument none = RsvpDocument::build(empty, 2);
        EXPECT_TRUE(none.isEmpty());
        // With no words there is nothing to average, and 1.0 stands in for a division by zero.
        EXPECT_DOUBLE_EQ(none.meanWeight(), 1.0);
        EXPECT_EQ(none.firstTokenOf(3), 0);
        EXPECT_EQ(none.tokenAtOffset(5), 0);
        EXPECT_EQ(none.imagesFrom(0), 0);
    }
}

TEST(RsvpDocument, WeightFactors)
{
    // The word after the space keeps the first token away from the paragraph's end, whose factor
    // of 2.8 would otherwise hide the one under test.
    const struct {
        const char16_t *word;
        double weight;
    } cases[] = {
        {u"a b", 0.8}, {u"reading x", 1.0}, {u"wonderful x", 1.2}, {u"1984 x", 1.0 * 1.3},
        {u"\u201CHi x", 0.8 * 1.15}, {u"我们 x", 1.0}, {u"我 x", 0.6},
    };
    for (const auto &c : cases) {
        const RsvpDocument doc = RsvpDocument::build(QString::fromUtf16(c.word), 1);
        EXPECT_NEAR(doc.tokens()[0].weight, c.weight, 1e-9) << QString::fromUtf16(c.word).toStdString();
    }
    // The paragraph factor replaces the sentence factor at a paragraph's end.
    EXPECT_NEAR(RsvpDocument::build(QStringLiteral("Stop!\u201D"), 1).tokens()[0].weight, 2.8, 1e-9);
    // The closing quote does not hide the exclamation mark before it, and the extra word turns the
    // paragraph end into a sentence end.
    EXPECT_EQ(RsvpDocument::build(QStringLiteral("Stop!\u201D x"), 1).tokens()[0].breakKind, RsvpBreak::sentence);
    EXPECT_EQ(RsvpDocument::build(QStringLiteral("(so) x"), 1).tokens()[0].breakKind, RsvpBreak::clause);
}

TEST(RsvpDocument, SentenceNavigation)
{
    // Tokens: 0 One 1 two. | 2 Three 3 four, 4 five 5 six. | 6 Seven
    const RsvpDocument doc = RsvpDocument::build(QStringLiteral("One two. Three four, five six. Seven"), 1);
    ASSERT_EQ(doc.size(), 7);
    EXPECT_EQ(doc.sentenceStart(5), 2);
    // The end is the index of the sentence's last token, not one past it.
    EXPECT_EQ(doc.sentenceEnd(2), 5);
    EXPECT_EQ(doc.nextSentence(3), 6);
    // From the last sentence the result is the token count, which is no valid index.
    EXPECT_EQ(doc.nextSentence(6), 7);
    // Token 5 is well inside its sentence, so going back stops at that sentence's own start, 2.
    // Token 3 is only the second one, so the step goes on to the sentence before.
    EXPECT_EQ(doc.previousSentence(5), 2);
    EXPECT_EQ(doc.previousSentence(3), 0);
    EXPECT_EQ(doc.previousSentence(2), 0);
    EXPECT_EQ(doc.previousSentence(1), 0);
    EXPECT_EQ(doc.resumeFrom(5), 4);
    EXPECT_EQ(doc.resumeFrom(3), 2);
    QString clause;
    for (int i = 0; i < 10; ++i)
        clause += QStringLiteral("w ");
    // Without punctuation to stop at, resuming goes back six tokens at most: 9 - 6 = 3.
    EXPECT_EQ(RsvpDocument::build(clause, 1).resumeFrom(9), 3);
}

TEST(RsvpPivot, ChoosesTheRecognitionPoint)
{
    // The pivot moves right as words grow: index 1 of 3 letters, 2 of 7, 3 of 13, 4 of 14. In the
    // four-letter Hebrew word it is index 2, where "1984" has index 1. Text without letters falls
    // back to its first character.
    const struct {
        const char16_t *text;
        bool rtl;
        bool chunk;
        const char16_t *pivot;
    } cases[] = {
        {u"the", false, false, u"h"},          {u"reading", false, false, u"a"},
        {u"extraordinary", false, false, u"r"}, {u"abcdefghijklmn", false, false, u"e"},
        {u"a", false, false, u"a"},            {u"—", false, false, u"—"},
        {u"…", false, false, u"…"},            {u"1984", false, false, u"9"},
        {u"我们", false, false, u"我"},         {u"友。", false, false, u"友"},
        {u"是朋友", false, false, u"朋"},       {u"\u05E9\u05DC\u05D5\u05DD", true, false, u"\u05D5"},
        {u"the big cat", false, true, u"b"},    {u"\u2026 \u2014", false, true, u"\u2026"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(pivotOf(text, c.rtl, c.chunk), QString::fromUtf16(c.pivot)) << text.toStdString();
    }
    // The opening quote is skipped when choosing the letter but still counts in the offset, so "e"
    // is at 2.
    EXPECT_EQ(rsvpPivotRange(QStringLiteral("\u201CHello,\u201D"), false), (RsvpPivot{2, 3}));
    EXPECT_EQ(rsvpPivotRange(QString(), false), (RsvpPivot{0, 0}));
    EXPECT_EQ(rsvpPivotRange(QStringLiteral("e\u0301t"), false), (RsvpPivot{2, 3}));
    EXPECT_FALSE(isRsvpCjk(QStringLiteral("\u30FC")));
    EXPECT_TRUE(isRsvpCjk(QStringLiteral("\u30E9")));
}

TEST(RsvpDocument, ScriptSupportAndChunkSetting)
{
    // Builds text with a known share of Thai letters; the space between belongs to neither count.
    const auto mix = [](int thai, int latin) {
        return QString(thai, QChar(0x0E01)) + u' ' + QString(latin, u'a');
    };
    EXPECT_FALSE(rsvpSupportsText(mix(40, 60)));
    EXPECT_TRUE(rsvpSupportsText(mix(30, 70)));
    EXPECT_TRUE(rsvpSupportsText(QStringLiteral("... !!")));
    // Only the first 4000 code units are looked at.
    EXPECT_TRUE(rsvpSupportsText(QString(4000, u'a') + QString(8000, QChar(0x0E01))));

    EXPECT_EQ(rsvpEffectiveChunk(2, QString()), 2);
    EXPECT_EQ(rsvpEffectiveChunk(7, QString()), 3);
    // 0 asks for an automatic choice, which is 1 until a detector reports Vietnamese and 2 after
    // that. An explicit 1 is kept whatever the detector says.
    EXPECT_EQ(rsvpEffectiveChunk(0, QStringLiteral("Tôi là người")), 1);
    setRsvpLanguageDetector([](const QString &) { return std::optional<QString>(QStringLiteral("vi")); });
    EXPECT_EQ(rsvpEffectiveChunk(0, QStringLiteral("Tôi là người")), 2);
    EXPECT_EQ(rsvpEffectiveChunk(1, QStringLiteral("Tôi là người")), 1);
    // The detector outlives this test, so it has to be removed or later automatic choices would
    // still see "vi".
    setRsvpLanguageDetector({});
}

TEST(RsvpDocument, LongTextsBuildOnAWorkerWithTheSameResult)
{
    QString chapter;
    while (chapter.size() < kRsvpWorkerThreshold)
        chapter += QStringLiteral("A sentence of words, with a clause. 我们是朋友。\n");
    auto outcome = awaitTask(buildRsvpDocument(chapter, 2));
    // Must stop here on failure, since the next checks dereference the value.
    ASSERT_TRUE(outcome.ok());
    const RsvpDocument direct = RsvpDocument::build(chapter, 2);
    EXPECT_EQ(outcome.value->tokens(), direct.tokens());
    EXPECT_EQ(outcome.value->paragraphs(), direct.paragraphs());
}

namespace {
// Holds every thread of the global pool until released, so that no long build can finish before the test lets it.
// A build that finishes before its request has reached its wait arrives at once, as it rightly may; on a loaded
// machine that happened now and then, and the test read it as a late arrival.
class PoolHold
{
public:
    // Starts one blocking task per pool thread and returns only once all of them have reported in;
    // merely queued tasks would leave a thread free for a build.
    PoolHold() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_gate.acquire();
            });
        m_started.acquire(m_threads);
    }
    // The tasks use this object's semaphores, so it must wait for them to finish before those are
    // destroyed. The wait also covers builds queued behind them.
    ~PoolHold() { release(); QThreadPool::globalInstance()->waitForDone(); }
    void release()
    {
        // A second call adds no permits, so an explicit release followed by the destructor is
        // fine.
        if (!std::exchange(m_released, true))
            m_gate.release(m_threads);
    }

private:
    // Read once, so that as many permits are released as tasks were started.
    int m_threads;
    bool m_released = false;
    QSemaphore m_started, m_gate;
};
} // namespace

TEST(RsvpDocumentRequests, OnlyTheDocumentOfTheTextShownArrives)
{
    QString longText;
    while (longText.size() < kRsvpWorkerThreshold)
        longText += QStringLiteral("old words here\n");
    QStringList arrived;
    std::optional<PoolHold> last; // held until the requests are gone
    {
        RsvpDocumentRequests requests;
        {
            PoolHold hold;
            // The digit added to the first word tells which request delivered, as the long texts
            // are all the same.
            requests.request(longText, 1, [&](RsvpDocument d) { arrived << d.tokens().first().text + u'1'; });
            requests.request(QStringLiteral("new"), 1, [&](RsvpDocument d) { arrived << d.tokens().first().text; });
            requests.request(longText, 1, [&](RsvpDocument d) { arrived << d.tokens().first().text + u'3'; });
            // A short text is built at once; the long one after it supersedes it only for later arrivals.
            EXPECT_EQ(arrived, (QStringList{"new"}));
            // Supersedes request 3, which is still stuck behind the held pool, so of the long
            // builds only this one may deliver.
            requests.request(longText, 1, [&](RsvpDocument d) { arrived << d.tokens().first().text + u'4'; });
        }
        EXPECT_TRUE(waitUntil([&] { return arrived.size() == 2; }));
        EXPECT_EQ(arrived, (QStringList{"new", "old4"}));
        // Blocks the pool again, so the build below cannot finish before `requests` is destroyed
        // at the end of the block.
        last.emplace();
        requests.request(longText, 1, [&](RsvpDocument) { arrived << QStringLiteral("after destruction"); });
    }
    // Lets the orphaned build run to its end; the event processing after it gives a late delivery
    // every chance to show up as a third entry.
    last.reset();
    QTest::qWait(0);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(arrived.size(), 2);
}
