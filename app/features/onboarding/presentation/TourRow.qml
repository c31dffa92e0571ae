import QtQuick
import QtQuick.Controls.Material.impl
import Velmora.Theme
import Velmora.Onboarding
import Velmora.Components

// One row of a stage tour: an icon box and its words, lit while its scene is on the stage.
Item {
    id: root
    property string icon
    property string title
    property string body
    property bool active
    property bool still
    signal tapped()
    readonly property int fade: still ? 0 : 280
    implicitHeight: box.height + 2
    Accessible.role: Accessible.Button
    Accessible.name: title.length > 0 ? title + ". " + body : body
    Accessible.selected: active
    Accessible.onPressAction: root.tapped()

    Rectangle {
        id: box
        width: root.width
        height: Math.max(30, words.height + 5) + 12
        radius: 12
        color: root.active ? AppColors.surface : "transparent"
        Behavior on color { ColorAnimation { duration: root.fade; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        Rectangle {
            x: 8
            y: 6
            width: 30
            height: 30
            radius: 9
            color: root.active ? AppColors.accentDim : "transparent"
            Behavior on color { ColorAnimation { duration: root.fade } }
            AppIcon {
                anchors.centerIn: parent
                name: root.icon
                size: 16
                color: root.active ? AppColors.accent : AppColors.textMuted
                Behavior on color { ColorAnimation { duration: root.fade } }
            }
        }
        Column {
            id: words
            x: 8 + 30 + 12
            y: 6 + 5
            width: box.width - x - 10
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: root.title.length > 0
                text: root.title
                color: root.active ? AppColors.text : AppColors.textSecondary
                font: AppTheme.font(AppTheme.sansFamily, 14.5, Font.DemiBold)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.35)
                wrapMode: Text.WordWrap
                Behavior on color { ColorAnimation { duration: root.fade } }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.body
                color: !root.active ? AppColors.textMuted
                                    : root.title.length > 0 ? AppColors.textSecondary : AppColors.text
                font: AppTheme.font(AppTheme.sansFamily, root.title.length > 0 ? 13.5 : 14.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.4)
                wrapMode: Text.WordWrap
                Behavior on color { ColorAnimation { duration: root.fade } }
            }
        }
        // The press answers with an ink ripple kept inside the row's rounded box.
        Ripple {
            objectName: "rowRipple"
            anchors.fill: parent
            clip: true
            clipRadius: 12
            anchor: press
            pressed: press.pressed
            active: press.pressed
            color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.1)
        }
        MouseArea {
            id: press
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.tapped()
        }
    }
}
