/*
 * Checks which language code, if any, the detector gives for short samples. The samples are built
 * around its order of decisions: the script comes first, then Vietnamese marks, then function
 * words, with no answer when the text is too short or two languages tie.
 */
#include "features/tts/domain/language_detection.h"

#include <gtest/gtest.h>

namespace {

// Turns a missing result into "none", so that a refusal can be compared like any code.
QString codeOf(const QString &text)
{
    const std::optional<DetectedLanguage> found = detectTextLanguage(text);
    return found ? found->code : QStringLiteral("none");
}

TEST(LanguageDetection, ScriptsDecideFirst)
{
    const QString chinese = QStringLiteral("他走进房间，看见桌子上放着一封信，心里突然紧张起来，不知道该怎么办。");
    const QString japanese = QStringLiteral("彼は部屋に入って、机の上に手紙が置いてあるのを見て、急に緊張した。");
    const QString russian = QStringLiteral("Он вошёл в комнату и увидел письмо на столе, и вдруг ему стало тревожно.");
    struct Case {
        QString text;
        QString code;
    };
    // One ї is enough to turn the Russian sample into Ukrainian, since the rest of the text is
    // unchanged.
    const QList<Case> cases = {
        {chinese, "zh"},
        {japanese, "ja"},
        {russian, "ru"},
        {russian + QStringLiteral(" ї"), "uk"},
        {QStringLiteral("안녕하세요 abcde 여러분 fghi 반갑습니다 jklmnop"), "none"}, // as much Latin as Hangul
        {QStringLiteral("สวัสดีครับ สวัสดีครับ абвгдежзий абвгдежзий"), "th"}, // equal counts: the earlier script
        {QStringLiteral("二十三个字符的中文文本二十三个字符的中文"), "none"},        // 20 code units: too short
    };
    for (const Case &c : cases)
        EXPECT_EQ(codeOf(c.text), c.code) << c.text.toStdString();
}

TEST(LanguageDetection, LatinTextByVietnameseMarksThenFunctionWords)
{
    const QString english = QStringLiteral("She said that they would have been there with their friends from the town.");
    const std::optional<DetectedLanguage> en = detectTextLanguage(english);
    ASSERT_TRUE(en.has_value());
    EXPECT_EQ(en->code, QStringLiteral("en"));
    EXPECT_NEAR(en->score, 10.0 / 14.0, 1e-9); // 10 of its 14 pieces are English function words
    const std::optional<DetectedLanguage> vi =
        detectTextLanguage(QStringLiteral("Tôi đã đi đến chợ với mẹ của tôi and the man with the dog that was there"));
    // Nine Vietnamese words are followed by nine English ones, so the marks must be weighed before
    // the function words.
    ASSERT_TRUE(vi.has_value());
    EXPECT_EQ(vi->code, QStringLiteral("vi"));
    EXPECT_GE(vi->score, 0.52);
    // Each of these words is a common English one, yet seven pieces are too few for an answer.
    EXPECT_EQ(codeOf(QStringLiteral("the and was that with his her")), QStringLiteral("none")) << "seven pieces";
    // "que" counts for Spanish, Portuguese and French alike: no clear winner.
    EXPECT_EQ(codeOf(QStringLiteral("que que que que que gato perro casa mesa silla")), QStringLiteral("none"));
    // Long enough in characters, but a single piece.
    EXPECT_EQ(codeOf(QString(30, QLatin1Char('x')) + QStringLiteral(" ")), QStringLiteral("none"));
}

TEST(LanguageDetection, OnlyTheBeginningOfALongTextCounts)
{
    // The English half has 2360 characters and the German half 2640, so English could not lead by
    // length if the whole text were counted.
    const QString english = QStringLiteral("The man and the woman that was with his dog from the town. ").repeated(40);
    const QString german = QStringLiteral("Der Mann und die Frau, die nicht mit dem Hund auf der Straße war. ").repeated(40);
    EXPECT_EQ(codeOf(english + german), QStringLiteral("en"));
}

} // namespace
