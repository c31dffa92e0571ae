// The system voice picker: how voices read, sort, group and filter, and the page's model over the speech
// controller (choosing, previews through its own synthesiser) and pictured.
#include "core/state/app_scope.h"
#include "core/theme/theme_mode.h"
#include "core/storage/app_paths.h"
#include "features/tts/domain/system_synthesiser.h"
#include "features/tts/domain/voice_filters.h"
#include "features/tts/speech_service_support.h"
#include "features/tts/views/system_voice_picker_model.h"
#include "features/tts/views/system_voice_rules.h"
#include "features/tts/views/tts_links.h"
#include "features/tts/views/tts_playback.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/find_named.h"
#include "support/message_collector.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/theme_shots.h"

#include <QAccessible>
#include "support/wait_until.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

// Qt generates this function for the QML module Velmora.Tts. The window tests call it so that the
// module's types are registered before their QML is loaded. It has to stay outside the unnamed
// namespace, where it would declare a different function with no definition.
void qml_register_types_Velmora_Tts();

namespace {

// Builds a voice as the platform lists it. All four keys are present even when gender and quality
// are blank, so reading them has to treat a blank as not given. The text is taken as UTF-8 for
// names such as "Jorgé".
QVariantMap voiceMap(const char *name, const char *locale, const char *gender = "", const char *quality = "")
{
    return {{"name", QString::fromUtf8(name)}, {"locale", QString::fromUtf8(locale)}, {"gender", QString::fromUtf8(gender)},
            {"quality", QString::fromUtf8(quality)}};
}

QList<DeviceVoice> voicesOf(const QList<QVariantMap> &maps)
{
    QList<DeviceVoice> out;
    for (const QVariantMap &m : maps)
        out << DeviceVoice::fromMap(m);
    return out;
}

// Eight voices in six languages, three of them English, deliberately unsorted. They mix "en_US"
// with "en-US", a network voice, a gender given only in the name, and a language code with no
// known name. Later counts and orders in these tests depend on this list.
const QList<QVariantMap> kVoices = {
    voiceMap("en-us-x-iol-network", "en-US"), voiceMap("Samantha", "en_US", "female", "enhanced"),
    voiceMap("Daniel", "en-GB"),             voiceMap("Anna", "de-DE"),
    voiceMap("Kyoko", "ja-JP"),              voiceMap("Monica female", "es-ES"),
    voiceMap("Yuna", "ko-KR"),               voiceMap("Xx", "xq-QQ"),
};

} // namespace

