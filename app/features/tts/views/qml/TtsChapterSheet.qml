import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Screen
import Velmora.Tts

// The player's chapter list: the current chapter marked and shown as the third row; a tap closes the sheet
// and, for another chapter, asks the reader to open it.
Item {
    id: sheet
    objectName: "ttsChapterSheet"
    property var controller: null
    Component.onCompleted: {
        controller = TtsScreens.pendingController
        rows.load()
    }
    readonly property var colors: controller ? controller.colors : ({ text: "black", accent: "#b5793e", divider: "#ddd", textSecondary: "#666" })
    width: parent ? parent.width : 420
    implicitHeight: Sheets.contentRoom(sheet, Window.window, 0.7)

    ChapterDrawerModel {
        id: rows
        plainList: true
        familyKey: TtsPlayback.novelKey
        currentIndex: TtsPlayback.chapterIdx
        chapterCount: sheet.controller ? sheet.controller.chapterCount : 0
        onRowsRebuilt: if (!list.placed && status === "data") { list.placed = true; list.contentY = TtsPlayback.chapterSheetOffset(Math.max(0, currentRow)) }
    }
    SheetHandleBox { id: handle; anchors.horizontalCenter: parent.horizontalCenter; y: 8 }
    Text {
        textFormat: Text.PlainText
        id: title
        x: 20
        anchors.top: handle.bottom
        anchors.topMargin: 8
        text: AppLocalizations.of.tr("readerActionChapters")
        color: sheet.colors.text
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }
    AccentSpinner {
        objectName: "ttsChapterSpinner"
        anchors.centerIn: list
        width: 36
        height: 36
        strokeWidth: 2
        color: sheet.colors.accent
        visible: rows.status !== "data"
    }
    ListView {
        id: list
        property bool placed: false
        anchors.top: title.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: rows
        // Each row is one stop of screen-reader and keyboard walking, scrolled into view when reached.
        delegate: ScreenReaderAutoScroll {
            id: row
            required property string kind
            required property string title
            required property int chapterIdx
            required property bool current
            required property int group
            objectName: "ttsChapterRow_" + (kind === "header" ? "group" + group : chapterIdx)
            mergeDescendants: true
            label: (row.kind === "header" ? "" : (row.chapterIdx + 1) + " ") + (row.title.length > 0 ? row.title : AppLocalizations.of.tr("ttsPlayerChapterFallback"))
            width: list.width
            height: 56
            Accessible.role: Accessible.Button
            Accessible.selected: current
            Accessible.onPressAction: activate()
            Keys.onSpacePressed: activate()
            Keys.onReturnPressed: activate()
            function activate() {
                if (row.kind === "header") {
                    rows.toggleGroup(row.group)
                    return
                }
                const target = row.chapterIdx
                const isCurrent = row.current
                const controller = sheet.controller
                Sheets.close(sheet)
                if (!isCurrent && controller)
                    controller.navigation.goToChapter(target)
            }
            Rectangle {
                width: row.width
                height: row.height
                color: row.current ? Qt.rgba(sheet.colors.accent.r, sheet.colors.accent.g, sheet.colors.accent.b, 0.12) : "transparent"
                border.width: row.activeFocus ? 2 : 0
                border.color: sheet.colors.accent
            }
            Text {
                textFormat: Text.PlainText
                id: number
                x: 20
                width: 48
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind !== "header"
                text: row.chapterIdx + 1
                color: row.current ? sheet.colors.accent : sheet.colors.textSecondary
                font.pixelSize: 13
            }
            Text {
                anchors.left: row.kind === "header" ? parent.left : number.right
                anchors.leftMargin: row.kind === "header" ? 20 : 0
                anchors.right: parent.right
                anchors.rightMargin: 48
                anchors.verticalCenter: parent.verticalCenter
                text: row.title.length > 0 ? row.title : AppLocalizations.of.tr("ttsPlayerChapterFallback")
                textFormat: Text.PlainText
                color: row.current ? sheet.colors.accent : sheet.colors.text
                font.pixelSize: row.kind === "header" ? 13 : 15
                font.weight: row.kind === "header" ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
            }
            AppIcon {
                visible: row.current
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "graphic_eq"
                size: 20
                color: sheet.colors.accent
            }
            MouseArea {
                width: row.width
                height: row.height
                onClicked: row.activate()
            }
        }
    }
}
