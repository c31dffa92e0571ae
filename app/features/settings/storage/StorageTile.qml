import QtQuick
import Qt5Compat.GraphicalEffects
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl

// One storage item: its icon, title with badge, the count and size line, and the clear (or remove) button.
// A tile whose item has AI translations opens the translations sheet when tapped.
Rectangle {
    id: tile
    property var item: ({})
    signal clearRequested()
    signal translationsRequested()
    readonly property color tint: item.destructive ? "#C97B6B" : AppColors.accent
    width: parent ? parent.width : 0
    height: 68
    color: "transparent"

    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
    Rectangle {
        id: leading
        objectName: "tileLeading"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 48
        // A novel's or book's cover sits in a frame rounded by 6; the cache and leftover icons in a box rounded by 8.
        radius: tile.item.framed === true ? 6 : 8
        color: Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.12)
        // A plain clip would keep the cover's square corners; the mask cuts it to the frame's rounding.
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: leading.width; height: leading.height; radius: leading.radius }
        }
        // The kind's icon stands in for a cover there is none of or that could not be had; while one is on its
        // way the box shows alone.
        AppIcon { objectName: "tileIcon"; visible: cover.status !== Image.Loading; anchors.centerIn: parent; name: tile.item.icon || "folder"; size: 18; color: tile.tint }
        GeneratedBookCover {
            objectName: "tileGeneratedCover"
            anchors.fill: parent
            visible: tile.item.generatedCover === true && cover.status !== Image.Ready
                     && cover.tried >= cover.covers.length
            title: tile.item.title || ""
            author: ""
            eink: AppColors.eink
            Accessible.ignored: true
        }
        // The item's covers in turn: one that fails to load gives way to the next, the last to the icon.
        Image {
            id: cover
            objectName: "tileCover"
            property int tried: 0
            readonly property var covers: tile.item.covers || []
            onCoversChanged: tried = 0
            anchors.fill: parent
            visible: status === Image.Ready
            source: tried < covers.length ? covers[tried] : ""
            onStatusChanged: if (status === Image.Error) tried += 1
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 120
            asynchronous: true
        }
    }
    Column {
        x: leading.x + leading.width + 14
        width: parent.width - x - action.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Row {
            width: parent.width
            spacing: 6
            Text {
                textFormat: Text.PlainText
                id: titleText
                width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 6 : 0))
                text: tile.item.title || ""
                elide: Text.ElideRight
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: Font.Medium
                color: AppColors.text
            }
            Rectangle {
                id: badge
                visible: (tile.item.badge || "").length > 0
                anchors.verticalCenter: titleText.verticalCenter
                width: badgeText.implicitWidth + 12
                height: badgeText.implicitHeight + 4
                radius: 4
                color: AppColors.surfaceRaised
                Text {
                    textFormat: Text.PlainText
                    id: badgeText
                    anchors.centerIn: parent
                    text: tile.item.badge || ""
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 9
                    font.bold: true
                    font.letterSpacing: AppTheme.tracking(0.5, text)
                    color: tile.item.destructive ? "#C97B6B" : AppColors.textSecondary
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tileSubtitle"
            width: parent.width
            text: tile.item.subtitle || ""
            elide: Text.ElideRight
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: AppColors.textSecondary
        }
    }
    Button {
        font.capitalization: Font.MixedCase
        id: action
        objectName: "tileAction"
        visible: tile.item.clearable !== false
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        text: tile.item.action || ""
        palette.buttonText: "#C97B6B"
        contentItem: Text { textFormat: Text.PlainText; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; text: action.text; color: "#C97B6B"; font.family: AppTheme.sansFamily; font.pixelSize: 13; font.weight: Font.Medium }
        onClicked: tile.clearRequested()
    }
    TapHandler {
        enabled: (tile.item.languages || []).length > 0
        onTapped: tile.translationsRequested()
    }
}
