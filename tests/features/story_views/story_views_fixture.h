/*
 * Gives the story view tests a fresh database, loaded reader prefs and a QML window whose
 * functions open the Ask, people and note views. A test usually picks a provider, seeds a novel
 * and then opens a view. The seeded novel comes with a factory for StoryAi engines that send no
 * request and answer from the fixture's own fields. Those fields are read when a prompt arrives,
 * so a test can change them after seeding. The database, the prefs and the factory belong to the
 * whole process, which is why set-up and tear-down keep a strict order.
 */
#pragma once

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/domain/ai_error.h"
#include "features/story/data/story_ai_provider.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "shared/components/ui_switches.h"
#include "features/story_codex/story_fixtures.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QFont>
#include <QQuickWindow>
#include <QTest>
#include <functional>

void qml_register_types_Velmora_Story_Notes();
void qml_register_types_Velmora_Story_Ask();
void qml_register_types_Velmora_Story_Codex();
void qml_register_types_Velmora_Ai();
void qml_register_types_Velmora_Desktop();

// The story companion's views over a fresh database, in a window whose functions open them and keep the
// last popup's result.
class StoryViewsFixture : public QmlFixture
{
protected:
    // The key shared by the seeded rows, the engines and the sheets. Data stored under any other
    // key would not be found by the views opened for this one.
    static constexpr const char *kNovel = "src:tide";

