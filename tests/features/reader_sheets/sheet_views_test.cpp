#include "core/database/database_service.h"
#include "core/storage/app_paths.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_qml.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/sheets/local_font_picker_model.h"
#include "features/reader/presentation/sheets/reader_settings_sheet_model.h"
#include "features/reader/presentation/sheets/reader_sheets_qml.h"
#include "features/reader/presentation/sheets/settings_sheet_rules.h"
#include "l10n/gen/keys/common.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/database_closer.h"
#include "support/qml_fixture.h"
#include "support/quick_items.h"
#include "support/reader_sheet_fill.h"
#include "support/run_task.h"
#include "support/design_system_qml.h"
#include "support/shot_directory.h"
#include "support/wait_until.h"

#include <QDir>
#include <functional>
#include <QFont>
#include <QAccessible>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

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
    // The views go first, then the database closes, so the font and preference reads they started end.
    void TearDown() override
    {
        QmlFixture::TearDown();
        closeAppDatabase();
    }
    QQuickItem *sheetIn(QObject *window) { return window->property("sheet").value<QQuickItem *>(); }
    // A window holding the settings sheet of a web novel, the sheet reachable as its "sheet".
    QObject *loadSheetWindow()
    {
        return loadObject(R"(
            import QtQuick
            import Velmora.Reader.Sheets
            Window {
                property alias sheet: sheet
                width: 420; height: 800; visible: true
                ReaderSettingsSheet { id: sheet; anchors.fill: parent; familyKey: "n1" }
            })");
    }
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
    // The tab bar's thumb sits 3 inside the track on every side, rounded by 8 in a track rounded by 11,
    // here at its end.
    auto *thumb = sheet->findChild<QQuickItem *>("tabThumb");
    ASSERT_TRUE(thumb);
    const QQuickItem *bar = thumb->parentItem();
    EXPECT_DOUBLE_EQ(thumb->y(), 3);
    EXPECT_DOUBLE_EQ(thumb->height(), bar->height() - 6);
    EXPECT_DOUBLE_EQ(thumb->width(), (bar->width() - 6) / 3);
    EXPECT_DOUBLE_EQ(thumb->property("radius").toDouble(), 8);
    settleUntil([&] { return qAbs(thumb->x() + thumb->width() - (bar->width() - 3)) < 0.01; });
    EXPECT_NEAR(thumb->x() + thumb->width(), bar->width() - 3, 0.01);

    emit model->webFontPickerRequested();
    emit model->localFontPickerRequested();
    emit model->customThemePickerRequested(QString());
    spin();
    const QList<QObject *> popups = window->findChildren<QObject *>();
    int sheets = 0;
    for (QObject *o : popups)
        sheets += o->inherits("QQuickPopup") ? 1 : 0;
    EXPECT_GE(sheets, 3);

    // The custom theme dialog's cancel and name hint stand in the sheet's own colours, readable on its background.
    QQuickItem *cancel = nullptr;
    settleUntil([&] { return (cancel = window->findChild<QQuickItem *>("themeCancel")) != nullptr; });
    ASSERT_TRUE(cancel);
    const QVariantMap colours = sheet->property("c").toMap();
    const QQuickItem *letters = cancel->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(letters);
    EXPECT_EQ(letters->property("color").value<QColor>(), colours.value("textSecondary").value<QColor>());
    EXPECT_EQ(letters->property("font").value<QFont>().capitalization(), QFont::MixedCase);
}

// A custom spacing's slider reads its value out in figures of one width beside the track.
TEST_F(SheetViews, TheCustomSpacingReadOutUsesEvenFigures)
{
    SheetRules::setRememberedTab(0);
    auto &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.paragraphSpacing = QStringLiteral("20.5")}); }));
    QObject *window = loadObject(R"(
        import QtQuick
        import Velmora.Reader.Sheets
        Window {
            property alias sheet: sheet
            width: 420; height: 800; visible: true
            ReaderSettingsSheet { id: sheet; anchors.fill: parent; familyKey: "n1" }
        })");
    ASSERT_TRUE(window);
    QQuickItem *sheet = sheetIn(window);
    QQuickItem *value = nullptr;
    // Rows a repeater made are the sheet's visual children, not its object children.
    const std::function<QQuickItem *(QQuickItem *)> find = [&find](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == QLatin1String("spacingValue") && item->isVisible())
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    };
    settleUntil([&] { return (value = find(sheet)) != nullptr; });
    ASSERT_TRUE(value) << "a custom paragraph spacing shows its slider";
    EXPECT_EQ(value->width(), 52);
    const QFont font = value->property("font").value<QFont>();
    EXPECT_EQ(font.family(), AppFonts::mono);
    EXPECT_EQ(font.pixelSize(), 12);
    runTask(prefs.updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.paragraphSpacing = QStringLiteral("normal")}); }));
}

