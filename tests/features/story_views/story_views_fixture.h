#pragma once

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/design_system_qml.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/run_task.h"
#include "support/shot_directory.h"

#include <QQuickWindow>
#include <QTest>
#include <functional>

void qml_register_types_Velmora_Story_Notes();
void qml_register_types_Velmora_Story_Ask();
void qml_register_types_Velmora_Ai();
void qml_register_types_Velmora_Desktop();

// The story companion's views over a fresh database, in a window whose functions open them and keep the
// last popup's result.
class StoryViewsFixture : public QmlFixture
{
protected:
    static constexpr const char *kNovel = "src:tide";

    void registerModules() override
    {
        registerDesignSystemQml();
        registerReaderSheetsQml();
        qml_register_types_Velmora_Desktop();
        qml_register_types_Velmora_Ai();
        qml_register_types_Velmora_Story_Notes();
        qml_register_types_Velmora_Story_Ask();
    }
    void SetUp() override
    {
        QmlFixture::SetUp();
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        UiSwitches::instance().setAnimationsDisabled(true);
        runTask(ReaderPrefsNotifier::instance().whenLoaded());
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        closeAppDatabase();
    }
    QQuickWindow *showWindow(int width, int height = 760)
    {
        auto *window = qobject_cast<QQuickWindow *>(loadObject(
            "import QtQuick\nimport Velmora.Reader.Sheets\nimport Velmora.Story.Notes\nimport Velmora.Story.Ask\n"
            "Window { id: w; width: " + QByteArray::number(width) + "; height: " + QByteArray::number(height)
            + "; visible: true; color: '#808080'\n"
              "  property var lastResult: undefined\n"
              "  property int lastJump: -1\n"
              "  ReaderSettingsSheetModel { id: palette }\n"
              "  Rectangle { id: pane; objectName: 'pane'; anchors.fill: parent; color: palette.colors.bg; visible: false }\n"
              "  Component { id: askView; AskOndrelView { anchors.fill: parent; anchors.margins: 16 } }\n"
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
        EXPECT_TRUE(window);
        if (window)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    static QVariant lastResult(QQuickWindow *window) { return window->property("lastResult"); }
    static void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        QTest::qWait(80);
        QTest::mouseClick(item->window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // Runs the body once in the sepia look and once in the dark one.
    static void forEachLook(const std::function<void(const char *)> &body)
    {
        for (const char *look : {"sepia", "dark"}) {
            runTask(ReaderPrefsNotifier::instance().updatePrefs([look](const ReaderPrefs &p) {
                ReaderPrefs next = p;
                next.theme = QString::fromLatin1(look);
                return next;
            }));
            body(look);
        }
    }
    static void saveShot(QQuickWindow *window, const QString &name, const char *look)
    {
        QTest::qWait(250);
        const QString dir = shotDirectory("VELMORA_STORY_SHOTS_DIR", QStringLiteral("story-shots"));
        window->grabWindow().save(QStringLiteral("%1/story-%2-%3-%4.png").arg(dir, name).arg(window->width()).arg(look));
    }
};