TEST(SystemVoiceRules, VoicesReadTheirLanguageRegionGenderAndQuality)
{
    // The locale is padded, in mixed case and uses an underscore, yet reads as "en" and "US"; the
    // trailing "-x" is ignored.
    const DeviceVoice v = DeviceVoice::fromMap(voiceMap("en-us-x-iol-network", " EN_us-x "));
    EXPECT_EQ(v.languageCode(), QStringLiteral("en"));
    EXPECT_EQ(v.regionCode(), QStringLiteral("US"));
    EXPECT_FALSE(v.gender) << "a blank gender is none";
    EXPECT_TRUE(v.isNetwork());
    EXPECT_EQ(v.displayName(), QStringLiteral("IOL"));
    EXPECT_EQ(DeviceVoice::fromMap(voiceMap("Microsoft Aria Online (Natural)", "en-US")).displayName(),
              QStringLiteral("Microsoft Aria Online (Natural)"));
    // Besides the "-network" ending, "#network" in the name also marks a network voice.
    EXPECT_TRUE(DeviceVoice::fromMap(voiceMap("a#network", "en")).isNetwork());
    EXPECT_TRUE(DeviceVoice::fromMap(voiceMap("Zoe premium", "en")).isEnhanced());
    EXPECT_FALSE(DeviceVoice::fromMap(voiceMap("Premium Zoe", "en")).isEnhanced()) << "the name is matched as written";
    // The reported gender is trimmed and put in lower case before it is compared or shown.
    EXPECT_EQ(DeviceVoice::fromMap(voiceMap("Jorge", "es", " Female ")).gender, std::optional<QString>("female"));
    EXPECT_EQ(DeviceVoice::fromMap(voiceMap("Jorge", "es", " Female ")).resolvedGender(), std::optional<QString>("female"));
    // One voice is its name and locale: a second listing that reports another gender or quality is the same voice.
    EXPECT_EQ(DeviceVoice::fromMap(voiceMap("Jorge", "es", "male", "enhanced")), DeviceVoice::fromMap(voiceMap("Jorge", "es")));
    // The locale is part of the identity, so the same name under "es" and "es-MX" is two voices.
    EXPECT_NE(DeviceVoice::fromMap(voiceMap("Jorge", "es")), DeviceVoice::fromMap(voiceMap("Jorge", "es-MX")));
    EXPECT_NE(DeviceVoice::fromMap(voiceMap("Jorge", "es")), DeviceVoice::fromMap(voiceMap("Jorgé", "es")));
    // Readable names: the voice's own part of an identifier, a bare locale as its language and region.
    const QList<std::tuple<QString, QString, QString>> names{
        {"en-us-x-sfg-local", "en-US", "SFG"},
        {"en-us-x-iom#male_1-local", "en-US", "Male 1"},
        {"de-de-x-deb#female-network", "de-DE", "Female"},
        {"en-US-language", "en-US", "English (US)"},
        {"ja_JP", "ja-JP", QStringLiteral("日本語 (JP)")},
        {"com.apple.voice.premium.en-GB.Narrator", "en-GB", "Narrator"},
        {"com.apple.ttsbundle.siri_Narrator_en-US_compact", "en-US", "Narrator (Siri)"},
        {"  Microsoft Example Desktop ", "en-US", "Microsoft Example Desktop"},
        {"English (America)+Andy", "en-US", "English (America)+Andy"},
    };
    // For example, "en-us-x-iom#male_1-local" loses its "-local" ending, keeps what follows the
    // "#" and becomes "Male 1". Names that are not identifiers are only trimmed, so the two
    // desktop-style names at the end stay readable as they are.
    for (const auto &[name, locale, shown] : names)
        EXPECT_EQ(DeviceVoice::fromMap({{"name", name}, {"locale", locale}}).displayName(), shown) << name.toStdString();
    EXPECT_TRUE(DeviceVoice::fromMap(voiceMap("Zoe", "en", "", "premium")).isEnhanced());
    // Without a reported gender the name decides. "female" contains "male", so the test for the
    // longer word has to win here.
    EXPECT_EQ(DeviceVoice::fromMap(voiceMap("Monica female", "es")).resolvedGender(), std::optional<QString>("female"));
    EXPECT_EQ(DeviceVoice::fromMap(voiceMap("Jorge male", "es")).resolvedGender(), std::optional<QString>("male"));
    EXPECT_EQ(DeviceVoice::fromMap(voiceMap("Jorge", "es", "male")).resolvedGender(), std::optional<QString>("male"));
    // A reported value other than male or female gives no gender, and nothing in this name
    // supplies one.
    EXPECT_FALSE(DeviceVoice::fromMap(voiceMap("Jorge", "es", "neutral")).resolvedGender());
    // The user's tag wins, "u" hides the badge even for a name saying female.
    const DeviceVoice monica = DeviceVoice::fromMap(voiceMap("Monica female", "es-ES"));
    EXPECT_FALSE(SystemVoiceRules::genderBadge(monica, {{monica.key(), "u"}}));
    EXPECT_EQ(SystemVoiceRules::genderBadge(monica, {{monica.key(), "m"}}), std::optional<QString>("male"));
    // A tag that is neither "m", "f" nor "u" is passed over, and the gender found in the name
    // shows.
    EXPECT_EQ(SystemVoiceRules::genderBadge(monica, {{monica.key(), "x"}}), std::optional<QString>("female"));
    // The rate is half the speed, held between 0.1 and 1.5: speed 0.1 would give 0.05 and is
    // raised to 0.1, speed 4.0 would give 2.0 and is cut to 1.5.
    for (const auto &[speed, rate] : QList<std::pair<double, double>>{{1.0, 0.5}, {3.0, 1.5}, {0.1, 0.1}, {4.0, 1.5}})
        EXPECT_DOUBLE_EQ(SystemVoiceRules::previewRate(speed), rate) << speed;
    EXPECT_EQ(ttsPreviewText("en"), QStringLiteral("The evening was quiet, and the story unfolded page after page."));
    // A language without a sentence of its own falls back to the English one.
    EXPECT_EQ(ttsPreviewText("xq"), ttsPreviewText("en"));
    // Looked up whole and in lower case; Malay shares the Indonesian sentence.
    EXPECT_EQ(ttsPreviewText("FR"), QStringLiteral("La soir\u00E9e \u00E9tait calme, et l\u2019histoire se d\u00E9roulait page apr\u00E8s page."));
    // The lookup does not cut off a region, so "de-DE" gets the English sentence. Callers have to
    // pass the bare language code.
    EXPECT_EQ(ttsPreviewText("de-DE"), ttsPreviewText("en"));
    EXPECT_EQ(ttsPreviewText("ms"), ttsPreviewText("id"));
    // U+200C, the zero-width non-joiner, belongs to Persian spelling and is invisible in an
    // editor; this check notices if it gets lost.
    EXPECT_TRUE(ttsPreviewText("fa").contains(QChar(0x200C)));
}