// A setting's label that runs onto a second line steps by 1.2 times its 9.5 type, in the label colour.
TEST_F(SheetViews, ASettingLabelStepsItsLinesByItsTypeSize)
{
    QObject *row = loadObject(R"(
        import QtQuick
        import Velmora.Reader.Sheets
        SettingRow {
            width: 300
            c: ({ textTertiary: "#808080" })
            label: "CHAPTER-END COMMENTS"
            Item { width: 10; height: 10 }
        })");
    ASSERT_TRUE(row);
    auto *label = row->findChild<QQuickItem *>("settingLabel");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("lineHeightMode").toInt(), 1 /* Text.FixedHeight */);
    const QFont font = label->property("font").value<QFont>();
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    EXPECT_NEAR(label->property("lineHeight").toDouble(), size * 1.2, 0.01);
    EXPECT_GT(label->property("lineCount").toInt(), 1) << "the widest word fits, so the label wraps";
    EXPECT_NEAR(label->height(), label->property("lineCount").toInt() * size * 1.2, 1.0);
}

// The pickers opened from the settings sheet (the web fonts, the font files, the custom theme dialog) are filled
// with the reader's sheet colour and take a new reader theme while open: the theme changes under them from this
// very sheet.
TEST_F(SheetViews, PickersOverTheSettingsSheetTakeANewReaderThemeWhileOpen)
{
    const QColor light = useReaderTheme("light");
    QObject *window = loadSheetWindow();
    ASSERT_TRUE(window);
    auto *model = sheetIn(window)->property("model").value<ReaderSettingsSheetModel *>();
    ASSERT_TRUE(model);
    emit model->webFontPickerRequested();
    emit model->localFontPickerRequested();
    emit model->customThemePickerRequested(QString());
    QList<QObject *> popups;
    ASSERT_TRUE(waitUntil([&] {
        popups.clear();
        for (QObject *o : window->findChildren<QObject *>())
            if (o->inherits("QQuickPopup") && o->property("fillColor").isValid())
                popups << o;
        return popups.size() == 3;
    })) << popups.size();
    for (QObject *popup : popups)
        EXPECT_EQ(sheetFillOf(popup), light);
    const QColor dark = useReaderTheme("dark");
    ASSERT_NE(dark, light);
    for (QObject *popup : popups)
        EXPECT_TRUE(waitUntil([&] { return sheetFillOf(popup) == dark; })) << sheetFillOf(popup).name().toStdString();
}

// A new custom theme's dialog opens ready for its name: typed letters go into the name field.
TEST_F(SheetViews, ANewCustomThemeStartsWithTheKeyboardInItsName)
{
    QObject *window = loadSheetWindow();
    ASSERT_TRUE(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    ASSERT_TRUE(quickWindow);
    quickWindow->requestActivate();
    auto *model = sheetIn(window)->property("model").value<ReaderSettingsSheetModel *>();
    ASSERT_TRUE(model);
    emit model->customThemePickerRequested(QString());
    QQuickItem *name = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        name = window->findChild<QQuickItem *>("themeName");
        return name && name->hasActiveFocus();
    })) << "the name field has the keyboard as the dialog opens";
    for (const char letter : {'D', 'u', 's', 'k'})
        QTest::keyClick(quickWindow, letter);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Dusk"));
}

