// Mastery bands, the review session (grades, re-queued cards, the undo depth, the summary), the swipe gesture,
// and the review model's serial writes over a real database.

#include "vocab_fixture.h"

#include "core/database/app_database_jobs.h"
#include "core/logging/log.h"
#include "features/vocabulary/domain/vocab_review.h"
#include "features/vocabulary/presentation/vocabulary_models.h"
#include "l10n/localizations.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTest>

namespace {
SavedWordItem word(qint64 id, int box = 0)
{
    SavedWordItem w;
    w.id = id;
    w.word = QString("w%1").arg(id);
    w.box = box;
    return w;
}
const QDateTime kNow(QDate(2026, 3, 7), QTime(10, 0));
} // namespace

TEST(Vocabulary, BandsAndAccuracy)
{
    struct Band {
        int box;
        VocabMastery mastery;
    };
    // The pairs sit at the edges of the bands: up to 0 fresh, 1 and 2 learning, 3 to 5 familiar, 6
    // and above mastered. A box below 0 or above 6 still gets the nearest band.
    for (const Band b : {Band{-1, VocabMastery::fresh}, Band{0, VocabMastery::fresh}, Band{1, VocabMastery::learning},
                         Band{2, VocabMastery::learning}, Band{3, VocabMastery::familiar}, Band{5, VocabMastery::familiar},
                         Band{6, VocabMastery::mastered}, Band{9, VocabMastery::mastered}})
        EXPECT_EQ(vocabMasteryOf(b.box), b.mastery) << b.box;
    EXPECT_EQ(vocabAccuracy(1, 3), 33);
    // 1 of 8 is 12.5 per cent and rounds up to 13, where cutting off would give 12. No reviews at
    // all gives 0 and no division by zero.
    EXPECT_EQ(vocabAccuracy(1, 8), 13);
    EXPECT_EQ(vocabAccuracy(0, 0), 0);
}

TEST(Vocabulary, GradesMoveWordsThroughTheBoxes)
{
    struct Case {
        int box;
        FlashcardGrade grade;
        int newBox;
        std::optional<qint64> dueInSecs;
    };
    // Easy climbs two boxes and good climbs one, so 4 + 2 and 5 + 1 both reach box 6, which has no
    // due time. From box 0, again also lands in box 1, but is due in 600 seconds where good waits
    // a day.
    for (const Case c : {Case{0, FlashcardGrade::easy, 2, 3 * 86400}, Case{0, FlashcardGrade::good, 1, 86400},
                         Case{0, FlashcardGrade::again, 1, 600}, Case{4, FlashcardGrade::easy, 6, std::nullopt},
                         Case{5, FlashcardGrade::good, 6, std::nullopt}}) {
        const SavedWordItem graded = word(1, c.box).graded(c.grade, kNow);
        EXPECT_EQ(graded.box, c.newBox) << c.box;
        // Compared as optionals, so a word with no due time matches only an expected nullopt and
        // cannot pass as one due in 0 seconds.
        EXPECT_EQ(graded.dueAt ? std::optional<qint64>(kNow.secsTo(*graded.dueAt)) : std::nullopt, c.dueInSecs) << c.box;
    }
}

TEST(Vocabulary, ASessionRequeuesAgainAndUndoesAtMostFive)
{
    FlashcardSession s;
    s.load({word(1), word(2), word(3)});
    s.grade(FlashcardGrade::good, kNow);
    // The queue runs 1 2 3, then 2 3 after the good; this again sends word 2 to the back, giving 3
    // 2. Two more goods empty it: four grades, three of them known, hence 75 per cent.
    s.grade(FlashcardGrade::again, kNow);
    EXPECT_EQ(s.queue().last().id, 2); // back after the others
    s.grade(FlashcardGrade::good, kNow);
    s.grade(FlashcardGrade::good, kNow);
    EXPECT_TRUE(s.queue().isEmpty());
    EXPECT_EQ(s.reviewed(), 4);
    EXPECT_EQ(s.percent(), 75);

    // Undo of the again grade (third back) takes the re-queued copy out: the word is once in the queue.
    s.undo();
    s.undo();
    ASSERT_EQ(s.current()->id, 3);
    s.undo();
    EXPECT_EQ(s.current()->id, 2);
    EXPECT_EQ(s.queue().size(), 2);
    // Putting word 2 in front without removing its copy would give 2 3 2; the right queue is 2 3.
    // The counts are back to the one good on word 1.
    EXPECT_EQ(std::count_if(s.queue().begin(), s.queue().end(), [](const SavedWordItem &w) { return w.id == 2; }), 1);
    EXPECT_EQ(s.reviewed(), 1);
    EXPECT_EQ(s.known(), 1);

    FlashcardSession six;
    QList<SavedWordItem> words;
    for (int i = 1; i <= 6; ++i)
        words << word(i);
    six.load(words);
    for (int i = 0; i < 6; ++i)
        six.grade(FlashcardGrade::good, kNow);
    int undone = 0;
    while (six.undo())
        ++undone;
    // Six grades were given and five can be taken back, so the oldest, on word 1, stands and word
    // 2 is the current card.
    EXPECT_EQ(undone, 5);
    EXPECT_EQ(six.current()->id, 2);
}

