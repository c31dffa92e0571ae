import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets

// The reader settings sheet: the Text, Look and Reading tabs under a segmented bar, opening on the tab last
// shown in this run. Shown in the side panel (Sheets.showSidePanel) or alone in a test view. Every control
// writes the reader preferences at once; nothing is applied on closing.
//
// Inputs: chapterIndex, familyKey, isBook, rightToLeft, hasReload, hasReport. The pickers, the custom theme
// dialog and the delete confirmations open from here; what belongs to other areas is asked for by signal.
Rectangle {
    id: sheet
    property int chapterIndex: 0
    property string familyKey
    property bool isBook: false
    property bool rightToLeft: false
    property bool hasReload: false
    property bool hasReport: false
    // A function (kind, multiple, done) that shows the platform's file dialog and calls done(paths) with the
    // picked paths, or [] when cancelled; kind is "image" or "font". Without one the add tiles pick nothing.
    property var filePicker: null
    readonly property alias model: sheetModel

    signal reloadChapter()
    signal reportChapter()
    signal termRulesRequested(string familyKey)
    signal readerActionsRequested(var available)

    readonly property var c: sheetModel.colors
    color: c.bg

    ReaderSettingsSheetModel {
        id: sheetModel
        chapterIndex: sheet.chapterIndex
        familyKey: sheet.familyKey
        isBook: sheet.isBook
        rightToLeft: sheet.rightToLeft
        hasReload: sheet.hasReload
        hasReport: sheet.hasReport
        windowWidth: sheet.Window.window ? sheet.Window.window.width : sheet.width
        onWebFontPickerRequested: sheet.inSheetColours(Sheets.showAdaptiveSheet(sheet, webFontSheet,
                                                           { backgroundColor: sheet.c.bg, isScrollControlled: true }))
        onLocalFontPickerRequested: sheet.inSheetColours(Sheets.showAdaptiveSheet(sheet, localFontSheet,
                                                             { backgroundColor: sheet.c.bg, isScrollControlled: true }))
        onCustomThemePickerRequested: (themeId) => sheet.openThemePicker(themeId)
        onTermRulesRequested: (key) => sheet.termRulesRequested(key)
        onReaderActionsRequested: (available) => sheet.readerActionsRequested(available)
        onReloadRequested: {
            // The sheet closes first, then the chapter reloads.
            Sheets.close(sheet)
            sheet.reloadChapter()
        }
        onReportRequested: sheet.reportChapter()
    }
    Component.onCompleted: sheetModel.refreshBackgroundFiles()

    function openThemePicker(themeId) {
        themePickerId = themeId
        inSheetColours(Sheets.showAdaptiveSheet(sheet, themeDialog, { backgroundColor: sheet.c.bg, isScrollControlled: true,
                                                                      constraints: { maxWidth: 400 } }))
    }
    // The sheets opened from here are filled with the reader's sheet colours and take a new reader theme while
    // they are open (the theme changes under them from this very sheet), as their content does.
    function inSheetColours(popup) {
        return Sheets.followFill(popup, () => sheet.c.bg)
    }
    property string themePickerId
    property var menuTheme: null

    // The start edge line in the handle colour at half opacity.
    Rectangle {
        width: 1
        height: parent.height
        x: sheet.LayoutMirroring.enabled ? parent.width - 1 : 0
        color: Qt.rgba(sheet.c.handle.r, sheet.c.handle.g, sheet.c.handle.b, sheet.c.handle.a * 0.5)
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 16

        SheetTabBar {
            id: tabBar
            width: parent.width
            c: sheet.c
            items: [{ icon: "text_fields", label: AppLocalizations.of.tr("readerSettingsTabText") },
                    { icon: "palette", label: AppLocalizations.of.tr("readerSettingsTabLook") },
                    { icon: "auto_stories", label: AppLocalizations.of.tr("readerSettingsTabReading") }]
            selectedIndex: sheetModel.currentTab
            duration: sheetModel.eink ? 0 : 180
            onSelected: (index) => sheetModel.setTab(index)
        }
        // The horizontal pager: three pages side by side; a swipe settles on the nearest page.
        Flickable {
            id: pager
            objectName: "pager"
            y: tabBar.height + 18
            width: parent.width
            height: parent.height - y
            contentWidth: width * 3
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.DragOverBounds
            clip: true
            function showTab(animate) {
                slide.stop()
                const target = sheetModel.currentTab * width
                if (animate && !sheetModel.eink) {
                    slide.to = target
                    slide.start()
                } else {
                    contentX = target
                }
            }
            NumberAnimation { id: slide; target: pager; property: "contentX"; duration: 240; easing.type: Easing.OutCubic }
            onMovementEnded: {
                const page = Math.max(0, Math.min(2, Math.round(contentX / Math.max(1, width))))
                sheetModel.pageChanged(page)
                showTab(true)
            }
            onContentWidthChanged: Qt.callLater(showTab, false)
            Connections {
                target: sheetModel
                function onCurrentTabChanged() {
                    if (!pager.moving)
                        pager.showTab(true)
                }
            }
            Row {
                FadingTabPage {
                    width: pager.width
                    height: pager.height
                    fadeColor: sheet.c.bg
                    TextTab { model: sheetModel }
                }
                FadingTabPage {
                    width: pager.width
                    height: pager.height
                    fadeColor: sheet.c.bg
                    LookTab {
                        model: sheetModel
                        onCustomThemeMenu: (id, name, bg) => {
                            sheet.menuTheme = { id: id, name: name, bg: bg }
                            sheet.inSheetColours(Sheets.showAdaptiveSheet(sheet, themeMenu, { backgroundColor: sheet.c.bg }))
                        }
                        onDeleteBackgroundAsked: (fileName) => {
                            deleteBackgroundDialog.fileName = fileName
                            deleteBackgroundDialog.open()
                        }
                        onAddBackgroundAsked: {
                            if (sheet.filePicker)
                                sheet.filePicker("image", false, (paths) => {
                                    if (paths.length > 0)
                                        sheetModel.importBackground(paths[0])
                                })
                        }
                    }
                }
                FadingTabPage {
                    width: pager.width
                    height: pager.height
                    fadeColor: sheet.c.bg
                    ReadingTab { model: sheetModel }
                }
            }
        }
    }

    Dialog {
        id: deleteBackgroundDialog
        objectName: "deleteBackgroundDialog"
        property string fileName
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(360, parent ? parent.width - 48 : 360)
        background: Rectangle { color: sheet.c.bg; radius: 16 }
        header: Text {
            textFormat: Text.PlainText
            padding: 20
            bottomPadding: 4
            text: AppLocalizations.of.tr("readerDeleteBackgroundTitle")
            font.family: AppTheme.sansFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: sheet.c.text
        }
        contentItem: Item {
            implicitHeight: deleteBody.implicitHeight
            Text {
                textFormat: Text.PlainText
                id: deleteBody
                width: parent.width
                text: AppLocalizations.of.tr("readerDeleteBackgroundBody")
                wrapMode: Text.WordWrap
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: sheet.c.textSecondary
            }
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            padding: 12
            spacing: 8
            // The letters are drawn here: the style's own button text ignores the palette and would stand in
            // capitals in its own faint colour on the sheet's background.
            Button {
                objectName: "deleteBackgroundConfirm"
                flat: true
                text: AppLocalizations.of.tr("commonDelete")
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: parent.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: sheet.c.danger
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    sheetModel.deleteBackground(deleteBackgroundDialog.fileName)
                    deleteBackgroundDialog.close()
                }
            }
            Button {
                objectName: "deleteBackgroundCancel"
                flat: true
                text: AppLocalizations.of.tr("commonCancel")
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: parent.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    color: sheet.c.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: deleteBackgroundDialog.close()
            }
        }
    }

    Component {
        id: themeMenu
        Column {
            id: menu
            readonly property var info: sheet.menuTheme
            width: parent ? parent.width : 320
            topPadding: 8
            bottomPadding: 8
            Row {
                leftPadding: 20
                topPadding: 8
                bottomPadding: 4
                spacing: 10
                Rectangle {
                    width: 22; height: 22; radius: 11
                    color: menu.info ? menu.info.bg : "transparent"
                    border.width: 0.5
                    border.color: sheet.c.border
                }
                Text {
                    textFormat: Text.PlainText
                    text: menu.info ? menu.info.name : ""
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: sheet.c.text
                    elide: Text.ElideRight
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            ItemDelegate {
                width: menu.width
                contentItem: Row {
                    spacing: 12
                    AppIcon { name: "edit"; size: 20; color: sheet.c.accent }
                    Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("commonEdit"); font.pixelSize: 14; color: sheet.c.text }
                }
                onClicked: {
                    const id = menu.info.id
                    Sheets.close(menu)
                    sheet.openThemePicker(id)
                }
            }
            ItemDelegate {
                width: menu.width
                contentItem: Row {
                    spacing: 12
                    AppIcon { name: "delete"; size: 20; color: sheet.c.danger }
                    Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("commonDelete"); font.pixelSize: 14; color: sheet.c.danger }
                }
                onClicked: {
                    const id = menu.info.id
                    Sheets.close(menu)
                    sheetModel.deleteCustomTheme(id)
                }
            }
        }
    }

    Component {
        id: webFontSheet
        WebFontPickerSheet { colors: sheet.c; eink: sheetModel.eink }
    }
    Component {
        id: localFontSheet
        LocalFontPickerSheet { colors: sheet.c; filePicker: sheet.filePicker }
    }
    Component {
        id: themeDialog
        CustomThemePickerDialog { colors: sheet.c; themeId: sheet.themePickerId }
    }
}