// A partial hex entry is put back to the colour's own form when the user clicks anywhere else in the dialog,
// which also takes the keyboard away from the field.
TEST_F(SheetViews, AClickOutsideTheHexFieldRestoresTheColoursForm)
{
    QObject *window = loadSheetWindow();
    ASSERT_TRUE(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    ASSERT_TRUE(quickWindow);
    quickWindow->requestActivate();
    auto *model = sheetIn(window)->property("model").value<ReaderSettingsSheetModel *>();
    ASSERT_TRUE(model);
    emit model->customThemePickerRequested(QString());
    QQuickItem *hex = nullptr;
    QQuickItem *preview = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        hex = window->findChild<QQuickItem *>("themeHex");
        preview = window->findChild<QQuickItem *>("themePreview");
        return hex && preview && hex->isVisible() && preview->width() > 0;
    }));
    hex->forceActiveFocus();
    ASSERT_TRUE(waitUntil([&] { return hex->hasActiveFocus(); }));
    QTest::keyClick(quickWindow, Qt::Key_A, Qt::ControlModifier);
    for (const char letter : {'#', '1', '2'})
        QTest::keyClick(quickWindow, letter);
    ASSERT_EQ(hex->property("text").toString(), QStringLiteral("#12"));
    const QPointF inPreview = preview->mapToScene(QPointF(preview->width() / 2, preview->height() / 2));
    QTest::mouseClick(quickWindow, Qt::LeftButton, Qt::NoModifier, inPreview.toPoint());
    EXPECT_TRUE(waitUntil([&] { return !hex->hasActiveFocus(); })) << "the click takes the keyboard away";
    EXPECT_EQ(hex->property("text").toString(), QStringLiteral("#14110D"));
}

// A right click on a custom theme's swatch opens its menu, as a long press does.
TEST_F(SheetViews, ARightClickOnACustomThemeOpensItsMenu)
{
    CustomReaderTheme mine;
    mine.id = QStringLiteral("ct_1");
    mine.name = QStringLiteral("Mine");
    mine.bg = 0xFF14110D;
    mine.text = 0xFFE7E0D4;
    mine.accent = 0xFFD4A574;
    runTask(ReaderPrefsNotifier::instance().updatePrefs(
        [mine](const ReaderPrefs &p) { return p.copyWith({.customThemes = CustomThemeList{mine}}); }));
    QObject *window = loadSheetWindow();
    ASSERT_TRUE(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    auto *model = sheetIn(window)->property("model").value<ReaderSettingsSheetModel *>();
    ASSERT_TRUE(model && model->setTab(1));
    // Repeated tiles hang under their grid as visual children only.
    const std::function<QQuickItem *(QQuickItem *, const char *, const QString &)> find =
        [&](QQuickItem *item, const char *name, const QString &label) -> QQuickItem * {
        if (QByteArray(item->metaObject()->className()).startsWith(name)
            && (label.isEmpty() || item->property("label").toString() == label))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child, name, label))
                return found;
        return nullptr;
    };
    const auto byClass = [&](const char *name, const QString &label) { return find(quickWindow->contentItem(), name, label); };
    QQuickItem *tab = nullptr;
    QQuickItem *swatch = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tab = byClass("LookTab", QString());
        swatch = byClass("SwatchTile", QStringLiteral("Mine"));
        return tab && swatch && swatch->isVisible() && swatch->width() > 0;
    }));
    QSignalSpy menu(tab, SIGNAL(customThemeMenu(QString, QString, QColor)));
    QTest::qWait(400); // the pager has slid to the tab
    const QPoint centre = swatch->mapToScene(QPointF(swatch->width() / 2, swatch->height() / 2)).toPoint();
    QTest::mouseClick(quickWindow, Qt::RightButton, {}, centre);
    ASSERT_TRUE(waitUntil([&] { return menu.count() == 1; }));
    EXPECT_EQ(menu.first().at(0).toString(), QStringLiteral("ct_1"));
}

