// The voices page over a catalogue from a loopback CDN and a real database: the first tab, the filters, the
// header's figures, the rows' states and actions, installs with their progress, activation, removal, samples,
// the first-use offer, and the page pictured at three widths in both palettes (failing on any QML warning).
// Pictures go to $VELMORA_VOICES_SHOTS (else "voices_shots" beside the test program).
#include "core/config/preference_store.h"
#include <QFont>
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_mode.h"
#include "features/audiobooks/player/audiobook_player.h"
#include "features/tts/data/installed_model_registry.h"
#include "features/tts/data/voice_perf_store.h"
#include "features/tts/presentation/speech_service.h"
#include "features/tts/presentation/voice_library.h"
#include "features/tts/views/download_voices_model.h"
#include "l10n/localizations.h"
#include <QSignalSpy>
#include "features/tts/views/first_use_voice_prompt.h"
#include "features/tts/voice_archive_support.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/find_named.h"
#include "support/message_collector.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QJsonArray>
#include <QAccessible>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Qt generates this function for the Velmora.Tts module, and the window tests call it before their
// QML imports that module. It is declared outside the unnamed namespace, as a declaration inside
// would name a different function.
void qml_register_types_Velmora_Tts();

namespace {

// A sample player that plays nothing: it records what it was given and fails for addresses naming "broken".
class FakeSamplePlayer : public AudiobookPlayer
{
public:
    // The list stays the caller's. The fixture passes the same one to each player it makes, so it
    // gathers the loads of a whole test.
    explicit FakeSamplePlayer(QStringList *opened) : m_opened(opened) {}
    QCoro::Task<> open(QList<AudiobookPart> parts, qint64) override
    {
        // first() needs at least one part; a part without an address is recorded as an empty
        // string.
        const QString url = parts.first().url.value_or(QString());
        m_opened->append(url);
        // The address is recorded before the throw, so a failed load counts as an attempt too. The
        // exception reaches whoever awaits the returned task.
        if (url.contains(QLatin1String("broken")))
            throw std::runtime_error("unreachable sample");
        co_return;
    }
    // Reports playback at once, as there is no sound to wait for.
    void play() override { emit playingChanged(true); }
    void pause() override {}
    void seek(qint64) override {}
    void setSpeed(double) override {}
    void dispose() override {}
    qint64 position() const override { return 0; }
    // Plays the part of the sample's end, which this player does not reach by itself.
    void finish() { emit completed(); }

private:
    QStringList *m_opened;
};

// Gives each test its own data directory, app scope, database and loopback CDN. The voice library
// is made only when library() is first called, so a test can first change what the CDN serves. The
// counters and the list of opened addresses are filled by the hooks handed to that library.
class VoicesPageTest : public ::testing::Test
{
protected:
    VoicesPageTest()
    {
        // The clock has to be in the scope before library() hands it on to the voice library.
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>());
        AppPaths::resetForTests();
        // The database is opened here because library() passes its handle to the voice library.
        runTask(DatabaseService::instance().init());
        // The tests compare English texts, and the page presets its language filter from the
        // interface language. Setting it here also undoes a language that an earlier test left
        // chosen.
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
        // Bytes that do not compress, so the archive stays within the unpacking cap.
        QByteArray weights(4096, '\0');
        // A fixed seed gives the same bytes on every run. The unsigned 32-bit state wraps on
        // overflow by definition, and its top byte is taken for each character.
        quint32 seed = 7;
        for (char &c : weights)
            c = char((seed = seed * 1664525u + 1013904223u) >> 24);
        m_pack = tarGz({{"pack/model.onnx", weights}, {"pack/tokens.txt", "a b"}});
        // The handler reads m_catalogUp and builds the catalogue at each request, so a test can
        // take the catalogue down or bring it back between two refreshes.
        m_cdn.route("GET", "/tts/catalog-v4.json", [this](const FakeHttpRequest &) {
            return m_catalogUp ? FakeHttpReply::json(catalogue()) : FakeHttpReply::empty(503);
        });
        m_cdn.route("GET", "/voices/pack.tar.gz", [this](const FakeHttpRequest &) {
            return FakeHttpReply::text(m_pack, 200, "application/octet-stream");
        });
        // The same good archive under another address: piper-bad publishes a checksum of zeros for
        // it, so the download succeeds and only the verification fails.
        m_cdn.route("GET", "/voices/bad.tar.gz", [this](const FakeHttpRequest &) {
            return FakeHttpReply::text(m_pack, 200, "application/octet-stream");
        });
    }
    ~VoicesPageTest() override
    {
        // The database closes first, as at exit: the reads the library started when it was made are answered
        // while it is still there.
        closeAppDatabase();
        // Putting in an empty pointer destroys the library now. Its hooks capture this fixture, so
        // it must go before the members they touch.
        AppScope::instance().set<VoiceLibrary>(std::unique_ptr<VoiceLibrary>());
    }

