/*
 * Pins down the rules that turn chapter text into voiced dialogue, with small hand-made inputs and
 * exact expected values. The tests follow the order in which the data flows: paragraphs are cut
 * into quote and narration segments, numbered quotes get speakers from user overrides, AI replies
 * or text rules, and the speakers then get voices from a pool. Quote numbers (qid) link the
 * stages, so segmentation, attribution maps and AI replies must count quotes alike. The helpers in
 * the anonymous namespace build inputs and expected values with short defaults. No state is shared
 * between tests, so they can run in any order.
 */
#include "features/tts/domain/multi_voice/auto_cast.h"
#include "features/tts/domain/multi_voice/cast_rules.h"
#include "features/tts/domain/multi_voice/dialogue_segmenter.h"
#include "features/tts/domain/multi_voice/speaker_attributor.h"
#include "features/tts/domain/multi_voice/speaker_map.h"

#include <gtest/gtest.h>

namespace {

// `dash` turns on dash dialogue for the paragraph, and `first` is the number its first quote
// receives. Most tests here keep 0, so the expected quote numbers start at 0.
QList<DialogueSegment> seg(const QString &text, bool dash = false, int first = 0)
{
    return segmentParagraph(text, dash, first);
}

// `s` and `e` are a half-open range of QString positions that includes the quotation marks. A
// quote that runs to the end of its paragraph without a closing mark sets `open`.
DialogueSegment quote(int s, int e, int q, bool open = false)
{
    return DialogueSegment{s, e, SegmentKind::quote, q, open};
}
// Narration carries -1 as its quote number, so it can't be mistaken for quote 0.
DialogueSegment narration(int s, int e)
{
    return DialogueSegment{s, e, SegmentKind::narration, -1, false};
}

bool noSkip(const QString &) { return false; }

// The name is a QString while id and gender are plain Latin-1 literals, because some tests use
// names such as 林峰 that fromLatin1 would garble. Gender codes are "m", "f" and "u", with "u" as
// the default.
CastEntry entry(const char *id, const QString &name, const char *gender = "u", QStringList aliases = {})
{
    return CastEntry{QString::fromLatin1(id), name, aliases, QString::fromLatin1(gender)};
}

// Segments and attributes in one step. The same paragraphs go to both calls, since the segments
// hold only offsets and would point at the wrong text in any other list. With the default empty
// maps, the speakers come from the text rules alone.
ChapterAttribution attribute(const QStringList &paragraphs, const QList<CastEntry> &cast = {},
                             const QMap<int, LineAttribution> &ai = {}, const QMap<int, QString> &overrides = {})
{
    return attributeChapter(ai, cast, segmentChapter(paragraphs, noSkip), overrides, paragraphs);
}

// The name is a copy of the id, so expected voices can be compared by id, and the filter test can
// derive a label by cutting the name at the '|'.
CastableVoice voice(const char *id, const char *gender)
{
    CastableVoice v;
    v.id = QString::fromLatin1(id);
    v.gender = QString::fromLatin1(gender);
    v.name = v.id;
    return v;
}

} // namespace

TEST(DialogueSegmenter, FindsSpokenQuotesAndLeavesTermsAndElisions)
{
    const QString hello = QStringLiteral("\u201CHello,\u201D she said.");
    // The opening mark is at 0 and the closing one at 7, so the quote ends at 8, where the
    // narration starts with the space. Segments cover the paragraph without gaps or overlap.
    EXPECT_EQ(seg(hello), (QList<DialogueSegment>{quote(0, 8, 0), narration(8, int(hello.size()))}));
    // A one-word term in the middle of a sentence is narration; four words are speech.
    const QString genius = QStringLiteral("He was called \u201Cgenius\u201D by all.");
    EXPECT_EQ(seg(genius), QList<DialogueSegment>{narration(0, int(genius.size()))});
    const QString shout = QStringLiteral("He shouted \u201CGet out of here now\u201D and ran.");
    ASSERT_EQ(seg(shout).size(), 3);
    EXPECT_EQ(seg(shout)[1].kind, SegmentKind::quote);
    const QString tis = QStringLiteral("'Tis late, she thought.");
    EXPECT_EQ(seg(tis), QList<DialogueSegment>{narration(0, int(tis.size()))});
    // The possessive mark does not close the quote.
    const QString boys = QStringLiteral("'The boys' room is there,' he said.");
    ASSERT_FALSE(seg(boys).isEmpty());
    // The possessive mark sits at 9 and the real closing mark at 25, which gives the end 26.
    // Stopping at the first single quote would have cut the line after "boys".
    EXPECT_EQ(seg(boys).first(), quote(0, 26, 0));
    // Apostrophes inside words and inch marks are no openers.
    const QString inches = QStringLiteral("I don't know, it's 5\" long.");
    EXPECT_EQ(seg(inches), QList<DialogueSegment>{narration(0, int(inches.size()))});
    // Only whitespace inside the marks is narration; an ellipsis is a line.
    EXPECT_EQ(seg(QStringLiteral("\u201C \u201D")), QList<DialogueSegment>{narration(0, 3)});
    EXPECT_EQ(seg(QStringLiteral("\u201C\u2026\u201D")), QList<DialogueSegment>{quote(0, 3, 0)});
}

// A quote without a closing mark is accepted when something introduces it, here the colon. Without
// that, the whole paragraph remains narration, so one stray mark can't turn the rest of a sentence
// into speech.
TEST(DialogueSegmenter, OpenQuotesNeedALeadIn)
{
    const QString wait = QStringLiteral("She said: \u201CWait");
    // "She said: " is 10 characters long, so the quote starts at 10 and runs to the end of the
    // text with its open flag set.
    EXPECT_EQ(seg(wait), (QList<DialogueSegment>{narration(0, 10), quote(10, int(wait.size()), 0, true)}));
    const QString mid = QStringLiteral("She said \u201Cwait");
    EXPECT_EQ(seg(mid), QList<DialogueSegment>{narration(0, int(mid.size()))});
}

