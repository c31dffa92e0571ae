import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// The first-use callout pointing at the "Add to Library" button below it; a tap dismisses it. It grows in
// from its bottom-right corner.
Rectangle {
    id: hint
    objectName: "browserAddFabHint"
    signal dismissed()
    property real maxWidth: 360
    width: hintRow.implicitWidth + 28
    height: hintRow.implicitHeight + 20
    radius: 14
    color: AppColors.accent
    transformOrigin: Item.BottomRight

    Row {
        id: hintRow
        anchors.centerIn: parent
        spacing: 8
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, hint.maxWidth - 28 - 28)
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.weight: Font.Medium
            color: AppColors.onAccent
            text: AppLocalizations.of.tr("discoverBrowserAddFabHint")
        }
        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "arrow_downward"; size: 20; color: AppColors.onAccent }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: hint.dismissed()
    }
    Accessible.role: Accessible.Button
    Accessible.name: AppLocalizations.of.tr("discoverBrowserAddFabHint")

    readonly property int enterMs: UiSwitches.animationsDisabled || AppColors.eink ? 0 : 280
    ParallelAnimation {
        id: enter
        NumberAnimation { target: hint; property: "scale"; from: 0.85; to: 1; duration: hint.enterMs; easing.type: Easing.OutBack }
        NumberAnimation { target: hint; property: "opacity"; from: 0; to: 1; duration: hint.enterMs; easing.type: Easing.OutBack }
    }
    onVisibleChanged: if (visible) enter.restart()
    Component.onCompleted: if (visible) enter.restart()
}
