import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Lamps
import Velmora.Components
import Velmora.L10n

// "What are you reading?": today's titles, the current one checked; a tap closes with that title.
Column {
    id: picker
    property var titles: []
    property string current: ""
    padding: 20
    spacing: 8

    Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("lampsBookPickerTitle"); font { family: AppTheme.serifFamily; pixelSize: 22 } color: LampsNight.text }
    Flickable {
        width: picker.width - 40
        height: Math.min(list.height, (picker.Window.height || 600) * 0.7)
        contentHeight: list.height
        clip: true
        Column {
            id: list
            width: parent.width
            Repeater {
                model: picker.titles
                delegate: Item {
                    required property string modelData
                    objectName: "bookRow"
                    width: list.width
                    height: Math.max(48, t.height + 16)
                    Text { id: t; anchors.verticalCenter: parent.verticalCenter; width: parent.width - 32; text: modelData; textFormat: Text.PlainText; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight; font { family: AppTheme.serifFamily; italic: true; pixelSize: 17 } color: LampsNight.text }
                    AppIcon { visible: modelData === picker.current; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; name: "check"; size: 20; color: LampsNight.accent }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: Sheets.close(picker, modelData) }
                }
            }
        }
    }
}