// Whether dashes mark speech is decided for a whole chapter, from the number of dash-led
// paragraphs and their share of all paragraphs.
TEST(DialogueSegmenter, DashDialogueNeedsThreeLeadingDashesInTwenty)
{
    QStringList chapter;
    for (int i = 0; i < 57; ++i)
        chapter << QStringLiteral("Plain narration.");
    // 57 plain paragraphs plus two dash lines make 59, which is too few dashes. A third makes 3 of
    // 60, exactly one in twenty, so the limit itself counts as a match. The third line uses a
    // hyphen with a space to show that it counts like an em dash.
    QStringList two = chapter;
    two << QStringLiteral("\u2014 Hi.") << QStringLiteral("\u2014 Hello.");
    EXPECT_FALSE(detectDashDialogue(two));
    QStringList three = two;
    three << QStringLiteral("- Yes.");
    EXPECT_EQ(three.size(), 60);
    EXPECT_TRUE(detectDashDialogue(three));
    // A hyphen directly before a letter starts no line.
    three.last() = QStringLiteral("-Yes.");
    EXPECT_FALSE(detectDashDialogue(three));

    const QString line = QStringLiteral("\u2014 Hello, \u2014 said John. \u2014 How are you?");
    // The leading dash belongs to the first quote (0 to 8). The second dash, at 9, switches to
    // narration and the third, at 22, back to speech. The space before a switching dash goes with
    // the new segment, hence the borders 8 and 21 and not 9 and 22.
    EXPECT_EQ(seg(line, true), (QList<DialogueSegment>{quote(0, 8, 0), narration(8, 21), quote(21, int(line.size()), 1)}));
    // A dash-led paragraph with paired marks goes by the marks.
    const QString paired = QStringLiteral("\u2014 \u201CHello,\u201D he said.");
    // The dash and the space after it become narration (0 to 2), and the quote starts at its own
    // mark. If the dash rule applied here, speech would start at 0.
    EXPECT_EQ(seg(paired, true).at(1), quote(2, 10, 0));
}

// Quote numbers run on through the chapter and don't restart at each paragraph. Empty and skipped
// paragraphs use up no number but keep their place in the list, so an index into the segments is
// also an index into the paragraphs.
TEST(DialogueSegmenter, ChapterNumbersQuotesAcrossParagraphs)
{
    const QStringList paragraphs = {QStringLiteral("\u201COne,\u201D he said."), QString(), QStringLiteral("\uFFFC\u201CImage\u201D"),
                                    QStringLiteral("\u201CTwo.\u201D \u201CThree.\u201D")};
    // The predicate skips paragraphs that start with U+FFFC, the object replacement character. The
    // skipped one becomes a single narration segment over its 8 characters, and the quote inside
    // it gets no number.
    const SegmentedChapter c = segmentChapter(paragraphs, [](const QString &p) { return p.startsWith(QChar(0xFFFC)); });
    EXPECT_EQ(c.quoteCount, 3);
    EXPECT_TRUE(c.paragraphs[1].isEmpty());
    EXPECT_EQ(c.paragraphs[2], QList<DialogueSegment>{narration(0, 8)});
    // Quote 0 is in the first paragraph, so this paragraph starts at 1. Index 1 is the space
    // between the two quotes, which is why quote 2 is found at index 2.
    EXPECT_EQ(c.paragraphs[3][0].qid, 1);
    EXPECT_EQ(c.paragraphs[3][2].qid, 2);
    // No two narration segments stand side by side.
    EXPECT_EQ(c.paragraphs[3].size(), 3);
}

// Ids are lower case, and a run of other characters becomes one underscore with none left at the
// ends: "Dr. Who?" gives "dr_who", not "dr__who_". Letters outside ASCII are kept, and a name with
// nothing usable falls back to a fixed word so that the id is not empty.
TEST(SpeakerAttribution, CastIdsFollowTheirRule)
{
    EXPECT_EQ(castIdFor(QStringLiteral("Zir Odud")), QStringLiteral("zir_odud"));
    EXPECT_EQ(castIdFor(QStringLiteral("Dr. Who?")), QStringLiteral("dr_who"));
    EXPECT_EQ(castIdFor(QStringLiteral("  ?! ")), QStringLiteral("character"));
    EXPECT_EQ(castIdFor(QStringLiteral("Lê Văn")), QStringLiteral("lê_văn"));
}

TEST(SpeakerAttribution, TagsNameSpeakersAndAddNewCharacters)
{
    const ChapterAttribution a = attribute({
        QStringLiteral("\u201CHello,\u201D said John Smith."),
        QStringLiteral("John Smith said: \u201CAgain.\u201D"),
        QStringLiteral("\u201CMe too,\u201D said John Smith."),
    });
    // Three tags with the same name create one cast member, whether the name follows the quote or
    // precedes it. The new member has gender "u", since the tag says nothing about it.
    ASSERT_EQ(a.newCast.size(), 1);
    EXPECT_EQ(a.newCast[0], entry("john_smith", QStringLiteral("John Smith")));
    EXPECT_EQ(a.lines.value(0).speaker, QStringLiteral("john_smith"));
    EXPECT_EQ(a.lines.value(1).speaker, QStringLiteral("john_smith"));
    EXPECT_EQ(a.lines.value(2).speaker, QStringLiteral("john_smith"));
    EXPECT_EQ(a.lineCounts.value(QStringLiteral("john_smith")), 3);
    // A known name within four words of the verb wins over a longer new one.
    EXPECT_EQ(attribute({QStringLiteral("\u201CHi,\u201D said John Smith.")}, {entry("john", QStringLiteral("John"), "m")})
                  .lines.value(0).speaker,
              QStringLiteral("john"));

    // A taken id under another written name gets the next number.
    const ChapterAttribution b = attribute({QStringLiteral("\u201CHi,\u201D said John-Smith.")},
                                           {entry("john_smith", QStringLiteral("Johnny"))});
    ASSERT_EQ(b.newCast.size(), 1);
    EXPECT_EQ(b.newCast[0].id, QStringLiteral("john_smith_2"));
    // A known name far from the verb does not count.
    const ChapterAttribution far = attribute(
        {QStringLiteral("\u201CNo.\u201D Zir Odud turned away from the window and the old man said")},
        {entry("zir_odud", QStringLiteral("Zir Odud"))});
    // `contains` is needed here and in similar checks: `value()` on a missing key returns a
    // default object, which would not show whether the quote was left without a speaker.
    EXPECT_FALSE(far.lines.contains(0));
}

