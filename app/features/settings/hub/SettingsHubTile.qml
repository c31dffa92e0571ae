import QtQuick
import Velmora.Theme
import Velmora.Components

// One row of the settings hub: icon (accent-coloured on request), title, optional second line, and a chevron
// while it takes taps. Without `tappable` it is inert. A hairline below.
Item {
    id: tile
    property string icon
    property string title
    property string subtitle
    property bool tappable: true
    property bool accent: false
    // Replaces the icon (the coins row's coin).
    property Component leading: null
    signal tapped()

    width: parent ? parent.width : 0
    implicitHeight: texts.implicitHeight + 28
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: if (tile.tappable) tile.tapped()

    Rectangle {
        anchors.fill: parent
        color: !tile.tappable ? "transparent"
             : tap.pressed ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.06)
             : hover.hovered ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.03) : "transparent"
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }

    // The icon stands 20 in from the edge; the coin (22) takes its place the same way, and the texts follow 16 on.
    Item {
        id: lead
        objectName: "hubTileLead"
        x: 20
        width: tile.leading ? 22 : 18
        height: 22
        anchors.verticalCenter: parent.verticalCenter
        AppIcon {
            visible: !tile.leading
            anchors.centerIn: parent
            name: tile.icon
            size: 18
            color: tile.accent ? AppColors.accent : AppColors.textSecondary
        }
        Loader {
            anchors.centerIn: parent
            sourceComponent: tile.leading
        }
    }
    Column {
        id: texts
        objectName: "hubTileTexts"
        anchors.left: lead.right
        anchors.leftMargin: 16
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: tile.title
            elide: Text.ElideRight
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
            color: AppColors.text
        }
        Text {
            textFormat: Text.PlainText
            visible: tile.subtitle.length > 0
            width: parent.width
            text: tile.subtitle
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: AppColors.textSecondary
        }
    }
    AppIcon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        visible: tile.tappable
        width: tile.tappable ? 16 : 0
        name: "chevron_right"
        size: 16
        color: AppColors.textMuted
    }
    HoverHandler { id: hover; enabled: tile.tappable; cursorShape: Qt.PointingHandCursor }
    TapHandler { id: tap; enabled: tile.tappable; onTapped: tile.tapped() }
}
