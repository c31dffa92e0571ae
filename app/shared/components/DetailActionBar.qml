import QtQuick
import VelmoraComponentsImpl
import QtQuick.Controls
import Velmora.Theme

// The bottom bar of the detail pages: an optional outlined download button and the filled read button,
// aligned to the end within 760. `progress` is accepted and not drawn on the desktop. Given a side pane
// width (a page in two panes), the bar takes only that width at the page's end, under the side pane.
Rectangle {
    id: root
    property string label
    property string secondaryLabel
    property bool hasSecondary: false
    property var progress: undefined
    property real sidePaneWidth: 0
    // The space a detail page keeps free at its end for the bar.
    readonly property real endInset: 80
    signal primary()
    signal secondary()

    width: sidePaneWidth > 0 ? sidePaneWidth : (parent ? parent.width : 0)
    x: sidePaneWidth > 0 && parent ? parent.width - sidePaneWidth : 0
    height: 64
    color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.96)
    Rectangle {
        width: parent.width
        height: 1
        color: AppColors.hairline
    }
    // The soundscape's pill stands above the bar, not over the read button at its end.
    FloatingClearanceArea {}
    Item {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        Item {
            width: Math.min(parent.width, 760)
            height: parent.height
            anchors.horizontalCenter: parent.horizontalCenter
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Rectangle {
                    visible: root.hasSecondary
                    height: 40
                    width: secondaryRow.implicitWidth + 32
                    radius: 9
                    color: secondaryArea.containsMouse ? AppColors.hairline : "transparent"
                    border.width: 1
                    border.color: AppColors.border
                    Row {
                        id: secondaryRow
                        anchors.centerIn: parent
                        spacing: 8
                        AppIcon { name: "download"; size: 18; color: AppColors.text; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            text: root.secondaryLabel
                            font: AppTheme.font(AppTheme.sansFamily, 13)
                            color: AppColors.text
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    MouseArea {
                        id: secondaryArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.secondary()
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: root.secondaryLabel
                }
                Rectangle {
                    objectName: "detailPrimaryAction"
                    height: 40
                    width: primaryRow.implicitWidth + 36
                    radius: 9
                    color: primaryArea.pressed ? Qt.darker(AppColors.accent, 1.08) : AppColors.accent
                    Row {
                        id: primaryRow
                        anchors.centerIn: parent
                        spacing: 8
                        AppIcon { name: "play_arrow"; size: 20; color: AppColors.onAccent; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            text: root.label
                            font: AppTheme.font(AppTheme.sansFamily, 14, 500, AppTheme.tracking(-0.1, text))
                            color: AppColors.onAccent
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    MouseArea {
                        id: primaryArea
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.primary()
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: root.label
                }
            }
        }
    }
}