// Chinese text has no spaces to count words by, so closeness is judged by contact. In the first
// sentence the name runs straight into 冷笑道; in the second, 冷冷地 stands between the name and 说道, and
// the quote gets no speaker.
TEST(SpeakerAttribution, ChineseNamesMustTouchTheVerb)
{
    const QList<CastEntry> cast = {entry("lin", QStringLiteral("林峰"), "m")};
    EXPECT_EQ(attribute({QStringLiteral("林峰冷笑道：\u201C走！\u201D")}, cast).lines.value(0).speaker, QStringLiteral("lin"));
    EXPECT_FALSE(attribute({QStringLiteral("林峰冷冷地说道：\u201C走！\u201D")}, cast).lines.contains(0));
}

// Covers quotes without a name in their tag. Two speakers in turn are assumed to alternate, a
// pronoun narrows the choice by gender, and a long stretch of narration ends the exchange.
TEST(SpeakerAttribution, TurnTakingGapsAndOpenQuotes)
{
    const QList<CastEntry> cast = {entry("john", QStringLiteral("John"), "m"), entry("mary", QStringLiteral("Mary"), "f")};
    const ChapterAttribution a = attribute({
        QStringLiteral("\u201CHi,\u201D said John."),
        QStringLiteral("\u201CHello,\u201D said Mary."),
        QStringLiteral("\u201CHow are you?\u201D"),
        QStringLiteral("\u201CFine.\u201D"),
        QStringLiteral("\u201CI think,\u201D she said."),
    }, cast);
    // After John (0) and Mary (1), the two untagged quotes continue the alternation: John takes 2
    // and Mary takes 3.
    EXPECT_EQ(a.lines.value(2).speaker, QStringLiteral("john"));
    EXPECT_EQ(a.lines.value(3).speaker, QStringLiteral("mary"));
    // "she" gives only a hint: the second-newest (John) is male, so the newest woman speaks.
    EXPECT_EQ(a.lines.value(4).speaker, QStringLiteral("mary"));

    const ChapterAttribution gap = attribute({
        QStringLiteral("\u201CHi,\u201D said John."), QStringLiteral("\u201CHello,\u201D said Mary."),
        QStringLiteral("Rain."), QStringLiteral("Rain."), QStringLiteral("Rain."), QStringLiteral("\u201CWho?\u201D"),
    }, cast);
    // Three paragraphs without speech lie between Mary's line and this one, so the turn order is
    // no longer relied on and the quote is left out of the map.
    EXPECT_FALSE(gap.lines.contains(2));

    const ChapterAttribution open = attribute({
        QStringLiteral("Mary said: \u201CListen"), QStringLiteral("\u201Cthis goes on.\u201D"),
    }, cast);
    // The first paragraph ends with its quote still open, and the next one starts with a new
    // opening mark. That is the usual way to print one speech over several paragraphs, so Mary
    // keeps the line and the turn does not pass to John.
    EXPECT_EQ(open.lines.value(1).speaker, QStringLiteral("mary"));
}

// Each quote gets its speaker from the strongest source that names one. The text contradicts the
// stronger sources on purpose: the tag on quote 0 says John and the "he" on quote 1 suggests a
// man, yet both go to Mary.
TEST(SpeakerAttribution, UserThenAiThenRules)
{
    const QList<CastEntry> cast = {entry("john", QStringLiteral("John"), "m"), entry("mary", QStringLiteral("Mary"), "f")};
    const QStringList text = {QStringLiteral("\u201CA,\u201D said John. \u201CB,\u201D he said. \u201CC.\u201D")};
    QMap<int, LineAttribution> ai{{1, LineAttribution{QStringLiteral("mary"), QStringLiteral("sad"), QStringLiteral("ai")}},
                                  {2, LineAttribution{QStringLiteral("narrator"), std::nullopt, QStringLiteral("ai")}}};
    const ChapterAttribution a = attribute(text, cast, ai, {{0, QStringLiteral("mary")}});
    EXPECT_EQ(a.lines.value(0).source, QStringLiteral("user"));
    EXPECT_EQ(a.lines.value(0).speaker, QStringLiteral("mary"));
    EXPECT_EQ(a.lines.value(1).emotion, std::optional<QString>(QStringLiteral("sad")));
    EXPECT_EQ(a.lines.value(2).speaker, QStringLiteral("narrator"));
    // Mary's count takes in one line from the user and one from the AI, so counts follow the final
    // result and not the source. Lines given to the narrator are not counted as a character's.
    EXPECT_EQ(a.lineCounts.value(QStringLiteral("mary")), 2);
    EXPECT_FALSE(a.lineCounts.contains(QStringLiteral("narrator")));
}