TEST(Vocabulary, TheSwipeDecidesByDistanceOrFling)
{
    struct Case {
        double dx, dy, vx, vy;
        std::optional<FlashcardGrade> grade;
    };
    const double w = 400, h = 600;
    // On a card 400 wide, 140 across is far enough and 136 is not. A drag of only -20 still counts
    // when it leaves at -800, and 150 up on a height of 600 means easy. Downward moves choose
    // nothing, even at speed 900.
    for (const Case c : {Case{0.35 * w, 0, 100, 0, FlashcardGrade::good}, Case{0.34 * w, 0, 100, 0, std::nullopt},
                         Case{-20, 0, -800, 0, FlashcardGrade::again}, Case{0, -0.25 * h, 0, -10, FlashcardGrade::easy},
                         Case{0, 300, 0, 900, std::nullopt}, Case{5, 400, 0, 0, std::nullopt}}) {
        SwipeGesture g;
        g.drag(c.dx, c.dy);
        EXPECT_EQ(g.release(c.vx, c.vy, w, h), c.grade) << c.dx << "," << c.dy;
        EXPECT_EQ(g.dx(), 0);
    }
}

TEST(Vocabulary, TheSavedWordIsMarkedWhereItFirstStandsFromTheSentenceOn)
{
    const QString lead = QStringLiteral("From your reading: \u201c");
    // The search begins at start, so the lead-in is never matched. A hit gives three spans,
    // before, marked and after, with empty ones kept so that the marked text stays at index 1; no
    // hit gives the whole text as one span.
    const struct {
        QString text;
        qsizetype start;
        QString word;
        QStringList spans;
    } cases[] = {
        // Blanks and capitals differ from the occurrence: still found.
        {lead + "The Lantern shone.", lead.size(), "  lantern ", {lead + "The ", "Lantern", " shone."}},
        // Inside the lead-in only: never marked there, and absent from the sentence.
        {lead + "Nothing here.", lead.size(), "reading", {lead + "Nothing here."}},
        // No word test: an occurrence inside a longer word that comes first is the one marked.
        {"cater to the cat", 0, "cat", {"", "cat", "er to the cat"}},
        // Taken literally: a pattern character stands for itself.
        {"a.b and a+b", 0, "a+b", {"a.b and ", "a+b", ""}},
        {"any text", 0, "   ", {"any text"}},
        {"short", 99, "short", {"short"}},
    };
    // A word of blanks only, or a start beyond the text such as 99 in a text of 5, marks nothing.
    for (const auto &c : cases)
        EXPECT_EQ(highlightWordSpans(c.text, c.start, c.word), c.spans) << qPrintable(c.text);
}

TEST(VocabReview, AThrownCardLandsOffTheDeck)
{
    const QSizeF card(300, 400);
    // A sideways throw ends one and a half card widths out, 1.5 * 300 = 450, wherever the drag
    // stood, and 40 below the drag's height: -10 + 40 = 30.
    EXPECT_EQ(swipeThrowTarget(FlashcardGrade::good, {40, -10}, card), QPointF(450, 30));
    EXPECT_EQ(swipeThrowTarget(FlashcardGrade::again, {-40, 0}, card), QPointF(-450, 40));
    EXPECT_EQ(swipeThrowTarget(FlashcardGrade::easy, {12, -80}, card), QPointF(12, -560));
}

namespace {
class ReviewModel : public VocabDbTest
{
};
} // namespace

