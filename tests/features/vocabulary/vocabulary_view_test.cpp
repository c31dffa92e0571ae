// The vocabulary with its words and an expanded card, the empty vocabulary, and the flashcard review in the
// classic mode (answer shown), the swipe mode mid-drag and its summary, at three widths in both palettes; fails on
// any QML warning. Pictures go to $VELMORA_VOCABULARY_SHOTS (else "vocabulary_shots" beside the test program).

#include <functional>
#include "vocab_fixture.h"

#include "app/qml_modules.h"
#include "core/theme/active_theme.h"
#include "features/vocabulary/presentation/vocab_text_scale.h"
#include "features/vocabulary/presentation/vocabulary_models.h"
#include "shared/components/ui_switches.h"
#include "support/find_named.h"
#include "support/inline_window.h"
#include "support/kept_place.h"
#include "support/message_collector.h"
#include "support/shot_directory.h"
#include "support/theme_shots.h"
#include "support/wait_until.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QFont>
#include <QQuickStyle>
#include <QTest>

namespace {

const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Vocabulary
ApplicationWindow {
    color: AppColors.background
    SavedWordsScreen { anchors.fill: parent }
    // The review is a page of its own: here it comes over the vocabulary as the router would push it.
    Loader {
        objectName: "flashcardPage"
        anchors.fill: parent
        active: false
        sourceComponent: FlashcardScreen { objectName: "flashcardScreen" }
    }
}
)";

class VocabularyViewTest : public VocabDbTest
{
protected:
    VocabularyViewTest()
    {
        QQuickStyle::setStyle(QStringLiteral("Material")); // the program's control style
        registerQmlModules();
        UiSwitches::instance().setAnimationsDisabled(true);
    }
    void addWords()
    {
        const qint64 now = nowSecs();
        exec("INSERT INTO saved_words (word, lang, phonetic, part_of_speech, definition, entries_json, novel_key, context_sentence, "
             "created_at, box, due_at, review_count, correct_count, uuid) VALUES ('lantern', 'en', '/\u02c8l\u00e6nt\u0259rn/', "
             "'noun', 'A lamp with a transparent case protecting the flame.', "
             "'[{\"partOfSpeech\":\"noun\",\"senses\":[{\"definition\":\"A lamp with a transparent case.\",\"tags\":[\"archaic\",\"<i>rare</i>\"],"
             "\"examples\":[\"She lit the lantern.\"],\"quotes\":[{\"text\":\"The lantern swung.\",\"reference\":\"Old Tale, 1850\"},"
             "{\"text\":\"No source.\",\"reference\":\"\"}]}]}]', "
             "'n1', 'The lantern flickered as she stepped into the hall.', ?, 2, ?, 3, 1, 'u1')",
             {sqlInt(now - 100), sqlInt(now - 60)});
        addWord("ember", 0, std::nullopt, now - 200, "A small piece of burning wood in a dying fire.", "Only embers were left.");
        addWord("<b>bold</b>", 4, now + 86400 * 3, now - 300, "Shown as plain text, never as markup.");
        addWord("tide", 6, std::nullopt, now - 400, "The rise and fall of the sea.", {}, 9, 8);
        addWord("hollow", 1, now - 30, now - 500, "Having a hole or empty space inside.");
    }
    using Shown = InlineWindow;
    Shown show(int width, int height)
    {
        Shown s = InlineWindow::show(kWindow, width, height);
        if (!s.window)
            return s;
        auto *words = qobject_cast<SavedWordsModel *>(findNamed(s.window->contentItem(), "savedWordsModel"));
        EXPECT_TRUE(words && waitUntil([words] { return !words->loading(); }));
        QTest::qWait(100);
        return s;
    }
    QString m_dir = shotDirectory("VELMORA_VOCABULARY_SHOTS", "vocabulary_shots");
};