    // One voice as the catalogue's JSON has it. The name is the id after its first hyphen:
    // piper-en_US-amy-medium becomes en_US-amy-medium, and an id without a hyphen is its own name.
    // The default archive address has no route on the CDN, so only voices with another file can be
    // installed.
    QJsonObject voice(const QString &id, const QString &engine, const QString &language, const QString &gender,
                      const QString &quality, int sizeMb, const QString &checksum, const QString &voiceId = {},
                      const QString &file = QStringLiteral("other.tar.gz")) const
    {
        QJsonObject o{{"id", id},
                      {"name", id.section('-', 1, 1).isEmpty() ? id : id.section('-', 1)},
                      {"description", "A voice for " + language + "."},
                      {"engine", engine},
                      {"language", language},
                      {"gender", gender},
                      {"quality", quality},
                      {"size_mb", sizeMb},
                      {"url", m_cdn.origin() + "voices/" + file},
                      {"checksum_sha256", checksum},
                      {"sample_url", "https://samples.example/" + id + ".mp3"}};
        // A voice without a speaker number has no such key at all, rather than an empty one.
        if (!voiceId.isEmpty())
            o.insert("voice_id", voiceId);
        return o;
    }
    // Ten fixed voices: three Kokoro ones sharing an archive, four Piper, one VITS and two
    // Supertonic. The counts expected across the tests follow from this list, so a voice added
    // here shifts them; a single test adds its own through m_extraVoices.
    QJsonObject catalogue() const
    {
        // Taken from the bytes really served, so that installing the two libri voices passes the
        // checksum test.
        const QString pack = sha256(m_pack);
        // The only voice recommended for English, which makes it the one the page and the
        // first-use offer settle on.
        QJsonObject amy = voice("piper-en_US-amy-medium", "piper", "en-US", "female", "high", 63, "a1");
        amy.insert("recommended_for", QJsonArray{"en"});
        QJsonArray models{voice("kokoro-heart", "kokoro", "en-US", "female", "premium", 300, "k1", "0"),
                          voice("kokoro-lewis", "kokoro", "en-GB", "male", "good", 300, "k1", "1"),
                          voice("kokoro-emma", "kokoro", "en-GB", "female", "good", 300, "k1", "2"),
                          amy,
                          voice("piper-libri-a", "piper", "en-US", "female", "good", 75, pack, "0", "pack.tar.gz"),
                          voice("piper-libri-b", "piper", "en-US", "male", "good", 75, pack, "1", "pack.tar.gz"),
                          voice("piper-bad", "piper", "en-US", "male", "good", 5, QString(64, '0'), {}, "bad.tar.gz"),
                          voice("vits-mms-swh", "vits", "sw-KE", "male", "good", 40, "v1"),
                          voice("supertonic-F1", "supertonic", "en-US", "female", "high", 250, "s1", "1"),
                          voice("supertonic-M1", "supertonic", "en-US", "male", "high", 250, "s1", "2")};
        for (const QJsonValue &extra : m_extraVoices)
            models.append(extra);
        return {{"version", 4}, {"updated_at", "2026-01-10T08:00:00Z"}, {"models", models}};
    }

    // Makes the library on the first call and keeps it in the app scope, so the pages, the QML
    // window and the test work on one instance. Its hooks count what they are asked to do instead
    // of touching an engine or other audio.
    VoiceLibrary &library()
    {
        if (!AppScope::instance().find<VoiceLibrary>()) {
            VoiceLibrary::Hooks hooks;
            // Stands for binding the speech engine again; the tests read the count to see when
            // that was asked for.
            hooks.reloadEngine = [this] { ++m_reloads; };
            hooks.makePlayer = [this] {
                auto player = std::make_unique<FakeSamplePlayer>(&m_opened);
                // The library owns the player. This pointer only lets a test end the sample, and
                // it is valid no longer than the library keeps that player.
                m_player = player.get();
                return player;
            };
            hooks.pauseOtherAudio = [this] { ++m_pauses; };
            AppScope::instance().set<VoiceLibrary>(std::make_unique<VoiceLibrary>(
                DatabaseService::instance().db(), m_client, AppScope::instance().prefs(), AppScope::instance().clock(),
                m_cdn.origin(), std::move(hooks)));
        }
        return VoiceLibrary::instance();
    }
    // Writes a voice's row as if it were installed, with no archive or folder behind it. Ids that
    // do not start with kokoro are registered as Piper voices, and the language is en-US for each.
    void install(const QString &id, const QString &checksum, qint64 bytes)
    {
        InstalledModel m;
        m.id = id;
        m.name = id;
        m.engine = id.startsWith("kokoro") ? TtsModelEngine::kokoro : TtsModelEngine::piper;
        m.language = "en-US";
        m.checksumSha256 = checksum;
        m.sizeBytes = bytes;
        m.installedAt = QDateTime::currentDateTimeUtc();
        runTask(library().registry().registerModel(m));
        // Waits until the library's list holds the new row, so a page opened next already counts
        // it.
        runTask(library().refreshInstalled());
    }
    // Opens a page and waits until it has left the loading state. That may be ready or failed, so
    // tests without a network use it as well. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    std::unique_ptr<DownloadVoicesModel> open(const QVariantMap &args)
    {
        auto page = std::make_unique<DownloadVoicesModel>(library());
        page->setArgs(args);
        EXPECT_TRUE(waitUntil([&] { return page->status() != "loading"; }));
        return page;
    }
    // The tabs are 0 natural, 1 light, 2 multilingual and 3 downloaded; another index is out of
    // range.
    static QVariantList rowsOf(const DownloadVoicesModel &page, int tab) { return page.tabRows().at(tab).toList(); }
    // Finds a voice's first row across the tabs, so an installed voice is normally read from its
    // family tab. A voice the filters hide may give an empty map, whose values read as false or
    // empty.
    static QVariantMap rowOf(const DownloadVoicesModel &page, const QString &id)
    {
        for (const QVariant &tab : page.tabRows())
            for (const QVariant &row : tab.toList())
                if (row.toMap().value("id") == id)
                    return row.toMap();
        return {};
    }
    // The kinds of a tab's rows in order, which shows its layout of headings and voices at once.
    static QStringList kinds(const QVariantList &rows)
    {
        QStringList out;
        for (const QVariant &r : rows)
            out << r.toMap().value("kind").toString();
        return out;
    }

    // Members are destroyed in reverse order, so the data directory outlasts the app scope, and
    // both outlast the server and the client.
    TempDataDir m_data;
    ScopedAppScope m_scope;
    FakeHttpServer m_cdn;
    HttpClient m_client;
    QByteArray m_pack;
    bool m_catalogUp = true;
    QJsonArray m_extraVoices; // served after the fixed catalogue's voices
    int m_reloads = 0;
    int m_pauses = 0;
    QStringList m_opened;
    FakeSamplePlayer *m_player = nullptr;
};

