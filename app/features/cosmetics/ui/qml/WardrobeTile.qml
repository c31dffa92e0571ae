import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material.impl
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Cultivation

// One wardrobe choice: its preview on the reader's avatar, a caption, the "Wearing" foot line when worn, and
// a border that marks the highlighted tile. It is one button for screen readers (its name and whether it is
// worn; the preview and texts inside are not announced apart) and, with the focus, Space or Return acts as a
// tap; a ring shows while it has the keyboard focus.
Rectangle {
    id: tile
    property bool selected: false
    property bool wearing: false
    property string caption: ""
    property string name: ""
    property string cosmeticId: ""
    property bool avatarTab: false
    property string userEmoji: "🐵"
    property bool featured: false
    signal tapped()
    objectName: "wardrobeTile_" + (cosmeticId === "" ? "none" : cosmeticId)
    radius: 14
    implicitHeight: content.implicitHeight + 18
    color: selected ? Qt.alpha(AppColors.accent, 0.08) : AppColors.surface
    border.width: selected ? 1.6 : 1
    border.color: selected ? AppColors.accent : wearing ? Qt.alpha(AppColors.accent, 0.45) : AppColors.hairline
    Behavior on color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 200 } }
    Behavior on border.color { ColorAnimation { duration: UiSwitches.animationsDisabled ? 0 : 160 } }
    Behavior on border.width { NumberAnimation { duration: UiSwitches.animationsDisabled ? 0 : 160 } }
    Accessible.role: Accessible.Button
    Accessible.name: wearing ? name + ", " + AppLocalizations.of.tr("wardrobeWearing") : name
    Accessible.selected: selected
    Accessible.focusable: true
    Accessible.onPressAction: tile.tapped()
    Keys.onSpacePressed: tile.tapped()
    Keys.onReturnPressed: tile.tapped()
    Keys.onEnterPressed: tile.tapped()

    // Inside the border, so the list's clip never cuts it, and in the text colour, so it is told apart from
    // the highlight's accent border.
    Rectangle {
        objectName: "wardrobeTileFocus"
        visible: tile.activeFocus
        anchors.fill: parent
        anchors.margins: 3
        radius: tile.radius - 3
        color: "transparent"
        border.width: 2
        border.color: Qt.alpha(AppColors.text, 0.75)
    }

    // As small as its content and centred in the tile within its padding (10 above, 8 below): the grid makes
    // every tile of a row as tall as the tallest, and an avatar tile is taller than its preview.
    ColumnLayout {
        id: content
        objectName: "wardrobeTileContent"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10 + Math.max(0, (tile.height - 18 - implicitHeight) / 2)
        width: parent.width - 8
        spacing: 0
        AuthorAvatar {
            Layout.alignment: Qt.AlignHCenter
            size: 52
            emoji: tile.userEmoji
            frameId: tile.avatarTab ? "" : tile.cosmeticId
            avatarId: tile.avatarTab ? tile.cosmeticId : ""
            featured: tile.featured
        }
        Text {
            textFormat: Text.PlainText
            objectName: "wardrobeTileCaption"
            visible: tile.caption !== ""
            Layout.topMargin: 6
            Layout.fillWidth: true
            text: tile.caption
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.2)
            font: AppTheme.font(AppTheme.sansFamily, 10.5)
            color: AppColors.text
        }
        RowLayout {
            visible: tile.wearing
            Layout.topMargin: 4
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: content.width
            spacing: 3
            AppIcon { name: "check"; size: 11; color: AppColors.accentText }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                objectName: "wardrobeTileWearing"
                text: AppLocalizations.of.tr("wardrobeWearing")
                elide: Text.ElideRight
                font: AppTheme.font(AppTheme.sansFamily, 10.5, Font.Medium)
                color: AppColors.accentText
            }
        }
    }
    // The usual ink ripple of a tap, clipped to the tile's corners.
    Ripple {
        objectName: "wardrobeTileRipple"
        anchors.fill: parent
        clip: true
        clipRadius: 14
        anchor: tap
        pressed: tap.pressed
        active: tap.pressed
        color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.1)
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
}
