import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components

// The compact reactions of a comment or reply: a chip per emoji with its count (the user's own ones marked),
// and, while nobody has reacted, one chip that opens the eight reactions. A tap on a chip or a picked emoji
// calls `toggled(emoji)`.
Flow {
    id: bar
    property var reactions: []
    signal toggled(string emoji)
    spacing: 6

    readonly property var known: ["❤️", "🔥", "👍", "👎", "😂", "😮", "😢", "🎉"]
    // Emoji outside the eight first, in the service's order, then the eight in their order.
    readonly property var chips: {
        const list = bar.reactions || []
        const rank = e => bar.known.indexOf(e)
        return list.slice().sort((a, b) => {
            const ra = rank(a.emoji), rb = rank(b.emoji)
            if (ra < 0 || rb < 0)
                return ra < 0 && rb < 0 ? 0 : (ra < 0 ? -1 : 1)
            return ra - rb
        })
    }

    Repeater {
        model: bar.chips
        Rectangle {
            required property var modelData
            objectName: "reaction_" + modelData.emoji
            height: 24
            width: chipRow.implicitWidth + 14
            radius: 12
            color: modelData.mine ? AppColors.accentDim : AppColors.surfaceRaised
            border.color: modelData.mine ? AppColors.accent : AppColors.hairline
            Behavior on color { ColorAnimation { duration: 200 } }
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                Text { text: modelData.emoji; textFormat: Text.PlainText; font.pixelSize: 12 }
                Text {
                    text: String(modelData.count)
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    color: modelData.mine ? AppColors.accentText : AppColors.textSecondary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.toggled(parent.modelData.emoji)
            }
        }
    }
    Rectangle {
        objectName: "addReaction"
        visible: bar.chips.length === 0
        height: 24
        width: 34
        radius: 12
        color: AppColors.surfaceRaised
        border.color: AppColors.hairline
        AppIcon { anchors.centerIn: parent; name: "add_reaction"; size: 15; color: AppColors.textSecondary }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: picker.open()
        }
        Popup {
            id: picker
            objectName: "reactionPicker"
            y: parent.height + 4
            padding: 8
            background: Rectangle { radius: 12; color: AppColors.surface; border.color: AppColors.hairline }
            contentItem: Row {
                spacing: 4
                Repeater {
                    model: bar.known
                    Rectangle {
                        required property string modelData
                        width: 36
                        height: 36
                        radius: 8
                        color: pick.containsMouse ? AppColors.hairline : "transparent"
                        Text { anchors.centerIn: parent; text: parent.modelData; font.pixelSize: 20 }
                        MouseArea {
                            id: pick
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: { picker.close(); bar.toggled(parent.modelData) }
                        }
                    }
                }
            }
        }
    }
}