TEST_F(ReviewModel, LoadsFortyDueWordsNeverReviewedFirstAndWritesGradesInOrder)
{
    const qint64 now = nowSecs();
    for (int i = 0; i < 38; ++i)
        addWord(QString("due%1").arg(i), 1, now - 3600 - i, i);
    addWord("fresh1", 0, std::nullopt, 100);
    addWord("fresh2", 0, std::nullopt, 101);
    addWord("later", 2, now + 86400, 102);
    addWord("retired", 6, std::nullopt, 103);
    // With 38 due and 2 fresh words this makes 41, so a total of 40 shows the limit. "retired" has
    // no due time either, like the fresh words; its box 6 is what sets it apart.
    addWord("due-last", 1, now - 1, 104); // the 41st due word
    FlashcardReviewModel model;
    ASSERT_TRUE(waitUntil([&] { return model.loaded(); }));
    EXPECT_EQ(model.total(), 40);
    EXPECT_TRUE(model.card().value("word").toString().startsWith("fresh"));

    LogCapture log;
    const qint64 firstId = model.card().value("id").toLongLong();
    model.grade(1); // good
    model.grade(0); // again
    model.undo();
    // grade() and undo() return before their writes are done, so reading the boxes earlier could
    // find old values.
    ASSERT_TRUE(waitUntil([&] { return model.pendingWrites() == 0; }));
    const auto boxOf = [](qint64 id) {
        auto task = DatabaseService::instance().db().run([id](SqlConnection &c) {
            return c.selectValue("SELECT box FROM saved_words WHERE id = ?", {sqlInt(id)});
        });
        return std::get<qint64>(runTask(task));
    };
    EXPECT_EQ(boxOf(firstId), 1);
    // The undo brought the second fresh word back as the current card. Its again wrote box 1 and
    // the undo wrote 0, so 0 here also shows that the writes landed in the order given.
    EXPECT_EQ(boxOf(model.card().value("id").toLongLong()), 0); // the again was undone in the database too
    EXPECT_EQ(model.reviewed(), 1);
    EXPECT_FALSE(log.contains("write failed"));
}

// What a card shows: its band and phonetic, the sentence with the word marked, and as its answer the first
// three senses of each saved entry with one example each, or the definition, or a dash.
TEST_F(ReviewModel, TheCardsAnswerSideAndContext)
{
    const QString senses = "[{\"partOfSpeech\":\"noun\",\"senses\":["
                           "{\"definition\":\"one\",\"examples\":[\"first\",\"second\"]},{\"definition\":\"two\"},"
                           "{\"definition\":\"three\"},{\"definition\":\"four\"},{\"definition\":\"five\"}]},"
                           "{\"partOfSpeech\":\"verb\",\"senses\":[{\"definition\":\"to glow\"}]}]";
    exec("INSERT INTO saved_words (word, lang, phonetic, part_of_speech, definition, entries_json, novel_key, context_sentence, "
         "created_at, box, uuid) VALUES ('glow', 'en', '/gloʊ/', 'noun', 'unused', ?, 'n1', 'A GLOW in the dark.', 1, 0, 'u-glow')",
         {senses});
    // No definition, context or entries: the card must cope with all of them empty. It is created
    // after glow, which is expected first.
    addWord("bare", 0, std::nullopt, 2, QString());
    FlashcardReviewModel model;
    ASSERT_TRUE(waitUntil([&] { return model.loaded(); }));
    ASSERT_EQ(model.card().value("word"), "glow");
    const QVariantMap card = model.card();
    EXPECT_EQ(card.value("phonetic"), "/gloʊ/");
    EXPECT_EQ(card.value("bandLabel"), "New");
    EXPECT_EQ(card.value("contextSpans").toStringList(),
              (QStringList{"From your reading: \u201cA ", "GLOW", " in the dark.\u201d"}));
    QStringList back;
    for (const QVariant &line : card.value("back").toList())
        back << line.toMap().value("kind").toString() + ":" + line.toMap().value("text").toString();
    EXPECT_EQ(back, (QStringList{"pos:noun", "sense:1. one", "example:\u201cfirst\u201d", "sense:2. two", "sense:3. three",
                                 "pos:verb", "sense:1. to glow"}));

    model.reveal();
    model.grade(1);
    ASSERT_EQ(model.card().value("word"), "bare");
    const QVariantList bare = model.card().value("back").toList();
    ASSERT_EQ(bare.size(), 1);
    EXPECT_EQ(bare[0].toMap().value("text"), "\u2014"); // no entries and no definition
    EXPECT_TRUE(model.card().value("contextSpans").toStringList().isEmpty());
    // The fixture closes the database when the test ends, so the grade's write is waited for
    // first.
    ASSERT_TRUE(waitUntil([&] { return model.pendingWrites() == 0; }));
}