// The speech settings name the chosen voice by flag, readable name and language, never by its raw key.
TEST(SystemVoiceRules, TheChosenVoiceReadsAsFlagNameAndLanguage)
{
    const QString us = ttsFlagEmoji("en", "US");
    // The expected lines below are built with the same flag function, so an empty flag would match
    // on both sides and go unnoticed.
    ASSERT_FALSE(us.isEmpty());
    // A key is the name and the locale joined by "|". The last case has no "|", so no locale can
    // be read from it and it counts as the system default.
    const QList<std::pair<QString, QString>> cases{
        {"en-us-x-iol-network|en_US", us + " " + prettifyVoiceName("en-us-x-iol-network", "en") + " \u00B7 English"},
        {"Anna|de-DE", ttsFlagEmoji("de", "DE") + " Anna \u00B7 Deutsch"},
        {"", "System default"},
        {"no-locale-given", "System default"},
    };
    for (const auto &[key, line] : cases)
        EXPECT_EQ(SystemVoiceRules::voiceLine(key), line) << key.toStdString();
}

TEST(SystemVoiceRules, LanguagesStartWithTheChosenVoiceThenTheAppsThenByNativeName)
{
    QList<DeviceVoice> voices = voicesOf(kVoices);
    // The filters and the language order below work on this sorted list, and keep its order for
    // whatever they do not move.
    SystemVoiceRules::sortVoices(voices);
    // Deutsch, English (GB before US), Español, then the unknown code by its upper-cased name, then the
    // non-Latin names after the Latin ones.
    QStringList order;
    for (const DeviceVoice &v : voices)
        order << v.name;
    EXPECT_EQ(order, QStringList({"Anna", "Daniel", "en-us-x-iol-network", "Samantha", "Monica female", "Xx", "Kyoko", "Yuna"}));
    // The last three arguments each pull one language to the front, in that order: the chosen
    // voice's, the app's, then the system's. A blank one pulls nothing. The rest keep the order of
    // the sorted voices, so with "ja" and "en_US" Japanese and English come before German.
    EXPECT_EQ(SystemVoiceRules::orderedLanguages(voices, "de-DE", "", "en_US"),
              QStringList({"de", "en", "es", "xq", "ja", "ko"}));
    EXPECT_EQ(SystemVoiceRules::orderedLanguages(voices, "", "ja", "en_US"), QStringList({"ja", "en", "de", "es", "xq", "ko"}));
    EXPECT_EQ(SystemVoiceRules::orderedLanguages(voices, "", "", "es-ES").first(), QStringLiteral("es"));

    auto names = [](const QList<DeviceVoice> &list) {
        QStringList out;
        for (const DeviceVoice &v : list)
            out << v.name;
        return out;
    };
    EXPECT_EQ(names(SystemVoiceRules::filtered(voices, " NETWORK ", "")), QStringList({"en-us-x-iol-network"}))
        << "the raw name finds what the display name drops";
    // The query is also compared with the language's own name, in any case, which is how "deutsch"
    // finds Anna.
    EXPECT_EQ(names(SystemVoiceRules::filtered(voices, "deutsch", "")), QStringList({"Anna"}));
    EXPECT_EQ(names(SystemVoiceRules::filtered(voices, "", "en")).size(), 3);
    // Query and language must both match: Anna exists, but she is a German voice.
    EXPECT_TRUE(SystemVoiceRules::filtered(voices, "anna", "en").isEmpty());
}

