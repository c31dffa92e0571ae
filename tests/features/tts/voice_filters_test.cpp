/*
 * Checks how catalogue voices are grouped into sections, recommended, named, counted and sized, on
 * hand-built models instead of a served catalogue. The tests build their voices through voice(),
 * change the fields the rule under test reads, and compare the ids or labels that come back, in
 * order. Several input lists stand out of the expected order, so a function that merely kept the
 * input order would fail. The tests share no state.
 */
#include "features/tts/domain/voice_filters.h"

#include <gtest/gtest.h>

namespace {

// Fills only what grouping commonly reads; speaker number, checksum and recommendations keep their
// defaults until a test sets them. The size of 50 is a middle value that tests about size
// override.
CatalogModel voice(const char *id, TtsModelEngine engine, const char *language, const char *gender = "female",
                   TtsModelQuality quality = TtsModelQuality::good)
{
    CatalogModel m;
    m.id = QString::fromUtf8(id);
    m.engine = engine;
    m.language = QString::fromUtf8(language);
    m.gender = QString::fromUtf8(gender);
    m.quality = quality;
    m.sizeMb = 50;
    return m;
}

// Reduces models to their ids in order, so one comparison checks both which voices came back and
// how they were sorted.
QStringList ids(const QList<CatalogModel> &models)
{
    QStringList out;
    for (const CatalogModel &m : models)
        out << m.id;
    return out;
}

TEST(VoiceFilters, NaturalVoicesGroupTopPicksThenLocalesByRawTag)
{
    const QList<CatalogModel> voices = {
        voice("ja-1", TtsModelEngine::kokoro, "ja-JP", "male"),
        voice("us-other", TtsModelEngine::kokoro, "en-US", "neutral"),
        voice("us-male", TtsModelEngine::kokoro, "en-US", "male"),
        voice("us-top", TtsModelEngine::kokoro, "en-US", "female", TtsModelQuality::premium),
        voice("gb-1", TtsModelEngine::kokoro, "en-GB"),
        voice("us-female", TtsModelEngine::kokoro, "en-US", "female", TtsModelQuality::high),
        voice("piper", TtsModelEngine::piper, "en-US"),
    };
    // Six Kokoro voices make four sections: the premium one in top picks, then en-GB, en-US and
    // ja-JP. The Piper voice belongs to another family and appears in none.
    const QList<VoiceSection> s = voiceSectionsFor(VoiceFamily::natural, voices);
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0].kind, VoiceSectionKind::topPicks);
    EXPECT_EQ(ids(s[0].models), QStringList{"us-top"});
    EXPECT_EQ(s[1].locale, QStringLiteral("en-GB"));
    EXPECT_EQ(s[2].locale, QStringLiteral("en-US"));
    // Inside a locale the order is female, male, then neutral, the reverse of the input. us-top is
    // not listed a second time, as the top picks already hold it.
    EXPECT_EQ(ids(s[2].models), (QStringList{"us-female", "us-male", "us-other"}));
    EXPECT_EQ(s[3].locale, QStringLiteral("ja-JP"));

    QList<CatalogModel> female;
    for (const CatalogModel &m : voices)
        if (voiceGenderMatches(VoiceGenderFilter::female, m))
            female << m;
    // The female filter drops ja-1, us-other and us-male, which empties ja-JP but leaves en-US at
    // index 2 behind the top picks and en-GB.
    EXPECT_EQ(ids(voiceSectionsFor(VoiceFamily::natural, female).at(2).models), QStringList{"us-female"});
}

