import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.L10n
import Velmora.Components

// The banner under the top bar that says the chosen voice is heavy on the battery, until it is dismissed.
Rectangle {
    id: banner
    objectName: "heavyVoiceBanner"
    property var colors: ({})
    property string text: ""
    signal dismissed()
    height: bannerColumn.implicitHeight + 24
    color: banner.colors.bg
    Rectangle { anchors.fill: parent; color: banner.colors.surface }
    // A click on the banner stays with it: the page beneath would show the bars or turn.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: banner.colors.divider }
    Column {
        id: bannerColumn
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 4
        Row {
            width: parent.width
            spacing: 16
            AppIcon {
                name: "battery_alert"
                size: 24
                color: banner.colors.accent
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width - 40
                text: banner.text
                wrapMode: Text.Wrap
                color: banner.colors.text
                font.pixelSize: 14
            }
        }
        Button {
            objectName: "heavyVoiceDismiss"
            anchors.right: parent.right
            flat: true
            text: AppLocalizations.of.tr("commonDismiss")
            contentItem: Text {
                textFormat: Text.PlainText
                text: parent.text
                color: banner.colors.accent
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            onClicked: banner.dismissed()
        }
    }
}