namespace {

// Stands in for the platform synthesiser and writes the calls it gets, in order, into a list owned
// by the test, which must outlive it. Pitch and progress reporting are not written down, so the
// expected sequences leave them out.
class FakeSynthesiser final : public SystemSynthesiser
{
public:
    explicit FakeSynthesiser(QStringList *calls) : m_calls(calls) {}
    void speak(const QString &text) override { *m_calls << "speak:" + text; }
    // The cancel goes out from inside this call, so the picker hears it while it is still busy
    // switching samples. It is sent only if the test has set speaking.
    void stop() override
    {
        *m_calls << "stop";
        if (speaking)
            emit cancelled();
    }
    void setLanguage(const QString &tag) override { *m_calls << "language:" + tag; }
    void setVoice(const QString &name, const QString &locale) override { *m_calls << "voice:" + name + "|" + locale; }
    void setPitch(double) override {}
    void setRate(double rate) override { *m_calls << "rate:" + QString::number(rate); }
    void setProgressReporting(bool) override {}
    // Returns no voices: the picker's list comes from the speech engine, and this object serves
    // only for samples.
    QCoro::Task<QList<QVariantMap>> voices() override { co_return QList<QVariantMap>(); }
    // Set by the tests, not by speak(), so that each test decides whether a stop reports a cancel.
    bool speaking = false;
    void finish() { emit completed(); }

private:
    QStringList *m_calls;
};

// Adds to the wired speech service a playback object, a call list and a way to give a picker model
// its fake synthesiser. A test starts a chapter with bindVoices() to get an engine, then calls
// prepare() on its model and load().
class SystemVoicePickerTest : public WiredSpeechTest
{
protected:
    std::unique_ptr<TtsPlayback> playback;
    QStringList calls;
    FakeSynthesiser *synth = nullptr;

    void SetUp() override
    {
        // The list is static and is filled before the base set-up, so that engines made from then
        // on report these voices. TearDown empties it again for the tests of other fixtures.
        FakeEngine::defaultVoices = kVoices;
        WiredSpeechTest::SetUp();
        // Has to follow the base set-up, which provides the service whose notifier it wraps.
        playback = std::make_unique<TtsPlayback>(&service->notifier());
    }
    void TearDown() override
    {
        WiredSpeechTest::TearDown();
        FakeEngine::defaultVoices.clear();
    }
    void prepare(SystemVoicePickerModel &model)
    {
        // The model owns the synthesiser it gets; synth is a bare pointer to the same object. It
        // stays null until the model first asks for one, and is valid only while the model keeps
        // it.
        model.setSynthesiserFactory([this]() -> QCoro::Task<std::unique_ptr<SystemSynthesiser>> {
            auto made = std::make_unique<FakeSynthesiser>(&calls);
            synth = made.get();
            co_return std::unique_ptr<SystemSynthesiser>(std::move(made));
        });
        model.setAppLanguages(QString(), QStringLiteral("en_US"));
        model.setPlayback(playback.get());
    }
    // The engine comes into being when a chapter is started, so a short text is started and the
    // clock pumped until the engine is there. The chapter is left playing, which the preview test
    // relies on.
    void bindVoices()
    {
        TtsNotifier::StartArgs args;
        args.novelKey = QStringLiteral("local:x");
        args.text = QStringLiteral("A paragraph to read.");
        service->notifier().startChapter(args);
        ASSERT_TRUE(pumpUntil(*clock, [&] { return engine != nullptr; }));
    }
};

// Reduces the rows to one word each, the key for a voice and the kind for anything else, so that a
// whole list can be compared at once.
QStringList kinds(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &r : rows) {
        const QVariantMap m = r.toMap();
        out << (m.value("kind") == "voice" ? m.value("key").toString() : m.value("kind").toString());
    }
    return out;
}

} // namespace

