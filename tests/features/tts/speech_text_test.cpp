/*
 * Exercises the text rules applied before a chapter is spoken: cutting it into paragraphs,
 * counting leading paragraphs that repeat its title, replacing or dropping characters, and
 * recognising picture lines. The tests feed literal strings to plain functions and share no state,
 * so their order does not matter.
 */
#include "features/tts/domain/speech_text.h"

#include <gtest/gtest.h>

namespace {

TEST(SpeechText, ParagraphsAreTrimmedLinesWithoutBlanks)
{
    EXPECT_EQ(splitSpeechParagraphs(QStringLiteral("  first line \n\n second  \n")),
              (QStringList{"first line", "second"}));
}

TEST(SpeechText, TitleEchoLength)
{
    struct Case {
        QString title;
        QStringList paragraphs;
        int expected;
    };
    // An ordinary sentence that matches none of the titles, so the count has to stop when it is
    // reached.
    const QString body = QStringLiteral("The rain had not stopped for three days.");
    // The first title is spread over two paragraphs and gives 2; in the second case one longer
    // paragraph contains the title and gives 1.
    const QList<Case> cases = {
        {"Chapter 12: The Return", {"Chapter 12", "The Return", body}, 2},
        {"The Return", {"Chapter 12 - The Return", body}, 1},
        {"Chapter 12", {"Chapter 12", "The Return", body}, 1},
        {"Prologue", {body, body}, 0},
        {"", {"Chapter 1", body}, 0},
        {"Chapter 1", {"Chapter 1"}, 0}, // never the last paragraph
    };
    for (const Case &c : cases)
        EXPECT_EQ(chapterTitleEchoLength(c.title, c.paragraphs), c.expected) << c.title.toStdString();
}

TEST(SpeechText, RulesRunTextRulesThenEnabledFilters)
{
    const auto textRules = [](const QString &s) { return QString(s).replace(QStringLiteral("Xu"), QStringLiteral("Shoo")); };
    // The text rule yields "*Shoo*", the first filter strips the asterisks, the disabled one is
    // passed over, the empty pattern changes nothing, and the last turns each "a" into "A".
    const TtsFilterRuleList filters = {{QStringLiteral("*"), QString(), true, {}},
                                       {QStringLiteral("Shoo"), QStringLiteral("never"), false, {}},
                                       {QString(), QStringLiteral("x"), true, {}},
                                       {QStringLiteral("a"), QStringLiteral("A"), true, {}}};
    EXPECT_EQ(applySpeechRules(QStringLiteral("*Xu* and a cat"), textRules, filters), QStringLiteral("Shoo And A cAt"));
    EXPECT_TRUE(applySpeechRules(QStringLiteral("***"), {}, filters).trimmed().isEmpty());
}

TEST(SpeechText, PictureLinesAreNotSpoken)
{
    EXPECT_TRUE(isSpeechImageLine(QStringLiteral("<img src=\"https://example.org/a.png\">")));
    EXPECT_TRUE(isSpeechImageLine(QChar(0xFFFC) + QStringLiteral("images/cover.jpg")));
    EXPECT_FALSE(isSpeechImageLine(QStringLiteral("She looked at the picture.")));
}

} // namespace
