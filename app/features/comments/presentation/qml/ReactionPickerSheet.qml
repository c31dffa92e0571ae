import QtQuick
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments

// The eight reactions; a tap closes the sheet with that emoji.
Item {
    id: root
    objectName: "reactionPicker"
    implicitWidth: 380
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        x: 16
        y: 10
        width: parent.width - 32
        spacing: 12
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("socialPickReactionTitle")
            font.family: AppTheme.serifFamily
            font.pixelSize: 18
            color: AppColors.text
        }
        // As many 52-wide tiles as fit a row, each row centred.
        Column {
            id: grid
            readonly property int perRow: Math.max(1, Math.floor((parent.width + 8) / 60))
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Repeater {
                model: Math.ceil(CommunityViews.reactionEmojis.length / grid.perRow)
                delegate: Row {
                    readonly property int first: index * grid.perRow
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    Repeater {
                        model: CommunityViews.reactionEmojis.slice(parent.first, parent.first + grid.perRow)
                        delegate: Rectangle {
                            objectName: "pick_" + (parent.first + index)
                            width: 52
                            height: 52
                            radius: 12
                            color: tap.containsMouse ? AppColors.accentDim : AppColors.surfaceRaised
                            border.color: AppColors.hairline
                            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: modelData; font.family: AppTheme.emojiFamily; font.pixelSize: 26 }
                            MouseArea {
                                id: tap
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: Sheets.close(root, modelData)
                            }
                        }
                    }
                }
            }
        }
    }
}