TEST_F(SystemVoicePickerTest, SectionsChipsChoosingAndPreviews)
{
    bindVoices();
    SystemVoicePickerModel model;
    prepare(model);
    // The status is already "loading" before load() is called, so the page has something to show
    // from its first frame.
    EXPECT_EQ(model.status(), QStringLiteral("loading"));
    model.load();
    ASSERT_TRUE(pumpUntil(*clock, [&] { return model.status() != "loading"; }));
    ASSERT_EQ(model.status(), QStringLiteral("ready"));
    // No chosen voice: the app's language first.
    const QStringList rows = kinds(model.rows());
    ASSERT_GE(rows.size(), 4);
    // The default row leads, then a header and the voices of the first language. Within English,
    // GB sorts before US, and the US voices go by name.
    EXPECT_EQ(rows.mid(0, 5), QStringList({"default", "header", "Daniel|en-GB", "en-us-x-iol-network|en-US", "Samantha|en_US"}));
    EXPECT_TRUE(model.rows().first().toMap().value("selected").toBool());
    // One badge comes from the gender and one from the quality, in that order; the network voice
    // below gets "Online" instead.
    EXPECT_EQ(model.rows().at(4).toMap().value("badges").toStringList(), QStringList({"Female", "Enhanced"}));
    EXPECT_EQ(model.rows().at(3).toMap().value("badges").toStringList(), QStringList({"Online"}));

    // The chips count every voice whatever the search; a query and a chip together can leave none.
    model.setQuery(QStringLiteral("anna"));
    // Six languages and a leading chip for all of them make seven, although the query "anna" is
    // set. The chip at index 1 is English, with its three voices.
    EXPECT_EQ(model.chips().size(), 7);
    EXPECT_EQ(model.chips().at(1).toMap().value("count").toInt(), 3);
    model.setLanguageFilter(QStringLiteral("en"));
    // The default row disappears too, which lets the page tell that nothing was found.
    EXPECT_TRUE(model.rows().isEmpty());
    model.setQuery(QString());
    // The default row, one header and three English voices.
    EXPECT_EQ(kinds(model.rows()).size(), 5);
    model.setLanguageFilter(QString());

    // Choosing a German voice sets the language from its locale and puts German first.
    model.choose(QStringLiteral("Anna|de-DE"));
    // The choice passes through the speech controller and arrives later, so the test pumps until
    // the playback reports it.
    ASSERT_TRUE(pumpUntil(*clock, [&] { return playback->voiceName() == "Anna|de-DE"; }));
    EXPECT_EQ(playback->language(), QStringLiteral("de-DE"));
    EXPECT_EQ(kinds(model.rows()).mid(0, 3), QStringList({"default", "header", "Anna|de-DE"}));
    EXPECT_TRUE(model.rows().at(2).toMap().value("selected").toBool());
    // The chips follow the order of the sections, so German now takes the place after the chip for
    // all languages.
    EXPECT_EQ(model.chips().at(1).toMap().value("language").toString(), QStringLiteral("de"));
    model.choose(QStringLiteral("Samantha|en_US"));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return playback->voiceName() == "Samantha|en_US"; }));
    EXPECT_EQ(playback->language(), QStringLiteral("en-US")) << "\"_\" becomes \"-\"";
    model.chooseDefault();
    ASSERT_TRUE(pumpUntil(*clock, [&] { return playback->voiceName().isEmpty(); }));
    EXPECT_EQ(playback->language(), QStringLiteral("en-US")) << "the default keeps the language";

    // A preview pauses the chapter, speaks through the picker's own synthesiser at half the speed's rate.
    ASSERT_EQ(playback->status(), QStringLiteral("playing"));
    model.preview(QStringLiteral("Anna|de-DE"));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return !model.previewKey().isEmpty(); })) << calls.join(',').toStdString() << " " << playback->status().toStdString();
    EXPECT_EQ(playback->status(), QStringLiteral("paused"));
    // The factory has run by now; the lines below use the pointer directly.
    ASSERT_TRUE(synth);
    // The whole sequence is compared. An earlier sample is stopped first, and language, voice and
    // rate are in place before speaking begins. The playback speed of 1.0 gives the rate 0.5.
    EXPECT_EQ(calls, QStringList({"stop", "language:de-DE", "voice:Anna|de-DE", "rate:0.5",
                                  "speak:" + ttsPreviewText("de")}));
    // Another voice switches the sample (its own stop does not end the new one); the same one stops it.
    synth->speaking = true;
    model.preview(QStringLiteral("Kyoko|ja-JP"));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return model.previewKey() == "Kyoko|ja-JP"; }));
    // Lets queued events run: a cancel of the first sample that arrives late must not clear the
    // mark of the second.
    settleEvents();
    settleUntil([&] { return model.previewKey() == QStringLiteral("Kyoko|ja-JP"); });
    EXPECT_EQ(model.previewKey(), QStringLiteral("Kyoko|ja-JP"));
    model.preview(QStringLiteral("Kyoko|ja-JP"));
    // Asking for the same voice again clears the mark at once, with no need to pump.
    EXPECT_TRUE(model.previewKey().isEmpty());
    synth->speaking = false;
    // A sample that ends by itself clears its mark.
    model.preview(QStringLiteral("Daniel|en-GB"));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return !model.previewKey().isEmpty(); }));
    // Sends the completed signal, as when the sentence has been read to its end.
    synth->finish();
    EXPECT_TRUE(model.previewKey().isEmpty());
}

