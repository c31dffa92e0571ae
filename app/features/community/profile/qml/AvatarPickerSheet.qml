import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community.Profile

// The emoji the service allows as avatars, six to a row; the current one marked. Done answers the marked one.
Item {
    id: root
    objectName: "avatarPicker"
    property string selected: ""
    implicitWidth: 440
    implicitHeight: 560
    Component.onCompleted: selected = AvatarPicker.pendingCurrent

    AvatarEmojisModel { id: avatars }

    ColumnLayout {
        anchors { fill: parent; leftMargin: 16; rightMargin: 16; topMargin: 8; bottomMargin: 16 }
        spacing: 12
        SheetHandleBox {
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("communityPickAvatarTitle")
                font.family: AppTheme.serifFamily
                font.pixelSize: 20
                color: AppColors.text
            }
            AccentButton {
                objectName: "avatarDone"
                enabled: root.selected !== ""
                text: AppLocalizations.of.tr("commonDone")
                onClicked: Sheets.close(root, root.selected)
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            AccentSpinner { objectName: "avatarsLoading"; anchors.centerIn: parent; width: 36; height: 36; visible: avatars.status === "loading" }
            Text {
                textFormat: Text.PlainText
                objectName: "avatarsError"
                anchors.centerIn: parent
                visible: avatars.status === "error"
                text: AppLocalizations.of.tr("communityErrorLoadAvatars")
                color: AppColors.textMuted
            }
            GridView {
                id: grid
                objectName: "avatarGrid"
                anchors.fill: parent
                visible: avatars.status === "ready"
                clip: true
                cellWidth: Math.floor(width / 6)
                cellHeight: cellWidth
                model: avatars.emojis
                delegate: Item {
                    required property string modelData
                    width: grid.cellWidth
                    height: grid.cellHeight
                    Rectangle {
                        anchors { fill: parent; margins: 4 }
                        radius: 12
                        readonly property bool marked: parent.modelData === root.selected
                        color: marked ? AppColors.accentDim : "transparent"
                        border.color: marked ? AppColors.accent : "transparent"
                        Behavior on color { ColorAnimation { duration: 120 } }
                        Text { objectName: "avatarChoice"; textFormat: Text.PlainText; anchors.centerIn: parent; text: parent.parent.modelData; font.family: AppTheme.emojiFamily; font.pixelSize: Math.min(32, parent.height * 0.55) }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.selected = parent.modelData
                    }
                }
            }
        }
    }
}