// One bad entry in a model's reply must not cost the good ones. The reply mixes prose, a code
// fence, three ways to write a quote number and several entries to drop. A reply that can't be
// read as a JSON object gives an empty map.
TEST(SpeakerMap, RepliesAreReadLeniently)
{
    // The chunk covers paragraphs 0 to 3 and quotes 5 to 8. Both limits filter the reply: quote 99
    // and the scene at paragraph 9 fall outside and are dropped.
    const SpeakerChunk chunk{0, 3, {5, 6, 7, 8}};
    const QList<CastEntry> known = {entry("ruz", QStringLiteral("Ruz"), "m", {QStringLiteral("The Captain")})};
    const QString reply = QStringLiteral(
        "Sure! ```json\n{\"lines\":[{\"q\":\"\u27E6Q7\u27E7\",\"s\":\"The Captain\",\"e\":\"Angry\"},"
        "{\"q\":\"Q5\",\"s\":\"ruz\",\"e\":\"Neutral\"},{\"q\":6,\"s\":\"ruz\",\"e\":\"giddy\"},"
        "{\"q\":99,\"s\":\"ruz\"},{\"q\":8,\"s\":\"nobody\"},{\"q\":1e300,\"s\":\"ruz\"},"
        "{\"q\":5,\"s\":\"ruz_2\"}],"
        "\"new_cast\":[{\"id\":\"ruz\",\"name\":\"Ruz Feng\",\"gender\":\"male\",\"age\":\"teen\"},"
        "{\"id\":\"ruz\",\"name\":\"The Captain\"}],"
        "\"scenes\":[{\"p\":1,\"setting\":\"Forest\"},{\"p\":9,\"setting\":\"rain\"},{\"p\":\"x\",\"setting\":\"rain\"},"
        "{\"p\":2,\"setting\":\"mall\"}]}\n``` hope it helps");
    const SpeakerMap map = parseSpeakerReply(reply, chunk, known);
    // The number is taken out of its ⟦Q7⟧ marker, the alias "The Captain" resolves to the known
    // member "ruz", and "Angry" is lowered to "angry".
    EXPECT_EQ(map.lines.value(7), (LineAttribution{QStringLiteral("ruz"), QStringLiteral("angry"), QStringLiteral("ai")}));
    // "giddy" is not an accepted emotion. The emotion is dropped while the line is meant to
    // survive without it.
    EXPECT_EQ(map.lines.value(6).emotion, std::nullopt);
    // The reused id went to a new member; lines naming it follow the redirect.
    ASSERT_EQ(map.cast.size(), 1);
    EXPECT_EQ(map.cast[0].id, QStringLiteral("ruz_feng"));
    // Values outside the accepted codes are blanked, not guessed: "male" becomes "u" and "teen"
    // becomes an empty age.
    EXPECT_EQ(map.cast[0].gender, QStringLiteral("u"));
    EXPECT_EQ(map.cast[0].age, QString());
    // The reply wrote "ruz" for this line, which within the reply means its own new member. Quote
    // 7 stays with the known Ruz because it was named by alias and not by the reused id.
    EXPECT_EQ(map.lines.value(5).speaker, QStringLiteral("ruz_feng"));
    EXPECT_FALSE(map.lines.contains(99));
    EXPECT_FALSE(map.lines.contains(8));
    // Of four scenes one is left. The others have a paragraph outside the chunk, a paragraph that
    // is not a number, and a setting that is not accepted.
    ASSERT_EQ(map.scenes.size(), 1);
    EXPECT_EQ(map.scenes[0], (SceneCue{1, QStringLiteral("forest"), std::nullopt}));

    EXPECT_TRUE(parseSpeakerReply(QStringLiteral("{\"lines\": ["), chunk, known).isEmpty());
    EXPECT_TRUE(parseSpeakerReply(QStringLiteral("[1, 2]"), chunk, known).isEmpty());
}

// A map must come back from its stored text unchanged, including absent emotions and a name with
// quotation marks that need escaping.
TEST(SpeakerMap, StoredFormRoundTripsAndMerges)
{
    SpeakerMap map;
    map.lines.insert(3, LineAttribution{QStringLiteral("ruz"), QStringLiteral("sad"), QStringLiteral("ai")});
    map.lines.insert(4, LineAttribution{QStringLiteral("mei"), std::nullopt, QStringLiteral("ai")});
    map.cast = {AiCastMember{QStringLiteral("ruz"), QStringLiteral("Ruz \"R\""), {QStringLiteral("Captain")}, QStringLiteral("m"), QStringLiteral("adult")},
                AiCastMember{QStringLiteral("silent"), QStringLiteral("Silent"), {}, QStringLiteral("u"), QString()}};
    map.scenes = {SceneCue{2, QStringLiteral("rain"), QStringLiteral("gloomy")}};
    map.cues = {SoundCue{1, QStringLiteral("knock")}};
    const SpeakerMap back = SpeakerMap::decode(map.encode());
    EXPECT_EQ(back.lines, map.lines);
    EXPECT_EQ(back.cast, map.cast);
    EXPECT_EQ(back.scenes, map.scenes);
    EXPECT_EQ(back.cues, map.cues);
    // A cast member counts as speaking when a line names its id. "silent" has no line, and "mei"
    // has a line but no cast entry, so "ruz" is the one left.
    EXPECT_EQ(map.speakingCast().size(), 1);
    EXPECT_TRUE(SpeakerMap::decode(QString()).isEmpty());
    // Line keys must be quote numbers. "x1" is not one, so that entry is dropped without failing
    // the rest.
    EXPECT_TRUE(SpeakerMap::decode(QStringLiteral("{\"lines\":{\"x1\":[\"a\"]}}")).lines.isEmpty());

    SpeakerMap later;
    later.lines.insert(4, LineAttribution{QStringLiteral("ruz"), std::nullopt, QStringLiteral("ai")});
    later.cast = {map.cast[0], AiCastMember{QStringLiteral("new"), QStringLiteral("New"), {}, QStringLiteral("f"), QString()}};
    const SpeakerMap merged = map.merge(later);
    EXPECT_EQ(merged.lines.value(4).speaker, QStringLiteral("ruz"));
    EXPECT_EQ(merged.cast.size(), 3);
}