TEST(VoiceFilters, LightVoicesSplitIntoQualitySinglesAndPacks)
{
    CatalogModel a1 = voice("a1", TtsModelEngine::piper, "en-US", "male"), a2 = voice("a2", TtsModelEngine::piper, "en-US"),
                 a3 = voice("a3", TtsModelEngine::piper, "en-US"), b1 = voice("b1", TtsModelEngine::vits, "de-DE");
    a1.voiceId = "0";
    a2.voiceId = "1";
    a3.voiceId = "2";
    b1.voiceId = "0";
    // A shared checksum marks voices of one archive: a1, a2 and a3 form a pack, while b1 has an
    // archive to itself.
    a1.checksumSha256 = a2.checksumSha256 = a3.checksumSha256 = "aaa";
    b1.checksumSha256 = "bbb";
    // Makes a1 larger than its siblings at 50, so the pack size expected below is the largest
    // entry, 120, and not the sum of 220.
    a1.sizeMb = 120;
    const QList<CatalogModel> voices = {voice("hi", TtsModelEngine::piper, "en-US", "male", TtsModelQuality::high),
                                        a1, b1, voice("single", TtsModelEngine::matcha, "en-US"), a2, a3};
    const QList<VoiceSection> s = voiceSectionsFor(VoiceFamily::light, voices);
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0].kind, VoiceSectionKind::bestQuality);
    EXPECT_EQ(ids(s[0].models), QStringList{"hi"});
    EXPECT_EQ(ids(s[1].models), QStringList{"single"});
    EXPECT_EQ(s[2].kind, VoiceSectionKind::varietyPack);
    // The two female voices lead although a1 comes first in the input and has the lowest speaker
    // number.
    EXPECT_EQ(ids(s[2].models), (QStringList{"a2", "a3", "a1"}));
    EXPECT_EQ(s[2].packSizeMb, 120);
    EXPECT_EQ(ids(s[3].models), QStringList{"b1"});
}

TEST(VoiceFilters, MultilingualVoicesByGenderAndSpeakerNumber)
{
    CatalogModel ten = voice("ten", TtsModelEngine::supertonic, "en"), two = voice("two", TtsModelEngine::supertonic, "en"),
                 none = voice("none", TtsModelEngine::supertonic, "en"), hex = voice("hex", TtsModelEngine::supertonic, "en", "male");
    // Speaker numbers arrive as text. Read as numbers, 2 comes before 10, where the trimmed text
    // would sort "10" first; the voice with no number leads its section.
    ten.voiceId = "10";
    two.voiceId = " 2 ";
    hex.voiceId = "0x1";
    const QList<VoiceSection> s =
        voiceSectionsFor(VoiceFamily::multilingual, {ten, two, none, hex, voice("n", TtsModelEngine::supertonic, "en", "neutral")});
    // Three genders go in and two sections come out: the neutral voice gets no section.
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(ids(s[0].models), (QStringList{"none", "two", "ten"}));
    EXPECT_EQ(s[1].gender, QStringLiteral("male"));
    // An id that is not a plain decimal number still keeps its voice listed.
    EXPECT_EQ(ids(s[1].models), QStringList{"hex"});
}

TEST(VoiceFilters, TheRecommendedVoice)
{
    // The ids rise from a to d in the order in which the voices win below, so sorting by id cannot
    // explain the first three results.
    CatalogModel vits = voice("a-vits", TtsModelEngine::vits, "en-GB");
    vits.sizeMb = 1;
    CatalogModel small = voice("b-small", TtsModelEngine::piper, "en-GB");
    small.sizeMb = 10;
    CatalogModel multi = voice("c-multi", TtsModelEngine::kokoro, "en-GB");
    multi.explicitLanguages = QStringList{"en", "fr"};
    multi.recommendedFor = {"en"};
    CatalogModel single = voice("d-single", TtsModelEngine::piper, "en-US");
    single.recommendedFor = {"en"};
    single.sizeMb = 80;
    // Equal to single in everything but the id, which leaves only the tie-break to decide.
    CatalogModel single2 = single;
    single2.id = "c-single";
    // The VITS voice is smaller and first in the list but is passed over; alone, as in the last
    // check, it yields no recommendation at all.
    EXPECT_EQ(recommendedVoiceFor("en-GB", {vits, small})->id, QStringLiteral("b-small"));
    // Being recommended for the language outweighs size: 50 MB wins over 10 MB.
    EXPECT_EQ(recommendedVoiceFor("en-GB", {vits, small, multi})->id, QStringLiteral("c-multi"));
    // A voice for one language beats a multilingual one, even though it is larger (80 against 50)
    // and speaks en-US where en-GB was asked for.
    EXPECT_EQ(recommendedVoiceFor("en-GB", {vits, small, multi, single})->id, QStringLiteral("d-single"));
    // On a full tie the lower id wins, not the first in the list.
    EXPECT_EQ(recommendedVoiceFor("en-GB", {single, single2})->id, QStringLiteral("c-single"));
    EXPECT_FALSE(recommendedVoiceFor("", {small}));
    EXPECT_FALSE(recommendedVoiceFor("en", {vits}));
}