TEST_F(SystemVoicePickerTest, AnEngineWithoutVoicesShowsTheEmptyState)
{
    // SetUp has already filled the list. It is emptied here for the engine about to be made, and
    // that engine's own copy is emptied after bindVoices().
    FakeEngine::defaultVoices.clear();
    bindVoices();
    engine->voices.clear();
    SystemVoicePickerModel model;
    prepare(model);
    model.load();
    ASSERT_TRUE(pumpUntil(*clock, [&] { return model.status() != "loading"; }));
    EXPECT_EQ(model.status(), QStringLiteral("empty"));
    // Without voices even the row for the system default is left out.
    EXPECT_TRUE(model.rows().isEmpty());
}

// A language chip off is on the raised surface with a hairline border; its whole box (fill, border colour and
// border width) follows the choice over 120 ms.
TEST_F(SystemVoicePickerTest, TheLanguageChipsFollowTheChoiceOverTheirStyleTime)
{
    registerDesignSystemQml();
    qml_register_types_Velmora_Tts();
    // The switch is shared by the whole process. This test needs real animations and turns them
    // off again at its end.
    UiSwitches::instance().setAnimationsDisabled(false);
    bindVoices();
    // Ownership moves to the scope, where the page finds the playback. The fixture's pointer is
    // null from here on.
    scope.scope().set<TtsPlayback>(std::move(playback));
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    // The window repeats the theme's raised colour as a property of its own, so that the test can
    // compare it from C++.
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Tts
ApplicationWindow { visible: true; width: 800; height: 820; property color raised: AppColors.surfaceRaised
    SystemVoicePickerScreen { anchors.fill: parent } }
)", QUrl(QStringLiteral("qrc:/test/PickerWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    auto *model = qobject_cast<SystemVoicePickerModel *>(findNamed(window->contentItem(), "systemVoicePickerModel"));
    ASSERT_TRUE(model);
    // The page loads its voices by itself; the test only pumps until they are there.
    ASSERT_TRUE(pumpUntil(*clock, [&] { return model->status() == "ready"; })) << model->status().toStdString();
    QQuickItem *chip = nullptr;
    // The assignment inside the condition keeps the chip that was found, since it may take a few
    // turns to appear.
    ASSERT_TRUE(waitUntil([&] { return (chip = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "systemVoiceChip_en"))); }));
    EXPECT_EQ(chip->property("color").value<QColor>(), root->property("raised").value<QColor>());
    // Chosen and back: the chip stays the same item (made again, it would jump to its new look) and its
    // Behaviors play (a Behavior makes its animation on its first change).
    const QPointer<QQuickItem> same(chip);
    model->setProperty("languageFilter", QStringLiteral("en"));
    // Longer than the 120 ms of the style, so the change has run its course before the next one
    // starts.
    QTest::qWait(250);
    model->setProperty("languageFilter", QString());
    QTest::qWait(250);
    // A QPointer turns null when its object is destroyed, so a chip that was replaced is noticed
    // here before it is used again.
    ASSERT_TRUE(same);
    EXPECT_EQ(qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "systemVoiceChip_en")), same.data());
    QStringList made;
    // The fill's Behavior is a child of the chip, while those on the border's colour and width
    // belong to the border object, so both sets of children are searched.
    QObjectList behaviors = chip->children();
    if (QObject *border = chip->property("border").value<QObject *>())
        behaviors += border->children();
    for (QObject *behavior : behaviors) {
        // Children of other kinds give null and are passed over, as is a Behavior that has not
        // made its animation.
        QObject *animation = behavior->inherits("QQuickBehavior") ? behavior->property("animation").value<QObject *>() : nullptr;
        if (animation)
            made << QString::fromLatin1(animation->metaObject()->className()) + QLatin1Char('/')
                        + QString::number(animation->property("duration").toInt());
    }
    // The order of the children is not part of what is tested.
    made.sort();
    // Two colour animations, for the fill and the border, and one number animation for the
    // border's width, at 120 ms each.
    EXPECT_EQ(made.join(' ').toStdString(), "QQuickColorAnimation/120 QQuickColorAnimation/120 QQuickNumberAnimation/120");
    UiSwitches::instance().setAnimationsDisabled(true);
}