    // Subclasses that need more modules call this first and then add their own.
    void registerModules() override
    {
        registerDesignSystemQml();
        registerReaderSheetsQml();
        qml_register_types_Velmora_Desktop();
        qml_register_types_Velmora_Ai();
        qml_register_types_Velmora_Story_Notes();
        qml_register_types_Velmora_Story_Ask();
        qml_register_types_Velmora_Story_Codex();
    }
    void SetUp() override
    {
        QmlFixture::SetUp();
        // The order counts: paths kept from an earlier test are dropped before the database opens,
        // and the prefs are waited for last, so that tests change loaded values and not ones still
        // being read.
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        UiSwitches::instance().setAnimationsDisabled(true);
        runTask(ReaderPrefsNotifier::instance().whenLoaded());
    }
    void TearDown() override
    {
        // The factory captures this fixture, so it goes before the fixture does. The QML is torn
        // down next, while the database its models may still read is open.
        setStoryAiFactory({});
        QmlFixture::TearDown();
        closeAppDatabase();
    }
    // The views are created inside `pane`, which stays hidden until openPeople() or openAsk()
    // shows it. Their signals are kept in the last... properties for a test to read. lastJump
    // starts at -1 because 0 is a real chapter index.
    QQuickWindow *showWindow(int width, int height = 760)
    {
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.Reader.Sheets\nimport Velmora.Story.Notes\nimport Velmora.Story.Ask\nimport Velmora.Story.Codex\n"
            "Window { id: w; width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height)
            + "; visible: true; color: '#808080'\n"
              "  property var lastResult: undefined\n"
              "  property int lastJump: -1\n"
              "  ReaderSettingsSheetModel { id: palette }\n"
              "  Rectangle { id: pane; objectName: 'pane'; anchors.fill: parent; color: palette.colors.bg; visible: false }\n"
              "  Component { id: askView; AskOndrelView { anchors.fill: parent; anchors.margins: 16 } }\n"
              "  property var lastSearch: ''\n"
              "  property var lastAsk: ''\n"
              "  Component { id: peopleView; PeoplePlacesView { anchors.fill: parent } }\n"
              "  function openPeople(key, name) {\n"
              "    pane.visible = true\n"
              "    const v = peopleView.createObject(pane, { familyKey: key, openName: name, colors: palette.colors })\n"
              "    v.jump.connect(i => w.lastJump = i)\n"
              "    v.search.connect(t => w.lastSearch = t)\n"
              "    v.ask.connect(t => w.lastAsk = t)\n"
              "  }\n"
              "  function openAsk(key, quote) {\n"
              "    pane.visible = true\n"
              "    const v = askView.createObject(pane, { familyKey: key, quote: quote, colors: palette.colors })\n"
              "    v.jump.connect(i => w.lastJump = i)\n"
              "  }\n"
              "  function keep(popup) { popup.finished.connect(r => w.lastResult = r) }\n"
              "  function openNote(key, name, chapter) {\n"
              "    keep(StoryNoteSheets.showCharacterNoteSheet(contentItem, { familyKey: key, name: name, chapterIdx: chapter }))\n"
              "  }\n"
              "}"));
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. The
        // caller has to check for null itself.
        EXPECT_TRUE(window);
        if (window)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
        return window;
    }
    // A novel read half way through chapter `chapterIdx`, with digests of chapters 0..3, and engines whose model
    // answers `reply` (or throws `failWith`, or waits while `holdReplies`).
    void seedNovel(int chapterIdx, const QList<ChapterDigest> &digests)
    {
        // Puts the reader at chapter `chapterIdx`, half way down (0.5). runTask() waits for the
        // write, so the row is there before any view opens.
        runTask(DatabaseService::instance().db().run([chapterIdx](SqlConnection &c) {
            c.execute("INSERT INTO reading_progress (novel_key, chapter_idx, scroll_percent, updated_at) VALUES (?, ?, 0.5, ?)",
                      {sqlText(kNovel), sqlInt(chapterIdx), sqlText(QDateTime::currentDateTime().toString(Qt::ISODate))});
        }));
        StoryCache cache(DatabaseService::instance().db());
        // The list position is stored as the chapter index, so a list of two fills chapters 0 and
        // 1.
        for (int i = 0; i < digests.size(); ++i)
            runTask(cache.putDigest(digests[i], kNovel, i, QStringLiteral("en"), "fake", QString()));
        // Runs whenever an engine is asked for, with the key and horizon of that request. The fake
        // parts are the same each time, so all engines share the prompts and the reply below.
        setStoryAiFactory([this](QString key, StoryHorizon horizon) -> QCoro::Task<std::shared_ptr<StoryAi>> {
            StoryAiParts parts;
            parts.novelKey = key;
            parts.lang = QStringLiteral("en");
            parts.langLabel = QStringLiteral("English");
            parts.generate = [this](AiTask, QString prompt) -> QCoro::Task<QString> {
                // Noted before the hold, so a test can see that a request has begun while its
                // answer is still kept back.
                prompts.append(prompt);
                // Looks again every 10 ms. `failWith` and `reply` are read only after the hold, so
                // they may still be changed while a request waits.
                while (holdReplies) {
                    QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(10));
                    co_await pause;
                }
                // Thrown inside the coroutine, so the error reaches whoever awaits the answer.
                if (failWith)
                    throw AiException(*failWith);
                co_return reply;
            };
            // Any index has a text, numbered from one: index 0 gives "Mara walks in chapter 1."
            // and a second line.
            parts.chapterText = [](int idx) -> QCoro::Task<std::optional<QString>> {
                co_return QString("Mara walks in chapter %1.\nShe waits.").arg(idx + 1);
            };
            parts.chapterTitle = [](int) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
            co_return std::make_shared<StoryAi>(DatabaseService::instance().db(), parts, horizon);
        });
    }
    // Copies the current prefs and changes one field, so the others stay as they were. The
    // services are told only after the change is finished.
    void useProvider(const QString &id)
    {
        runTask(ReaderPrefsNotifier::instance().updatePrefs([id](const ReaderPrefs &p) {
            ReaderPrefs next = p;
            next.aiProvider = id;
            return next;
        }));
        AiServices::instance().settingsChanged();
    }
    QStringList prompts;
    // Cites both a single chapter and a range, the two forms of reference.
    QString reply = QStringLiteral("Mara runs the docks [ch 2] and met Ilse [ch 3-4].");
    // While unset, requests succeed with `reply`.
    std::optional<AiErrorKind> failWith;
    bool holdReplies = false;

    // An invalid QVariant until a popup has finished, as the property starts out undefined.
    static QVariant lastResult(QQuickWindow *window) { return window->property("lastResult"); }
    static void click(QQuickItem *item)
    {
        // Ends only this helper when the item is null; the calling test is marked failed but goes
        // on.
        ASSERT_TRUE(item);
        QTest::qWait(80);
        // Clicks the middle: an item of 40 by 20 at scene position (100, 50) is clicked at (120,
        // 60).
        QTest::mouseClick(item->window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // Runs the body once in the sepia look and once in the dark one.
    static void forEachLook(const std::function<void(const char *)> &body)
    {
        // The dark theme is still set when the loop is over. An ASSERT inside `body` leaves only
        // that run of it.
        for (const char *look : {"sepia", "dark"}) {
            runTask(ReaderPrefsNotifier::instance().updatePrefs([look](const ReaderPrefs &p) {
                ReaderPrefs next = p;
                next.theme = QString::fromLatin1(look);
                return next;
            }));
            body(look);
        }
    }
    // The name is built from the view, the window width and the look, such as
    // story-summary-800-sepia.png, so runs at other widths or looks do not overwrite each other.
    // The call needs its leading :: because this member hides the free function of the same name.
    static void saveShot(QQuickWindow *window, const QString &name, const char *look)
    {
        QTest::qWait(250);
        const QString dir = shotDirectory("VELMORA_STORY_SHOTS_DIR", QStringLiteral("story-shots"));
        ::saveShot(*window, QStringLiteral("%1/story-%2-%3-%4.png").arg(dir, name).arg(window->width()).arg(look));
    }
};

// The size a text is drawn at, in logical pixels (a pixel size, or a point size at 96 dpi).
inline double textSizeOf(const QQuickItem *text)
{
    const QFont font = text->property("font").value<QFont>();
    // pixelSize() is -1 for a font set in points. A point is 1/72 inch, so at 96 dpi it is 1/0.75
    // pixels: 12 points give 16.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() / 0.75;
}