TEST(VoiceFilters, LanguagesNamesAndFlags)
{
    const QList<CatalogModel> catalog = {voice("f", TtsModelEngine::piper, "fr-FR"), voice("p", TtsModelEngine::piper, "pt-BR"),
                                         voice("d", TtsModelEngine::piper, "de-DE"), voice("d2", TtsModelEngine::piper, "de-AT")};
    // The preferred language leads and the others follow as de, fr. de-DE and de-AT fold into one
    // entry, yet both count as voices below.
    EXPECT_EQ(catalogLanguages(catalog, "pt"), (QStringList{"pt", "de", "fr"}));
    // A preferred language that no voice speaks is not added to the list.
    EXPECT_EQ(catalogLanguages(catalog, "xx"), (QStringList{"de", "fr", "pt"}));
    EXPECT_EQ(voiceCountFor(catalog, "de"), 2);

    // Blanks and letter case are ignored in a plain language code; a tag with a region, as two
    // lines below, is not looked up but shown in capitals.
    EXPECT_EQ(ttsLanguageDisplayName(" EN"), QStringLiteral("English"));
    EXPECT_EQ(ttsLanguageDisplayName("fil"), QStringLiteral("Filipino"));
    EXPECT_EQ(ttsLanguageDisplayName("pt-BR"), QStringLiteral("PT-BR"));
    EXPECT_EQ(ttsFlagEmoji("en", "GB"), QStringLiteral("🇬🇧"));
    EXPECT_EQ(ttsFlagEmoji("en", ""), QStringLiteral("🇺🇸"));
    // 419 is a numeric area and not a country, so the flag falls back to the language's own, as it
    // does for an empty region.
    EXPECT_EQ(ttsFlagEmoji("es", "419"), QStringLiteral("🇪🇸"));
    EXPECT_EQ(ttsFlagEmoji("fil", ""), QString());
    EXPECT_EQ(ttsFlagEmoji("de", ""), QStringLiteral("🇩🇪"));
    // A language code is never read as a country: Afrikaans, Catalan and Belarusian without a region have none.
    for (const char *language : {"af", "ca", "be", "sl", "ta"})
        EXPECT_EQ(ttsFlagEmoji(language, ""), QString()) << language;
    EXPECT_EQ(ttsFlagEmoji("af", "ZA"), QStringLiteral("🇿🇦"));
    EXPECT_EQ(voiceLocaleLabel("en-US"), QStringLiteral("🇺🇸 ENGLISH · US"));
    // Without a region the label is the flag and the language's own name, with no separator.
    EXPECT_EQ(voiceLocaleLabel("ja"), QStringLiteral("🇯🇵 日本語"));
}