// Long chapters are sent to the model in chunks with a size budget. The first twenty paragraphs
// hold one quote each and the last twenty hold none, so here a paragraph's number equals its
// quote's number.
TEST(SpeakerPrompt, ChunksAndPromptText)
{
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs << (i < 20 ? QStringLiteral("\u201CLine %1,\u201D he said. ").arg(i) + QString(300, u'x') : QString(300, u'y'));
    const SegmentedChapter chapter = segmentChapter(paragraphs, noSkip);
    const QList<SpeakerChunk> chunks = speakerChunks(paragraphs, chapter);
    // Each paragraph costs its length plus 12, so those with a quote cost 331 or 332. Eighteen
    // come to 5966 and a nineteenth would pass 6000, so twenty need a second chunk. All forty
    // would cost 12870, more than two budgets, yet no third chunk is made for the stretch without
    // quotes.
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_LT(chunks[1].firstParagraph, 20);
    qint64 cost = 0;
    for (int p = chunks[0].firstParagraph; p <= chunks[0].lastParagraph; ++p)
        cost += paragraphs[p].size() + 12;
    EXPECT_LE(cost, 6000);
    EXPECT_TRUE(speakerChunks({QStringLiteral("No quotes.")}, segmentChapter({QStringLiteral("No quotes.")}, noSkip)).isEmpty());

    const QList<CastEntry> known = {entry("ruz", QStringLiteral("Ruz"), "m"), entry("mei", QStringLiteral("Mei"), "f", {QStringLiteral("Lady")})};
    const QString plain = speakerAttributionPrompt(known, chapter, chunks[1], paragraphs, false);
    // Compared as literal text, so the key order matters as well as the content. "aliases" is left
    // out for a member who has none.
    EXPECT_TRUE(plain.contains(QStringLiteral("[{\"id\":\"ruz\",\"name\":\"Ruz\",\"gender\":\"m\"},{\"id\":\"mei\",\"name\":\"Mei\",\"aliases\":[\"Lady\"],\"gender\":\"f\"}]")));
    // One argument fills both markers because paragraph and quote numbers agree in this chapter.
    // The check also shows that a later chunk keeps the chapter's own numbering and does not
    // restart at 0, which is needed to match the reply back to its quotes.
    EXPECT_TRUE(plain.contains(QStringLiteral("\n\nChapter:\n[P%1] \u27E6Q%1\u27E7\u201CLine").arg(chunks[1].firstParagraph)));
    // The example in the prompt has to follow the same id rule that castIdFor applies to names
    // found in the text. If that rule changes, this example must change too.
    EXPECT_TRUE(plain.contains(QStringLiteral("(\"Zir Odud\" \u2192 \"zir_odud\")")));
    EXPECT_FALSE(plain.contains(QStringLiteral("scenes")));
    // With the last argument false, the rules end directly before the chapter text. With it true,
    // the scene instructions are added at that same point and a "scenes" key joins the sample
    // JSON.
    EXPECT_TRUE(plain.contains(QStringLiteral("not in the text.\n\nChapter:")));
    const QString cinematic = speakerAttributionPrompt({}, chapter, chunks[0], paragraphs, true);
    EXPECT_TRUE(cinematic.contains(QStringLiteral("reuse these ids exactly):\n[]")));
    EXPECT_TRUE(cinematic.contains(QStringLiteral("|elder\"}],\n  \"scenes\": [{\"p\"")));
    EXPECT_TRUE(cinematic.contains(QStringLiteral("not in the text.\n- \"scenes\":")));
}

// Characters with more lines choose first, so the best match goes to whoever is heard most. Voices
// are reused with a shifted pitch once there are fewer voices than characters.
TEST(AutoCast, SpreadsVoicesByGenderAndLines)
{
    const QList<CastableVoice> voices = {voice("N", "u"), voice("F1", "f"), voice("M1", "m"), voice("M2", "m")};
    const QList<CastSlot> castSlots = {CastSlot{QStringLiteral("a"), QStringLiteral("m"), 3},
                                   CastSlot{QStringLiteral("b"), QStringLiteral("m"), 9},
                                   CastSlot{QStringLiteral("c"), QStringLiteral("f"), 1}};
    const auto choices = autoCast(castSlots, QStringLiteral("N"), voices);
    // "b" has 9 lines and is served before "a" with 3, although "a" is listed first. The last
    // field of the choice is true when the voice was newly assigned.
    EXPECT_EQ(choices.value(QStringLiteral("b")), (CastChoice{QStringLiteral("M1"), 1.0, true}));
    EXPECT_EQ(choices.value(QStringLiteral("a")).voiceId, QStringLiteral("M2"));
    EXPECT_EQ(choices.value(QStringLiteral("c")).voiceId, QStringLiteral("F1"));

    // Three men on one voice.
    const QList<CastableVoice> one = {voice("N", "u"), voice("M1", "m")};
    QList<CastSlot> men;
    for (int i = 0; i < 3; ++i)
        men << CastSlot{QStringLiteral("m%1").arg(i), QStringLiteral("m"), 10 - i};
    const auto shared = autoCast(men, QStringLiteral("N"), one);
    // The first man has M1 at its natural pitch, the second is lowered and the third raised. N
    // stays with the narrator as long as a voice of the right gender exists.
    EXPECT_EQ(shared.value(QStringLiteral("m0")).pitch, 1.0);
    EXPECT_EQ(shared.value(QStringLiteral("m1")).pitch, 0.9);
    EXPECT_EQ(shared.value(QStringLiteral("m2")).pitch, 1.1);

    // Only the narrator's voice.
    QList<CastSlot> six;
    for (int i = 0; i < 6; ++i)
        six << CastSlot{QStringLiteral("c%1").arg(i), QStringLiteral("u"), 10 - i};
    const auto narrated = autoCast(six, QStringLiteral("N"), {voice("N", "u")});
    QList<double> pitches;
    for (int i = 0; i < 6; ++i)
        pitches << narrated.value(QStringLiteral("c%1").arg(i)).pitch;
    // When characters must share the narrator's voice, the pitches start at 0.9 and not at 1.0, to
    // keep the busiest ones apart from the narration. The natural pitch comes fifth, and the sixth
    // character starts the cycle again at 0.9.
    EXPECT_EQ(pitches, (QList<double>{0.9, 1.1, 0.84, 1.16, 1.0, 0.9}));
    // Without voices there is nothing to assign, so the results are an empty map and no value.
    // Callers must handle a character without a choice.
    EXPECT_TRUE(autoCast(six, QStringLiteral("N"), {}).isEmpty());
    EXPECT_EQ(unknownSpeakerVoice({}, QStringLiteral("N"), {}), std::nullopt);
}