TEST_F(VoicesPageTest, TheFirstTabFollowsFocusActiveVoiceOrTheFirstFamilyWithVoices)
{
    // The focus id is not a voice's id; it is matched to the Amy voice, whose Piper engine belongs
    // to the light tab.
    EXPECT_EQ(open({{"focusId", "recommend-amy"}})->currentTab(), 1);
    auto focused = open({{"focusId", "recommend-amy"}});
    EXPECT_TRUE(rowOf(*focused, "piper-en_US-amy-medium").value("highlighted").toBool());
    EXPECT_FALSE(rowOf(*focused, "piper-libri-a").value("highlighted").toBool());
    // An unknown focus with an active Supertonic voice opens on its family.
    runTask(library().setActiveOfflineModel("supertonic-F1"));
    // The active voice need not be installed to choose the tab: no row was registered for it here.
    EXPECT_EQ(open({{"focusId", "nobody"}})->currentTab(), 2);
    // Clears the active voice, which would otherwise go on deciding the tab in the cases below.
    runTask(library().setActiveOfflineModel(""));
    // The interface's English is preset, and the voice recommended for it opens its family.
    auto english = open({});
    EXPECT_EQ(english->selectedLanguage(), std::optional<QString>("en"));
    // Tab 1 comes from Amy's recommendation for English; the first family with voices would have
    // been tab 0.
    EXPECT_EQ(english->currentTab(), 1);
    // An interface language no voice speaks selects nothing: the first family with a voice (Kokoro is there).
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("th"));
    // The language is read when a page is opened, so a new page is needed after the change.
    auto plain = open({});
    EXPECT_FALSE(plain->selectedLanguage().has_value());
    EXPECT_EQ(plain->currentTab(), 0);
}

TEST_F(VoicesPageTest, FiltersNarrowTabsAndCountsButNotTheDownloadedTab)
{
    // A shift by 20 turns MB into bytes. The two Kokoro voices carry the same checksum and the
    // third has its own, at 1 MB.
    install("kokoro-heart", "k1", 300ll << 20);
    install("kokoro-lewis", "k1", 300ll << 20);
    install("gone-from-catalogue", "zz", 1 << 20);
    auto page = open({});
    // Voices of one archive count once on the device; the total is "virtual".
    EXPECT_EQ(page->onDeviceMetric(), "301 MB");
    // On the device 300 + 1 MB are used, while counting each voice on its own gives 300 + 300 + 1.
    EXPECT_EQ(page->virtualMetric(), "of 601 MB virtual");
    // The page opens on English, so nine of the ten catalogue voices are counted.
    EXPECT_EQ(page->installedMetric(), "3 / 9"); // the voice missing from the catalogue still counts; VITS speaks Swahili
    EXPECT_TRUE(page->installedHighlighted());

    // Reads the tab counts in the order natural, light, multilingual, downloaded.
    auto counts = [&] {
        QList<int> out;
        for (const QVariant &t : page->tabs())
            out << t.toMap().value("count").toInt();
        return out;
    };
    // English leaves three Kokoro voices, four Piper and two Supertonic. The downloaded tab counts
    // two of the three installed, as the voice missing from the catalogue has no entry to show.
    EXPECT_EQ(counts(), (QList<int>{3, 4, 2, 2}));
    // Natural: top picks, then locales by raw tag (en-GB before en-US), female first inside one.
    EXPECT_EQ(kinds(rowsOf(*page, 0)), (QStringList{"intro", "section", "voice", "section", "voice", "voice"}));
    // Index 4 is the first voice under en-GB, after the intro, the top picks with one voice and
    // the second heading. Emma leads Lewis there although the catalogue lists her later.
    EXPECT_EQ(rowsOf(*page, 0).at(4).toMap().value("id"), "kokoro-emma");
    page->chooseGender(int(VoiceGenderFilter::male));
    // Male leaves Lewis, then libri-b and piper-bad, then one Supertonic voice; the downloaded tab
    // keeps its two.
    EXPECT_EQ(counts(), (QList<int>{1, 2, 1, 2}));
    EXPECT_EQ(page->installedMetric(), "3 / 9") << "the gender filter leaves the header alone";

    page->chooseGender(int(VoiceGenderFilter::all));
    page->toggleCast(); // archives with at least two castable English voices
    // The light tab falls from four to two: the libri voices share an archive and have speaker
    // numbers, while Amy and piper-bad have none. The Kokoro and Supertonic archives hold three
    // and two speakers, so they stay whole.
    EXPECT_EQ(counts(), (QList<int>{3, 2, 2, 2}));
    EXPECT_EQ(rowOf(*page, "kokoro-heart").value("characterText"), "Character voices · 3 in this pack");
    // Switched off again so that only the language narrows the tabs from here on.
    page->toggleCast();

    // A language no voice speaks: every family tab says so; the downloaded tab still lists both.
    page->chooseLanguage("th");
    // Thai is asked of the three family tabs only, as the downloaded tab ignores the filter.
    for (int tab = 0; tab < 3; ++tab)
        EXPECT_EQ(kinds(rowsOf(*page, tab)), QStringList{"noVoice"}) << tab;
    EXPECT_EQ(rowsOf(*page, 0).first().toMap().value("text").toString(),
              "No downloadable voice speaks ไทย yet. Your device's built-in voices still work offline.");
    // The two installed Kokoro voices share one family, hence a single heading.
    EXPECT_EQ(kinds(rowsOf(*page, 3)), (QStringList{"section", "voice", "voice"}));
    // Swahili: only the VITS voice, so the multilingual tab says Supertonic lacks it.
    page->chooseLanguage("sw");
    EXPECT_EQ(rowsOf(*page, 2).first().toMap().value("text").toString(), "Supertonic doesn't speak Kiswahili yet.");

    // The picker counts every catalogue voice in its first row and marks the chosen language.
    const QVariantList languages = page->languageRows();
    // The first row stands for every language and counts all ten voices, although Swahili is
    // chosen at this moment.
    EXPECT_EQ(languages.first().toMap().value("count"), "10 voices");
    bool swahiliSelected = false;
    // The flag turns true only when one and the same row has the code, the selection and the
    // count.
    for (const QVariant &row : languages)
        swahiliSelected |= row.toMap().value("code") == "sw" && row.toMap().value("selected").toBool()
                           && row.toMap().value("count") == "1 voice";
    EXPECT_TRUE(swahiliSelected);
    // The star is the picker's value for every language and clears the choice, so no language is
    // reported afterwards.
    page->chooseLanguage("*");
    EXPECT_FALSE(page->selectedLanguage().has_value());
}

