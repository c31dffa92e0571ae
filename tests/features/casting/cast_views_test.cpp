// The cast screen, the character voice and voice gender sheets and the speaker chip over a real database and
// a fixed pool of system voices, pictured at two widths in both palettes (failing on any QML warning).
// Pictures go to $VELMORA_CAST_SHOTS (else "cast_shots" beside the test program).
#include "core/database/database_service.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/storage/character_portrait_storage.h"
#include "core/theme/theme_mode.h"
#include "features/ai/data/ai_keys.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/tts/casting/casting_wiring.h"
#include "features/tts/cast_views/cast_models.h"
#include "features/tts/presentation/voice_library.h"
#include "features/settings/seams/settings_neighbours.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/kept_place.h"
#include "support/fake_clock.h"
#include "support/find_named.h"
#include "support/message_collector.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/temp_data_dir.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

// The registration function that Qt's build creates for the QML module. It is declared outside the
// anonymous namespace because it is defined elsewhere; inside, the name would mean a different
// function. Tests call it before an engine loads the window.
void qml_register_types_Velmora_Cast();

namespace {

// The same key is written out as "site:7" in the QML below, which cannot see this constant. The
// two have to change together, or the screen lists another novel than the one the tests fill.
const QString kNovel = QStringLiteral("site:7");

// A host for the screen and the chip, with functions the tests call to open a sheet and get its
// popup back. screen() takes the first child of the window, so CastScreen has to stay in front of
// the chip. The chip's chapter, 3, is the one under which the tests look up answers to "who said
// this".
const QByteArray kCastWindow = R"(
import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Cast
ApplicationWindow {
    id: window
    color: AppColors.background
    property var pageArgs: ({ novelKey: "site:7" })
    CastScreen { objectName: "screen"; anchors.fill: parent; args: window.pageArgs }
    SpeakerChip { objectName: "chip"; x: 16; y: window.height - 48; novelKey: "site:7"; chapterIdx: 3 }
    function screen() { return contentItem.children[0] }
    function openActions(id) { return CastSheets.characterActions(screen(), screen().model, id) }
    function openVoice(id) { return CastSheets.characterVoice(screen(), "site:7", id) }
    function openGenders() { return CastSheets.voiceGenders(screen(), "site:7") }
}
)";

// The cast window at that width, shown; none (with the error printed) when it does not load or show.
std::unique_ptr<QObject> showCastWindow(QQmlEngine &engine, int width)
{
    // Lets the imports of the Velmora modules be found in the program's resources. The engine
    // belongs to the caller and has to outlive the returned window, which is why the tests declare
    // the engine before the root.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The address serves as the base for relative names and as the source shown in error messages.
    component.setData(kCastWindow, QUrl(QStringLiteral("qrc:/test/CastWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    // The cast of a null root is null as well, so this one check covers a component that did not
    // load and a root that is no window.
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    window->resize(width, 820);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, kPatienceMs))
        return nullptr;
    return root;
}

// The keys are those systemVoicePool reads. In the pool a voice is known by name and locale, so
// Cora with en-US becomes "Cora|en-US", the form the tests use.
QVariantMap systemVoice(const QString &name, const QString &locale, const QString &gender)
{
    return QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("locale"), locale},
                       {QStringLiteral("gender"), gender}, {QStringLiteral("quality"), QString()}};
}

// Sets up a database, the English language and a pool of nine voices for each test.
// CastingServices, DatabaseService and the notifiers are process-wide instances, so what a test
// changes in them has to be set again here or put back by the test.
class CastViews : public ::testing::Test
{
protected:
    // Declared first and so destroyed last, after the app scope that follows it.
    TempDataDir data;
    ScopedAppScope m_scope;
    CastViews()
    {
        m_scope.scope().set<Clock>(std::make_unique<FakeClock>());
        // Comes before the database is initialised, so that paths left from an earlier test do not
        // decide where it opens.
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        // The tests compare whole English sentences, so the language must not depend on the
        // machine.
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
        QList<QVariantMap> voices;
        const QStringList names = {QStringLiteral("Amy"), QStringLiteral("Brian"), QStringLiteral("Cora"), QStringLiteral("Dale"),
                                   QStringLiteral("Emma"), QStringLiteral("Finn"), QStringLiteral("Gwen"), QStringLiteral("Hugo"),
                                   QStringLiteral("Iris")};
        // Every third voice, Amy, Dale and Gwen, is en-GB and the others en-US. Odd places are
        // male and even ones female, except the ninth, Iris, who has no gender; she is the "1
        // voice" the cast screen reports later.
        for (int i = 0; i < names.size(); ++i)
            voices << systemVoice(names[i], i % 3 == 0 ? QStringLiteral("en-GB") : QStringLiteral("en-US"),
                                  i == 8 ? QString() : (i % 2 ? QStringLiteral("male") : QStringLiteral("female")));
        CastingServices &casting = CastingServices::instance();
        // The voices are copied into the lambda because the local list ends with the constructor.
        // The gender tags are read on each call, so a tag made during a test takes effect at the
        // next reload.
        casting.poolSource = [voices, &casting]() -> QCoro::Task<VoicePool> {
            co_return systemVoicePool(voices, QStringLiteral("en-US"), casting.genderTags().tags(), QStringLiteral("Amy|en-GB"));
        };
        // Refreshing does nothing by default. Tests that need to see or to fail a refresh install
        // their own function here.
        casting.refreshVoices = []() -> QCoro::Task<> { co_return; };
        // Setting the source loads nothing by itself, and the large test below dereferences the
        // pool when it recasts the novel.
        runTask(casting.reloadPool());
    }
    NovelCastRepository &repo() { return CastingServices::instance().repository(); }
    // The cast screen's model once its list holds that many named characters; none when it never does.
    // The cast screen over one character, Mei, once it lists her; null when it never does.
    QQuickWindow *showMeiCast(QQmlEngine &engine, std::unique_ptr<QObject> &root)
    {
        // The type registration has to come before the engine loads the window. The animations are
        // switched off so that a sheet does not have to be waited for while it slides.
        registerDesignSystemQml();
        qml_register_types_Velmora_Cast();
        UiSwitches::instance().setAnimationsDisabled(true);
        // Stored before the window is made, so the first list the screen loads can already hold
        // her.
        runTask(repo().upsertCharacters(kNovel, {NewCastRecord{QStringLiteral("mei"), QStringLiteral("Mei"), {}, QStringLiteral("f"), {}}}));
        root = showCastWindow(engine, 420);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        // The caller keeps the root: the returned pointer owns nothing and is valid only as long
        // as the root is.
        return window && castListing(*window, 1) ? window : nullptr;
    }
    static CastScreenModel *castListing(QQuickWindow &window, int rows)
    {
        auto *cast = qobject_cast<CastScreenModel *>(findNamed(window.contentItem(), "castScreenModel"));
        // Waits for the exact number of rows, so a list with one character too many fails just as
        // one with too few. The unnamed character "unknown" does not appear in that number.
        if (!cast || !waitUntil([&] { return !cast->loading() && cast->rows().size() == rows; }))
            return nullptr;
        return cast;
    }
};

// Without a novel there is nothing to wait for, so the model must not begin in the loading state,
// which would show a busy screen forever.
TEST_F(CastViews, ACastScreenWithoutANovelIsEmptyNotLoading)
{
    // Declared first in each test body, so it is destroyed last, after the models, engines and
    // windows that may still use the database.
    DatabaseCloser closer;
    CastScreenModel cast;
    EXPECT_FALSE(cast.loading());
    EXPECT_TRUE(cast.rows().isEmpty());
    // A language chosen while the cast page stays in the stack: its rows are worded again.
    QSignalSpy changed(&cast, &CastScreenModel::changed);
    // Remembered and chosen again two lines on, so that the language is the same after the test.
    // Each of the two switches has to be announced, hence at least two signals.
    const QString was = CurrentLocalizations::instance().chosenLanguage();
    CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("fr"));
    CurrentLocalizations::instance().setChosenLanguage(was);
    EXPECT_GE(changed.count(), 2);
}

