import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Cultivation

// The user's own place: "#" and the place, the points and the gap to the reader ahead (or why there is none).
Rectangle {
    id: bar
    property var me: ({})
    readonly property bool placed: (me.place || "") !== ""
    signal showMe()
    objectName: "meBar"
    implicitHeight: placed ? Math.max(56, lines.implicitHeight + 20) : single.implicitHeight + 24
    radius: 14
    color: AppColors.surface
    Text {
        textFormat: Text.PlainText
        id: single
        objectName: "meBarLine"
        visible: !bar.placed
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: bar.me.line || ""
        font: AppTheme.font(AppTheme.sansFamily, 13, 400)
        color: AppColors.textSecondary
    }
    Text {
        textFormat: Text.PlainText
        id: placeText
        visible: bar.placed
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        text: bar.me.place || ""
        font: AppTheme.font(AppTheme.monoFamily, 17, 700)
        color: AppColors.eink ? AppColors.text : AppColors.accentText
        Accessible.name: bar.me.placeLabel || ""
    }
    Column {
        id: lines
        visible: bar.placed
        anchors.left: placeText.right
        anchors.leftMargin: 12
        anchors.right: showButton.visible ? showButton.left : parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        Text { width: parent.width; text: bar.me.line || ""; textFormat: Text.PlainText; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 14, 500); color: AppColors.text }
        Text { textFormat: Text.PlainText; objectName: "meBarNote"; width: parent.width; text: bar.me.note || ""; wrapMode: Text.WordWrap; font: AppTheme.font(AppTheme.sansFamily, 12, 400); color: AppColors.textSecondary }
    }
    ProgressTextButton {
        id: showButton
        objectName: "showMeButton"
        visible: bar.placed && !!bar.me.hidden
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        flat: true
        text: bar.me.showMe || ""
        onClicked: bar.showMe()
    }
}