// A tab's count is the number of voices it lists, under every filter: a multilingual voice published without a
// gender (read as "neutral") belongs to no section of its tab, so it is neither listed nor counted.
TEST_F(VoicesPageTest, EachTabCountsTheVoicesItLists)
{
    QJsonObject unnamed = voice("supertonic-N1", "supertonic", "en-US", QString(), "high", 250, "s1", "3");
    // voice() writes an empty gender, which is still a published value; the key has to be removed
    // for the voice to have none.
    unnamed.remove("gender");
    // Set before the page opens, as the catalogue is built when it is requested.
    m_extraVoices = {unnamed};
    auto page = open({});
    // Counts voice rows only, leaving out the intro and the headings.
    const auto listed = [&](int tab) {
        return int(kinds(rowsOf(*page, tab)).count(QStringLiteral("voice")));
    };
    // The comparison runs under each gender filter, since a voice without a gender could slip into
    // the count under one and not under another.
    for (const VoiceGenderFilter gender : {VoiceGenderFilter::all, VoiceGenderFilter::female, VoiceGenderFilter::male}) {
        page->chooseGender(int(gender));
        for (int tab = 0; tab < 3; ++tab)
            EXPECT_EQ(page->tabs().at(tab).toMap().value("count").toInt(), listed(tab))
                << "tab " << tab << ", gender filter " << int(gender);
    }
    page->chooseGender(int(VoiceGenderFilter::all));
    // The CDN now serves three Supertonic voices, but the one without a gender is left out, so the
    // tab still counts two.
    EXPECT_EQ(page->tabs().at(2).toMap().value("count").toInt(), 2);
}

TEST_F(VoicesPageTest, RowsShowTheirStateAndAskBeforeHeavyDownloads)
{
    install("kokoro-heart", "k1", 300ll << 20);
    runTask(library().setActiveOfflineModel("kokoro-heart"));
    auto page = open({});
    struct Case {
        const char *id;
        const char *action;
        bool tappable;
        const char *note;
    };
    const QList<Case> cases = {
        {"kokoro-heart", "active", false, ""},
        {"kokoro-lewis", "add", false, ""}, // a Kokoro speaker from an archive on disk: no shared-archive note
        {"piper-en_US-amy-medium", "download", false, ""},
        {"vits-mms-swh", "comingSoon", false, "Engine wiring ships in the next app update — archive is live so the catalog entry is real."},
    };
    // Opened in English, the page hides the Swahili voice; showing every language brings its row
    // back for the last case.
    page->chooseLanguage("*");
    for (const Case &c : cases) {
        const QVariantMap row = rowOf(*page, c.id);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(row.value("tappable").toBool(), c.tappable);
        EXPECT_EQ(row.value("note").toString(), QString::fromUtf8(c.note));
        EXPECT_EQ(row.value("action").toString(), c.action);
    }
    // The VITS voice is listed but cannot be used, which is what its comingSoon action and its
    // note tell the user.
    EXPECT_FALSE(rowOf(*page, "vits-mms-swh").value("supported").toBool());

    // The device chip and the question before a download follow the engine's measured cost.
    auto chip = [&](const char *id) { return rowOf(*page, id).value("deviceChip").toMap().value("label").toString(); };
    // Before a measurement a Kokoro voice is marked by its engine alone, a Piper voice has no
    // chip, and no download asks first.
    EXPECT_EQ(chip("kokoro-lewis"), "Flagship");
    EXPECT_EQ(chip("piper-en_US-amy-medium"), "");
    EXPECT_TRUE(page->downloadQuestion("kokoro-emma").isEmpty());
    VoicePerfStore costs(AppScope::instance().prefs());
    // One voice's cost speaks for its whole engine: it is recorded for Heart and read below from
    // the chip of Lewis and the question for Emma.
    costs.recordCost(TtsModelEngine::kokoro, "kokoro-heart", 0.79);
    // The cost was written past the page, so the language is chosen again before the chips are
    // read.
    page->chooseLanguage("*");
    EXPECT_EQ(chip("kokoro-lewis"), "Heavy here");
    EXPECT_TRUE(page->downloadQuestion("kokoro-emma").isEmpty()) << "0.79 goes straight on";
    // The question starts at 0.8 exactly: 0.79 changed the chip to "Heavy here" but let the
    // download through, while 0.8 makes it "Too slow" and asks.
    costs.recordCost(TtsModelEngine::kokoro, "kokoro-heart", 0.8);
    costs.recordCost(TtsModelEngine::piper, "piper-en_US-amy-medium", 0.49);
    page->chooseLanguage("*");
    EXPECT_EQ(chip("kokoro-lewis"), "Too slow");
    EXPECT_EQ(chip("piper-en_US-amy-medium"), "") << "fine here: no warning";
    // The body names the voice by its catalogue name and rounds the cost to what the user can
    // compare, here 0.8.
    EXPECT_EQ(page->downloadQuestion("kokoro-emma").value("body").toString(),
              "Voices like emma measured about 0.8x realtime on this computer. Playback may stutter, and the processor "
              "works hard.");
    EXPECT_TRUE(page->downloadQuestion("piper-en_US-amy-medium").isEmpty()) << "only the heavy engines ask";
}

