import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets

// Browse the web-font catalogue: a preview of the selected family, the search (settling 300 ms after the last
// keystroke), the recents, the family list and "Use this font".
Item {
    id: root
    property var colors
    property bool eink: false
    readonly property var c: colors
    readonly property alias model: picker
    width: parent ? parent.width : 400
    implicitHeight: Math.min(640, Sheets.contentRoom(root, Window.window, 0.85))

    WebFontPickerModel {
        id: picker
        onCloseRequested: Sheets.close(root)
    }
    Component.onCompleted: picker.open()

    Column {
        id: head
        x: 20
        width: parent.width - 40
        spacing: 12
        topPadding: 10
        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("readerFontBrowseTitle")
            font.family: AppTheme.serifFamily
            font.pixelSize: 22
            color: root.c.text
        }
        Rectangle {
            width: parent.width
            height: preview.implicitHeight + 24
            radius: 12
            color: root.c.surface
            Column {
                id: preview
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: picker.selected !== "" ? picker.selected : AppLocalizations.of.tr("readerFontBrowsePreviewEmpty")
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 10
                    font.letterSpacing: AppTheme.tracking(1.2, text)
                    color: root.c.textTertiary
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: AppLocalizations.of.tr("readerFontBrowsePreviewSample")
                    font.family: picker.selected !== "" ? picker.selected : AppTheme.serifFamily
                    font.pixelSize: 18
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.5)
                    wrapMode: Text.WordWrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: root.c.text
                }
                Row {
                    visible: picker.offline
                    width: parent.width
                    spacing: 6
                    AppIcon { name: "cloud_off"; size: 14; color: root.c.textSecondary }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width - 20
                        text: AppLocalizations.of.tr("readerFontBrowseOffline")
                        wrapMode: Text.WordWrap
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 11
                        color: root.c.textSecondary
                    }
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 38
            radius: 10
            color: root.c.surface
            border.width: 0.5
            border.color: root.c.border
            AppIcon { id: searchIcon; name: "search"; size: 16; x: 10; color: root.c.textTertiary; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                id: search
                x: searchIcon.x + searchIcon.width + 6
                width: parent.width - x - 8
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: AppLocalizations.of.tr("readerFontBrowseSearchHint")
                placeholderTextColor: root.c.textTertiary
                color: root.c.text
                background: null
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextChanged: picker.textChanged(text)
            }
        }
        ListView {
            visible: picker.showRecents
            width: parent.width
            height: visible ? 34 : 0
            orientation: ListView.Horizontal
            spacing: 7
            model: picker.recents
            delegate: Rectangle {
                id: recent
                required property string modelData
                readonly property bool marked: modelData === picker.selected
                width: recentLabel.implicitWidth + 20
                height: 30
                radius: 15
                color: marked ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.12) : "transparent"
                border.width: marked ? 1 : 0.5
                border.color: marked ? root.c.accent : root.c.divider
                Behavior on color { ColorAnimation { duration: root.eink ? 0 : 150 } }
                Text {
                    textFormat: Text.PlainText
                    id: recentLabel
                    anchors.centerIn: parent
                    text: recent.modelData
                    font.family: recent.modelData
                    font.pixelSize: 13
                    color: recent.marked ? root.c.text : root.c.textTertiary
                }
                MouseArea { anchors.fill: parent; onClicked: picker.select(recent.modelData) }
            }
        }
    }
    ListView {
        id: list
        x: 20
        y: head.height + 8
        width: parent.width - 40
        height: parent.height - y - footer.height - 16
        clip: true
        model: picker.families
        delegate: ItemDelegate {
            id: row
            required property string modelData
            readonly property bool marked: modelData === picker.selected
            width: list.width
            height: 40
            contentItem: Item {
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 14
                    font.weight: row.marked ? Font.DemiBold : Font.Normal
                    color: row.marked ? root.c.accent : root.c.text
                }
                AppIcon {
                    visible: row.marked
                    name: "check"
                    size: 18
                    color: root.c.accent
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            onClicked: picker.select(modelData)
        }
        Text {
            textFormat: Text.PlainText
            visible: list.count === 0
            anchors.centerIn: parent
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: picker.noMatchText
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            color: root.c.textSecondary
        }
    }
    AccentButton {
        id: footer
        font.capitalization: Font.MixedCase
        x: 20
        y: root.height - height - 12
        width: root.width - 40
        enabled: picker.selected !== ""
        text: AppLocalizations.of.tr("readerFontBrowseUse")
        highlighted: true
        Material.accent: root.c.accent
        onClicked: picker.apply()
    }
}