TEST_F(SystemVoicePickerTest, ThePagePictured)
{
    registerDesignSystemQml();
    qml_register_types_Velmora_Tts();
    // Pictures must show the final look and not a moment in between.
    UiSwitches::instance().setAnimationsDisabled(true);
    bindVoices();
    scope.scope().set<TtsPlayback>(std::move(playback));
    // Collects messages from before the QML is loaded, so that the check on the last line covers
    // loading as well as use.
    MessageCollector messages;
    const QString dir = shotDirectory("VELMORA_PLAYER_SHOTS", "player_shots");
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Tts
ApplicationWindow { visible: true; width: 800; height: 820; property color accent: AppColors.accent
    SystemVoicePickerScreen { anchors.fill: parent } }
)", QUrl(QStringLiteral("qrc:/test/PickerWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    auto *model = qobject_cast<SystemVoicePickerModel *>(findNamed(window->contentItem(), "systemVoicePickerModel"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(pumpUntil(*clock, [&] { return model->status() == "ready"; })) << model->status().toStdString();
    model->choose(QStringLiteral("Samantha|en_US"));
    // The fixture's playback was moved into the scope, so it is reached through the instance.
    ASSERT_TRUE(pumpUntil(*clock, [&] { return TtsPlayback::instance().voiceName() == "Samantha|en_US"; }));
    // The list shows the rows through the picker's row model: the chosen voice's row, marked.
    QObject *samantha = nullptr;
    // Rows are named after the voice's key, and the row appears some time after the choice.
    ASSERT_TRUE(waitUntil([&] { return (samantha = findNamed(window->contentItem(), "systemVoice_Samantha|en_US")); }));
    EXPECT_TRUE(waitUntil([&] { return samantha->property("row").toMap().value("selected").toBool(); }));
    // Walked by a screen reader, every row is a stop: a voice keeps its choice and its sample button as stops of
    // their own; a language header, the default row and the closing hint read as one, and the default row's stop
    // chooses the default.
    const auto stop = [&](const char *name) -> QAccessibleInterface * {
        auto *inner = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name));
        // Climbs from the named item to the nearest enclosing stop. The class name is compared by
        // its start because QML adds a suffix of its own to the names of its types.
        for (QQuickItem *up = inner; up; up = up->parentItem())
            if (QByteArray(up->metaObject()->className()).startsWith("ScreenReaderWalkStop"))
                return QAccessible::queryAccessibleInterface(up);
        // A missing stop fails the test and gives null, which the callers assert on before use.
        ADD_FAILURE() << "no stop around " << name;
        return nullptr;
    };
    // Gathers the names of all descendants with the given role, depth first; NoRole takes every
    // one. A lambda cannot name itself, so it is passed in as its own first argument. A null node
    // gives an empty list.
    const auto inner = [](auto &&self, QAccessibleInterface *node, QAccessible::Role role) -> QStringList {
        QStringList out;
        for (int i = 0; node && i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            if (child && (role == QAccessible::NoRole || child->role() == role))
                out << child->text(QAccessible::Name);
            out << self(self, child, role);
        }
        return out;
    };
    QAccessibleInterface *voiceStop = stop("systemVoice_Samantha|en_US");
    ASSERT_TRUE(voiceStop);
    EXPECT_EQ(voiceStop->role(), QAccessible::Grouping);
    // The preview is the one button inside the row, and the voice's name is found among the other
    // children.
    EXPECT_EQ(inner(inner, voiceStop, QAccessible::Button), QStringList{QStringLiteral("Preview")});
    EXPECT_TRUE(inner(inner, voiceStop, QAccessible::NoRole).contains(QStringLiteral("Samantha")));
    QAccessibleInterface *headerStop = stop("systemVoiceHeader");
    QAccessibleInterface *defaultStop = stop("systemVoiceDefault");
    ASSERT_TRUE(headerStop && defaultStop);
    EXPECT_EQ(headerStop->role(), QAccessible::StaticText);
    EXPECT_EQ(headerStop->text(QAccessible::Name), QString::fromUtf8("🇬🇧 English 3"));
    // No children means that flag, language and count are read as one text and not as separate
    // stops.
    EXPECT_EQ(headerStop->childCount(), 0);
    EXPECT_EQ(defaultStop->role(), QAccessible::Button);
    EXPECT_EQ(defaultStop->text(QAccessible::Name), QStringLiteral("System default"));
    EXPECT_EQ(defaultStop->childCount(), 0);
    QObject *list = findNamed(window->contentItem(), "systemVoicesList");
    ASSERT_TRUE(list);
    // A list view makes items only near the visible part, so the hint below the last row does not
    // exist until the list is scrolled there.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QAccessibleInterface *hintStop = nullptr;
    ASSERT_TRUE(waitUntil([&] { return findNamed(window->contentItem(), "systemVoicesInstallHint") != nullptr; }));
    hintStop = stop("systemVoicesInstallHint");
    ASSERT_TRUE(hintStop);
    EXPECT_TRUE(waitUntil([&] { return hintStop->text(QAccessible::Name).startsWith("Only the languages installed"); }))
        << hintStop->text(QAccessible::Name).toStdString();
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_TRUE(defaultStop->actionInterface());
    // Presses the row as a screen reader would, through the accessibility interface and not by a
    // mouse event.
    defaultStop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(pumpUntil(*clock, [&] { return TtsPlayback::instance().voiceName().isEmpty(); }));
    // Chosen again so that the picture shows a marked voice and not the default.
    model->choose(QStringLiteral("Samantha|en_US"));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return TtsPlayback::instance().voiceName() == "Samantha|en_US"; }));
    saveThemeShots(*window, dir, "system-voices", "picker", 800);
    // The voice that plays its sample shows a stop mark in the accent; the others keep their plain play mark.
    // The screen's end stops its sample after this test's locals are gone: the calls outlive them.
    auto sampleCalls = std::make_shared<QStringList>();
    // The fake holds a bare pointer to the list. The copy of the shared pointer inside the factory
    // keeps the list alive as long as the model keeps the factory.
    model->setSynthesiserFactory([sampleCalls]() -> QCoro::Task<std::unique_ptr<SystemSynthesiser>> {
        co_return std::unique_ptr<SystemSynthesiser>(std::make_unique<FakeSynthesiser>(sampleCalls.get()));
    });
    model->preview(QStringLiteral("Samantha|en_US"));
    ASSERT_TRUE(pumpUntil(*clock, [&] { return model->previewKey() == "Samantha|en_US"; }));
    // Rows are made anew as the list changes: each look goes to the row of the moment.
    const auto sampleButton = [&](const char *row) -> QObject * {
        // Each voice row has a button with the same name, so the row is found first and the button
        // looked up inside it.
        QObject *found = findNamed(window->contentItem(), row);
        return found ? findNamed(found, "systemVoicePreview") : nullptr;
    };
    const auto looks = [&](const char *row, const char *icon, bool accent) {
        // The button is looked up anew on each try. With accent false the colour must differ from
        // the accent, so a mark left over from a stopped sample fails the check.
        return waitUntil([&] {
            QObject *button = sampleButton(row);
            return button && button->property("icon").toString() == QLatin1String(icon)
                && (button->property("color").value<QColor>() == root->property("accent").value<QColor>()) == accent;
        });
    };
    EXPECT_TRUE(looks("systemVoice_Samantha|en_US", "stop", true));
    EXPECT_TRUE(looks("systemVoice_Daniel|en-GB", "play_arrow", false));
    // Previewing the voice that is already playing stops it, and its button goes back to the play
    // mark.
    model->preview(QStringLiteral("Samantha|en_US"));
    EXPECT_TRUE(looks("systemVoice_Samantha|en_US", "play_arrow", false));
    // Matches no voice, which brings up the page's look for an empty search.
    model->setQuery(QStringLiteral("nothing like this"));
    saveThemeShots(*window, dir, "system-voices", "no-results", 800);
    // A warning from QML anywhere along the way fails the test, even when the checks above passed.
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}
