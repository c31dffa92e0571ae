/*
 * Checks the text helpers behind spoken-word highlighting, plus voice keys and language tags, with
 * plain values and no audio. Text is split into tokens with offsets, and those tokens feed the
 * weight and start-time estimates. Alignment works on word lists alone, mapping each spoken word
 * to a displayed index.
 */
#include "features/tts/domain/tts_language.h"
#include "features/tts/domain/tts_service.h"
#include "features/tts/domain/word_timing.h"

#include <gtest/gtest.h>

namespace {

QStringList words(const QString &text)
{
    return wordTexts(tokenizeWords(text));
}

TEST(WordToolkit, TokensKeepOffsetsAndJoinApostrophes)
{
    const QList<WordToken> tokens = tokenizeWords(QStringLiteral("Don\u2019t stop"));
    ASSERT_EQ(tokens.size(), 2);
    // The end offset is exclusive: "Don’t" covers 0 to 5, the space sits at 5, and "stop" begins
    // at 6. Offsets refer to the original text, while the token text is lowercased and its curly
    // apostrophe becomes a straight one.
    EXPECT_EQ(tokens[0], (WordToken{0, 5, QStringLiteral("don't")}));
    EXPECT_EQ(tokens[1], (WordToken{6, 10, QStringLiteral("stop")}));
}

TEST(WordToolkit, ScriptsWithoutSpacesFollowTheirOwnRule)
{
    struct Case {
        QString text;
        QStringList expected;
    };
    // Japanese yields one token per character and Korean splits at spaces. Thai yields none, even
    // across a space, so callers must cope with an empty list for non-empty text.
    const QList<Case> cases = {
        {QStringLiteral("日本語です"), {"日", "本", "語", "で", "す"}},
        {QStringLiteral("สวัสดีครับ ทุกคน"), {}},
        {QStringLiteral("안녕하세요 여러분"), {"안녕하세요", "여러분"}},
        {QStringLiteral("It's 42, café!"), {"it's", "42", "café"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(words(c.text), c.expected) << c.text.toStdString();
}

TEST(WordToolkit, WeightsAndEstimatedStartsFollowPunctuation)
{
    const QString text = QStringLiteral("Hello, world. Bye");
    const QList<WordToken> tokens = tokenizeWords(text);
    EXPECT_DOUBLE_EQ(speechWeight(text, tokens), 19.0);
    // 1.9 seconds over a weight of 19 gives 0.1 per unit, and 0.05 shifts every start. "Hello,"
    // takes 7 units and "world." 9, so the starts are 0.05, 0.05 + 0.7 and 0.75 + 0.9.
    const QList<double> starts = estimateWordStarts(text, tokens, 1.9, 0.05);
    ASSERT_EQ(starts.size(), 3);
    EXPECT_NEAR(starts[0], 0.05, 1e-9);
    EXPECT_NEAR(starts[1], 0.75, 1e-9);
    EXPECT_NEAR(starts[2], 1.65, 1e-9);
    // A time before the first start still gives word 0, and a start time belongs to its own word.
    // An empty list also gives 0, so that result alone doesn't prove a word exists.
    EXPECT_EQ(wordIndexAtTime(starts, 0.0), 0);
    EXPECT_EQ(wordIndexAtTime(starts, 0.75), 1);
    EXPECT_EQ(wordIndexAtTime(starts, 9.0), 2);
    EXPECT_EQ(wordIndexAtTime({}, 1.0), 0);
    EXPECT_TRUE(estimateWordStarts(QString(), {}, 1, 0).isEmpty());
}

TEST(WordToolkit, AlignmentMatchesFillsAndRefuses)
{
    const QStringList spoken = {"a", "b", "c", "d", "e"};
    // The unmatched "c" takes index 2 because its neighbours match at 1 and 3.
    EXPECT_EQ(alignWords(spoken, {"a", "b", "x", "d", "e"}), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(alignWords({"q", "r", "s", "t", "u", "v", "w", "x", "y", "z"},
                         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
              std::nullopt);
    EXPECT_EQ(alignWords({}, {"a"}), std::nullopt);
    // A leading unmatched run is filled only when it fits the displayed words before the first match.
    EXPECT_EQ(alignWords({"p", "q", "f", "g", "h"}, {"a", "b", "c", "d", "e", "f", "g", "h"}),
              (QList<int>{-1, -1, 5, 6, 7}));
    EXPECT_EQ(alignWords({"p", "q", "c", "d", "e"}, {"a", "b", "c", "d", "e"}), (QList<int>{0, 1, 2, 3, 4}));
}

TEST(WordToolkit, LongListsUseTheGreedyMatchThatLooksEightAhead)
{
    // 600 spoken words against 500 displayed ones with `inserted` extra displayed words after the first 100.
    auto align = [](int inserted) {
        QStringList spoken, displayed;
        for (int i = 0; i < 600; ++i)
            spoken << QStringLiteral("w%1").arg(i);
        // Inserted words count towards the 500, so with five of them the displayed list ends at
        // w494.
        for (int i = 0; displayed.size() < 500; ++i) {
            if (i == 100)
                for (int k = 0; k < inserted; ++k)
                    displayed << QStringLiteral("x%1").arg(k);
            displayed << QStringLiteral("w%1").arg(i);
        }
        return alignWords(spoken, displayed);
    };
    const std::optional<QList<int>> near = align(5);
    ASSERT_TRUE(near.has_value());
    EXPECT_EQ(near->at(99), 99);
    EXPECT_EQ(near->at(100), 105);
    // Eight inserted words are past the window: nothing after them matches, and the match is too poor.
    EXPECT_EQ(align(8), std::nullopt);
}

TEST(VoiceOverride, KeyUsesTwoDecimalsAndMarksTheUtterance)
{
    TtsVoiceOverride voice{3, std::nullopt, 1.1, 0.9};
    EXPECT_EQ(voice.key(), QStringLiteral("3||1.10|0.90"));
    EXPECT_EQ(voice.toString(), QStringLiteral("TtsVoiceOverride(3||1.10|0.90)"));
    // Equality tolerates a difference that two-decimal rounding hides, in line with the key.
    EXPECT_EQ(voice, (TtsVoiceOverride{3, std::nullopt, 1.101, 0.9}));
    EXPECT_EQ(ttsUtteranceKey(QStringLiteral("Hi"), std::nullopt), QStringLiteral("Hi"));
    const QString keyed = ttsUtteranceKey(QStringLiteral("Hi"), voice);
    EXPECT_EQ(keyed.at(0), QChar(0));
    EXPECT_EQ(keyed, QChar(0) + QStringLiteral("3||1.10|0.90") + QChar(0) + QStringLiteral("Hi"));
}

TEST(LanguageTags, PrimarySameExpandNormalise)
{
    EXPECT_EQ(ttsPrimarySubtag(QStringLiteral(" EN_gb ")), QStringLiteral("en"));
    EXPECT_TRUE(ttsSameLanguage(QStringLiteral("en-US"), QStringLiteral("en-GB")));
    // Two empty tags don't count as the same language.
    EXPECT_FALSE(ttsSameLanguage(QString(), QString()));
    struct Case {
        QString in, out;
    };
    // A bare known language gains a default region, an existing region keeps its case, and an
    // unknown tag passes through.
    for (const Case &c : QList<Case>{{"", ""}, {"zh", "zh-CN"}, {"ZH", "zh-CN"}, {"zh_TW", "zh-TW"}, {"en_gb", "en-gb"},
                                     {"EN", "en-US"}, {"pt", "pt-BR"}, {"fil", "fil"}, {"xx", "xx"}})
        EXPECT_EQ(ttsExpandTag(c.in), c.out) << c.in.toStdString();
    // Tags shrink to primary subtags, blanks drop out, and the first of any duplicates keeps its
    // place.
    EXPECT_EQ(ttsNormaliseLanguages({"en-US", "", "EN", "ja_JP"}), (QStringList{"en", "ja"}));
}

} // namespace
