/*
 * Checks the helpers that turn text into speakable chunks and samples into a playable clip, each
 * called directly with literal input. The text half goes from sentence ends through merged chunks,
 * replaced characters and caps by script to the cutting of long sentences. The audio half covers
 * silence margins, pitch resampling, trimming and the WAV header. The tests share no state, so
 * they can run in any order.
 */
#include "features/tts/domain/offline_text.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString repeat(const QString &s, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(OfflineText, SentenceBoundaries)
{
    struct Case {
        const char *text;
        QStringList sentences;
    };
    const QList<Case> cases = {
        {"Mr. Smith arrived. He sat down.", {"Mr. Smith arrived.", "He sat down."}},
        {"\"Stop!\" She ran.", {"\"Stop!\"", "She ran."}},
        {"He said (quietly.') Then left.", {"He said (quietly.')", "Then left."}},
        {"Wait... Then go.", {"Wait... Then go."}},
        {"It is 5 p.m. Now go.", {"It is 5 p.m. Now go."}},
        {"It was late. and then", {"It was late. and then"}},
        {"See J. Doe. E.g. this. Fig. 3 shows it.", {"See J. Doe.", "E.g. this.", "Fig. 3 shows it."}},
        {"No. 5 won? Yes! 12 more.", {"No. 5 won?", "Yes! 12 more."}},
        // Two blanks before a lower-case word: the boundary takes the first of them.
        {"It was late.  and then", {"It was late.", "and then"}},
        // A capital before the dot that ends a longer word is no initial.
        {"I saw BBC. Then home.", {"I saw BBC.", "Then home."}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitSentencesForSynth(QString::fromUtf8(c.text)), c.sentences) << c.text;
}

TEST(OfflineText, ChunksMergeByTheirCaps)
{
    EXPECT_EQ(splitForSynth(QStringLiteral("Mr. Smith arrived. He sat down.")),
              QStringList{QStringLiteral("Mr. Smith arrived. He sat down.")});

    // Three short sentences: the limit stays the later cap while one chunk exists.
    const QString s41 = QStringLiteral("Abcd ") + repeat(QStringLiteral("abcd "), 6) + QStringLiteral("abcde.");
    // Each s41 has 5 + 30 + 6 = 41 units, so this is 3 × 41 + 2 = 125. The sentence count is
    // asserted first because a splitter that found no boundary would also yield one chunk.
    const QString joined = s41 + QLatin1Char(' ') + s41 + QLatin1Char(' ') + s41;
    ASSERT_EQ(splitSentencesForSynth(joined).size(), 3);
    EXPECT_EQ(splitForSynth(joined), QStringList{joined});

    const QString s70 = QStringLiteral("Word") + repeat(QStringLiteral(" word"), 12) + QStringLiteral(" wordy."); // 71
    // 71 + 1 + 71 = 143 units no longer fit one chunk, where the 125 above still did.
    const QStringList two = splitForSynth(s70 + QLatin1Char(' ') + s70);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0], s70);

    EXPECT_TRUE(splitForSynth(QStringLiteral("\u2605 \u2606 \u266A")).isEmpty());
}

TEST(OfflineText, SanitisingReplacesAndDrops)
{
    // Dropping the star leaves three blanks in a row, which shrink to one; the dash becomes a
    // comma but keeps the blank before it.
    EXPECT_EQ(sanitizeForSynth(QStringLiteral("\u201CDon\u2019t\u201D \u2014 wait\u2026  \u2605 ok")),
              QStringLiteral("\"Don't\" , wait... ok"));
    EXPECT_EQ(sanitizeForSynth(QStringLiteral("你好。再见！")), QStringLiteral("你好. 再见!"));
    EXPECT_EQ(sanitizeForSynth(QStringLiteral("£5 + 10% @ home #1")), QStringLiteral("£5 + 10% @ home 1"));
}

TEST(OfflineText, CapsFollowTheScript)
{
    EXPECT_EQ(ChunkCaps::forText(QStringLiteral("日本語です and more")), ChunkCaps::cjk);
    // 25 % Thai stays on the default caps.
    EXPECT_EQ(ChunkCaps::forText(QStringLiteral("สวัส") + QStringLiteral("abcdefghijkl")), ChunkCaps::defaults);
    EXPECT_EQ(ChunkCaps::forText(QStringLiteral("สวัสดี abc")), ChunkCaps::thai);
    EXPECT_EQ(ChunkCaps::forText(QString()), ChunkCaps::defaults);
}