// The empty cast's AI button turns speaker detection on and then goes: the screen hears the setting change.
TEST_F(CastViews, TheEmptyCastsAiButtonTurnsDetectionOnAndGoes)
{
    DatabaseCloser closer;
    // The button needs a provider that is set and detection that is off, so both are put into the
    // preferences first. The callback gets the current preferences and returns a changed copy,
    // which leaves the other settings as they were.
    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.aiProvider = QStringLiteral("ondrel");
        next.ttsMultiVoiceAi = false;
        return next;
    }));
    // Tells the AI services about the new provider before the model is made.
    AiServices::instance().settingsChanged();
    CastScreenModel cast;
    ASSERT_TRUE(waitUntil([&] { return cast.showAiButton(); }));
    // Keeps what the button's state was at each signal, and the last check reads this list alone.
    // Asking the model directly would also succeed when it changed without a signal, and then the
    // screen would go on showing the button.
    QList<bool> shownAtEachChange;
    QObject::connect(&cast, &CastScreenModel::changed, [&] { shownAtEachChange << cast.showAiButton(); });
    cast.enableAi();
    // The setting itself is awaited first, so that a failure shows whether the switch or only its
    // announcement is missing.
    ASSERT_TRUE(waitUntil([&] { return ReaderPrefsNotifier::instance().state().ttsMultiVoiceAi; }));
    ASSERT_TRUE(waitUntil([&] { return !shownAtEachChange.isEmpty() && !shownAtEachChange.last(); }))
        << "the button never heard that detection is on";
}

// A cast sheet's fill follows a change of theme while it is open, as its content does (over the reader, the
// window takes the reader's theme, which may change under the sheet).
TEST_F(CastViews, ACastSheetFollowsANewThemeWhileOpen)
{
    DatabaseCloser closer;
    registerDesignSystemQml();
    qml_register_types_Velmora_Cast();
    UiSwitches::instance().setAnimationsDisabled(true);
    // A known start, because the check for the dark palette compares against the light colour.
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showCastWindow(engine, 1000);
    ASSERT_TRUE(root);
    QVariant opened;
    // Untyped QML functions take and return QVariant. With another type in the argument or the
    // return value the call would not be matched, so the tests wrap even plain ids in a QVariant.
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "openGenders", Q_RETURN_ARG(QVariant, opened)));
    QObject *sheet = opened.value<QObject *>();
    ASSERT_TRUE(sheet);
    // Both colours are read anew at each call, so the waits below see the change while it happens.
    const auto fill = [&] { return sheet->property("fillColor").value<QColor>(); };
    const auto page = [&] { return root->property("color").value<QColor>(); };
    ASSERT_TRUE(waitUntil([&] { return fill() == page(); })) << fill().name().toStdString();
    // Without this copy the next check could pass at once, with sheet and window still agreeing on
    // the light colour.
    const QColor light = page();
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Dark);
    EXPECT_TRUE(waitUntil([&] { return page() != light && fill() == page(); })) << fill().name().toStdString();
    // The notifier is shared by the whole process, so the light theme is put back for the tests
    // that follow.
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
}