// The photo delete dialog's two buttons read as the catalogue writes them, in the sheet's colours: cancel in
// the secondary text colour, delete in the danger colour.
TEST_F(SheetViews, DeleteBackgroundButtonsUseTheSheetColours)
{
    QObject *window = loadSheetWindow();
    ASSERT_TRUE(window);
    QQuickItem *sheet = sheetIn(window);
    QObject *dialog = sheet->findChild<QObject *>("deleteBackgroundDialog");
    ASSERT_TRUE(dialog);
    QMetaObject::invokeMethod(dialog, "open");
    ASSERT_TRUE(waitUntil([dialog] { return dialog->property("opened").toBool(); }));
    const QVariantMap colours = sheet->property("c").toMap();
    const AppLocalizations &tr = CurrentLocalizations::instance().catalogue();
    struct Case {
        QString label;
        QString colour;
    };
    const QQuickItem *footer = dialog->property("footer").value<QQuickItem *>();
    ASSERT_TRUE(footer);
    for (const Case &c : {Case{tr.text(L10n::commonDelete), "danger"}, Case{tr.text(L10n::commonCancel), "textSecondary"}}) {
        SCOPED_TRACE(c.label.toStdString());
        QQuickItem *button = nullptr;
        for (QQuickItem *child : footer->childItems())
            if (child->inherits("QQuickAbstractButton") && child->property("text").toString() == c.label)
                button = child;
        ASSERT_TRUE(button);
        const QQuickItem *letters = button->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(letters);
        EXPECT_EQ(letters->property("color").value<QColor>(), colours.value(c.colour).value<QColor>());
        EXPECT_EQ(letters->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    }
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

namespace {

QQuickItem *named(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = named(child, name))
            return found;
    return nullptr;
}

// A window in the light sheet colours (`pal`) holding the given sheet.
QByteArray inSheetColours(const QByteArray &sheet)
{
    return QByteArray(R"(
        import QtQuick
        import Velmora.Reader.Sheets
        Window {
            width: 420; height: 800; visible: true
            property var pal: ({ bg: "#F7F4EE", surface: "#ECE7DC", text: "#1A1714", textSecondary: "#B21A1714",
                               textTertiary: "#8A1A1714", divider: "#1F1A1714", border: "#331A1714",
                               accent: "#9C6B3B", danger: "#B4574A", handle: "#4D1A1714" })
            )") + sheet + "\n        }";
}

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// The rule editor's Cancel is an outline in the sheet's border colour on no fill, its label in the sheet's text
// colour, as wide as the confirm button beside it.
TEST_F(SheetViews, TheRuleEditorsCancelIsAnOutlineAsWideAsTheConfirmButton)
{
    auto *window = qobject_cast<QQuickWindow *>(
        loadObject(inSheetColours(R"(TtsFilterRuleSheet { width: 420; colors: pal; initialPattern: "Mr." })")));
    ASSERT_TRUE(window);
    spin();
    QQuickItem *cancel = named(window->contentItem(), QStringLiteral("ruleSheetCancel"));
    ASSERT_TRUE(cancel);
    const QQuickItem *outline = cancel->property("background").value<QQuickItem *>();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->property("color").value<QColor>().alpha(), 0);
    const QObject *border = outline->property("border").value<QObject *>();
    ASSERT_TRUE(border);
    EXPECT_GE(border->property("width").toReal(), 1.0);
    EXPECT_EQ(border->property("color").value<QColor>(), QColor(QStringLiteral("#331A1714")));
    const QQuickItem *letters = cancel->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(letters);
    EXPECT_EQ(letters->property("color").value<QColor>(), QColor(QStringLiteral("#1A1714")));
    const QQuickItem *confirm = named(window->contentItem(), QStringLiteral("ruleSheetConfirm"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(cancel->width(), confirm->width());
}

// The text fields of the sheets over the reader are filled fields in the reader's sheet colours, not the app's:
// the custom theme's name and hex fields under a dark reader theme in a light app, the rule editor's three
// fields in a sepia set.
TEST_F(SheetViews, TheirTextFieldsAreFilledInTheSheetsOwnColours)
{
    useReaderTheme("dark");
    const ReaderSheetColors dark = ReaderTheme::sheetColorsForPrefs(ReaderPrefsNotifier::instance().state());
    QObject *window = loadSheetWindow();
    ASSERT_TRUE(window);
    auto *model = sheetIn(window)->property("model").value<ReaderSettingsSheetModel *>();
    ASSERT_TRUE(model);
    emit model->customThemePickerRequested(QString());
    for (const char *name : {"themeName", "themeHex"}) {
        QQuickItem *field = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (field = window->findChild<QQuickItem *>(name)) && field->isVisible(); })) << name;
        EXPECT_EQ(offPaletteFieldReason(field, dark.surface, dark.divider).toStdString(), "") << name;
    }
    auto *rule = qobject_cast<QQuickWindow *>(
        loadObject(inSheetColours(R"(TtsFilterRuleSheet { width: 420; colors: pal; initialPattern: "Mr." })")));
    ASSERT_TRUE(rule);
    spin();
    for (const char *name : {"rulePatternField", "ruleReplacementField", "ruleNoteField"}) {
        QQuickItem *field = named(rule->contentItem(), QString::fromLatin1(name));
        ASSERT_TRUE(field) << name;
        EXPECT_EQ(offPaletteFieldReason(field, QColor("#ECE7DC"), QColor("#1F1A1714")).toStdString(), "") << name;
    }
}