TEST(OfflineText, LongSentencesAreCut)
{
    const QString plain = repeat(QStringLiteral("a"), 450);
    EXPECT_EQ(hardSplit(plain, ChunkCaps::defaults), QStringList{plain});

    const QString words = repeat(QStringLiteral("word "), 240).trimmed(); // 1,199
    // A piece of at most 500 units holds 100 words (499 units), so 240 words need three pieces.
    const QStringList pieces = hardSplit(words, ChunkCaps::defaults);
    ASSERT_EQ(pieces.size(), 3);
    for (const QString &p : pieces) {
        EXPECT_LE(p.size(), 500);
        EXPECT_TRUE(p.endsWith(QLatin1String("word")));
    }

    // One script without commas or blanks: cut at clusters, never inside one (e + combining acute).
    const QString clusters = QStringLiteral("x") + repeat(QStringLiteral("e\u0301"), 500);
    // The leading x puts the accents at even offsets: a cut at 500 would part the e at 499 from
    // its accent, so it has to move.
    const QStringList clusterPieces = hardSplit(clusters, ChunkCaps::defaults);
    EXPECT_EQ(clusterPieces.size(), 3);
    for (const QString &p : clusterPieces) {
        EXPECT_FALSE(p.startsWith(QChar(0x0301)));
        EXPECT_LE(p.size(), 500);
    }
    // Stepping back from offset 1 would reach 0 and give an empty piece, so the boundary moves
    // forward past the accent. In the next case it can step back to 1.
    EXPECT_EQ(graphemeBoundaryAt(QStringLiteral("e\u0301x"), 1), 2);
    EXPECT_EQ(graphemeBoundaryAt(QStringLiteral("ae\u0301x"), 2), 1);
    EXPECT_EQ(graphemeBoundaryAt(QStringLiteral("ab"), 5), 2);
}

TEST(OfflineText, ClipLayoutAndPitch)
{
    const std::vector<float> speech(2400, 0.5f); // 0.1 s at 24 kHz
    EXPECT_EQ(leadInSamples(24000, 1.0), 1200);
    EXPECT_EQ(tailGuardSamples(24000, 1.0), 2880);
    const std::vector<int16_t> clip = layoutClip(speech, 24000, 1.0, 1.0);
    // 1,200 lead-in + 2,400 speech + 2,880 tail make only 6,480 samples; silence fills the clip up
    // to half a second.
    EXPECT_EQ(clip.size(), 12000u);
    EXPECT_EQ(clip[1199], 0);
    EXPECT_EQ(clip[1200], 16384);
    // Out of range and not-a-number samples; margins at speed 1, the minimum at speed 3 (167 < 173).
    const std::vector<int16_t> odd = layoutClip(std::vector<float>{2.0f, -3.0f, std::nanf("")}, 1000, 1.0, 3.0);
    ASSERT_EQ(odd.size(), 173u);
    EXPECT_EQ(std::vector<int16_t>(odd.begin() + 50, odd.begin() + 53), (std::vector<int16_t>{32767, -32767, 32767}));
    EXPECT_EQ(std::count(odd.begin(), odd.end(), 0), 170);

    const std::vector<float> ramp = [] {
        std::vector<float> v(1000);
        for (int i = 0; i < 1000; ++i)
            v[i] = float(i);
        return v;
    }();
    // Output sample i reads the source at 1.25 × i, and the ramp's values equal their positions,
    // so the last one shows 799 × 1.25 = 998.75.
    const std::vector<float> up = resampleForPitch(ramp, 1.25);
    ASSERT_EQ(up.size(), 800u);
    EXPECT_FLOAT_EQ(up[1], 1.25f);
    EXPECT_FLOAT_EQ(up[799], 998.75f);
    EXPECT_EQ(resampleForPitch(ramp, 1.0), ramp);
}

TEST(OfflineText, TrimKeepsTwentyMillisecondsAroundTheSpeech)
{
    std::vector<float> s(1000, 0.001f);
    s[300] = 0.5f;
    s[600] = -0.5f;
    const std::span<const float> trimmed = trimEdgeSilence(s, 1000); // margin 20 samples
    // Comparing pointers shows that the result is a view into s, which must outlive it. It runs
    // from 300 - 20 = 280 through 600 + 20 = 620, both included: 341 samples.
    EXPECT_EQ(trimmed.data(), s.data() + 280);
    EXPECT_EQ(trimmed.size(), 341u);
    const std::vector<float> quiet(10, 0.0f);
    // Without any loud sample there is no speech to measure from, and the input comes back whole
    // instead of empty.
    EXPECT_EQ(trimEdgeSilence(quiet, 1000).size(), 10u);
}

TEST(OfflineText, WavHeader)
{
    const QByteArray wav = buildWav({1, -2}, 22050);
    ASSERT_EQ(wav.size(), 48);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(wav.mid(36, 4), "data");
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    EXPECT_EQ(u32(4), 40u);
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 1);
    EXPECT_EQ(u32(24), 22050u);
    EXPECT_EQ(u32(28), 44100u);
    EXPECT_EQ(u16(32), 2);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(u32(40), 4u);
    // Samples start after the 44 header bytes, so the second 16-bit one is at 46.
    EXPECT_EQ(qint16(u16(46)), -2);
}

} // namespace