// Casting again should disturb as little as possible. A locked choice stays even against the
// gender, an unlocked one stays if it fits, and an unlocked misfit is replaced when something
// better exists.
TEST(AutoCast, KeepsFittingLockedAndUnchangedVoices)
{
    const QList<CastableVoice> voices = {voice("N", "u"), voice("F1", "f"), voice("M1", "m")};
    CastSlot locked{QStringLiteral("l"), QStringLiteral("m"), 1, QStringLiteral("F1"), 1.2, true};
    CastSlot wrong{QStringLiteral("w"), QStringLiteral("m"), 1, QStringLiteral("F1"), 1.0, false};
    CastSlot same{QStringLiteral("s"), QStringLiteral("m"), 1, QStringLiteral("M1"), 1.0, false};
    CastSlot gone{QStringLiteral("g"), QStringLiteral("f"), 1, QStringLiteral("old"), 1.16, true};
    const auto c = autoCast({locked, wrong, same, gone}, QStringLiteral("N"), voices);
    EXPECT_EQ(c.value(QStringLiteral("l")), (CastChoice{QStringLiteral("F1"), 1.2, false}));
    EXPECT_EQ(c.value(QStringLiteral("w")).voiceId, QStringLiteral("M1"));
    EXPECT_EQ(c.value(QStringLiteral("s")), (CastChoice{QStringLiteral("M1"), 1.0, false}));
    // The voice "old" is no longer in the pool, but the pitch set for this locked character is
    // carried over.
    EXPECT_EQ(c.value(QStringLiteral("g")).pitch, 1.16);
    // With no compatible voice a mismatched one stays.
    const auto kept = autoCast({wrong}, QStringLiteral("N"), {voice("N", "u"), voice("F1", "f")});
    EXPECT_EQ(kept.value(QStringLiteral("w")), (CastChoice{QStringLiteral("F1"), 1.0, false}));
}

// Voice ids carry facts in their spelling: the prefix of a Kokoro id gives language and gender,
// and a system voice key has the form name|locale. Display names, genders and language groups are
// read from these parts.
TEST(AutoCast, NamesGendersKokoroAndEmotions)
{
    const QList<std::pair<QString, QString>> names = {
        {QStringLiteral("af_heart"), QStringLiteral("Heart \u00B7 US")},
        {QStringLiteral("bm_george"), QStringLiteral("George \u00B7 UK")},
        {QStringLiteral("jf_alpha"), QStringLiteral("Alpha")},
        {QStringLiteral("en-us-x-sfg-local|en-US"), QStringLiteral("en-US \u00B7 SFG")},
        {QStringLiteral(" Samantha |en-US"), QStringLiteral("Samantha")},
    };
    for (const auto &[key, shown] : names)
        EXPECT_EQ(castVoiceDisplayName(key), shown) << key.toStdString();
    EXPECT_EQ(normaliseGender(std::nullopt), QStringLiteral("u"));
    EXPECT_EQ(normaliseGender(QStringLiteral("Woman")), QStringLiteral("f"));
    EXPECT_EQ(normaliseGender(QStringLiteral("neutral")), QStringLiteral("u"));

    const QStringList order = {QStringLiteral("af_a"), QStringLiteral("jf_b"), QStringLiteral("jm_c"), QStringLiteral("x"), QStringLiteral("bm_d")};
    const auto japanese = kokoroCastableVoices(order, QStringLiteral("jf_b"));
    ASSERT_EQ(japanese.size(), 2);
    // The speaker index is the position in the full list handed in, not in the filtered result.
    // "jm_c" is second among the Japanese voices but has index 2 in the list, and the filtered
    // position would select another speaker.
    EXPECT_EQ(japanese[1].override.speakerIndex, 2);
    EXPECT_EQ(japanese[1].gender, QStringLiteral("m"));
    // American and British voices count as one language, so "af_a" brings in "bm_d". Without a
    // current voice, the ids with a known prefix are returned, which leaves out "x".
    EXPECT_EQ(kokoroCastableVoices(order, QStringLiteral("af_a")).size(), 2);
    EXPECT_EQ(kokoroCastableVoices(order, std::nullopt).size(), 4);

    TtsVoiceOverride v;
    v.speakerIndex = 2;
    v.rate = 1.2;
    const TtsVoiceOverride sad = withEmotion(v, QStringLiteral("sad"));
    // An emotion multiplies the rate already set, so the user's 1.2 is kept as the base. A neutral
    // emotion returns the settings unchanged.
    EXPECT_DOUBLE_EQ(sad.rate, 1.2 * 0.93);
    EXPECT_DOUBLE_EQ(sad.pitch, 0.97);
    EXPECT_EQ(withEmotion(v, QStringLiteral("neutral")), v);
}

TEST(VoicePool, SystemVoicesOfTheLanguage)
{
    auto sys = [](const char *name, const char *locale, const char *quality = "", const char *gender = "") {
        return QVariantMap{{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("locale"), QString::fromLatin1(locale)},
                           {QStringLiteral("quality"), QString::fromLatin1(quality)}, {QStringLiteral("gender"), QString::fromLatin1(gender)}};
    };
    // The fourth voice has another language and drops out, while en_GB with an underscore counts
    // as English. One local voice is too few for a cast, so the two network voices stay. Adding
    // "e" makes two local ones, and the network voices are then left out.
    const QList<QVariantMap> three = {sys("a-network", "en-US"), sys("b", "en_GB"), sys("c-network", "en-US"), sys("d", "de-DE")};
    EXPECT_EQ(systemVoicePool(three, QStringLiteral("en-US"), {}, std::nullopt).voices.size(), 3);
    QList<QVariantMap> four = three;
    four << sys("e", "en-AU");
    EXPECT_EQ(systemVoicePool(four, QStringLiteral("en"), {}, std::nullopt).voices.size(), 2);

    // Checks name filtering, order and gender in one pool. "Bad News" is removed by its full name,
    // so "Bad News Bears" must survive. Premium comes before enhanced, and enhanced before plain
    // voices.
    const QList<QVariantMap> mixed = {sys("Zed", "en-US"), sys("Bad News", "en-US"), sys("Bad News Bears", "en-US"),
                                      sys("Amy", "en-US", "enhanced", "female"), sys("Max", "en-US", "premium", "female")};
    const VoicePool pool = systemVoicePool(mixed, QStringLiteral("en-US"), {{QStringLiteral("Max|en-US"), QStringLiteral("m")}},
                                           QStringLiteral("Zed|en-US"));
    QStringList ids;
    for (const CastableVoice &v : pool.voices)
        ids << v.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("Max|en-US"), QStringLiteral("Amy|en-US"), QStringLiteral("Bad News Bears|en-US"),
                                QStringLiteral("Zed|en-US")}));
    // The voice reports "female", but the gender map passed in says "m" for its key, and the map
    // wins.
    EXPECT_EQ(pool.voices[0].gender, QStringLiteral("m"));
    EXPECT_EQ(pool.voices[0].override.deviceVoice, std::optional<QString>(QStringLiteral("Max|en-US")));
    EXPECT_FALSE(pool.offline);
    EXPECT_EQ(pool.narratorId, std::optional<QString>(QStringLiteral("Zed|en-US")));
}

