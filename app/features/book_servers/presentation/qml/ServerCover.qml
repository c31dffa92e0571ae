import QtQuick
import Velmora.Theme

// A server entry's cover: the title on a plain box until the fetched picture is decoded (and when it fails).
Rectangle {
    id: box
    property string title
    property string cover
    radius: 5
    color: AppColors.surfaceRaised
    clip: true
    Text {
        textFormat: Text.PlainText
        visible: image.status !== Image.Ready
        x: 8
        width: parent.width - 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        text: box.title
        wrapMode: Text.WordWrap
        maximumLineCount: 4
        elide: Text.ElideRight
        font: AppTheme.font(AppTheme.serifFamily, 12)
        lineHeightMode: Text.FixedHeight
        lineHeight: AppTheme.lineStep(font, 1.15)
        color: AppColors.textSecondary
    }
    Image {
        id: image
        anchors.fill: parent
        source: box.cover
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: Math.round(width * Screen.devicePixelRatio)
        visible: status === Image.Ready
    }
}