TEST_F(CastViews, TheCastScreenItsSheetsAndTheChip)
{
    DatabaseCloser closer;
    registerDesignSystemQml();
    qml_register_types_Velmora_Cast();
    UiSwitches::instance().setAnimationsDisabled(true);
    // Gathers messages from here on, and the test ends by expecting none, so a QML warning from
    // any of the four windows fails it.
    MessageCollector messages;
    const QString dir = shotDirectory("VELMORA_CAST_SHOTS", "cast_shots");
    // The database is kept across the four rounds of two palettes and two widths. Only the first
    // round can see an empty novel, so the empty picture is taken and the cast is written there,
    // once.
    bool filled = false;
    for (const auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        // Gives the palette time to change before a window is drawn with it.
        QTest::qWait(300);
        const QString palette = mode == AppThemeModeNotifier::Dark ? "dark" : "light";
        for (const int width : {420, 1000}) {
            SCOPED_TRACE((palette + QString::number(width)).toStdString());
            // The first round writes light-420-empty.png, light-420-full.png and so on, so
            // pictures of different rounds do not overwrite each other.
            const QString base = dir + QStringLiteral("/%1-%2").arg(palette).arg(width);
            // A new engine for each round; it is declared before the root so that the window is
            // destroyed first.
            QQmlEngine engine;
            std::unique_ptr<QObject> root = showCastWindow(engine, width);
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            ASSERT_TRUE(window);
            auto *cast = qobject_cast<CastScreenModel *>(findNamed(window->contentItem(), "castScreenModel"));
            ASSERT_TRUE(cast);
            ASSERT_TRUE(waitUntil([&] { return !cast->loading(); }));
            if (!filled) {
                // A fresh novel: no characters yet.
                QTest::qWait(80);
                // The empty notice may come a moment after loading has ended. The wait reports
                // nothing itself, so the assertion after it decides.
                settleUntil([&] { return findNamed(window->contentItem(), "emptyCast"); });
                ASSERT_TRUE(findNamed(window->contentItem(), "emptyCast"));
                EXPECT_TRUE(cast->rows().isEmpty());
                saveShot(*window, base + "-empty.png");
                filled = true;
                // Ruz's name holds markup that has to be shown letter for letter. The fourth
                // record has no name, which is why four records lead to three rows.
                runTask(repo().upsertCharacters(kNovel, {
                    NewCastRecord{QStringLiteral("ruz"), QStringLiteral("Ruz <b>Feng</b>"), {QStringLiteral("Captain")}, QStringLiteral("m"), {}},
                    NewCastRecord{QStringLiteral("mei"), QStringLiteral("Mei"), {}, QStringLiteral("f"), {}},
                    NewCastRecord{QStringLiteral("old"), QStringLiteral("Old Man"), {}, QStringLiteral("m"), {}},
                    NewCastRecord{QStringLiteral("unknown"), QString(), {}, QStringLiteral("u"), {}},
                }));
                // The 7 counted here for Mei comes back in her subtitle as "7 lines", while Old
                // Man gets none and reads "No lines yet".
                runTask(repo().addLineCounts(kNovel, 0, {{QStringLiteral("ruz"), 12}, {QStringLiteral("mei"), 7}, {QStringLiteral("unknown"), 3}}));
                runTask(repo().setVoice(kNovel, QStringLiteral("mei"), false, QStringLiteral("Cora|en-US"), 1.1, 0.9));
                // Runs after Mei's voice was set, and that choice has to survive it: her subtitle
                // still names Cora. The pool is dereferenced without a check because the fixture
                // has loaded it.
                runTask(recastNovel(repo(), kNovel, *CastingServices::instance().pool()));
                // Done last, so that the recast still sees him as an ordinary character. Hidden,
                // he stays in the list but is read by the narrator and cannot be played.
                runTask(repo().setHidden(kNovel, QStringLiteral("old"), true));
            }
            // The writes reach the screen by themselves, so the test waits for the finished state:
            // three rows with the hidden one at the end. In the later rounds this is already what
            // the database holds.
            ASSERT_TRUE(waitUntil([&] { return cast->rows().size() == 3 && cast->rows()[2].toMap().value("hidden").toBool(); }));
            const QVariantList rows = cast->rows();
            EXPECT_EQ(rows[0].toMap().value("name").toString(), QStringLiteral("Ruz <b>Feng</b>"));
            // Pitch 1.1 and speed 0.9 were stored above and are shown with two decimals. The text
            // is UTF-8 in the source, hence fromUtf8 for the dots and the multiplication signs.
            EXPECT_EQ(rows[1].toMap().value("subtitle").toString(),
                      QString::fromUtf8("Female · 7 lines · Cora · Pitch 1.10× · Speed 0.90×"));
            EXPECT_EQ(rows[2].toMap().value("subtitle").toString(), QString::fromUtf8("Male · No lines yet · Narrator"));
            EXPECT_FALSE(rows[2].toMap().value("canPlay").toBool());
            EXPECT_TRUE(cast->showGenders());
            EXPECT_TRUE(cast->showEveryone());
            // Iris is the one voice the fixture leaves without a gender.
            EXPECT_EQ(cast->gendersSubtitle(), QStringLiteral("1 voice has no gender yet, so any character can get it"));
            QTest::qWait(80);
            saveShot(*window, base + "-full.png");

            QVariant popup;
            // The returned popup is kept, because closing it later goes through its own done().
            QMetaObject::invokeMethod(window, "openActions", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, QStringLiteral("ruz")));
            QTest::qWait(150);
            settleUntil([&] { return findNamed(window, "castMerge"); });
            ASSERT_TRUE(findNamed(window, "castMerge"));
            saveShot(*window, base + "-actions.png");
            // An empty value closes the sheet without a choice. It has to be gone before the next
            // one opens, since the tests look items up by name in the whole window.
            QMetaObject::invokeMethod(popup.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
            QTest::qWait(80);

            QMetaObject::invokeMethod(window, "openVoice", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, QStringLiteral("mei")));
            // The lookup is repeated inside the condition so that a missing sheet gives null and a
            // failed assertion, not a crash on property().
            auto *sheet = qobject_cast<CharacterVoiceSheetModel *>(findNamed(window, "characterVoiceSheet")
                                                                     ? findNamed(window, "characterVoiceSheet")->property("model").value<QObject *>()
                                                                     : nullptr);
            ASSERT_TRUE(sheet);
            // The sheet's model fills in by itself after opening; before that the voice and the
            // pitch checked below may not be there.
            ASSERT_TRUE(waitUntil([&] { return sheet->ready(); }));
            EXPECT_TRUE(sheet->showFilter());
            // The voice search is the shared search box; its clear button is named "Delete" for the pointer
            // and screen readers.
            if (QObject *search = findNamed(window, "voiceSearch")) {
                // The clear button is looked up while there is text to clear, and the text is
                // emptied again before the picture is taken.
                search->setProperty("text", QStringLiteral("co"));
                QObject *clear = findNamed(search, "sourceSearchClear");
                ASSERT_TRUE(clear);
                EXPECT_EQ(clear->property("tooltip").toString(), QStringLiteral("Delete"));
                search->setProperty("text", QString());
            } else {
                ADD_FAILURE() << "no voice search field";
            }
            EXPECT_EQ(sheet->selected(), QStringLiteral("Cora|en-US"));
            EXPECT_EQ(sheet->pitchText(), QString::fromUtf8("1.10×"));
            // The slider snaps and is bounded: 1.02 lands on 1.0 and 1.5 on 1.33. The last drag
            // goes back to 1.1, the pitch the following rounds expect in the subtitle.
            sheet->dragPitch(1.02);
            EXPECT_EQ(sheet->pitch(), 1.0);
            sheet->dragPitch(1.5);
            EXPECT_EQ(sheet->pitch(), 1.33);
            sheet->dragPitch(1.1);
            QTest::qWait(150);
            saveShot(*window, base + "-voice.png");
            QMetaObject::invokeMethod(popup.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
            QTest::qWait(80);

            QMetaObject::invokeMethod(window, "openGenders", Q_RETURN_ARG(QVariant, popup));
            QTest::qWait(150);
            settleUntil([&] { return findNamed(window, "voiceGenderSheet"); });
            ASSERT_TRUE(findNamed(window, "voiceGenderSheet"));
            // Each voice is a stop of its own for Tab and screen readers, named by its voice.
            QObject *genderRow = findNamed(window, "genderRow_Brian|en-US");
            ASSERT_TRUE(genderRow);
            EXPECT_TRUE(genderRow->property("activeFocusOnTab").toBool());
            EXPECT_EQ(genderRow->property("label").toString(), QStringLiteral("Brian"));
            saveShot(*window, base + "-genders.png");
            QMetaObject::invokeMethod(popup.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
            QTest::qWait(80);

            // The chip names the speaker of a quote and opens the who-said-this sheet.
            auto plan = std::make_shared<ChapterVoicePlan>();
            // Answers are stored under the novel, the chapter and this hash. The check at the end
            // reads them with the same "h"; another hash would find nothing.
            plan->sourceHash = QStringLiteral("h");
            VoicePlanHub::instance().setCurrentPlan(plan);
            // The 4 is the number of the quote. It is the key under which the answer "mei" is
            // found when the test ends.
            VoicePlanHub::instance().setSpeaker(TtsSpeaker{QStringLiteral("ruz"), QStringLiteral("Ruz <b>Feng</b>"), 4, std::nullopt, true});
            auto *chip = qobject_cast<SpeakerChipModel *>(findNamed(window->contentItem(), "chip")->property("model").value<QObject *>());
            ASSERT_TRUE(chip);
            // The markup in the name stays as it is for screen readers too.
            EXPECT_EQ(chip->accessibleName(), QStringLiteral("Ruz <b>Feng</b>. Who said this?"));
            // The choices are loaded first and the sheet opens when they are there, so it has to
            // be waited for.
            chip->loadChoices();
            ASSERT_TRUE(waitUntil([&] { return findNamed(window, "whoSaidThisSheet") != nullptr; }));
            QTest::qWait(150);
            saveShot(*window, base + "-who.png");
            chip->choose(QStringLiteral("mei"));
            QTest::qWait(80);
            // The hub is shared, so without this the chip in the next round's window would start
            // with the old speaker.
            VoicePlanHub::instance().setSpeaker(std::nullopt);
            window->close();
        }
    }
    // Four rounds gave the same answer to the same quote, which leaves one entry and not four. The
    // parentheses around the map keep its commas from splitting the macro's arguments.
    EXPECT_EQ(runTask(repo().overrides(kNovel, 3, QStringLiteral("h"))), (QMap<int, QString>{{4, QStringLiteral("mei")}}));
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

} // namespace

namespace {

// The actions sheet's picture row shows a stored portrait as a small thumbnail; a portrait that cannot be read
// leaves the plain label, and a character without one gets the hint and the action label.
TEST_F(CastViews, ThePictureRowShowsTheStoredPortrait)
{
    DatabaseCloser closer;
    registerDesignSystemQml();
    qml_register_types_Velmora_Cast();
    UiSwitches::instance().setAnimationsDisabled(true);
    AppThemeModeNotifier::instance().setMode(AppThemeModeNotifier::Light);
    MessageCollector messages;
    const QString dir = shotDirectory("VELMORA_CAST_SHOTS", "cast_shots");
    const QString portraits = data.filePath(QStringLiteral("portraits"));
    ASSERT_TRUE(QDir().mkpath(portraits));
    // Portraits go into the test's own directory, away from those of a real installation.
    CharacterPortraitStorage::setRootForTests(portraits);
    QImage picture(90, 120, QImage::Format_RGB32);
    picture.fill(QColor("#6d8fb3"));
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the picture is saved below.
    QPainter(&picture).fillRect(20, 10, 50, 50, QColor("#f0d2b4"));
    const QString picked = data.filePath(QStringLiteral("picked.png"));
    ASSERT_TRUE(picture.save(picked));
    runTask(repo().upsertCharacters(kNovel, {
        NewCastRecord{QStringLiteral("mei"), QStringLiteral("Mei"), {}, QStringLiteral("f"), {}},
        NewCastRecord{QStringLiteral("ruz"), QStringLiteral("Ruz"), {}, QStringLiteral("m"), {}},
        NewCastRecord{QStringLiteral("old"), QStringLiteral("Old Man"), {}, QStringLiteral("m"), {}},
    }));
    // Both characters get the same picked file, but each keeps a copy of its own: damaging the one
    // stored for Ruz below leaves Mei's thumbnail intact.
    runTask(repo().setPortrait(kNovel, QStringLiteral("mei"), picked));
    runTask(repo().setPortrait(kNovel, QStringLiteral("ruz"), picked));
    // Ruz's stored file is damaged before anything shows it.
    const QList<NovelCastMemberLocal> members = runTask(repo().cast(kNovel));
    // The stored path is optional, and it is dereferenced here because Ruz has just been given a
    // portrait. pathFor turns it into the file's place under the test's portrait root.
    for (const NovelCastMemberLocal &m : members)
        if (m.characterId == u"ruz") {
            QFile damaged(CharacterPortraitStorage::pathFor(*m.portraitPath));
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write("not a picture");
        }

    // Made after the file was damaged, so no good copy of Ruz's picture can be left in an image
    // cache of this engine.
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showCastWindow(engine, 420);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    CastScreenModel *cast = castListing(*window, 3);
    ASSERT_TRUE(cast);

    // The three characters cover the three states: a readable portrait shows the thumbnail, an
    // unreadable one the plain label, and a missing one the label with a hint.
    struct Case {
        const char *id;
        bool thumbnail;
        bool hint;
    };
    for (const Case &c : {Case{"mei", true, false}, Case{"ruz", false, false}, Case{"old", false, true}}) {
        SCOPED_TRACE(c.id);
        QVariant popup;
        QMetaObject::invokeMethod(window, "openActions", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, QString::fromLatin1(c.id)));
        QObject *thumb = nullptr;
        // The thumbnail item exists in each state and is merely hidden when it has nothing to
        // show, so finding it says only that the sheet is there.
        ASSERT_TRUE(waitUntil([&] { return (thumb = findNamed(window, "castPictureThumbnail")) != nullptr; }));
        auto *row = findNamed(window, "castPictureRow");
        auto *label = findNamed(window, "castPictureLabel");
        if (c.thumbnail) {
            ASSERT_TRUE(waitUntil([&] { return thumb->property("ready").toBool(); }));
            // The picture is 90 by 120, yet the thumbnail keeps its fixed 32 by 44, so a tall or
            // wide portrait does not change the row.
            EXPECT_EQ(thumb->property("width").toDouble(), 32);
            EXPECT_EQ(thumb->property("height").toDouble(), 44);
        } else if (!c.hint) {
            // Waits until the image has given up. Read earlier, the row might be seen while still
            // loading and not in the state a damaged file leaves.
            ASSERT_TRUE(waitUntil([&] { return thumb->property("status").toInt() == 3; })) << "Image.Error";
        }
        EXPECT_EQ(thumb->property("visible").toBool(), c.thumbnail);
        EXPECT_EQ(label->property("visible").toBool(), !c.thumbnail);
        EXPECT_EQ(row->property("subtitleText").toString().isEmpty(), !c.hint);
        QTest::qWait(100);
        // The two characters without a usable thumbnail are done here; only Mei goes on to the
        // menu. The short wait lets the old sheet go before the next lookup by name.
        if (!c.thumbnail) {
            QMetaObject::invokeMethod(popup.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
            QTest::qWait(80);
            continue;
        }
        saveShot(*window, dir + "/light-420-actions-picture.png");
        // A stored picture is changed or removed, each choice with its icon; leaving the choice without picking
        // ends the actions as a choice does.
        QObject *menu = findNamed(window, "castPictureMenu");
        ASSERT_TRUE(menu);
        // A character who already has a picture gets a menu on a click, because there are two
        // things to do with it.
        QMetaObject::invokeMethod(row, "clicked");
        ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
        for (const auto &[entry, icon] : {std::pair{"castPictureChange", "photo_library"}, std::pair{"castPictureRemove", "delete"}}) {
            QObject *item = findNamed(menu, entry);
            ASSERT_TRUE(item) << entry;
            QObject *glyph = findNamed(item, "entryIcon");
            ASSERT_TRUE(glyph) << entry;
            EXPECT_EQ(glyph->property("name").toString(), QString::fromLatin1(icon));
        }
        QMetaObject::invokeMethod(menu, "close");
        // Closing the menu without a choice has to close the actions sheet as well; no done() is
        // sent to it here.
        EXPECT_TRUE(waitUntil([&] { return findNamed(window, "castActionsSheet") == nullptr; }));
    }
    window->close();
    // Only the damaged picture is reported.
    QStringList others = messages.messages();
    // Takes out the messages that hold both the decoding error and Ruz's id. A decoding error for
    // another character, or some other warning about Ruz, still fails the test.
    others.removeIf([](const QString &m) { return m.contains(QStringLiteral("Error decoding")) && m.contains(QStringLiteral("ruz")); });
    EXPECT_TRUE(others.isEmpty()) << others.join('\n').toStdString();
}

// A row's actions sheet stays open while the list behind it is rebuilt (a rename, or counts the planner adds
// while speech plays), and the sheets it leads to open and stay after it has closed.
TEST_F(CastViews, SheetsOpenedFromARowOutliveTheListAndEachOther)
{
    DatabaseCloser closer;
    registerDesignSystemQml();
    qml_register_types_Velmora_Cast();
    UiSwitches::instance().setAnimationsDisabled(true);
    MessageCollector messages;
    runTask(repo().upsertCharacters(kNovel, {
        NewCastRecord{QStringLiteral("mei"), QStringLiteral("Mei"), {}, QStringLiteral("f"), {}},
        NewCastRecord{QStringLiteral("ruz"), QStringLiteral("Ruz"), {}, QStringLiteral("m"), {}},
    }));
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showCastWindow(engine, 420);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    CastScreenModel *cast = castListing(*window, 2);
    ASSERT_TRUE(cast);
    // Waits for the item and then emits its clicked signal, so neither the item's position nor a
    // sheet lying over it matters. It gives false when the item never appears.
    const auto click = [&](const char *name) {
        QObject *item = nullptr;
        if (!waitUntil([&] { return (item = findNamed(window, name)) != nullptr; }))
            return false;
        return QMetaObject::invokeMethod(item, "clicked");
    };
    // Still there a moment after it was asked for: a sheet made inside a view that goes away goes with it.
    const auto staysOpen = [&](const char *name) {
        // Looks twice, 150 ms apart. The first look alone would also accept a sheet that is about
        // to go with the view that made it.
        if (!waitUntil([&] { return findNamed(window, name) != nullptr; }))
            return false;
        QTest::qWait(150);
        return findNamed(window, name) != nullptr;
    };

    ASSERT_TRUE(click("castRow_mei"));
    ASSERT_TRUE(staysOpen("castActionsSheet"));
    // Renamed in the header: the list follows, the sheet stays and shows the new name.
    findNamed(window, "castActionsSheet")->setProperty("editing", true);
    // The field is looked up after editing is switched on, the state in which the header offers
    // it.
    QObject *field = findNamed(window, "castRenameField");
    ASSERT_TRUE(field);
    EXPECT_EQ(unfilledFieldReason(qobject_cast<QQuickItem *>(field)).toStdString(), "") << "the name field is a filled field";
    // The blanks around the name are dropped: list and header both have to show "Mei Lin".
    field->setProperty("text", QStringLiteral("  Mei Lin "));
    QMetaObject::invokeMethod(field, "accepted");
    // The new name goes to the database and comes back through the list's model, so it is awaited
    // there and not read from the field.
    ASSERT_TRUE(waitUntil([&] { return cast->rows().size() == 2 && cast->rows()[0].toMap().value("name").toString() == u"Mei Lin"; }));
    EXPECT_TRUE(staysOpen("castActionsSheet"));
    EXPECT_EQ(findNamed(window, "castActionsName")->property("text").toString(), QStringLiteral("Mei Lin"));

    // Leads from the actions sheet to the voice sheet, which has to survive the sheet that opened
    // it.
    ASSERT_TRUE(click("castPickVoice"));
    EXPECT_TRUE(staysOpen("characterVoiceSheet"));
    // A voice another character takes meanwhile names them.
    if (QObject *sheet = findNamed(window, "characterVoiceSheet")) {
        // Its buttons read as the catalogue writes them, not in the control style's capitals.
        QStringList capitalised;
        // A std::function, since a lambda held in auto could not call itself by name. inherits()
        // also matches the styled buttons, which derive from Qt's button class, and MixedCase is
        // the setting that leaves the text as written.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->inherits("QQuickButton") && item->property("font").value<QFont>().capitalization() != QFont::MixedCase)
                capitalised << item->property("text").toString();
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(qobject_cast<QQuickItem *>(sheet));
        EXPECT_TRUE(capitalised.isEmpty()) << capitalised.join(", ").toStdString();
        auto *voice = qobject_cast<CharacterVoiceSheetModel *>(sheet->property("model").value<QObject *>());
        ASSERT_TRUE(voice && waitUntil([&] { return voice->ready(); }));
        // Written straight to the database while Mei's sheet is open, as another part of the
        // program might do. The sheet has to notice by itself and add Ruz to Brian's subtitle.
        runTask(repo().setVoice(kNovel, QStringLiteral("ruz"), false, QStringLiteral("Brian|en-US"), 1.0, 1.0));
        EXPECT_TRUE(waitUntil([&] {
            for (const QVariant &v : voice->voices())
                if (v.toMap().value("id").toString() == u"Brian|en-US")
                    return v.toMap().value("subtitle").toString().contains(QStringLiteral("Also: Ruz"));
            return false;
        }));
    }
    // This sheet was opened by a click, so the test has no popup on which to call done(); it lets
    // the model ask for the closing instead.
    if (QObject *sheet = findNamed(window, "characterVoiceSheet"))
        QMetaObject::invokeMethod(sheet->property("model").value<QObject *>(), "closeRequested");
    ASSERT_TRUE(waitUntil([&] { return findNamed(window, "characterVoiceSheet") == nullptr; }));

    // The actions sheet closed on the way to the voice sheet, so merging starts from the row
    // again.
    ASSERT_TRUE(click("castRow_mei"));
    ASSERT_TRUE(click("castMerge"));
    EXPECT_TRUE(staysOpen("castPickOtherSheet"));
    ASSERT_TRUE(click("pickOther_ruz"));
    // Mei is merged into the character picked, so the one row left is Ruz and not Mei.
    ASSERT_TRUE(waitUntil([&] { return cast->rows().size() == 1; }));
    EXPECT_EQ(cast->rows()[0].toMap().value("characterId").toString(), QStringLiteral("ruz"));
    window->close();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// "Someone new…" answers the who-said-this sheet: the sheet goes and the name is asked over the player. A name
// cancelled or left empty leaves neither sheet nor change behind; a name adds the character and gives it the quote.
TEST_F(CastViews, SomeoneNewClosesTheSheetBeforeTheNameIsAsked)
{
    DatabaseCloser closer;
    registerDesignSystemQml();
    qml_register_types_Velmora_Cast();
    UiSwitches::instance().setAnimationsDisabled(true);
    MessageCollector messages;
    runTask(repo().upsertCharacters(kNovel, {NewCastRecord{QStringLiteral("mei"), QStringLiteral("Mei"), {}, QStringLiteral("f"), {}}}));
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showCastWindow(engine, 420);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    auto plan = std::make_shared<ChapterVoicePlan>();
    // The answers are read back below with this hash and chapter 3, the chapter written into the
    // window's chip.
    plan->sourceHash = QStringLiteral("h");
    VoicePlanHub::instance().setCurrentPlan(plan);
    // The quote is number 2 and belongs to Mei at first. An answer shows up as an entry under key
    // 2.
    VoicePlanHub::instance().setSpeaker(TtsSpeaker{QStringLiteral("mei"), QStringLiteral("Mei"), 2, std::nullopt, true});
    auto *chip = qobject_cast<SpeakerChipModel *>(findNamed(window->contentItem(), "chip")->property("model").value<QObject *>());
    ASSERT_TRUE(chip);
    // The dialog object can exist while it is closed, so it counts only when it is open.
    const auto nameDialog = [&]() -> QObject * {
        QObject *dialog = findNamed(window, "castNameDialog");
        return dialog && dialog->property("opened").toBool() ? dialog : nullptr;
    };
    // Goes the whole way from loading the choices through the "someone new" row to the open name
    // dialog, and gives false at the first step that does not happen.
    const auto askNew = [&] {
        chip->loadChoices();
        QObject *row = nullptr;
        if (!waitUntil([&] { return (row = findNamed(window, "whoSaidNew")) != nullptr; }))
            return false;
        QMetaObject::invokeMethod(row, "clicked");
        return waitUntil([&] { return nameDialog() != nullptr; });
    };
    const auto sheetGone = [&] {
        return waitUntil([&] { return findNamed(window, "whoSaidThisSheet") == nullptr; });
    };

    // Both ways of giving no name are tried: rejecting the dialog, and accepting it with nothing
    // but blanks in the field.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "empty name");
        ASSERT_TRUE(askNew());
        EXPECT_TRUE(sheetGone());
        QObject *field = findNamed(nameDialog(), "castNameField");
        ASSERT_TRUE(field);
        // The second round also shows that the blanks typed in the first are not kept for the next
        // opening.
        EXPECT_EQ(field->property("text").toString(), QString());
        field->setProperty("text", QStringLiteral("   "));
        QMetaObject::invokeMethod(nameDialog(), cancel ? "reject" : "accept");
        ASSERT_TRUE(waitUntil([&] { return nameDialog() == nullptr; }));
        // A sheet that came back after the dialog would need a moment to do so, hence the wait
        // before looking.
        QTest::qWait(100);
        EXPECT_EQ(findNamed(window, "whoSaidThisSheet"), nullptr);
    }
    // Neither round may have stored an answer; otherwise the entry found at the end could be a
    // leftover.
    EXPECT_TRUE(runTask(repo().overrides(kNovel, 3, QStringLiteral("h"))).isEmpty());

    ASSERT_TRUE(askNew());
    EXPECT_TRUE(sheetGone());
    QObject *field = findNamed(nameDialog(), "castNameField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), QString());
    field->setProperty("text", QStringLiteral(" Old Gull "));
    QMetaObject::invokeMethod(nameDialog(), "accept");
    // The database is asked again at each try, since nothing in the window tells that the answer
    // has been stored.
    ASSERT_TRUE(waitUntil([&] { return !runTask(repo().overrides(kNovel, 3, QStringLiteral("h"))).isEmpty(); }));
    // The id is made from the trimmed name: " Old Gull " becomes "Old Gull" and then "old_gull".
    EXPECT_EQ(runTask(repo().overrides(kNovel, 3, QStringLiteral("h"))), (QMap<int, QString>{{2, QStringLiteral("old_gull")}}));
    bool named = false;
    // The character's id and its name have to be in the same entry, so an answer that points to a
    // character who was never added is noticed.
    for (const NovelCastMemberLocal &m : runTask(repo().cast(kNovel)))
        named = named || (m.characterId == u"old_gull" && m.name == u"Old Gull");
    EXPECT_TRUE(named);
    VoicePlanHub::instance().setSpeaker(std::nullopt);
    window->close();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// A character renamed in its actions sheet: the sheet's header (avatar letter and name) shows the new name, as
// the list does.
TEST_F(CastViews, TheActionsHeaderFollowsARename)
{
    DatabaseCloser closer;
    registerDesignSystemQml();
    qml_register_types_Velmora_Cast();
    UiSwitches::instance().setAnimationsDisabled(true);
    MessageCollector messages;
    runTask(repo().upsertCharacters(kNovel, {NewCastRecord{QStringLiteral("mei"), QStringLiteral("Mei"), {}, QStringLiteral("f"), {}}}));
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showCastWindow(engine, 420);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    CastScreenModel *cast = castListing(*window, 1);
    ASSERT_TRUE(cast);
    QVariant popup;
    QMetaObject::invokeMethod(window, "openActions", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, QStringLiteral("mei")));
    // The header is there once its avatar is, and the lookups that follow dereference their result
    // without a check.
    ASSERT_TRUE(waitUntil([&] { return findNamed(window, "castActionsAvatar") != nullptr; }));
    EXPECT_EQ(findNamed(window, "castActionsAvatar")->property("initial").toString(), QStringLiteral("M"));
    findNamed(window, "castActionsSheet")->setProperty("editing", true);
    QObject *field = findNamed(window, "castRenameField");
    ASSERT_TRUE(field);
    // Written in lower case on purpose of the comparison: the name stays "lin" after trimming,
    // while the avatar's letter is the capital "L".
    field->setProperty("text", QStringLiteral(" lin "));
    QMetaObject::invokeMethod(field, "accepted");
    ASSERT_TRUE(waitUntil([&] { return cast->rows().size() == 1 && cast->rows()[0].toMap().value("name").toString() == u"lin"; }));
    // The list may be ahead of the sheet, so the header is awaited separately after the list has
    // changed.
    EXPECT_TRUE(waitUntil([&] { return findNamed(window, "castActionsAvatar")->property("initial").toString() == u"L"; }));
    EXPECT_EQ(findNamed(window, "castActionsAvatar")->property("name").toString(), QStringLiteral("lin"));
    EXPECT_EQ(findNamed(window, "castActionsName")->property("text").toString(), QStringLiteral("lin"));
    QMetaObject::invokeMethod(popup.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
    window->close();
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messages().join('\n').toStdString();
}

// A voice pool that could not be listed: the voice sheet does not stay open claiming there is a single voice.
TEST_F(CastViews, WithoutAVoicePoolTheVoiceSheetDoesNotStay)
{
    DatabaseCloser closer;
    registerDesignSystemQml();
    qml_register_types_Velmora_Cast();
    UiSwitches::instance().setAnimationsDisabled(true);
    runTask(repo().upsertCharacters(kNovel, {NewCastRecord{QStringLiteral("mei"), QStringLiteral("Mei"), {}, QStringLiteral("f"), {}}}));
    CastingServices &casting = CastingServices::instance();
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself and not the task, and whoever awaits the task
    // would not meet it.
    casting.poolSource = []() -> QCoro::Task<VoicePool> { throw std::runtime_error("no voices listed"); co_return VoicePool(); };
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showCastWindow(engine, 420);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(castListing(*window, 1));
    QVariant popup;
    QMetaObject::invokeMethod(window, "openVoice", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, QStringLiteral("mei")));
    // Asks that the sheet is gone in the end; it may appear for a moment while the pool is being
    // asked for.
    EXPECT_TRUE(waitUntil([&] { return findNamed(window, "characterVoiceSheet") == nullptr; }));
    window->close();
}

// A filter that leaves no voice says so, in the character voice sheet and in the voice gender sheet alike; the
// text goes again once a voice matches.
TEST_F(CastViews, AFilterThatLeavesNoVoiceSaysSoInBothVoiceSheets)
{
    DatabaseCloser closer;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = showMeiCast(engine, root);
    ASSERT_TRUE(window);
    // Looks inside the named sheet only. The notice item can exist without being shown, so it has
    // to be visible and take up some height.
    const auto emptyShown = [&](const char *sheetName) {
        QObject *sheet = findNamed(window, sheetName);
        auto *item = sheet ? qobject_cast<QQuickItem *>(findNamed(sheet, "voiceFilterEmpty")) : nullptr;
        return item && item->isVisible() && item->height() > 0;
    };
    struct Case {
        const char *open;
        const char *sheet;
    };
    for (const Case c : {Case{"openVoice", "characterVoiceSheet"}, Case{"openGenders", "voiceGenderSheet"}}) {
        SCOPED_TRACE(c.sheet);
        QVariant popup;
        // Compares the text and not the pointers. The two calls differ because openVoice takes a
        // character and openGenders takes nothing.
        if (QByteArray(c.open) == "openVoice")
            QMetaObject::invokeMethod(window, c.open, Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, QStringLiteral("mei")));
        else
            QMetaObject::invokeMethod(window, c.open, Q_RETURN_ARG(QVariant, popup));
        ASSERT_TRUE(waitUntil([&] { return findNamed(window, c.sheet) != nullptr; }));
        QObject *model = findNamed(window, c.sheet)->property("model").value<QObject *>();
        ASSERT_TRUE(model);
        // The filter is offered once the voices are there. Checked before that, the notice could
        // be missing simply because nothing was loaded.
        ASSERT_TRUE(waitUntil([&] { return model->property("showFilter").toBool(); }));
        EXPECT_FALSE(emptyShown(c.sheet));
        // No voice of the pool has this name, so the list becomes empty; "Amy" matches one again
        // and the notice has to go.
        model->setProperty("query", QStringLiteral("nobody by this name"));
        EXPECT_TRUE(waitUntil([&] { return emptyShown(c.sheet); }));
        model->setProperty("query", QStringLiteral("Amy"));
        EXPECT_TRUE(waitUntil([&] { return !emptyShown(c.sheet); }));
        QMetaObject::invokeMethod(popup.value<QObject *>(), "done", Q_ARG(QVariant, QVariant()));
        QTest::qWait(80);
    }
    window->close();
}

// A voice tagged in the gender sheet recasts the novel when the sheet closes over the cast screen; when the
// cast screen itself goes while the sheet is open (the sheet goes with it), nothing is recast.
TEST_F(CastViews, TheGenderSheetRecastsOnlyWhileItsScreenIsThere)
{
    DatabaseCloser closer;
    registerDesignSystemQml();
    qml_register_types_Velmora_Cast();
    UiSwitches::instance().setAnimationsDisabled(true);
    int refreshed = 0;
    // The count is how the test sees that closing the sheet led to a recast.
    CastingServices::instance().refreshVoices = [&refreshed]() -> QCoro::Task<> {
        ++refreshed;
        co_return;
    };
    runTask(repo().upsertCharacters(kNovel, {NewCastRecord{QStringLiteral("mei"), QStringLiteral("Mei"), {}, QStringLiteral("f"), {}}}));
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showCastWindow(engine, 420);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(castListing(*window, 1));
    // Opens the sheet, tags Brian and returns the popup, or null when a step failed. Tagging alone
    // must not refresh anything; that belongs to the closing.
    const auto openAndTag = [&](const QString &gender) -> QObject * {
        QVariant popup;
        QMetaObject::invokeMethod(window, "openGenders", Q_RETURN_ARG(QVariant, popup));
        if (!waitUntil([&] { return findNamed(window, "voiceGenderSheet") != nullptr; }))
            return nullptr;
        auto *genders = qobject_cast<VoiceGenderSheetModel *>(findNamed(window, "voiceGenderSheet")->property("model").value<QObject *>());
        if (!genders)
            return nullptr;
        genders->tag(QStringLiteral("Brian|en-US"), gender);
        return popup.value<QObject *>();
    };

    // The system lists Brian as male, so "f" is a real change. The second time "m" changes it
    // back, and again there is something a closing could act on.
    QObject *popup = openAndTag(QStringLiteral("f"));
    ASSERT_TRUE(popup);
    QMetaObject::invokeMethod(popup, "done", Q_ARG(QVariant, QVariant()));
    EXPECT_TRUE(waitUntil([&] { return refreshed == 1; }));

    ASSERT_TRUE(openAndTag(QStringLiteral("m")));
    // The sheet is open and a voice is tagged, but the count has to stay at 1 until something
    // closes it.
    QTest::qWait(300);
    ASSERT_EQ(refreshed, 1);
    QVariant screen;
    QMetaObject::invokeMethod(window, "screen", Q_RETURN_ARG(QVariant, screen));
    ASSERT_TRUE(screen.value<QObject *>());
    // Deletes the screen directly, as when its page is taken away, without a done() for the open
    // sheet.
    delete screen.value<QObject *>();
    ASSERT_TRUE(waitUntil([&] { return findNamed(window, "voiceGenderSheet") == nullptr; }));
    // Something that must not happen sends no signal to wait for, so the test gives it 300 ms
    // before it counts.
    QTest::qWait(300);
    EXPECT_EQ(refreshed, 1);
    window->close();
}

// Putting a pack to use switches speech to the offline engine when it was on the system's voices, and makes the
// pack's model the active one.
TEST_F(CastViews, UsingAPackMovesSpeechToItsOfflineModel)
{
    DatabaseCloser closer;
    // A speech settings source kept in memory. It notes each engine chosen, so the test can tell a
    // switch to "offline" from a source that was on it already.
    class Engines final : public SpeechSettingsSource
    {
    public:
        QString engine;
        QStringList chosen;
        QString preferredEngine() const override { return engine; }
        void choosePreferredEngine(const QString &name) override { chosen << name; engine = name; }
    };
    // Starting from "device" exactly one switch is expected, starting from "offline" none.
    for (const char *before : {"device", "offline"}) {
        SCOPED_TRACE(before);
        auto made = std::make_unique<Engines>();
        // The scope takes ownership two lines on, so this pointer is kept for looking inside. It
        // is good only until the next round puts another source in its place.
        Engines *engines = made.get();
        engines->engine = QString::fromLatin1(before);
        m_scope.scope().set<SpeechSettingsSource>(std::move(made));
        VoicePacksModel packs;
        QSignalSpy used(&packs, &VoicePacksModel::used);
        packs.use(QStringLiteral("piper-trio-b"), QStringLiteral("Ada, Ben, Cy"));
        ASSERT_TRUE(waitUntil([&] { return used.count() == 1; }));
        EXPECT_EQ(used.first().first().toString(),
                  QStringLiteral("Now reading with Ada, Ben, Cy. Characters get their own voices from the next line."));
        EXPECT_EQ(engines->chosen, before == std::string_view("device") ? QStringList{QStringLiteral("offline")} : QStringList());
        // Checked in both rounds: the pack's model becomes the active one whether or not the
        // engine had to change.
        EXPECT_EQ(VoiceLibrary::instance().activeModelId(), QStringLiteral("piper-trio-b"));
    }

    // A switch that fails is not announced as made.
    CastingServices &casting = CastingServices::instance();
    // Kept so that the refresh works again for the last part, where the storage alone is to fail.
    const auto kept = casting.refreshVoices;
    casting.refreshVoices = []() -> QCoro::Task<> {
        throw std::runtime_error("the voices could not be listed");
        co_return;
    };
    VoicePacksModel packs;
    QSignalSpy used(&packs, &VoicePacksModel::used);
    packs.use(QStringLiteral("piper-trio-b"), QStringLiteral("Ada, Ben, Cy"));
    // The missing announcement can only be shown by waiting a while and counting none.
    QTest::qWait(300);
    EXPECT_EQ(used.count(), 0);
    casting.refreshVoices = kept;

    // Nor one whose choice could not be stored.
    runTask(DatabaseService::instance().db().execute(
        "CREATE TRIGGER refuse_voice BEFORE UPDATE ON reader_prefs BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger makes SQLite abort each update of the preferences row, so the choice cannot be
    // stored although the voices could be listed again.
    VoicePacksModel refused;
    QSignalSpy refusedUse(&refused, &VoicePacksModel::used);
    refused.use(QStringLiteral("piper-trio-b"), QStringLiteral("Ada, Ben, Cy"));
    QTest::qWait(300);
    EXPECT_EQ(refusedUse.count(), 0);
    // Removed so that the preferences can be written again after the test.
    runTask(DatabaseService::instance().db().execute("DROP TRIGGER refuse_voice"));
}

// The gender sheet's preview says the fixed sample sentence of the voice's language.
TEST(CastPreviewText, TheGenderSheetSpeaksTheSampleOfTheVoicesLanguage)
{
    const QString english = QStringLiteral("The evening was quiet, and the story unfolded page after page.");
    // The language is taken from what follows the last bar, so "Name|with|bars|DE-de" is German in
    // spite of the bars in its name and the capitals. Underscore and hyphen both end the language,
    // an id without a bar is read as a locale, and an unknown language or an empty id gets the
    // English sentence.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("Amy|en-GB"), english},
        {QStringLiteral("Léa|fr_FR"), QString::fromUtf8("La soirée était calme, et l\u2019histoire se déroulait page après page.")},
        {QStringLiteral("Name|with|bars|DE-de"), QString::fromUtf8("Der Abend war still, und die Geschichte entfaltete sich Seite für Seite.")},
        {QStringLiteral("vi"), QString::fromUtf8("Đêm yên tĩnh, và câu chuyện mở ra từng trang một.")},
        {QStringLiteral("Zed|xx-YY"), english},
        {QString(), english},
    };
    for (const auto &[id, text] : cases)
        EXPECT_EQ(genderPreviewText(id), text) << id.toStdString();
}

TEST_F(CastViews, TheSingleVoiceNoticeFollowsThePool)
{
    DatabaseCloser closer;
    CastingServices &casting = CastingServices::instance();
    CastableVoice narrator, other;
    narrator.id = QStringLiteral("n");
    other.id = QStringLiteral("o");
    VoicePool pool;
    pool.narratorId = QStringLiteral("n");
    // What counts is a voice besides the narrator's: an empty pool and the narrator alone both
    // mean that characters have none, and one more voice is enough to end that.
    const QList<std::pair<QList<CastableVoice>, bool>> cases = {{{}, true}, {{narrator}, true}, {{narrator, other}, false}};
    for (const auto &[voices, noVoices] : cases) {
        pool.voices = voices;
        // Each round's pool is copied into the lambda, so filling the shared variable for the next
        // round does not change a source that is already set.
        casting.poolSource = [pool]() -> QCoro::Task<VoicePool> { co_return VoicePool(pool); };
        runTask(casting.reloadPool());
        EXPECT_EQ(casting.castHasNoVoices(), noVoices) << voices.size();
    }
    // A pool that failed to load says nothing: no notice.
    casting.poolSource = []() -> QCoro::Task<VoicePool> { throw std::runtime_error("no voices listed"); co_return VoicePool(); };
    // The reload keeps the source's exception to itself; if it passed it on, runTask would throw
    // here and end the test.
    runTask(casting.reloadPool());
    EXPECT_FALSE(casting.castHasNoVoices());
}

} // namespace

namespace {

// The notice's controls: browsing is a text button led by the music-library glyph; putting a pack to use runs the
// notice's after-use action (the voice sheet closes) only once the switch is done, with the confirmation.
TEST_F(CastViews, TheSingleVoiceNoticeBrowsesWithItsGlyphAndClosesAfterTheSwitch)
{
    DatabaseCloser closer;
    QQmlEngine engine;
    // This test loads the notice in a small window of its own, so it adds the import path itself.
    // The window counts how often the notice reports that a pack was put to use.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Velmora.Cast
ApplicationWindow {
    width: 600; height: 500
    property int usedCount: 0
    SingleVoiceNotice { objectName: "notice"; width: 600; onUsed: usedCount += 1 }
}
)", QUrl(QStringLiteral("qrc:/test/NoticeWindow.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));

    QObject *browse = findNamed(window->contentItem(), "castBrowseVoices");
    ASSERT_TRUE(browse);
    // Looked up inside the button, so a glyph elsewhere in the notice would not do.
    QObject *glyph = findNamed(browse, "iconTextButtonGlyph");
    ASSERT_TRUE(glyph) << "the browse button has no glyph";
    EXPECT_EQ(glyph->property("name").toString(), QStringLiteral("library_music"));
    EXPECT_EQ(glyph->property("size").toReal(), 18.0);
    // The title is the theme's small title size (12) made semi-bold, in the text colour.
    QObject *title = findNamed(window->contentItem(), "singleVoiceTitle");
    ASSERT_TRUE(title);
    const QFont titleFont = title->property("font").value<QFont>();
    EXPECT_EQ(titleFont.pixelSize(), 12);
    EXPECT_EQ(titleFont.weight(), QFont::DemiBold);

    auto *packs = qobject_cast<VoicePacksModel *>(findNamed(window->contentItem(), "voicePacks"));
    ASSERT_TRUE(packs);
    // The spy is attached after the window has loaded, so handlers connected during loading are
    // called before it. Once the spy has its signal, the window's counter can be read without
    // another wait.
    QSignalSpy used(packs, &VoicePacksModel::used);
    packs->use(QStringLiteral("piper-trio-b"), QStringLiteral("Ada, Ben, Cy"));
    ASSERT_TRUE(waitUntil([&] { return used.count() == 1; }));
    EXPECT_EQ(window->property("usedCount").toInt(), 1);
    window->close();
}

} // namespace

