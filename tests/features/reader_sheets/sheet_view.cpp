// A test view of the reader settings sheet: the sheet docked at the end of a window of the given width over a
// page in the reader's colours, on one tab (or with one picker open), written as a screenshot.
// Usage: reader_sheet_view <width> <height> <sepia|dark> <text|look|reading|webfonts|localfonts|theme|rules|rule>
//        <out.png> [custom: font size 72, a 12.5 margin, paged]
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_qml.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/reader/presentation/sheets/settings_sheet_rules.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

// Builds a temporary data directory, a database and a set of reader preferences, then loads a
// small QML window that shows the settings sheet with them. The order matters: preferences and the
// remembered tab are set before the sheet is created, and the QML types are registered before the
// source that imports them is compiled. Two nested timers then drive the picture from the event
// loop: the first opens a picker if one was asked for, the second grabs the window and quits. The
// exit code is 0 after the grab, 1 when the QML fails to load and 2 on timeout.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Qt takes its own options, such as -platform, out of this list, so the positions below hold
    // when one is passed.
    const QStringList args = app.arguments();
    const int w = args.value(1, "420").toInt();
    const int h = args.value(2, "820").toInt();
    // Anything but the exact word "dark", a missing argument included, gives sepia.
    const bool dark = args.value(3) == "dark";
    const QString view = args.value(4, "text");
    const QString out = args.value(5, "sheet.png");
    const bool custom = args.value(6) == "custom";

    const QDir fonts(QStringLiteral(VELMORA_SOURCE_DIR "/app/assets/fonts/newsreader"));
    // The page text asks for the family "Newsreader" by name, so the files have to be registered
    // before the window is drawn.
    for (const QString &name : fonts.entryList({QStringLiteral("*.ttf")}))
        QFontDatabase::addApplicationFont(fonts.filePath(name));

    TempDataDir data;
    ScopedAppScope scope;
    AppPaths::resetForTests();
    runTask(DatabaseService::instance().init());
    auto notifier = std::make_unique<ReaderPrefsNotifier>();
    runTask(notifier->whenLoaded());
    // Taken before the move below, which leaves the unique_ptr null; the scope owns the notifier
    // from then on.
    ReaderPrefsNotifier *prefs = notifier.get();
    scope.scope().set<ReaderPrefsNotifier>(std::move(notifier));
    runTask(prefs->updatePrefs([dark](const ReaderPrefs &p) {
        return p.copyWith({.theme = dark ? QStringLiteral("dark") : QStringLiteral("sepia"),
                           .customThemes = CustomThemeList{{"ct_1", "Ember", 0xFF2B1D16, 0xFFF1DCC8, 0xFFE07A3F}},
                           .bgImage = QStringLiteral("preset:linen")});
    }));

    if (custom) {
        // Starts from the preferences just stored, so the theme, the custom theme and the linen
        // background stay and only these three fields change.
        runTask(prefs->updatePrefs([](const ReaderPrefs &p) {
            return p.copyWith({.fontSize = 72.0, .margin = QStringLiteral("12.5"),
                               .scrollMode = QStringLiteral("paginated")});
        }));
    }
    registerThemeQml();
    registerL10nQml();
    registerComponentsQml();
    registerReaderSheetsQml();

    // The picker and rule views fall through to 0: "webfonts" opens its picker over the text tab,
    // while "reading" gives 2.
    const int tab = view == "look" ? 1 : view == "reading" ? 2 : 0;
    SheetRules::setRememberedTab(tab);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Controls.Material
        import Velmora.Components
        import Velmora.Reader.Sheets
        Window {
            id: window
            property alias sheet: sheet
            property bool dark: false
            visible: true
            Material.theme: dark ? Material.Dark : Material.Light
            color: sheet.c.bg
            Text {
                x: 32; y: 40; width: window.width - 64
                wrapMode: Text.WordWrap
                font.family: "Newsreader"; font.pixelSize: 20; lineHeight: 1.6
                color: sheet.c.textSecondary
                text: "The lanterns of Veyl were lit one by one as the river fog came in, and Mara counted them the way her mother had taught her, under her breath, so that the night would not notice."
            }
            Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.12) }
            ReaderSettingsSheet {
                id: sheet
                width: Math.min(400, window.width)
                height: window.height
                x: window.width - width
                familyKey: "veyl"
                hasReload: true
                hasReport: true
            }
        })", QUrl(QStringLiteral("qrc:/view/Main.qml")));
    // Destroyed before the engine, so no binding runs against the engine's singletons as they go.
    std::unique_ptr<QObject> owner(component.create());
    // The unique_ptr keeps ownership; root, window, sheet and model are borrowed pointers into the
    // same tree.
    QObject *root = owner.get();
    if (!root) {
        qWarning("%s", qPrintable(component.errorString()));
        return 1;
    }
    // This switches only the Material controls; the sheet's own colours come from the stored
    // reader theme.
    root->setProperty("dark", dark);
    auto *window = qobject_cast<QQuickWindow *>(root);
    // The sheet's bindings follow the new size: at width 420 it is 400 wide and starts at x 20, at
    // 360 it fills the window from x 0.
    window->resize(w, h);
    auto *sheet = root->property("sheet").value<QQuickItem *>();
    QObject *model = sheet->property("model").value<QObject *>();

    QTimer::singleShot(400, [&] {
        // The model's signals are raised by name, as if the sheet had asked for the picker itself.
        // An empty id asks for a new custom theme, not an edit.
        if (view == "webfonts")
            QMetaObject::invokeMethod(model, "webFontPickerRequested");
        else if (view == "localfonts")
            QMetaObject::invokeMethod(model, "localFontPickerRequested");
        else if (view == "theme")
            QMetaObject::invokeMethod(model, "customThemePickerRequested", Q_ARG(QString, QString()));
        else if (view == "rules" || view == "rule") {
            QQmlComponent rules(&engine);
            rules.setData(view == "rules"
                              ? QByteArray("import QtQuick\nimport Velmora.Components\nimport Velmora.Reader.Sheets\n"
                                           "Item { Component { id: c; TtsFiltersListSheet {} }\n"
                                           "Component.onCompleted: Sheets.showAdaptiveSheet(parent, c, { isScrollControlled: true }) }")
                              : QByteArray("import QtQuick\nimport Velmora.Components\nimport Velmora.Reader.Sheets\n"
                                           "Item { Component { id: c; TtsFilterRuleSheet { initialPattern: \"Mr.\" } }\n"
                                           "Component.onCompleted: Sheets.showAdaptiveSheet(parent, c, {}) }"),
                          QUrl(QStringLiteral("qrc:/view/Rules.qml")));
            // Creation is split in two because Component.onCompleted passes the item's parent to
            // showAdaptiveSheet. With a plain create() that handler would run while the parent is
            // still null.
            QObject *opener = rules.beginCreate(engine.rootContext());
            if (opener) {
                qobject_cast<QQuickItem *>(opener)->setParentItem(window->contentItem());
                rules.completeCreate();
            } else {
                qWarning("%s", qPrintable(rules.errorString()));
            }
        }
        // Counted from the moment the picker is requested, so the grab comes about 1100 ms after
        // the start and leaves time for opening animations.
        QTimer::singleShot(700, [&] {
            window->grabWindow().save(out);
            app.quit();
        });
    });
    // Ends a run whose event loop is still going after 15 seconds.
    QTimer::singleShot(15000, &app, [&] { app.exit(2); });
    return app.exec();
}
