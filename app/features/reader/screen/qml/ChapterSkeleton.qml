import QtQuick
import QtQuick.Controls
import Velmora.Components
import Velmora.L10n
import Velmora.Reader.Screen

// While a chapter loads: grey text bars under a sweeping shimmer, and a footer card naming what is happening
// (the client fetch's phase, else four lines cycling every 1.8 s), one tip and the preloading note.
Rectangle {
    id: skeleton
    property ReaderScreenController controller
    readonly property var colors: controller.colors
    property int step: 0
    readonly property int tipIndex: Math.floor(Math.random() * 10)
    property real shimmer: 0
    color: colors.bg

    // The skeleton answers a chapter being fetched, so it outlasts the attention window; hidden, it holds.
    Motion.answering: true
    NumberAnimation on shimmer { from: 0; to: 1; duration: 1400; loops: Animation.Infinite; running: true; Motion.governed: true; Motion.answering: true }
    Timer { interval: 1800; repeat: true; running: skeleton.Motion.running; onTriggered: skeleton.step = (skeleton.step + 1) % 4 }

    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    Item {
        id: page
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        clip: true
        Column {
            id: bars
            x: 24; y: 24
            width: page.width - 48
            spacing: 0
            Bar { width: 220; height: 20 }
            Item { width: 1; height: 28 }
            Repeater {
                model: [[3, 200], [2, 260], [4, 140], [2, 180], [3, 100]]
                delegate: Column {
                    required property var modelData
                    required property int index
                    width: bars.width
                    spacing: 8
                    topPadding: index > 0 ? 20 : 0
                    Repeater { model: modelData[0]; delegate: Bar { width: bars.width } }
                    Bar { width: Math.min(bars.width, modelData[1]) }
                }
            }
        }
    }
    component Bar: Rectangle {
        height: 14
        radius: 4
        color: skeleton.tint(skeleton.colors.text, 0.08)
        Rectangle {
            // The sweep: the band's colour where it crosses this bar.
            anchors.fill: parent
            radius: 4
            readonly property real centre: (4 * skeleton.shimmer - 1.5 + 1) / 2 * skeleton.width
            readonly property real distance: Math.abs(parent.mapToItem(skeleton, parent.width / 2, 0).x - centre)
            color: skeleton.tint(skeleton.colors.text, Math.max(0, 0.18 * (1 - distance / (skeleton.width / 4))))
        }
    }

    Rectangle {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16; anchors.rightMargin: 16; anchors.bottomMargin: 16
        height: footerColumn.implicitHeight + 28
        radius: 12
        color: skeleton.colors.surface
        border.width: 1
        border.color: skeleton.colors.divider
        Column {
            id: footerColumn
            x: 16; y: 14
            width: parent.width - 32
            spacing: 10
            Row {
                spacing: 10
                width: parent.width
                Item {
                    // A small spinning arc in the accent colour.
                    width: 14; height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle { anchors.fill: parent; radius: 7; color: "transparent"; border.width: 2; border.color: skeleton.colors.accent }
                    Rectangle { width: 7; height: 7; color: skeleton.colors.surface }
                    RotationAnimation on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; Motion.governed: true; Motion.answering: true }
                }
                Text {
                    textFormat: Text.PlainText
                    id: status
                    width: parent.width - 24
                    text: skeleton.controller.statusViews.loadingStatusText(skeleton.step)
                    color: skeleton.colors.text
                    font.pixelSize: 14; font.weight: Font.Medium
                    wrapMode: Text.Wrap
                    property string key: skeleton.controller.statusViews.loadingSwitchKey(skeleton.step)
                    onKeyChanged: fade.restart()
                    NumberAnimation on opacity { id: fade; from: 0; to: 1; duration: 280; running: false }
                }
            }
            FooterLine { icon: "lightbulb"; text: skeleton.controller.statusViews.loadingTipText(skeleton.tipIndex) }
            FooterLine { icon: "bolt"; text: AppLocalizations.of.tr("readerPreloadHint") }
        }
    }
    component FooterLine: Row {
        property string icon
        property string text
        spacing: 6
        width: footerColumn.width
        AppIcon { name: parent.icon; size: 14; color: skeleton.colors.textSecondary; y: 2 }
        Text {
            textFormat: Text.PlainText
            width: parent.width - 20
            text: parent.text
            color: skeleton.colors.textSecondary
            font.pixelSize: 12
            lineHeight: 1.35
            wrapMode: Text.Wrap
        }
    }
}