// Removing a pronunciation rule asks first: Cancel keeps the list, Remove takes the rule out; the question names
// the rule's pattern and is drawn in the sheet's colours.
TEST_F(SheetViews, RemovingARuleAsksAndOnlyRemoveRemoves)
{
    auto *window = qobject_cast<QQuickWindow *>(
        loadObject(inSheetColours(R"(TtsFiltersListSheet { width: 420; height: 800; colors: pal })")));
    ASSERT_TRUE(window);
    const auto rules = [] { return ReaderPrefsNotifier::instance().state().ttsFilterRules; };
    ASSERT_EQ(rules().size(), 3);
    auto *dialog = window->findChild<QObject *>(QStringLiteral("ttsRuleRemoveDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->property("backgroundColor").value<QColor>(), QColor("#ECE7DC"));

    const auto ask = [&] {
        QMetaObject::invokeMethod(dialog, "ask", Q_ARG(QVariant, 0), Q_ARG(QVariant, QStringLiteral("---")));
        ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
        auto *body = qvariant_cast<QObject *>(dialog->property("contentItem"));
        ASSERT_TRUE(body);
        EXPECT_TRUE(body->property("text").toString().contains("---"));
    };
    const auto press = [&](const char *name) {
        QQuickItem *button = named(window->contentItem(), QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(button));
        ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    };
    ask();
    press("ttsRuleRemoveCancel");
    spin();
    EXPECT_EQ(rules().size(), 3);

    ask();
    press("ttsRuleRemoveConfirm");
    ASSERT_TRUE(waitUntil([&] { return rules().size() == 2; }));
    EXPECT_EQ(rules().first().pattern, "***");
}

// The toolbar editor as a user works it: a chip held for 250 ms follows the pointer, shows the insertion mark
// in front of the toolbar chip it hovers and lands there; dropped on itself it stays; a tap opens the placement
// menu. The sheet that holds it opens from any item.
TEST_F(SheetViews, ToolbarEditorDragAndMenu)
{
    auto *window = qobject_cast<QQuickWindow *>(loadObject(R"(
        import QtQuick
        import Velmora.Reader.Sheets
        Window {
            width: 420; height: 900; visible: true
            SelectionToolbarEditor { objectName: "editor"; x: 16; y: 16; width: 388 }
        })"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kPatienceMs));
    QQuickItem *root = window->contentItem();
    auto &prefs = ReaderPrefsNotifier::instance();
    const auto settle = [&] {
        runTask(prefs.updatePrefs([](const ReaderPrefs &p) { return p; }));
        QTest::qWait(50);
    };
    const auto drag = [&](const QString &from, const QString &onto, bool checkMark) {
        QQuickItem *chip = named(root, from);
        QQuickItem *target = named(root, onto);
        ASSERT_TRUE(chip && target) << from.toStdString() << " " << onto.toStdString();
        const QPoint a = centreOf(chip);
        const QPoint b = centreOf(target);
        QTest::mousePress(window, Qt::LeftButton, {}, a);
        QTest::qWait(400);
        settleUntil([&] { return named(root, "liftedChip"); });
        EXPECT_TRUE(named(root, "liftedChip")) << "picked up after the hold";
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(window, a + (b - a) * i / 8);
        QTest::qWait(30);
        if (checkMark) {
            QQuickItem *mark = named(target, "insertMark");
            EXPECT_TRUE(mark) << "the insertion mark shows in front of the hovered chip";
            saveShot(*window, shotDirectory("VELMORA_SHEET_SHOTS", "sheet-shots") + "/toolbar-editor-drag.png");
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, b);
        settle();
    };

    drag("chip_speak", "chip_translate", true);
    EXPECT_EQ(prefs.state().mainSelectionActions,
              (QList<SelectionQuickAction>{SelectionQuickAction::copy, SelectionQuickAction::speak,
                                           SelectionQuickAction::translate, SelectionQuickAction::search,
                                           SelectionQuickAction::readFromHere, SelectionQuickAction::ttsRule}));
    EXPECT_FALSE(named(root, "liftedChip"));
    const QList<SelectionQuickAction> before = prefs.state().mainSelectionActions;
    drag("chip_copy", "chip_copy", false);
    EXPECT_EQ(prefs.state().mainSelectionActions, before) << "a chip dropped on itself stays";
    drag("chip_ttsRule", "tray_off", false);
    EXPECT_TRUE(prefs.state().hiddenSelectionActions.contains(SelectionQuickAction::ttsRule));

    // A tap opens the menu; choosing "Under ⋯" moves the chip there.
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(named(root, "chip_copy")));
    QTest::qWait(300);
    QQuickItem *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (entry = named(root, "placement_more")); }));
    saveShot(*window, shotDirectory("VELMORA_SHEET_SHOTS", "sheet-shots") + "/toolbar-editor-menu.png");
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(entry));
    settle();
    settleUntil([&] { return !(prefs.state().mainSelectionActions.contains(SelectionQuickAction::copy)); });
    EXPECT_FALSE(prefs.state().mainSelectionActions.contains(SelectionQuickAction::copy));
    EXPECT_FALSE(prefs.state().hiddenSelectionActions.contains(SelectionQuickAction::copy));

    QObject *sheetHost = loadObject(R"(
        import QtQuick
        import Velmora.Reader.Sheets
        Window {
            width: 420; height: 900; visible: true
            Item { id: context; anchors.fill: parent }
            function open() { SelectionToolbarSheets.show(context) }
        })");
    auto *host = qobject_cast<QQuickWindow *>(sheetHost);
    ASSERT_TRUE(host);
    ASSERT_TRUE(QMetaObject::invokeMethod(host, "open"));
    QTest::qWait(500);
    settleUntil([&] { return named(host->contentItem(), "selectionToolbarSheet"); });
    EXPECT_TRUE(named(host->contentItem(), "selectionToolbarSheet"));
    saveShot(*host, shotDirectory("VELMORA_SHEET_SHOTS", "sheet-shots") + "/toolbar-editor-sheet.png");
}