// Every labelled button under `root` reads as the catalogue writes it, not in the control style's capitals;
// `atLeast` of them are there.
void expectCatalogueCase(QObject *root, int atLeast = 1)
{
    int labelled = 0;
    for (QObject *o : root->findChildren<QObject *>()) {
        if (!o->inherits("QQuickButton") || o->property("text").toString().isEmpty())
            continue;
        ++labelled;
        EXPECT_EQ(o->property("font").value<QFont>().capitalization(), QFont::MixedCase) << o->property("text").toString().toStdString();
    }
    EXPECT_GE(labelled, atLeast);
}

struct Size {
    int w, h;
};
const Size kSizes[] = {{420, 860}, {800, 860}, {1400, 900}};

} // namespace

TEST_F(VocabularyViewTest, TheEmptyVocabulary)
{
    MessageCollector messages;
    for (const Size size : kSizes) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.window);
        auto *empty = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "emptyState"));
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isVisible());
        saveThemeShots(*s.window, m_dir, "vocabulary", "empty", size.w);
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(VocabularyViewTest, WordsThenTheReviewInBothModes)
{
    MessageCollector messages;
    for (const Size size : kSizes) {
        // The grades of the round before are in the database: every width starts from the same words.
        exec("DELETE FROM saved_words");
        addWords();
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.window);
        auto *list = findNamed(s.window->contentItem(), "wordList");
        ASSERT_TRUE(list);
        // Expand the first card (the newest, with entries and a context sentence).
        QQuickItem *first = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            const auto items = qobject_cast<QQuickItem *>(list)->childItems().first()->childItems();
            first = items.isEmpty() ? nullptr : items.first();
            return first != nullptr;
        }));
        ASSERT_TRUE(first);
        QTest::mouseClick(s.window, Qt::LeftButton, {}, first->mapToScene({30, 20}).toPoint()); // its header
        ASSERT_TRUE(waitUntil([&] { return first->property("expanded").toBool(); }));
        QTest::qWait(100);
        // The saved sentence in the shared context style: the reading face in italics, 15 high, lines at 1.45.
        QObject *context = findNamed(first, "wordContext");
        ASSERT_TRUE(context);
        EXPECT_TRUE(context->property("text").toString().startsWith(QStringLiteral("In context: \u201c")));
        EXPECT_EQ(context->property("lineHeightMode").toInt(), 1); // a fixed step, in multiples of the size
        EXPECT_DOUBLE_EQ(context->property("lineHeight").toDouble(), 15 * 1.45);
        EXPECT_TRUE(context->property("font").value<QFont>().italic());
        EXPECT_EQ(context->property("font").value<QFont>().pixelSize(), 15);
        {
            // The sense: its tags first, in their own small accent italics (the dictionary's words escaped), then
            // the numbered definition; under it the example, then each quotation with its reference when it has one.
            QObject *sense = findNamed(first, "entryLine_sense");
            ASSERT_TRUE(sense);
            const QString text = sense->property("text").toString();
            EXPECT_EQ(sense->property("textFormat").toInt(), int(Qt::RichText));
            EXPECT_TRUE(text.contains(QStringLiteral("font-style:italic; font-weight:600; font-size:12px"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("archaic, &lt;i&gt;rare&lt;/i&gt;</span>&nbsp;&nbsp;1. A lamp with a transparent case."))) << text.toStdString();
            EXPECT_DOUBLE_EQ(sense->property("lineHeight").toDouble(),
                             sense->property("font").value<QFont>().pixelSize() * 1.4);
            QStringList examples;
            const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
                if (item->objectName() == QLatin1String("entryLine_example"))
                    examples << item->property("text").toString();
                for (QQuickItem *child : item->childItems())
                    collect(child);
            };
            collect(first);
            EXPECT_EQ(examples, (QStringList{QStringLiteral("\u201cShe lit the lantern.\u201d"),
                                             QStringLiteral("\u201cThe lantern swung.\u201d \u2014 Old Tale, 1850"),
                                             QStringLiteral("\u201cNo source.\u201d")}));
        }
        saveThemeShots(*s.window, m_dir, "vocabulary", "words", size.w);
        expectCatalogueCase(s.root.get());
        {
            // An open card stays open while the list follows the table: its reset leaves it expanded, without
            // the progress row.
            auto *words = qobject_cast<SavedWordsModel *>(findNamed(s.window->contentItem(), "savedWordsModel"));
            ASSERT_TRUE(words);
            const qint64 id = first->property("modelData").toMap().value("id").toLongLong();
            words->resetProgress(id);
            QQuickItem *again = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                const auto items = qobject_cast<QQuickItem *>(list)->childItems().first()->childItems();
                again = items.isEmpty() ? nullptr : items.first();
                return again && !again->property("modelData").toMap().value("showProgress").toBool();
            }));
            EXPECT_EQ(again->property("modelData").toMap().value("id").toLongLong(), id);
            EXPECT_TRUE(again->property("expanded").toBool());
        }

        // The text size at 130 %: the list behind the sheet follows at once.
        QObject *textSize = s.root->findChild<QObject *>("textSizeSheet");
        ASSERT_TRUE(textSize);
        // Every text of the body follows the factor, the search field's too.
        QObject *search = findNamed(s.window->contentItem(), "search");
        ASSERT_TRUE(search);
        const qreal searchAtOne = search->property("font").value<QFont>().pixelSize();
        VocabTextScale::instance().set(1.3);
        QTest::qWait(50);
        EXPECT_NEAR(search->property("font").value<QFont>().pixelSize(), searchAtOne * 1.3, 1.0);
        QMetaObject::invokeMethod(textSize, "open");
        QTest::qWait(200);
        auto *shown = s.engine->singletonInstance<VocabTextScale *>(qmlTypeId("Velmora.Vocabulary", 1, 0, "VocabTextScale"));
        EXPECT_EQ(shown, &VocabTextScale::instance());
        saveThemeShots(*s.window, m_dir, "vocabulary", "text-size-130", size.w);
        QMetaObject::invokeMethod(textSize, "close");
        VocabTextScale::instance().set(1.0);
        QTest::qWait(100);

        QStringList said;
        FlashcardReviewModel::pronouncer() = [&said](const QString &word, const QString &language) { said << word + "/" + language; };
        QObject *pageLoader = findNamed(s.window->contentItem(), "flashcardPage");
        ASSERT_TRUE(pageLoader);
        pageLoader->setProperty("active", true);
        QObject *review = findNamed(s.window->contentItem(), "flashcardScreen");
        ASSERT_TRUE(review);
        FlashcardReviewModel *model = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            model = review->property("review").value<FlashcardReviewModel *>();
            return model && model->loaded();
        }));
        EXPECT_EQ(model->total(), 3); // ember (never reviewed), lantern and hollow are due
        {
            // The title bar's actions: the mode toggle, then the text size.
            auto *toggle = qobject_cast<QQuickItem *>(findNamed(review, "modeToggle"));
            auto *textSizeAction = qobject_cast<QQuickItem *>(findNamed(review, "textSizeAction"));
            ASSERT_TRUE(toggle && textSizeAction);
            EXPECT_LT(toggle->mapToScene({0, 0}).x(), textSizeAction->mapToScene({0, 0}).x());
            // The progress header: the count under the bar, at its right end.
            auto *bar = qobject_cast<QQuickItem *>(findNamed(review, "progressBar"));
            auto *count = qobject_cast<QQuickItem *>(findNamed(review, "progressCount"));
            ASSERT_TRUE(bar && count);
            EXPECT_EQ(count->property("text").toString(), QStringLiteral("0 / 3"));
            const QRectF barBox = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
            const QRectF countBox = count->mapRectToScene(QRectF(0, 0, count->width(), count->height()));
            EXPECT_GE(countBox.top(), barBox.bottom());
            EXPECT_NEAR(countBox.right(), barBox.right(), 1.0);
            // The bar's track beyond the done part is the hairline, as every progress bar's (the control
            // style's is a faint accent).
            auto *track = bar->property("background").value<QQuickItem *>();
            ASSERT_TRUE(track);
            EXPECT_EQ(track->property("color").value<QColor>().rgba(), ActiveTheme::instance().theme().colors.hairline.rgba());
        }
        model->setSwipeMode(false);
        model->reveal();
        QTest::qWait(150);
        saveThemeShots(*s.window, m_dir, "flashcards", "classic-answer", size.w);
        // The review draws its own buttons; the grades read as the catalogue writes them.
        expectCatalogueCase(review, 0);
        for (int grade = 0; grade < 3; ++grade) {
            QObject *button = findNamed(review, QString("gradeButton%1").arg(grade).toLatin1().constData());
            ASSERT_TRUE(button);
            EXPECT_EQ(button->property("label").toString(), QStringList({"Again", "Good", "Easy"})[grade]);
        }

        model->grade(1);
        model->setSwipeMode(true);
        if (model->hintVisible()) { // the first visit in the swipe mode only
            QTest::qWait(150);
            saveThemeShots(*s.window, m_dir, "flashcards", "swipe-hint", size.w);
            model->dismissHint();
        }
        EXPECT_FALSE(model->hintVisible());
        model->drag(size.w * 0.2, -10, size.w - 40, size.h - 200);
        QTest::qWait(150);
        settleUntil([&] { return model->dragGrade() == 1; });
        EXPECT_EQ(model->dragGrade(), 1);
        saveThemeShots(*s.window, m_dir, "flashcards", "swipe-mid-drag", size.w);
        model->release(0, 0, size.w - 40, size.h - 200); // not far enough: snaps back
        EXPECT_EQ(model->reviewed(), 1);
        {
            // The top card follows the finger in every direction, down as well; a downward move decides nothing.
            auto *top = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "topCard"));
            ASSERT_TRUE(top);
            model->drag(0, 60, size.w - 40, size.h - 200);
            QTest::qWait(50);
            EXPECT_DOUBLE_EQ(top->y(), 60);
            EXPECT_EQ(model->dragGrade(), -1);
            model->release(0, 0, size.w - 40, size.h - 200);
            EXPECT_EQ(model->reviewed(), 1);
        }
        // The speaker says the word in its language.
        QObject *topCard = findNamed(s.window->contentItem(), "topCard");
        ASSERT_TRUE(topCard);
        auto *speaker = qobject_cast<QQuickItem *>(findNamed(topCard, "pronounceButton"));
        ASSERT_TRUE(speaker && speaker->isVisible());
        const QString word = model->card().value("word").toString();
        QTest::mouseClick(s.window, Qt::LeftButton, {}, speaker->mapToScene({speaker->width() / 2, speaker->height() / 2}).toPoint());
        ASSERT_EQ(said.size(), 1);
        EXPECT_EQ(said.first(), word + "/en-US"); // the speech locale of the word's language
        // A throw button throws the card, then grades it.
        QObject *deck = findNamed(s.window->contentItem(), "flashcardDeck");
        ASSERT_TRUE(deck);
        UiSwitches::instance().setAnimationsDisabled(false);
        QMetaObject::invokeMethod(deck, "flyOut", Q_ARG(QVariant, 0));
        EXPECT_EQ(model->reviewed(), 1); // graded when the throw ends
        EXPECT_TRUE(deck->property("busy").toBool());
        QMetaObject::invokeMethod(deck, "flyOut", Q_ARG(QVariant, 2)); // ignored while the card is in the air
        ASSERT_TRUE(waitUntil([&] { return model->reviewed() == 2; }));
        QTest::qWait(100);
        settleUntil([&] { return model->reviewed() == 2; });
        EXPECT_EQ(model->reviewed(), 2);
        EXPECT_FALSE(deck->property("busy").toBool());
        UiSwitches::instance().setAnimationsDisabled(true);
        model->grade(1);
        model->grade(2);
        ASSERT_TRUE(model->finished());
        QTest::qWait(150);
        saveThemeShots(*s.window, m_dir, "flashcards", "summary", size.w);
        EXPECT_EQ(model->summaryText().left(28), QString("Reviewed 4 \u00b7 75% remembered."));
        pageLoader->setProperty("active", false); // the page is left
        FlashcardReviewModel::pronouncer() = {};
        QTest::qWait(300); // the grades given still reach the database after the review closes
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(VocabularyViewTest, AMasteryChipsFillAndOutlineChangeTogether)
{
    // Choosing a band: the chip's fill and its outline both move over 200 ms, neither jumps.
    addWords();
    Shown s = show(kSizes[1].w, kSizes[1].h);
    ASSERT_TRUE(s.window);
    auto *words = qobject_cast<SavedWordsModel *>(findNamed(s.window->contentItem(), "savedWordsModel"));
    ASSERT_TRUE(words);
    QQuickItem *chip = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chip = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "masteryChip_1"))); }));
    QTest::qWait(250);
    const QColor hairline = chip->property("border").value<QObject *>()->property("color").value<QColor>();
    const qreal thin = chip->property("border").value<QObject *>()->property("width").toReal();
    words->tapChip(1);
    QTest::qWait(70);
    // The same chip, not one made anew for the new selection.
    ASSERT_EQ(findNamed(s.window->contentItem(), "masteryChip_1"), chip);
    QObject *border = chip->property("border").value<QObject *>();
    const QColor midway = border->property("color").value<QColor>();
    const qreal midWidth = border->property("width").toReal();
    QTest::qWait(300);
    const QColor accent = border->property("color").value<QColor>();
    EXPECT_NE(accent, hairline);
    EXPECT_NE(midway, hairline);
    EXPECT_NE(midway, accent);
    EXPECT_EQ(border->property("width").toReal(), 1.0);
    EXPECT_GT(midWidth, thin);
    EXPECT_LT(midWidth, 1.0);
}

