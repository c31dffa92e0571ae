import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// A labelled divider between groups of dock panel rows.
Item {
    id: root
    property string label
    width: parent ? parent.width : implicitWidth
    implicitHeight: text.implicitHeight
    Rectangle {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: (root.width - 16 - text.width) / 2
        height: 0.5
        antialiasing: true
        color: AppColors.hairline
    }
    Text {
        textFormat: Text.PlainText
        id: text
        anchors.centerIn: parent
        leftPadding: 10
        rightPadding: 10
        text: root.label.toUpperCase()
        font: AppTheme.font(AppTheme.monoFamily, 9, 400, AppTheme.tracking(1.2, text))
        color: AppColors.textSecondary
    }
    Rectangle {
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: (root.width - 16 - text.width) / 2
        height: 0.5
        antialiasing: true
        color: AppColors.hairline
    }
}