// The editor the pronunciation rule list opens takes a new reader theme while it is open, its fill as well as
// its content: it follows the list's colours.
TEST_F(SheetViews, TheRuleEditorTakesANewReaderThemeWhileOpen)
{
    QObject *list = loadObject(inSheetColours(R"(TtsFiltersListSheet { id: list; width: 420; height: 800; colors: pal }
            property alias list: list)"));
    ASSERT_TRUE(list);
    QQuickItem *rules = list->property("list").value<QQuickItem *>();
    ASSERT_TRUE(rules);
    ASSERT_TRUE(QMetaObject::invokeMethod(rules, "openEditor", Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, -1)));
    QObject *editor = nullptr;
    for (QObject *o : list->findChildren<QObject *>())
        if (o->inherits("QQuickPopup") && o->property("fillColor").isValid())
            editor = o;
    ASSERT_TRUE(editor);
    EXPECT_EQ(sheetFillOf(editor), QColor(QStringLiteral("#F7F4EE")));
    QVariantMap dark = list->property("pal").toMap();
    dark.insert(QStringLiteral("bg"), QColor(QStringLiteral("#17171A")));
    list->setProperty("pal", dark);
    EXPECT_TRUE(waitUntil([&] { return sheetFillOf(editor) == QColor(QStringLiteral("#17171A")); }))
        << sheetFillOf(editor).name().toStdString();
}

// Opened while the reader reads in an imported font, the sheet starts with that font selected (loaded or not),
// and it follows later changes of the reader font.
TEST_F(SheetViews, TheFontsSheetOpensOnTheActiveImportedFont)
{
    runTask(ReaderPrefsNotifier::instance().updatePrefs(
        [](const ReaderPrefs &p) { return p.copyWith({.fontFamily = QStringLiteral("lf:abc")}); }));
    QObject *window = loadSheetWindow();
    ASSERT_TRUE(window);
    auto *model = sheetIn(window)->property("model").value<ReaderSettingsSheetModel *>();
    ASSERT_TRUE(model);
    emit model->localFontPickerRequested();
    LocalFontPickerModel *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = window->findChild<LocalFontPickerModel *>()) != nullptr; }));
    spin();
    EXPECT_EQ(picker->selectedId(), QStringLiteral("abc"));
    QSignalSpy changes(picker, &LocalFontPickerModel::changed);
    runTask(ReaderPrefsNotifier::instance().updatePrefs(
        [](const ReaderPrefs &p) { return p.copyWith({.fontFamily = QStringLiteral("newsreader")}); }));
    EXPECT_TRUE(waitUntil([&] { return !changes.isEmpty(); })) << "a change of the reader font rebuilds the sheet";
}