TEST(VoiceFilters, CharacterVoicesCountCastableSpeakersPerArchive)
{
    // withId set to false leaves the speaker number out, which a voice needs to be cast as a
    // character.
    auto speaker = [](const char *id, TtsModelEngine engine, const char *language, const char *sum, bool withId = true) {
        CatalogModel m = voice(id, engine, language);
        if (withId)
            m.voiceId = "1";
        m.checksumSha256 = QString::fromLatin1(sum);
        return m;
    };
    const QList<CatalogModel> models = {speaker("a", TtsModelEngine::piper, "en-US", "A"),
                                        speaker("b", TtsModelEngine::piper, "en-GB", "A"),
                                        speaker("c", TtsModelEngine::piper, "de-DE", "A"),
                                        speaker("m", TtsModelEngine::matcha, "en-US", "M"),
                                        speaker("v", TtsModelEngine::vits, "en-US", "V"),
                                        speaker("s", TtsModelEngine::piper, "en-US", "S", false),
                                        speaker("e", TtsModelEngine::kokoro, "en-US", "")};
    // Archive A counts its three Piper speakers. The other four leave no entry: a Matcha voice, a
    // VITS voice, one without a speaker number and one without a checksum.
    EXPECT_EQ(characterVoiceCounts(models, std::nullopt), (QHash<QString, int>{{"A", 3}}));
    // Asking for English drops the German speaker, so A falls from 3 to 2.
    EXPECT_EQ(characterVoiceCounts(models, QStringLiteral("en")), (QHash<QString, int>{{"A", 2}}));
    // An empty language is not the same as none given: it matches no voice, where nullopt counts
    // them in every language.
    EXPECT_TRUE(characterVoiceCounts(models, QString()).isEmpty());
}

TEST(VoiceFilters, SizesAndTheFirstTab)
{
    // Below 10 MB one decimal is shown, from 10 MB on a rounded whole number: 99.6 becomes 100 and
    // 133.6 becomes 134. Zero and negative sizes read "0 MB", while a single byte reads "0.0 MB".
    const struct {
        qint64 bytes;
        const char *text;
    } sizes[] = {{0, "0 MB"},
                 {-5, "0 MB"},
                 {1, "0.0 MB"},
                 {qint64(9.5 * 1048576), "9.5 MB"},
                 {10 * 1048576, "10 MB"},
                 {qint64(99.6 * 1048576), "100 MB"},
                 {qint64(100.4 * 1048576), "100 MB"},
                 {qint64(133.6 * 1048576), "134 MB"}};
    for (const auto &c : sizes)
        EXPECT_EQ(formatVoiceMb(c.bytes), QString::fromLatin1(c.text)) << c.bytes;

    InstalledModel a, b;
    // Two voices from one archive occupy the disk once, so the sum is 300 MB and not 600.
    a.checksumSha256 = b.checksumSha256 = QStringLiteral("same");
    a.sizeBytes = b.sizeBytes = 300LL * 1048576;
    EXPECT_EQ(formatVoiceMb(uniqueInstalledBytes({a, b})), QStringLiteral("300 MB"));

    const QList<CatalogModel> catalog = {voice("kokoro-a", TtsModelEngine::kokoro, "en-US"),
                                         voice("piper-en_US-amy-medium", TtsModelEngine::piper, "en-US"),
                                         voice("st", TtsModelEngine::supertonic, "en")};
    // The focus id need not be a voice's id: recommend-amy finds the Piper voice and so the light
    // tab, 1.
    EXPECT_EQ(initialVoiceTab(QStringLiteral("recommend-amy"), std::nullopt, std::nullopt, catalog, catalog), 1);
    // A focus that matches nothing gives way to the active voice, here a Kokoro one on tab 0.
    EXPECT_EQ(initialVoiceTab(QStringLiteral("missing"), QStringLiteral("kokoro-a"), std::nullopt, catalog, catalog), 0);
    EXPECT_EQ(initialVoiceTab(std::nullopt, std::nullopt, std::nullopt, catalog, catalog), 0);
    // With neither focus nor active voice the last list decides: only a Supertonic voice in it
    // gives tab 2, and an empty list gives tab 0.
    EXPECT_EQ(initialVoiceTab(std::nullopt, std::nullopt, std::nullopt, catalog, {catalog[2]}), 2);
    EXPECT_EQ(initialVoiceTab(std::nullopt, std::nullopt, QStringLiteral("ja"), catalog, {}), 0);
}

} // namespace