TEST_F(VoicesPageTest, ADownloadShowsItsProgressThenTheVoiceCanBeActivatedAndRemoved)
{
    auto page = open({});
    QStringList labels;
    // Progress is read each time the page says it changed, and a label equal to the last is
    // dropped. The list thus holds the phases in the order they appeared.
    QObject::connect(page.get(), &DownloadVoicesModel::progressRevisionChanged, [&] {
        const QVariantMap p = page->progressFor("piper-libri-a");
        if (p.value("shown").toBool() && (labels.isEmpty() || labels.last() != p.value("label").toString()))
            labels << p.value("label").toString();
    });
    page->download("piper-libri-a");
    ASSERT_TRUE(waitUntil([&] { return rowOf(*page, "piper-libri-a").value("installed").toBool(); }));
    EXPECT_EQ(labels.first(), "Queued…");
    // How many percentages are seen depends on how the bytes arrive, so one is enough.
    EXPECT_TRUE(labels.filter(QRegularExpression("^Downloading \\d+%$")).size() >= 1) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains("Verifying…"));
    EXPECT_EQ(labels.last(), "Extracting…");
    EXPECT_FALSE(page->progressFor("piper-libri-a").value("shown").toBool()) << "an installed voice shows no strip";
    // Its sibling comes from the archive on disk, without a confirmation or a download.
    const QVariantMap sibling = rowOf(*page, "piper-libri-b");
    // Both libri voices publish the checksum of one archive. With the first installed, the second
    // turns from a download into an add.
    EXPECT_EQ(sibling.value("action"), "add");
    EXPECT_EQ(sibling.value("note"), "Shared archive already on your device — adding this voice is instant.");
    page->download("piper-libri-b");
    ASSERT_TRUE(waitUntil([&] { return rowOf(*page, "piper-libri-b").value("installed").toBool(); }));

    // A tap activates: stored, the engine bound again.
    ASSERT_TRUE(rowOf(*page, "piper-libri-b").value("tappable").toBool());
    page->activate("piper-libri-b");
    // The first count of the test: installing the two voices did not bind the engine, only the
    // activation does.
    ASSERT_TRUE(waitUntil([&] { return m_reloads == 1; }));
    EXPECT_EQ(rowOf(*page, "piper-libri-b").value("action"), "active");
    EXPECT_FALSE(rowOf(*page, "piper-libri-b").value("tappable").toBool());
    // Reads the stored row itself, so the choice is known to be in the database and not just in
    // the library's memory.
    const std::optional<ReaderPrefsLocal> row = runTask(readSpeechPrefsRow(DatabaseService::instance().db()));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ttsOfflineActiveModelId, "piper-libri-b");
    // Row 0 is the family's heading, so row 1 is the first voice.
    EXPECT_EQ(rowsOf(*page, 3).at(1).toMap().value("id"), "piper-libri-b") << "the active voice leads its family";

    // Removing another voice leaves the active one; removing the active one clears it and binds again. The
    // folder goes with the last voice of its archive.
    const QString dir = ttsModelsDirPath() + "/" + sharedArchiveDirName(sha256(m_pack));
    ASSERT_TRUE(QDir(dir).exists());
    page->remove("piper-libri-a");
    ASSERT_TRUE(waitUntil([&] { return !rowOf(*page, "piper-libri-a").value("installed").toBool(); }));
    // Still the count from the activation, as the removed voice was not the active one.
    EXPECT_EQ(m_reloads, 1);
    // libri-b still needs the folder, so it must survive the removal of libri-a.
    EXPECT_TRUE(QDir(dir).exists());
    page->remove("piper-libri-b");
    ASSERT_TRUE(waitUntil([&] { return !rowOf(*page, "piper-libri-b").value("installed").toBool(); }));
    // The list follows the table at once; the active voice is cleared and the engine bound again right after.
    EXPECT_TRUE(waitUntil([&] { return m_reloads == 2; }));
    // An empty id means that no offline voice is active.
    EXPECT_EQ(library().activeModelId(), "");
    EXPECT_FALSE(QDir(dir).exists());
    EXPECT_EQ(kinds(rowsOf(*page, 3)), QStringList{"empty"});

    // A failed install: a red line and no bar.
    page->download("piper-bad");
    // The archive arrives whole but cannot match the published zeros, so the install ends at the
    // checksum.
    ASSERT_TRUE(waitUntil([&] { return page->progressFor("piper-bad").value("tone") == "failed"; }));
    EXPECT_EQ(page->progressFor("piper-bad").value("label"), "Failed · Checksum mismatch");
    EXPECT_FALSE(page->progressFor("piper-bad").value("bar").toBool());
    // The page opened again shows only what happens from then on: the old failure is gone, a new try shows.
    auto again = open({});
    EXPECT_FALSE(again->progressFor("piper-bad").value("shown").toBool());
    // The new page has to follow this attempt by itself; the first page is still open and proves
    // nothing about it.
    again->download("piper-bad");
    ASSERT_TRUE(waitUntil([&] { return again->progressFor("piper-bad").value("tone") == "failed"; }));
}