// The cast is rebuilt whenever a character changes: a reader scrolled down the list stays where they were when a
// character there gets a voice.
TEST_F(CastViews, AScrolledCastKeepsItsPlaceWhenACharacterChanges)
{
    DatabaseCloser closer;
    registerDesignSystemQml();
    qml_register_types_Velmora_Cast();
    UiSwitches::instance().setAnimationsDisabled(true);
    QList<NewCastRecord> many;
    // Thirty characters, c10 to c39, make a list much taller than the window. The numbers have two
    // digits throughout, so their order is the same as text and as numbers.
    for (int i = 10; i < 40; ++i)
        many.append(NewCastRecord{QStringLiteral("c%1").arg(i), QStringLiteral("Character %1").arg(i), {}, QStringLiteral("f"), {}});
    runTask(repo().upsertCharacters(kNovel, many));
    QQmlEngine engine;
    std::unique_ptr<QObject> root = showCastWindow(engine, 420);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(castListing(*window, 30));
    auto *list = qobject_cast<QQuickItem *>(findNamed(window, "castList"));
    ASSERT_TRUE(scrollListDown(list, 400));
    // Reads the row from the list view's own model and not from the cast model, because the view
    // is what loses its place when it is given new rows.
    const auto c20 = [&] {
        for (const QVariant &row : list->property("model").toList())
            if (row.toMap().value("characterId") == QStringLiteral("c20"))
                return row.toMap();
        return QVariantMap();
    };
    const QVariantMap before = c20();
    // An empty row would mean c20 was not found, and the wait below could then be satisfied by
    // something other than the new voice.
    ASSERT_FALSE(before.isEmpty());
    runTask(repo().setVoice(kNovel, QStringLiteral("c20"), false, QStringLiteral("Brian|en-US"), 1.0, 1.0));
    // The place is checked only after the new rows have reached the view; earlier it would still
    // be 400 from the scrolling itself.
    ASSERT_TRUE(waitUntil([&] { return c20() != before; }));
    settleAtPlace(list, 400);
    // One pixel of tolerance, as the place is a fractional number.
    EXPECT_NEAR(listPlace(list), 400, 1);
}

