import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// A search field for rule lists; every change of the text is reported, and the clear icon empties it.
Rectangle {
    id: bar
    property var c
    signal searchChanged(string text)
    width: parent ? parent.width : 0
    height: 38
    radius: 10
    color: c.surface
    border.width: 0.5
    border.color: c.border
    AppIcon { id: icon; name: "search"; size: 16; x: 10; color: bar.c.textTertiary; anchors.verticalCenter: parent.verticalCenter }
    TextField {
        id: field
        objectName: "ttsRuleSearchField"
        x: icon.x + icon.width + 6
        width: bar.width - x - (clear.visible ? clear.width + 8 : 8)
        anchors.verticalCenter: parent.verticalCenter
        background: null
        color: bar.c.text
        placeholderText: AppLocalizations.of.tr("readerTtsSearchRules")
        placeholderTextColor: bar.c.textTertiary
        onTextChanged: bar.searchChanged(text)
    }
    AppIcon {
        id: clear
        visible: field.text.length > 0
        name: "close"
        size: 16
        color: bar.c.textTertiary
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: field.text = "" }
    }
}