// An offline model with one speaker gives a pool that holds just the narrator. A model with
// several speakers gets its pool from catalogue entries that share its checksum, meaning the same
// file with different speaker numbers.
TEST(VoicePool, OfflineModels)
{
    InstalledModel matcha;
    matcha.id = QStringLiteral("matcha-en");
    matcha.engine = TtsModelEngine::matcha;
    matcha.name = QStringLiteral("Matcha");
    const VoicePool one = offlineVoicePool(matcha, std::nullopt, {}, {});
    ASSERT_EQ(one.voices.size(), 1);
    EXPECT_EQ(one.narratorId, std::optional<QString>(QStringLiteral("matcha-en")));
    EXPECT_TRUE(one.offline);
    EXPECT_TRUE(one.narratorOnly());

    InstalledModel piper;
    piper.id = QStringLiteral("libritts-0");
    piper.voiceId = QStringLiteral("0");
    piper.language = QStringLiteral("en-US");
    piper.checksumSha256 = QStringLiteral("abc");
    auto entryOf = [](const char *voiceId, const char *language, const char *gender, const char *sum = "abc") {
        CatalogModel m;
        m.id = QStringLiteral("m") + QString::fromLatin1(voiceId);
        m.voiceId = QString::fromLatin1(voiceId);
        m.language = QString::fromLatin1(language);
        m.gender = QString::fromLatin1(gender);
        m.checksumSha256 = QString::fromLatin1(sum);
        return m;
    };
    // Two entries pass for the first call: "0", and the first "1". The second "1" repeats a
    // speaker, "2" has another language, "3" another checksum, and "x" has no speaker index.
    // "Female" and "man" are reduced to the short gender codes.
    const QList<CatalogModel> catalogue = {entryOf("0", "en-US", "Female"), entryOf("1", "en-GB", "man"),
                                           entryOf("1", "en-GB", "female"), entryOf("2", "de-DE", "f"),
                                           entryOf("3", "en-US", "m", "other"), entryOf("x", "en-US", "m")};
    auto index = [](const QString &id) -> std::optional<int> {
        bool ok = false;
        const int n = id.toInt(&ok);
        // toInt returns 0 on failure, and 0 is a valid speaker. Without the `ok` check, "x" would
        // turn into the first speaker instead of being left out.
        return ok ? std::optional<int>(n) : std::nullopt;
    };
    const VoicePool pool = offlineVoicePool(piper, std::nullopt, catalogue, index);
    ASSERT_EQ(pool.voices.size(), 2);
    EXPECT_EQ(pool.voices[0].gender, QStringLiteral("f"));
    EXPECT_EQ(pool.voices[1].gender, QStringLiteral("m"));
    piper.engine = TtsModelEngine::supertonic;
    // For this engine the language no longer limits the pool, so the German entry joins and the
    // count rises from 2 to 3.
    EXPECT_EQ(offlineVoicePool(piper, std::nullopt, catalogue, index).voices.size(), 3);
}

