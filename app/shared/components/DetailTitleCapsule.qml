import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// The title capsule of the detail pages: a glass pill with the cover thumbnail (a view with a `radius`, such as
// NovelCoverImage), the title and a subtitle.
Item {
    id: root
    property Component thumbnail: null
    property string title
    property string subtitle
    property Item backdrop: null
    signal tapped()
    implicitHeight: 44
    implicitWidth: 6 + 24 + 10 + Math.max(titleText.implicitWidth, subtitleText.implicitWidth) + 14

    GlassSurface {
        anchors.fill: parent
        radius: 22
        fillOpacity: 0.74
        backdrop: root.backdrop
    }
    Rectangle {
        id: thumb
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 34
        radius: 4
        color: AppColors.surfaceRaised
        clip: true
        Loader {
            id: thumbLoader
            anchors.fill: parent
            sourceComponent: root.thumbnail
        }
        // The thumbnail (a cover) is cut to the frame's corners: the clip alone is square.
        Binding {
            target: thumbLoader.item
            property: "radius"
            value: thumb.radius
            when: thumbLoader.item !== null
        }
    }
    Column {
        anchors.left: thumb.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        Text {
            textFormat: Text.PlainText
            id: titleText
            width: parent.width
            text: root.title
            font: AppTheme.font(AppTheme.serifFamily, 15)
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.15)
            color: AppColors.text
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            textFormat: Text.PlainText
            id: subtitleText
            width: parent.width
            text: root.subtitle
            font: AppTheme.font(AppTheme.monoFamily, 9, 400, AppTheme.tracking(0.4, text))
            color: AppColors.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
