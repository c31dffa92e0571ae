import QtQuick
import Velmora.Theme
import Velmora.Onboarding
import Velmora.Components

// A finished step on a scene: a green check and its label in a soft green pill, as narrow as its content and
// cut with an ellipsis when it would pass `maximumWidth`.
Rectangle {
    id: root
    property string label
    property real maximumWidth: 1e6
    width: Math.min(maximumWidth, row.implicitWidth + 20)
    height: row.implicitHeight + 10
    radius: height / 2
    color: "#237FB77E"
    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        AppIcon {
            name: "check"
            size: 13
            color: "#FF7FB77E"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            width: Math.min(implicitWidth, root.maximumWidth - 20 - 17)
            text: root.label
            color: "#FF7FB77E"
            font.family: AppTheme.sansFamily
            font.pointSize: AppTheme.font(AppTheme.sansFamily, 11.5).pointSize // 11.5 logical pixels
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