TEST_F(VocabularyViewTest, TheRemoveDialogAsksThenRemoves)
{
    // Opening and laying out the confirmation logs nothing (its size once fed back into its own width); Cancel
    // keeps the word, Remove takes it off the list.
    MessageCollector messages;
    addWords();
    for (const Size size : {kSizes[0], kSizes[2]}) {
        Shown s = show(size.w, size.h);
        ASSERT_TRUE(s.window);
        auto *words = qobject_cast<SavedWordsModel *>(findNamed(s.window->contentItem(), "savedWordsModel"));
        ASSERT_TRUE(words);
        const int before = words->property("totalCount").toInt();
        QObject *dialog = s.root->findChild<QObject *>("removeDialog");
        ASSERT_TRUE(dialog);
        for (const char *answer : {"removeCancel", "removeConfirm"}) {
            auto *remove = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "removeWord"));
            ASSERT_TRUE(remove);
            QTest::mouseClick(s.window, Qt::LeftButton, {}, remove->mapToScene({remove->width() / 2, remove->height() / 2}).toPoint());
            ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
            QTest::qWait(100);
            auto *box = qobject_cast<QQuickItem *>(dialog->property("contentItem").value<QQuickItem *>());
            ASSERT_TRUE(box);
            EXPECT_LE(dialog->property("width").toReal(), size.w);
            // The theme's dialog: the surface colour with corners of 18 and the title in the serif face.
            auto *frame = dialog->property("background").value<QQuickItem *>();
            auto *title = dialog->property("header").value<QQuickItem *>();
            ASSERT_TRUE(frame && title);
            EXPECT_EQ(frame->property("color").value<QColor>().rgba(), ActiveTheme::instance().theme().colors.surface.rgba());
            EXPECT_DOUBLE_EQ(frame->property("radius").toReal(), 18.0);
            EXPECT_EQ(title->property("font").value<QFont>().family(), QStringLiteral("Newsreader"));
            // Its buttons stand on that surface, not on a strip of the page colour.
            auto *buttons = dialog->property("footer").value<QQuickItem *>();
            ASSERT_TRUE(buttons);
            EXPECT_FALSE(buttons->property("background").value<QQuickItem *>());
            if (QLatin1String(answer) == QLatin1String("removeCancel"))
                saveThemeShots(*s.window, m_dir, "vocabulary", "remove-dialog", size.w);
            auto *button = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), answer));
            if (!button)
                button = qobject_cast<QQuickItem *>(s.root->findChild<QObject *>(answer));
            ASSERT_TRUE(button) << answer;
            QTest::mouseClick(s.window, Qt::LeftButton, {}, button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
            ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        }
        EXPECT_TRUE(waitUntil([&] { return words->property("totalCount").toInt() == before - 1; }));
        exec("DELETE FROM saved_words");
        addWords();
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join("\n").toStdString();
}

