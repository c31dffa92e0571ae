import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components

// A settings row with a switch. It shows `value` and never flips itself: a tap on the row or the switch asks
// for the opposite through `toggled`. Without `toggleEnabled` the switch is disabled and taps do nothing.
Item {
    id: tile
    property string icon
    property string title
    property string subtitle
    property bool value: false
    property bool toggleEnabled: true
    // The hub's rows have a hairline below only.
    property bool topHairline: true
    // The download page's new-chapters row sits tighter and reads its second line a shade darker.
    property real verticalPadding: 4
    property color subtitleColor: AppColors.textMuted
    signal toggled(bool value)

    function request() {
        if (tile.toggleEnabled)
            tile.toggled(!tile.value)
    }

    width: parent ? parent.width : 0
    implicitHeight: Math.max(56, texts.implicitHeight + 2 * verticalPadding + 16)
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.checked: value
    Accessible.checkable: true
    Accessible.onToggleAction: tile.request()
    Accessible.onPressAction: tile.request()

    Rectangle { visible: tile.topHairline; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }

    AppIcon {
        id: glyph
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        name: tile.icon
        size: 18
        color: AppColors.textSecondary
        opacity: tile.toggleEnabled ? 1 : 0.5
    }
    Column {
        id: texts
        anchors.left: glyph.right
        anchors.leftMargin: 16
        anchors.right: toggle.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        opacity: tile.toggleEnabled ? 1 : 0.5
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
            objectName: "toggleSubtitle"
            text: tile.subtitle.length > 0 ? tile.subtitle : " "
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: tile.subtitleColor
        }
    }
    TapHandler {
        enabled: tile.toggleEnabled
        onTapped: tile.request()
    }
    AppSwitch {
        id: toggle
        objectName: "settingsSwitch"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        checkable: false
        checked: tile.value
        enabled: tile.toggleEnabled
        Material.accent: AppColors.accent
        Accessible.ignored: true
        onClicked: tile.request()
    }
}
