import QtQuick
import QtQuick.Controls
import Velmora.Theme

// The full-width filled button of the account screen: 52 high, black text on the accent; a spinner in place of
// the label while loading.
Rectangle {
    id: root
    property string label
    property bool loading: false
    property bool enabled: true
    property color fill: AppColors.accent
    property color textColor: "black"
    signal pressed()
    width: parent ? parent.width : 0
    height: 52
    radius: 10
    color: root.enabled ? fill : Qt.rgba(fill.r, fill.g, fill.b, 0.35)
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (root.enabled && !root.loading) root.pressed()

    Text {
        anchors.centerIn: parent
        visible: !root.loading
        text: root.label
        font.family: AppTheme.sansFamily
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: root.textColor
    }
    BusyIndicator {
        anchors.centerIn: parent
        visible: root.loading
        running: visible
        width: 22
        height: 22
    }
    TapHandler {
        enabled: root.enabled && !root.loading
        onTapped: root.pressed()
    }
    HoverHandler { cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