TEST_F(VocabularyViewTest, EachWordCardIsItsOwnReaderStopAndTheActionsEndWithAGap)
{
    addWords();
    Shown s = show(kSizes[1].w, kSizes[1].h);
    ASSERT_TRUE(s.window);
    QQuickItem *content = s.window->contentItem();
    ASSERT_TRUE(waitUntil([&] { return findNamed(content, "removeWord") != nullptr; }));
    // A card is a stop of its own whose parts are read one by one, named by its word.
    QStringList labels;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("savedWordStop")) {
            EXPECT_FALSE(item->property("mergeDescendants").toBool());
            labels << item->property("label").toString();
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(content);
    EXPECT_TRUE(labels.contains("lantern")) << labels.join(",").toStdString();
    EXPECT_TRUE(labels.contains("tide")) << labels.join(",").toStdString();
    // The header's actions: text size, practice, then a 4-wide gap.
    auto *practice = qobject_cast<QQuickItem *>(findNamed(content, "practice"));
    ASSERT_TRUE(practice);
    QQuickItem *row = practice->parentItem()->parentItem();
    ASSERT_TRUE(row);
    const QList<QQuickItem *> kids = row->childItems();
    ASSERT_FALSE(kids.isEmpty());
    EXPECT_EQ(kids.last()->objectName(), QString("actionsEndGap"));
    EXPECT_EQ(kids.last()->width(), 4.0);
}

