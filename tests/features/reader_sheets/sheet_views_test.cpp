#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "core/theme/theme_qml.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/reader_settings_sheet_model.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/reader/presentation/sheets/settings_sheet_rules.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/qml_fixture.h"
#include "support/run_task.h"
#include "support/design_system_qml.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

// Every view of the sheet loads and switches tabs without a QML warning, and the pickers open over it.
class SheetViews : public QmlFixture
{
protected:
    void registerModules() override
    {
        registerDesignSystemQml();
        registerReaderSheetsQml();
    }
    void SetUp() override
    {
        QmlFixture::SetUp();
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        auto notifier = std::make_unique<ReaderPrefsNotifier>();
        runTask(notifier->whenLoaded());
        scope.scope().set<ReaderPrefsNotifier>(std::move(notifier));
    }
    QQuickItem *sheetIn(QObject *window) { return window->property("sheet").value<QQuickItem *>(); }
    static void spin()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(SheetViews, SettingsSheetTabsAndPickersLoadCleanly)
{
    SheetRules::setRememberedTab(0);
    QObject *window = loadObject(R"(
        import QtQuick
        import Velmora.Reader.Sheets
        Window {
            property alias sheet: sheet
            width: 420; height: 800; visible: true
            ReaderSettingsSheet { id: sheet; anchors.fill: parent; familyKey: "n1"; hasReload: true; hasReport: true }
        })");
    ASSERT_TRUE(window);
    QQuickItem *sheet = sheetIn(window);
    auto *model = sheet->property("model").value<ReaderSettingsSheetModel *>();
    ASSERT_TRUE(model);
    for (int tab : {2, 1, 0})
        EXPECT_TRUE(model->setTab(tab));
    spin();

    // On e-ink the pager jumps to a chosen tab at once.
    auto &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.theme = QStringLiteral("eink")}); }));
    auto *pager = sheet->findChild<QQuickItem *>("pager");
    ASSERT_TRUE(pager);
    EXPECT_TRUE(model->setTab(2));
    EXPECT_DOUBLE_EQ(pager->property("contentX").toDouble(), 2 * pager->width());
    EXPECT_GT(pager->width(), 0);

    emit model->webFontPickerRequested();
    emit model->localFontPickerRequested();
    emit model->customThemePickerRequested(QString());
    spin();
    const QList<QObject *> popups = window->findChildren<QObject *>();
    int sheets = 0;
    for (QObject *o : popups)
        sheets += o->inherits("QQuickPopup") ? 1 : 0;
    EXPECT_GE(sheets, 3);
}

TEST_F(SheetViews, RuleSheetsLoadCleanly)
{
    QObject *window = loadObject(R"(
        import QtQuick
        import Velmora.Reader.Sheets
        Window {
            width: 420; height: 800; visible: true
            property var pal: ({ bg: "#F7F4EE", surface: "#ECE7DC", text: "#1A1714", textSecondary: "#B21A1714",
                               textTertiary: "#8A1A1714", divider: "#1F1A1714", border: "#331A1714",
                               accent: "#9C6B3B", danger: "#B4574A", handle: "#4D1A1714" })
            TtsFiltersListSheet { width: 420; colors: pal }
            TtsFilterRuleSheet { width: 420; initialPattern: "Mr." }
        })");
    ASSERT_TRUE(window);
    spin();
}
