import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Community.Screens

// A post or reply body: plain text with its web addresses, and a rule-pack link shown as a chip in place of the
// link (the first one; later ones leave the text). Full mode: selectable, and the chip opens the pack's import
// screen. Compact (post tiles): cut after `maxLines`, and the chip takes no taps so the tile opens the post.
Column {
    id: root
    property bool compact: false
    property string text
    property font font: AppTheme.font(AppTheme.sansFamily, 14)
    property color color: AppColors.text
    property int maxLines: 0
    readonly property var parsed: SocialText.rulePackBody(text)
    spacing: 10

    SocialBodyText {
        objectName: "bodyText"
        width: root.width
        visible: root.parsed.text.length > 0
        text: root.parsed.text
        font: root.font
        color: root.color
        selectable: !root.compact
        maxLines: root.compact ? root.maxLines : 0
    }
    Rectangle {
        id: chip
        objectName: "rulePackChip"
        visible: root.parsed.link.length > 0
        readonly property bool interactive: !root.compact
        width: chipRow.implicitWidth + 20
        height: 32
        radius: 8
        color: chipArea.containsMouse ? AppColors.accentDim : AppColors.surfaceRaised
        border.color: AppColors.border
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            AppIcon { name: "playlist_add"; size: 16; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("rulePackPostBadge")
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "rulePackImport"
                visible: chip.interactive
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("rulePackImportAction")
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: AppColors.accentText
            }
        }
        MouseArea {
            id: chipArea
            objectName: "rulePackChipArea"
            anchors.fill: parent
            enabled: chip.interactive
            hoverEnabled: enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                const path = SocialText.rulePackImportPath(root.parsed.link)
                if (path !== "")
                    Navigation.push(path)
            }
        }
    }
}