TEST_F(VoicesPageTest, WithoutNetworkOrCacheThePageFailsAndRetries)
{
    // Taken down before the library is made, in a data directory that holds no catalogue yet, so
    // there is no kept copy to fall back on.
    m_catalogUp = false;
    auto page = open({});
    EXPECT_EQ(page->status(), "failed");
    // The catalogue's first line, then the error's own text naming why, with Retry.
    LogCapture log;
    // The status turns to loading before refresh() returns, so the wait below ends on the new
    // failure and not on the one from opening.
    page->refresh();
    ASSERT_TRUE(waitUntil([&] { return page->status() == "failed"; }));
    const QStringList lines = page->errorText().split('\n');
    // Stops the test if there are not two lines, as both are read by index below.
    ASSERT_EQ(lines.size(), 2) << page->errorText().toStdString();
    EXPECT_EQ(lines[0], "Could not load catalog.");
    EXPECT_TRUE(lines[1].startsWith("CatalogUnavailable: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("(status 503)")) << lines[1].toStdString();
    // The cause must reach the log as well as the page; the capture began just before this
    // refresh.
    EXPECT_TRUE(log.lines().join('\n').contains("(status 503)")) << log.lines().join('\n').toStdString();
    m_catalogUp = true;
    page->refresh();
    // Checked without a wait: the page has to show at once that the retry has begun.
    EXPECT_EQ(page->status(), "loading");
    ASSERT_TRUE(waitUntil([&] { return page->status() == "ready"; }));
    // Afterwards a failing network falls back to the kept copy.
    m_catalogUp = false;
    page->refresh();
    ASSERT_TRUE(waitUntil([&] { return page->status() != "loading"; }));
    // The successful load before it left a copy, so the same 503 that failed the page at first now
    // goes unnoticed.
    EXPECT_EQ(page->status(), "ready");
}

// The failure line of a page kept in the stack follows a language chosen meanwhile, keeping the error's own text.
TEST_F(VoicesPageTest, TheFailureLineFollowsTheLanguage)
{
    m_catalogUp = false;
    auto page = open({});
    page->refresh();
    ASSERT_TRUE(waitUntil([&] { return page->status() == "failed"; }));
    ASSERT_TRUE(page->errorText().startsWith("Could not load catalog.\n"));
    // What follows the first line is the error's own text, which the French version must carry
    // unchanged.
    const QString cause = page->errorText().section('\n', 1);
    // Made after the failure has settled, so only changes caused by the language are counted.
    QSignalSpy changed(page.get(), &DownloadVoicesModel::statusChanged);
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    // Copied while French is chosen, as the text follows the language and would be English again
    // after the next line.
    const QString after = page->errorText();
    CurrentLocalizations::instance().setChosenLanguage(was);
    // Switching back can signal too, so the count has a lower bound and no exact value.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(after, QStringLiteral("Impossible de charger le catalogue.\n") + cause);
}

// A voice the library did not install or remove itself (the engine choice drops a voice whose folder is gone,
// a restore writes rows) still reaches its list.
TEST_F(VoicesPageTest, VoicesWrittenElsewhereReachTheInstalledList)
{
    // The library exists before the rows are written, so it has to notice the changes instead of
    // finding them at its start.
    VoiceLibrary &voices = library();
    const auto listed = [&] {
        const QList<InstalledModel> all = voices.installed();
        return std::any_of(all.begin(), all.end(), [](const InstalledModel &m) { return m.id == "piper-elsewhere"; });
    };
    // A second registry on the same database, so the library's own install and removal take no
    // part.
    InstalledModelRegistry elsewhere(DatabaseService::instance().db());
    InstalledModel m;
    m.id = "piper-elsewhere";
    m.name = m.id;
    m.engine = TtsModelEngine::piper;
    m.language = "en-US";
    m.checksumSha256 = "e1";
    m.installedAt = QDateTime::currentDateTimeUtc();
    runTask(elsewhere.registerModel(m));
    // The change reaches the list through the event loop, hence a wait and not a direct check.
    EXPECT_TRUE(waitUntil(listed)) << "an install made elsewhere is listed";
    runTask(elsewhere.unregister(m.id));
    EXPECT_TRUE(waitUntil([&] { return !listed(); })) << "a removal made elsewhere is dropped";
}

TEST_F(VoicesPageTest, OneSampleAtATime)
{
    VoiceLibrary &voices = library();
    // True means that the sample was opened and is playing. The tasks are run to their end, so the
    // ids can be read straight after each call.
    EXPECT_TRUE(runTask(voices.toggleSample("a", "https://samples.example/a.mp3")));
    EXPECT_EQ(voices.samplePlayingId(), "a");
    EXPECT_EQ(m_pauses, 1) << "speech and the audiobook pause for a sample";
    EXPECT_TRUE(runTask(voices.toggleSample("b", "https://samples.example/b.mp3")));
    // Starting b ends a, since a single id is kept for the playing sample.
    EXPECT_EQ(voices.samplePlayingId(), "b");
    EXPECT_TRUE(runTask(voices.toggleSample("b", "https://samples.example/b.mp3")));
    // The same id pressed again stops the sample instead of starting it anew, and the task still
    // answers true.
    EXPECT_EQ(voices.samplePlayingId(), "");
    EXPECT_EQ(m_opened.size(), 2) << "pressing again stops without loading";
    // A voice without a sample address is refused with false.
    EXPECT_FALSE(runTask(voices.toggleSample("c", "")));
    // The player throws for this address; the library turns that into false and clears both ids,
    // so no row is left loading.
    EXPECT_FALSE(runTask(voices.toggleSample("d", "https://samples.example/broken.mp3")));
    EXPECT_EQ(voices.sampleLoadingId(), "");
    EXPECT_EQ(voices.samplePlayingId(), "");
    // A sample played to its end leaves the idle state.
    EXPECT_TRUE(runTask(voices.toggleSample("a", "https://samples.example/a.mp3")));
    // m_player is the player made last, the one whose end the library is waiting for.
    m_player->finish();
    EXPECT_EQ(voices.samplePlayingId(), "");
}

TEST_F(VoicesPageTest, TheFirstUseOfferRecommendsAVoiceForTheInterfaceLanguage)
{
    auto offer = std::make_unique<FirstUseVoicePromptModel>(library());
    // The offer can be shown before the catalogue has been read, and its text below is already
    // complete in that state.
    EXPECT_TRUE(offer->loading());
    EXPECT_EQ(offer->body(), QString::fromUtf8("We recommend Amy — a warm US English narrator that sounds richer than your "
                                               "device's built-in voice and keeps working without data. Sizes are shown on the download screen."));
    ASSERT_TRUE(waitUntil([&] { return !offer->loading(); }));
    ASSERT_TRUE(offer->hasRecommendation());
    EXPECT_EQ(offer->recommendedId(), "piper-en_US-amy-medium");
    // The button uses the catalogue's name for the voice, unlike the body, which speaks of Amy.
    EXPECT_EQ(offer->mainLabel(), "Download en_US-amy-medium");
    // Closed before the catalogue arrives: nothing fails.
    offer = std::make_unique<FirstUseVoicePromptModel>(library());
    // Destroyed right after it was made; the wait below gives an answer still on its way time to
    // arrive for an offer that is gone.
    offer.reset();
    QTest::qWait(50);

    // No voice for the interface language: the generic offer.
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("th"));
    FirstUseVoicePromptModel thai(library());
    ASSERT_TRUE(waitUntil([&] { return !thai.loading(); }));
    EXPECT_FALSE(thai.hasRecommendation());
    // The offer made its choice under Thai; the interface returns to English so that the label can
    // be compared with an English text.
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
    EXPECT_EQ(thai.mainLabel(), "Choose another voice");
}

// The window the drawn tests load. Its functions let C++ open the pop-ups through invokeMethod and
// get the pop-up object back. findScreen() takes the first child of the content item, so the
// screen has to stay the first item declared there.
const QByteArray kVoicesWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Tts
ApplicationWindow {
    id: window
    color: AppColors.background
    property var pageArgs: ({})
    DownloadVoicesScreen { objectName: "screen"; anchors.fill: parent; args: window.pageArgs }
    function openPicker() { const s = findScreen(); return VoicePrompts.pickLanguage(s, s.model) }
    function openOffer() { return VoicePrompts.openFirstUse(findScreen()) }
    function findScreen() { return contentItem.children[0] }
}
)";

// The voices page in a shown window of the given size; null (with the failure recorded) when it cannot be shown.
std::unique_ptr<QObject> showVoicesWindow(QQmlEngine &engine, int width, int height)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The QML comes from memory; the address serves as its name in messages and as the base for
    // relative paths.
    component.setData(kVoicesWindow, QUrl(QStringLiteral("qrc:/test/VoicesWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // Covers two cases at once: a component that could not be created gives a null root, and a
    // root of another type fails the cast.
    if (!window) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    window->resize(width, height);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, kPatienceMs)) {
        ADD_FAILURE() << "the voices window was never shown";
        return nullptr;
    }
    return root;
}