// "Add font files" carries a plus; while an import runs a small progress indicator stands in its place and the
// button cannot be pressed again.
TEST_F(SheetViews, AddFontFilesShowsAPlusThenProgressWhileImporting)
{
    QObject *window = loadSheetWindow();
    ASSERT_TRUE(window);
    auto *model = sheetIn(window)->property("model").value<ReaderSettingsSheetModel *>();
    ASSERT_TRUE(model);
    emit model->localFontPickerRequested();
    QQuickItem *add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = window->findChild<QQuickItem *>("addFontFiles")) != nullptr; }));
    auto *plus = window->findChild<QQuickItem *>("addFontFilesPlus");
    auto *busy = window->findChild<QQuickItem *>("addFontFilesBusy");
    auto *picker = window->findChild<LocalFontPickerModel *>();
    ASSERT_TRUE(plus && busy && picker);
    EXPECT_EQ(plus->property("name").toString(), QStringLiteral("add"));
    EXPECT_TRUE(plus->isVisible());
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(add->isEnabled());

    const QString missing =
        QDir::temp().filePath(QStringLiteral("no-such-font-%1.ttf").arg(QCoreApplication::applicationPid()));
    // The import of a file that is not there may end before importFiles returns (its check can finish before
    // the model waits on it): the busy state is seen as the model announces it, not looked for afterwards.
    bool sawBusy = false, busyShown = false, plusShown = true, addEnabled = true;
    const QMetaObject::Connection watch = QObject::connect(picker, &LocalFontPickerModel::changed, window, [&] {
        if (!picker->busy() || sawBusy)
            return;
        sawBusy = true;
        busyShown = busy->isVisible();
        plusShown = plus->isVisible();
        addEnabled = add->isEnabled();
    });
    picker->importFiles({missing});
    ASSERT_TRUE(waitUntil([&] { return sawBusy && !picker->busy(); }));
    QObject::disconnect(watch);
    EXPECT_TRUE(busyShown);
    EXPECT_FALSE(plusShown);
    EXPECT_FALSE(addEnabled);

    EXPECT_TRUE(plus->isVisible());
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(add->isEnabled());
}

// The look tab's theme tiles are reached by Tab and picked by Space, and the picked tile is announced as
// selected.
TEST_F(SheetViews, LookTabChoicesAreReachedByTabAndPickedBySpace)
{
    runTask(ReaderPrefsNotifier::instance().updatePrefs([](const ReaderPrefs &p) {
        return p.copyWith({.theme = QStringLiteral("sepia")});
    }));
    SheetRules::setRememberedTab(0);
    QObject *window = loadSheetWindow();
    ASSERT_TRUE(window);
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    auto *model = sheetIn(window)->property("model").value<ReaderSettingsSheetModel *>();
    ASSERT_TRUE(model && model->setTab(1));
    QTest::qWait(400); // the pager has slid to the tab
    quickWindow->requestActivate();
    const auto focusedLabel = [&] {
        QQuickItem *item = quickWindow->activeFocusItem();
        return item ? item->property("label").toString() : QString();
    };
    const auto tabTo = [&](const QString &label) {
        for (int i = 0; i < 60 && focusedLabel() != label; ++i)
            QTest::keyClick(quickWindow, Qt::Key_Tab);
        return focusedLabel() == label;
    };
    ASSERT_TRUE(tabTo(QStringLiteral("Dark")));
    QTest::keyClick(quickWindow, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return ReaderPrefsNotifier::instance().state().theme == QLatin1String("dark"); }));
    // Repeated tiles hang under their grid as visual children only.
    const std::function<QQuickItem *(QQuickItem *)> findDark = [&](QQuickItem *item) -> QQuickItem * {
        if (QByteArray(item->metaObject()->className()).startsWith("SwatchTile")
            && item->property("label").toString() == QLatin1String("Dark") && item->property("selected").toBool())
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findDark(child))
                return found;
        return nullptr;
    };
    QQuickItem *dark = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dark = findDark(quickWindow->contentItem())) != nullptr; }));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(dark);
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->state().selected);
    EXPECT_FALSE(face->state().checked);
}
