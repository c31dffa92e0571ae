import QtQuick
import Velmora.Theme
import Velmora.Components

// A settings row that opens something: icon, title, a second line that is always there (empty keeps its
// place), and a chevron unless a trailing item is given. Hairlines above and below.
Item {
    id: tile
    property string icon
    property string title
    property string subtitle
    // Shown at the end in place of the chevron.
    property Component trailing: null
    // From the row's end to the trailing item: a switch keeps the toggle rows' 12, since its own padding is inside it.
    property real trailingMargin: 20
    // Off where the row follows a divider of its own card.
    property bool topHairline: true
    signal tapped()

    width: parent ? parent.width : 0
    implicitHeight: Math.max(56, texts.implicitHeight + 8 + 16)
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: tile.tapped()

    Rectangle {
        anchors.fill: parent
        color: hover.hovered ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.03) : "transparent"
    }
    Rectangle { visible: tile.topHairline; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }

    AppIcon {
        id: glyph
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        name: tile.icon
        size: 18
        color: AppColors.textSecondary
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 16
        anchors.right: end.left
        anchors.rightMargin: 12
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
            width: parent.width
            // An empty line still takes its height.
            text: tile.subtitle.length > 0 ? tile.subtitle : " "
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: AppColors.textMuted
        }
    }
    Item {
        id: end
        anchors.right: parent.right
        anchors.rightMargin: tile.trailing ? tile.trailingMargin : 20
        anchors.verticalCenter: parent.verticalCenter
        width: tile.trailing ? trailingLoader.width : chevron.width
        height: tile.trailing ? trailingLoader.height : chevron.height
        Loader {
            id: trailingLoader
            objectName: "trailing"
            sourceComponent: tile.trailing
        }
        AppIcon {
            id: chevron
            objectName: "chevron"
            visible: !tile.trailing
            name: "chevron_right"
            size: 18
            color: AppColors.textMuted
        }
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: tile.tapped() }
}