TEST_F(VoicesPageTest, ThePageAtEveryWidthInBothPalettes)
{
    // Both QML modules have to be registered before the first component that imports them is
    // created.
    registerDesignSystemQml();
    qml_register_types_Velmora_Tts();
    // Without animations a picture taken after a short wait shows the final state.
    UiSwitches::instance().setAnimationsDisabled(true);
    install("kokoro-heart", "k1", 300ll << 20);
    runTask(library().setActiveOfflineModel("kokoro-heart"));
    // Collects from here on; the check at the end demands that the whole run, pictures included,
    // stayed silent.
    MessageCollector messages;
    const QString dir = shotDirectory("VELMORA_VOICES_SHOTS", "voices_shots");
    struct Size {
        int w, h;
    };
    // The failed and the pending download are set up in the first of the six passes and last for
    // the others, as the library lives on between windows.
    bool downloaded = false;
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        QTest::qWait(300); // the palette's change fades in
        const QString palette = mode == AppThemeModeNotifier::Dark ? "dark" : "light";
        for (const Size size : {Size{420, 820}, Size{800, 800}, Size{1400, 900}}) {
            SCOPED_TRACE((palette + QString::number(size.w)).toStdString());
            // Files are named by palette and width, such as light-420 followed by the tab, so the
            // passes do not overwrite each other.
            const QString base = dir + QStringLiteral("/%1-%2").arg(palette).arg(size.w);
            // A new engine for each pass; being declared before the component and the root, it is
            // destroyed after them.
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData(kVoicesWindow, QUrl(QStringLiteral("qrc:/test/VoicesWindow.qml")));
            std::unique_ptr<QObject> root(component.create());
            ASSERT_TRUE(root) << component.errorString().toStdString();
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            window->resize(size.w, size.h);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
            // The page's model is made by the QML, so the test finds it by its object name.
            auto *page = qobject_cast<DownloadVoicesModel *>(findNamed(window->contentItem(), "downloadVoicesModel"));
            ASSERT_TRUE(page);
            ASSERT_TRUE(waitUntil([&] { return page->status() == "ready"; }));
            if (!downloaded) {
                // A failed row and one still downloading (the archive's answer is held back).
                downloaded = true;
                page->download("piper-bad");
                ASSERT_TRUE(waitUntil([&] { return page->progressFor("piper-bad").value("tone") == "failed"; }));
                // From now on the archive's request never ends, which keeps the row in its
                // downloading state for the pictures that follow.
                m_cdn.replaceRoute("GET", "/voices/pack.tar.gz", [](const FakeHttpRequest &) { return FakeHttpReply::hangForever(); });
                page->download("piper-libri-a");
                ASSERT_TRUE(waitUntil([&] { return page->progressFor("piper-libri-a").value("label").toString().startsWith("Downloading"); }));
            }
            for (int tab = 0; tab < 4; ++tab) {
                page->setCurrentTab(tab);
                QTest::qWait(80);
                saveShot(*window, base + QStringLiteral("-tab%1.png").arg(tab));
            }
            // Looked up while the downloaded tab is shown: the row stands in the light tab, which
            // is built even when it is not the current one.
            auto *strip = findNamed(window->contentItem(), "voiceRow_piper-bad");
            ASSERT_TRUE(strip) << "the light tab shows the failed row";
            page->setCurrentTab(1);
            auto *tab1 = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), "voicesTab1"));
            ASSERT_TRUE(tab1);
            // Scrolled by hand so that the picture shows rows below the first screen.
            tab1->setProperty("contentY", 520);
            QTest::qWait(400); // the tab bar's marker slides to the tab
            saveShot(*window, base + "-light-scrolled.png");

            QVariant popup;
            QMetaObject::invokeMethod(window, "openPicker", Q_RETURN_ARG(QVariant, popup));
            QTest::qWait(120);
            saveShot(*window, base + "-picker.png");
            // Calls the pop-up's own done with a language code, as picking the Swahili row would.
            QMetaObject::invokeMethod(popup.value<QObject *>(), "done", Q_ARG(QVariant, QVariant(QStringLiteral("sw"))));
            QTest::qWait(50);
            // Waits without judging; the check below reports a language that was not taken over.
            settleUntil([&] { return page->selectedLanguage() == std::optional<QString>("sw"); });
            EXPECT_EQ(page->selectedLanguage(), std::optional<QString>("sw"));
            // Back to English, so the next picture does not show the page narrowed to Swahili.
            page->chooseLanguage("en");

            QMetaObject::invokeMethod(window, "openOffer", Q_RETURN_ARG(QVariant, popup));
            auto *offer = qobject_cast<FirstUseVoicePromptModel *>(findNamed(window, "firstUseModel"));
            // The null test comes first, so a model that was not found fails the check instead of
            // being dereferenced.
            EXPECT_TRUE(waitUntil([&] { return offer && !offer->loading(); }));
            // A control style may draw button texts in capitals; MixedCase means that the text is
            // drawn as written.
            for (const char *name : {"firstUseChooseAnother", "firstUseNotNow", "voiceQuestionNo", "voiceQuestionYes"}) {
                QObject *button = findNamed(window, name);
                ASSERT_TRUE(button) << name;
                EXPECT_EQ(button->property("font").value<QFont>().capitalization(), QFont::MixedCase)
                    << name << " reads as the catalogue writes it";
            }
            QTest::qWait(80);
            saveShot(*window, base + "-offer.png");
            // An empty value closes the offer without an answer.
            QMetaObject::invokeMethod(popup.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
            QTest::qWait(50);
            window->close();
        }
    }
    // The error view, once.
    m_catalogUp = false;
    // Removes the kept copy of the catalogue. With it in place the page would fall back on it and
    // be ready despite the 503.
    AppScope::instance().prefs().remove(QStringLiteral("tts_catalog_body_v1"));
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kVoicesWindow, QUrl(QStringLiteral("qrc:/test/VoicesWindow.qml")));
        std::unique_ptr<QObject> root(component.create());
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        auto *page = qobject_cast<DownloadVoicesModel *>(findNamed(window->contentItem(), "downloadVoicesModel"));
        ASSERT_TRUE(waitUntil([&] { return page->status() == "failed"; }));
        QTest::qWait(80);
        // The status can change before the view is there, so the view is awaited on its own.
        settleUntil([&] { return findNamed(window->contentItem(), "voicesErrorView"); });
        ASSERT_TRUE(findNamed(window->contentItem(), "voicesErrorView"));
        QObject *retry = findNamed(window->contentItem(), "voicesRetry");
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->property("font").value<QFont>().capitalization(), QFont::MixedCase)
            << "Retry reads as the catalogue writes it";
        // The palette loop ended with dark, hence the name.
        saveShot(*window, dir + "/dark-800-error.png");
    }
    // Ends the archive download that has been hanging since the first pass.
    library().downloads().dispose();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

} // namespace

