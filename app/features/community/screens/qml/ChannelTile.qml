import QtQuick
import Velmora.Theme
import Velmora.L10n
import Velmora.Community.Screens

// One channel row: its glyph (the lock first), the name with the new-activity dot and tags, the description and
// a chevron. A tap opens it; a long press or a right click opens the administrators' menu when `menuEnabled`.
Item {
    id: tile
    property var channel: ({})
    property bool hasNew: false
    property bool highlighted: false
    property bool menuEnabled: false
    signal opened()
    signal menuRequested()
    readonly property bool archived: channel.archived === true
    readonly property string glyph: channel.locked ? "🔒"
                                   : channel.type === "announcement" ? "📣"
                                   : channel.type === "novel-tagged" ? "📖"
                                   : channel.type === "read-only" ? "📌" : "#"
    width: parent ? parent.width : 400
    implicitHeight: Math.max(48, column.implicitHeight + 28)

    Rectangle {
        anchors.fill: parent
        color: tile.highlighted ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.10)
                                : (area.containsMouse ? AppColors.hairline : "transparent")
    }
    Text {
        textFormat: Text.PlainText
        id: glyphText
        objectName: "channelGlyph"
        x: 20
        width: 28
        anchors.verticalCenter: parent.verticalCenter
        text: tile.glyph
        horizontalAlignment: Text.AlignHCenter
        // The kinds' pictures in the colour emoji face; the plain "#" in the monospaced one.
        font.family: tile.glyph === "#" ? AppTheme.monoFamily : AppTheme.emojiFamily
        font.pixelSize: 18
        color: tile.archived ? AppColors.textMuted : AppColors.textSecondary
    }
    Column {
        id: column
        anchors { left: glyphText.right; leftMargin: 12; right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 3
        Row {
            spacing: 6
            width: parent.width
            Text {
                objectName: "channelName"
                width: Math.min(implicitWidth, parent.width - 100)
                text: tile.channel.name || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: AppTheme.serifFamily
                font.pixelSize: 16
                font.weight: tile.hasNew ? Font.Bold : Font.DemiBold
                color: tile.archived ? AppColors.textMuted : AppColors.text
            }
            Rectangle {
                objectName: "newDot"
                visible: tile.hasNew
                width: 7; height: 7; radius: 3.5
                color: AppColors.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            Repeater {
                model: {
                    AppLocalizations.of.localeName
                    return (tile.archived ? [AppLocalizations.of.tr("socialArchivedTag")] : [])
                           .concat(tile.channel.type === "read-only" && !tile.archived ? [SocialText.channelTypeLabel("read-only")] : [])
                }
                delegate: Rectangle {
                    objectName: "channelTag"
                    property string label: modelData
                    anchors.verticalCenter: parent.verticalCenter
                    width: tagText.implicitWidth + 10
                    height: 16
                    radius: 8
                    color: "transparent"
                    border.color: AppColors.border
                    Text {
                        textFormat: Text.PlainText
                        id: tagText
                        anchors.centerIn: parent
                        text: modelData
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 9
                        font.capitalization: Font.AllUppercase
                        color: AppColors.textSecondary
                    }
                }
            }
        }
        Text {
            objectName: "channelDescription"
            visible: text.length > 0
            width: parent.width
            text: tile.channel.description || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: tile.archived ? AppColors.textMuted : AppColors.textSecondary
        }
    }
    Text {
        textFormat: Text.PlainText
        id: chevron
        anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
        text: "›"
        font.pixelSize: 20
        color: AppColors.textMuted
    }
    MouseArea {
        id: area
        objectName: "channelTileArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton) {
                if (tile.menuEnabled)
                    tile.menuRequested()
            } else {
                tile.opened()
            }
        }
        onPressAndHold: if (tile.menuEnabled) tile.menuRequested()
    }
}