// The saved words are rebuilt on every change: a reader scrolled down the list stays where they were when a word
// is removed, and a new search starts at the top.
TEST_F(VocabularyViewTest, AScrolledWordListKeepsItsPlaceWhenAWordIsRemoved)
{
    const qint64 now = nowSecs();
    for (int i = 10; i < 40; ++i)
        addWord(QStringLiteral("word%1").arg(i), 0, std::nullopt, now - i);
    Shown s = show(420, 860);
    ASSERT_TRUE(s.window);
    auto *words = qobject_cast<SavedWordsModel *>(findNamed(s.window->contentItem(), "savedWordsModel"));
    auto *list = qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "wordList"));
    ASSERT_TRUE(words && list);
    ASSERT_TRUE(scrollListDown(list, 400));
    words->remove(words->words().last().toMap().value("id").toLongLong());
    ASSERT_TRUE(waitUntil([&] { return list->property("model").toList().size() == 29; }));
    settleAtPlace(list, 400);
    EXPECT_NEAR(listPlace(list), 400, 1);

    qobject_cast<QQuickItem *>(findNamed(s.window->contentItem(), "search"))->setProperty("text", QStringLiteral("word1"));
    ASSERT_TRUE(waitUntil([&] { return list->property("model").toList().size() == 10; }));
    QTest::qWait(100);
    EXPECT_NEAR(listPlace(list), 0, 5) << "a search is read from its top";
}