// Drawn, the sections of a tab stand 24 apart (the rows of one section 10), the first one straight under the
// intro's gap; the downloaded tab's families the same.
TEST_F(VoicesPageTest, SectionsStandTwentyFourApart)
{
    registerDesignSystemQml();
    qml_register_types_Velmora_Tts();
    UiSwitches::instance().setAnimationsDisabled(true);
    install("kokoro-heart", "k1", 300ll << 20);
    // A second family in the downloaded tab, without which it would have no second heading to
    // measure.
    install("piper-libri-a", sha256(m_pack), 75ll << 20);
    QQmlEngine engine;
    // The height of 2400 leaves room for the measured rows without scrolling.
    std::unique_ptr<QObject> root = showVoicesWindow(engine, 1000, 2400);
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    auto *page = qobject_cast<DownloadVoicesModel *>(findNamed(window->contentItem(), "downloadVoicesModel"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->status() == "ready"; }));
    QObject *tab = nullptr; // every tab is built; names are looked up in the one shown
    // Upper edge in scene coordinates, or -1 for an item that is missing. Both ends of a gap are
    // measured in the same scene, so the page's own position cancels out.
    const auto top = [&](const char *name) {
        auto *item = qobject_cast<QQuickItem *>(findNamed(tab, name));
        return item ? item->mapToScene(QPointF(0, 0)).y() : -1.0;
    };
    const auto bottom = [&](const char *name) {
        auto *item = qobject_cast<QQuickItem *>(findNamed(tab, name));
        return item ? item->mapToScene(QPointF(0, item->height())).y() : -1.0;
    };
    struct Case {
        int tab;
        const char *lastOfFirst, *secondSection, *firstSection, *firstRow;
    };
    // Natural: top picks (heart), then English · GB; downloaded: Natural (heart), then Light (libri-a).
    for (const Case c : {Case{0, "voiceRow_kokoro-heart", "voiceSection1", "voiceSection0", "voiceRow_kokoro-heart"},
                         Case{3, "voiceRow_kokoro-heart", "voiceSection1", "voiceSection0", "voiceRow_kokoro-heart"}}) {
        SCOPED_TRACE(c.tab);
        page->setCurrentTab(c.tab);
        QTest::qWait(80);
        tab = findNamed(window->contentItem(), QStringLiteral("voicesTab%1").arg(c.tab).toUtf8().constData());
        ASSERT_TRUE(tab);
        // Rules out the -1 of a missing heading before gaps are computed from it.
        ASSERT_GT(top(c.secondSection), 0);
        // For instance, a first section ending at 300 puts the next heading at 324.
        EXPECT_DOUBLE_EQ(top(c.secondSection) - bottom(c.lastOfFirst), 24.0) << "the gap before a later section";
        EXPECT_DOUBLE_EQ(top(c.firstRow) - bottom(c.firstSection), 10.0) << "a heading to its first row";
    }
    window->close();
}

// The filter row is used from the keyboard: Tab reaches each gender segment and the character-voices chip, Space
// or Return picks them, and a screen reader hears the chosen one as selected (not as a ticked box).
TEST_F(VoicesPageTest, TheFiltersAnswerTabAndKeysAndAnnounceTheirSelection)
{
    registerDesignSystemQml();
    qml_register_types_Velmora_Tts();
    UiSwitches::instance().setAnimationsDisabled(true);
    library(); // the page reads the loopback catalogue
    QQmlEngine engine;
    // The narrowest of the pictured sizes, where the filters have the least room.
    std::unique_ptr<QObject> root = showVoicesWindow(engine, 420, 820);
    ASSERT_TRUE(root);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // Key presses reach the focused item only in an active window.
    window->requestActivate();
    auto *page = qobject_cast<DownloadVoicesModel *>(findNamed(window->contentItem(), "downloadVoicesModel"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->status() == "ready"; }));
    // Presses Tab until the named item has the focus, at most 60 times, so an item outside the Tab
    // order fails the check instead of looping for good. An item that does not exist gives false
    // without a key press.
    const auto tabTo = [&](const char *name) {
        auto *target = qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name));
        for (int i = 0; target && !target->hasActiveFocus() && i < 60; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            QTest::qWait(10);
        }
        return target && target->hasActiveFocus();
    };
    // True only when the item reports itself as selected and not as checked; a missing item or one
    // without an accessible interface gives false.
    const auto selected = [&](const char *name) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(findNamed(window->contentItem(), name));
        return a && a->state().selected && !a->state().checked;
    };
    // Segment 0 is the filter's starting state, with no gender chosen.
    ASSERT_TRUE(selected("genderSegment0"));
    ASSERT_TRUE(tabTo("genderSegment1")) << "Tab reaches the female segment";
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(page->genderFilter(), int(VoiceGenderFilter::female));
    EXPECT_TRUE(selected("genderSegment1"));
    // Only one segment may be announced as selected, so the former one has to give it up.
    EXPECT_FALSE(selected("genderSegment0"));
    ASSERT_TRUE(tabTo("genderSegment2"));
    // Return is tried here and Space on the segment before, so both keys are covered.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(page->genderFilter(), int(VoiceGenderFilter::male));

    ASSERT_TRUE(tabTo("castChip")) << "Tab reaches the character-voices chip";
    // Compared with its earlier state, so the check holds whether the chip starts on or off.
    const bool castBefore = page->castOn();
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_NE(page->castOn(), castBefore);
    // What a screen reader hears must agree with the model after the key press.
    EXPECT_EQ(selected("castChip"), page->castOn());
    library().downloads().dispose();
}