// The voice sheets are rebuilt on every change: a reader scrolled down the voices stays where they were when one
// is tagged with a gender or picked, and a search starts at the top.
TEST_F(CastViews, AScrolledVoiceSheetKeepsItsPlaceWhenAVoiceChanges)
{
    DatabaseCloser closer;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = showMeiCast(engine, root);
    ASSERT_TRUE(window);
    window->resize(420, 400); // lists shorter than their voices
    // One entry per sheet: the names of the sheet and its list, how to open it, and a change that
    // rebuilds its rows. The change is Iris getting a gender in one sheet and being picked in the
    // other.
    const struct {
        const char *sheet;
        const char *list;
        std::function<QVariant(QObject *)> open;
        std::function<void(QObject *)> change;
    } sheets[] = {
        {"voiceGenderSheet", "genderRows", [](QObject *w) {
             QVariant popup;
             QMetaObject::invokeMethod(w, "openGenders", Q_RETURN_ARG(QVariant, popup));
             return popup;
         },
         [](QObject *m) { QMetaObject::invokeMethod(m, "tag", Q_ARG(QString, "Iris|en-US"), Q_ARG(QString, "f")); }},
        {"characterVoiceSheet", "voiceRows", [](QObject *w) {
             QVariant popup;
             QMetaObject::invokeMethod(w, "openVoice", Q_RETURN_ARG(QVariant, popup), Q_ARG(QVariant, "mei"));
             return popup;
         },
         [](QObject *m) { QMetaObject::invokeMethod(m, "pick", Q_ARG(QString, "Iris|en-US")); }},
    };
    for (const auto &s : sheets) {
        SCOPED_TRACE(s.sheet);
        QObject *popup = s.open(window).value<QObject *>();
        ASSERT_TRUE(popup);
        QObject *sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = findNamed(window, s.sheet)) != nullptr; }));
        QObject *model = sheet->property("model").value<QObject *>();
        auto *list = qobject_cast<QQuickItem *>(findNamed(sheet, s.list));
        ASSERT_TRUE(model && list);
        ASSERT_TRUE(scrollListDown(list, 100));
        // The rows before the change are kept for comparison, since the place proves nothing until
        // the list has really been rebuilt.
        const QVariantList before = list->property("model").toList();
        s.change(model);
        ASSERT_TRUE(waitUntil([&] { return list->property("model").toList() != before; }));
        settleAtPlace(list, 100);
        EXPECT_NEAR(listPlace(list), 100, 1);

        // Emits the signal the search field sends when someone types. The query then arrives in
        // the model, which is awaited before the place is read.
        QMetaObject::invokeMethod(findNamed(sheet, "voiceSearch"), "edited", Q_ARG(QString, QStringLiteral("a")));
        ASSERT_TRUE(waitUntil([&] { return model->property("query").toString() == QStringLiteral("a"); }));
        QTest::qWait(100);
        // Here the place must not be kept: the rows found are others than before, and at 100 the
        // first of them would be out of sight.
        EXPECT_NEAR(listPlace(list), 0, 1) << "a search is read from its top";
        QMetaObject::invokeMethod(popup, "done", Q_ARG(QVariant, QVariant()));
        // The first sheet has to be gone before the second opens, because both are looked up by
        // name in the same window.
        ASSERT_TRUE(waitUntil([&] { return findNamed(window, s.sheet) == nullptr; }));
    }
    window->close();
}
