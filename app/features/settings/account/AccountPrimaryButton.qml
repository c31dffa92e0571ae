import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components

// The full-width filled button of the account screen: 52 high, black text on the accent; a spinner in place of
// the label while loading, in the label's colour.
Rectangle {
    id: root
    property string label
    property bool loading: false
    property bool enabled: true
    property color fill: AppColors.accent
    property color textColor: "black"
    property string icon
    property bool working: false
    property real disabledFillAlpha: 0.35
    property real disabledTextAlpha: 1
    signal pressed()
    width: parent ? parent.width : 0
    height: 52
    radius: 10
    color: root.enabled || root.working ? fill : Qt.rgba(fill.r, fill.g, fill.b, disabledFillAlpha)
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (root.enabled && !root.loading) root.pressed()

    Row {
        anchors.centerIn: parent
        visible: !root.loading
        spacing: 8
        // The leading icon, or a small progress circle while `working`.
        Item {
            visible: root.icon.length > 0
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            AppIcon { anchors.centerIn: parent; visible: !root.working; name: root.icon; size: 16; color: labelText.color }
            StyledBusyIndicator {
                anchors.centerIn: parent
                visible: root.working
                running: visible
                width: 14
                height: 14
                padding: 0
                Material.accent: labelText.color
            }
        }
        Text {
            textFormat: Text.PlainText
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font.family: AppTheme.sansFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: root.enabled || root.working ? root.textColor
                                                : Qt.rgba(root.textColor.r, root.textColor.g, root.textColor.b, root.disabledTextAlpha)
        }
    }
    StyledBusyIndicator {
        objectName: "primaryButtonSpinner"
        anchors.centerIn: parent
        visible: root.loading
        running: visible
        width: 18
        height: 18
        padding: 0
        Material.accent: root.textColor
    }
    TapHandler {
        enabled: root.enabled && !root.loading
        onTapped: root.pressed()
    }
    HoverHandler { cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
}