TEST_F(ReviewModel, NoDueWordsGoesStraightToTheSummary)
{
    addWord("later", 2, nowSecs() + 86400, 1);
    FlashcardReviewModel model;
    ASSERT_TRUE(waitUntil([&] { return model.loaded(); }));
    EXPECT_TRUE(model.finished());
    EXPECT_FALSE(model.hadCards());
    EXPECT_EQ(model.summaryTitle(), "Nothing due right now");
    EXPECT_FALSE(model.canUndo());
    {
        // A language chosen while the page stays in the stack rewords its summary.
        QSignalSpy changed(&model, &FlashcardReviewModel::changed);
        // The language belongs to a process-wide object, so it is put back for the tests that run
        // later.
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(model.summaryTitle(), QStringLiteral("Rien à réviser pour l'instant"));
        CurrentLocalizations::instance().setChosenLanguage(was);
    }
}

TEST_F(ReviewModel, TheListFiltersBySearchAndBandWithFixedCounts)
{
    addWord("sing", 0, std::nullopt, 1, "to make music");
    addWord("river", 2, nowSecs() + 86400, 2, "flowing water, running"); // definition holds "ing"
    addWord("stone", 3, nowSecs() + 86400, 3, "hard", "She held the stone.", 3, 1);
    addWord("ember", 6, std::nullopt, 4, "glow", {}, 8, 8);
    SavedWordsModel model;
    ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
    ASSERT_EQ(model.words().size(), 4);
    EXPECT_EQ(model.words().first().toMap().value("word"), "ember"); // newest first
    model.setQuery("ing");
    EXPECT_EQ(model.words().size(), 2);
    model.setQuery("held"); // only in the context sentence
    EXPECT_EQ(model.words().size(), 0);
    // Chip counts cover all four saved words even while the search for "held" lists none.
    EXPECT_EQ(model.chips().at(0).toMap().value("count"), 4);
    model.setQuery("");
    // The four words fall in four different bands, so a band chip leaves one row. Tapping the same
    // chip again lifts the filter.
    model.tapChip(1);
    ASSERT_EQ(model.words().size(), 1);
    model.tapChip(1);
    EXPECT_EQ(model.words().size(), 4);
    const auto stone = [&] {
        for (const QVariant &v : model.words())
            if (v.toMap().value("word") == "stone")
                return v.toMap();
        return QVariantMap();
    }();
    // 1 correct of 3 reviews is 33 per cent, and a due time one day after the clock's 7 March
    // shows as Mar 8.
    EXPECT_EQ(stone.value("progress").toString(), "Reviews: 3 · 33% remembered\nNext review: Mar 8, 2026");
    EXPECT_EQ(stone.value("flag").toString(), "\U0001F1EC\U0001F1E7"); // the word's language as its flag
    const QVariantMap ember = model.words().first().toMap();
    EXPECT_TRUE(ember.value("progress").toString().contains("Mastered. No longer shown in flashcards."));
    EXPECT_FALSE(ember.value("progress").toString().contains("Next review"));
    const QVariantMap sing = model.words().last().toMap();
    EXPECT_FALSE(sing.value("expandable").toBool());
    {
        // A language chosen while the page stays in the stack rewords its chips and rows.
        QSignalSpy changed(&model, &SavedWordsModel::changed);
        const QString was = CurrentLocalizations::instance().chosenLanguage();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(model.chips().at(0).toMap().value("label").toString(), QStringLiteral("Tout"));
        CurrentLocalizations::instance().setChosenLanguage(was);
    }
}

#include "core/config/preference_store.h"
#include "features/vocabulary/presentation/vocab_text_scale.h"

TEST(VocabularyText, TheStoredScaleIsClampedAndOneIsTheInterfacesOwnSize)
{
    struct Case {
        std::optional<double> stored;
        double factor;
    };
    for (const Case c : {Case{std::nullopt, 1.0}, Case{2.0, 1.6}, Case{0.5, 0.9}, Case{1.3, 1.3}}) {
        // A new directory and scope for each case, because set() below stores 1.0 and the next
        // case must not find it.
        TempDataDir data;
        ScopedAppScope scope;
        if (c.stored)
            scope.scope().prefs().setDouble(VocabTextScale::kKey, *c.stored);
        VocabTextScale &scale = VocabTextScale::instance();
        // The scale object is one and the same in all cases, yet its factor has to follow the
        // preferences of the current scope: 2.0 stored is cut to 1.6, 0.5 is raised to 0.9, and
        // 1.3 is kept.
        EXPECT_DOUBLE_EQ(scale.factor(), c.factor);
        scale.set(1.0);
        EXPECT_DOUBLE_EQ(scale.factor(), 1.0);
        EXPECT_EQ(scale.percent(), 100);
        EXPECT_EQ(scope.scope().prefs().getDouble(VocabTextScale::kKey), 1.0);
    }
}
