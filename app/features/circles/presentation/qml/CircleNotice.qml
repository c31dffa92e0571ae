import QtQuick
import Velmora.Theme
import Velmora.Lamps

// A centred notice with an optional button (sign in, the circle limit, an empty search).
Column {
    id: notice
    property string text
    property string buttonLabel: ""
    signal pressed()
    topPadding: 32
    bottomPadding: 32
    spacing: 10
    Text {
        width: notice.width - 32
        x: 16
        text: notice.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        lineHeightMode: Text.FixedHeight
        lineHeight: AppTheme.lineStep(font, 1.5)
        font { family: AppTheme.sansFamily; pixelSize: 14 }
        color: LampsNight.textSecondary
    }
    CirclePillButton {
        objectName: "noticeButton"
        visible: notice.buttonLabel !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        text: notice.buttonLabel
        onClicked: notice.pressed()
    }
}