TEST(CastRules, PacksFiltersFactorsAndPortraits)
{
    auto model = [](const char *id, const char *sum, TtsModelEngine engine = TtsModelEngine::piper) {
        CatalogModel m;
        m.id = QString::fromLatin1(id);
        m.name = m.id;
        m.voiceId = m.id;
        m.language = QStringLiteral("en-GB");
        m.checksumSha256 = QString::fromLatin1(sum);
        m.engine = engine;
        return m;
    };
    // Models with the same checksum form one pack. The title lists up to three names and marks
    // further ones with an ellipsis, which is why a fourth model is added below.
    QList<CatalogModel> models = {model("a", "x"), model("b", "x"), model("c", "x")};
    QList<MultiVoicePack> packs = multiVoicePacksFor(models, QStringLiteral("en-GB"), QString(), {});
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(multiVoicePackTitle(packs[0]), QStringLiteral("a, b, c"));
    models << model("d", "x");
    EXPECT_EQ(multiVoicePackTitle(multiVoicePacksFor(models, QStringLiteral("en"), QString(), {})[0]), QStringLiteral("a, b, c\u2026"));
    // A pack whose checksum is passed as the third argument is left out. The next two checks show
    // that an empty language and an engine other than the supported ones also give no packs.
    EXPECT_TRUE(multiVoicePacksFor(models, QStringLiteral("en"), QStringLiteral("x"), {}).isEmpty());
    EXPECT_TRUE(multiVoicePacksFor(models, QString(), QString(), {}).isEmpty());
    QList<CatalogModel> vits = {model("a", "v", TtsModelEngine::vits), model("b", "v", TtsModelEngine::vits)};
    EXPECT_TRUE(multiVoicePacksFor(vits, QStringLiteral("en"), QString(), {}).isEmpty());
    // Installed beats recommended, then bigger wins.
    QList<CatalogModel> big;
    for (int i = 0; i < 10; ++i) {
        // qPrintable points into a temporary that ends with this statement. That is long enough,
        // because model() copies the text into a QString before it returns.
        big << model(qPrintable(QStringLiteral("r%1").arg(i)), "big");
        big.last().recommendedFor = {QStringLiteral("en")};
    }
    QList<CatalogModel> mixed = big + QList<CatalogModel>{model("s1", "small"), model("s2", "small")};
    packs = multiVoicePacksFor(mixed, QStringLiteral("en"), QString(), {QStringLiteral("s2")});
    ASSERT_EQ(packs.size(), 2);
    // The pack is represented by its installed member, "s2", and not by "s1", which comes first in
    // the list. It also outranks a recommended pack five times its size.
    EXPECT_EQ(packs[0].entry().id, QStringLiteral("s2"));

    const QList<CastableVoice> voices = {voice("Amy|en-GB", "f"), voice("Bob|en-US", "m"), voice("speaker", "u"), voice("Cy|en", "f")};
    auto gender = [](const CastableVoice &v) { return v.gender; };
    auto label = [](const CastableVoice &v) { return v.name.section(u'|', 0, 0); };
    auto ids = [](const QList<CastableVoice> &list) {
        QStringList out;
        for (const CastableVoice &v : list)
            out << v.id;
        return out;
    };
    EXPECT_EQ(filterVoices(voices, VoiceFilter{}, gender, {QStringLiteral("x")}, label), voices);
    // The filter text is trimmed and compared without regard to case. "Cy|en" has no region and
    // does not match "en-gb".
    EXPECT_EQ(ids(filterVoices(voices, VoiceFilter{QStringLiteral(" EN-gb ")}, gender, {}, label)), QStringList{QStringLiteral("Amy|en-GB")});
    // Bob is male but passes the filter for women because his id is in the list of voices to keep.
    // The result stays in the order of the input.
    EXPECT_EQ(ids(filterVoices(voices, VoiceFilter{QString(), QStringLiteral("f")}, gender, {QStringLiteral("Bob|en-US")}, label)),
              (QStringList{QStringLiteral("Amy|en-GB"), QStringLiteral("Bob|en-US"), QStringLiteral("Cy|en")}));
    // The label is just "Bob", so "US" is matched through the locale in the voice key.
    EXPECT_EQ(ids(filterVoices(voices, VoiceFilter{QString(), std::nullopt, QStringLiteral("US")}, gender, {}, label)),
              QStringList{QStringLiteral("Bob|en-US")});
    // The script subtag "Hans" is passed over to reach the region. A numeric area such as 419
    // gives an empty region.
    EXPECT_EQ(castVoiceRegion(QStringLiteral("x|zh_Hans_CN")), QStringLiteral("CN"));
    EXPECT_EQ(castVoiceRegion(QStringLiteral("x|es-419")), QString());

    // Values close to 1 snap to exactly 1, so a slider can easily return to neutral. 1.02 is still
    // inside the range, and because 1.02 - 1.0 comes out slightly above 0.02 in a double, a plain
    // comparison of that difference with 0.02 would miss it.
    EXPECT_EQ(snapVoiceFactor(1.02), 1.0);
    EXPECT_EQ(snapVoiceFactor(1.03), 1.03);
    EXPECT_EQ(formatVoiceMultiplier(2.05), QStringLiteral("2.05\u00D7"));

    PortraitHold hold;
    // The first portrait shows at once and starts a hold. Requests during the hold wait, and a
    // newer one replaces an older, so "b" never appears. release() returns true when it shows a
    // waiting portrait, and that portrait is then held in turn, which is why "d" has to wait.
    EXPECT_TRUE(hold.request(QStringLiteral("a")));
    EXPECT_FALSE(hold.request(QStringLiteral("b")));
    EXPECT_FALSE(hold.request(QStringLiteral("c")));
    EXPECT_TRUE(hold.release());
    EXPECT_EQ(hold.shown(), std::optional<QString>(QStringLiteral("c")));
    EXPECT_FALSE(hold.request(QStringLiteral("d")));
    EXPECT_FALSE(hold.request(QStringLiteral("c"))); // back to the shown one: the pending change is dropped
    EXPECT_FALSE(hold.release());
    EXPECT_EQ(hold.shown(), std::optional<QString>(QStringLiteral("c")));
    EXPECT_EQ(portraitTarget(QStringLiteral("c"), true, std::nullopt, QStringLiteral("narrator")), std::optional<QString>(QStringLiteral("c")));
    EXPECT_EQ(portraitTarget(QStringLiteral("c"), false, std::nullopt, QStringLiteral("narrator")), std::nullopt);
}

// The sample is one of the character's own lines, as near to 90 characters as possible. A
// character without lines borrows one from another speaker.
TEST(CastRules, SampleLinesPreferTheCharacterNear90)
{
    const QStringList paragraphs = {QStringLiteral("\u201CShort one.\u201D"), QString(40, u'a'), QString(95, u'b'), QString(60, u'c')};
    ChapterVoicePlan plan;
    auto q = [](int len, const char *who) {
        return QList<VoicedSegment>{VoicedSegment{0, len, SegmentKind::quote, 0, QString::fromLatin1(who), std::nullopt}};
    };
    plan.paragraphs = {q(12, "ruz"), q(40, "ruz"), q(95, "mei"), q(60, "narrator")};
    // Ruz has quotes of 12 and 40 characters, and 40 is nearer to 90. The 95-character line would
    // fit better but belongs to Mei, so the character's own lines come first. For "other" there
    // are no own lines, and the 95 wins at a distance of 5.
    EXPECT_EQ(sampleLineFor(plan, paragraphs, QStringLiteral("ruz")), std::optional<QString>(QString(40, u'a')));
    EXPECT_EQ(sampleLineFor(plan, paragraphs, QStringLiteral("other")), std::optional<QString>(QString(95, u'b')));
    plan.paragraphs = {q(12, "x")};
    EXPECT_EQ(sampleLineFor(plan, {QStringLiteral("\u201CEleven ch\u201D")}, QStringLiteral("x")), std::nullopt);
}
