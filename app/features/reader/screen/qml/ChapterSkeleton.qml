import QtQuick
import Velmora.Theme
import QtQuick.Controls
import Velmora.Components
import Velmora.L10n
import Velmora.Reader.Screen
import Qt5Compat.GraphicalEffects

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
        anchors.bottomMargin: 8 // the footer card's top margin
        clip: true
        // The shimmer is painted onto the bars only: a band from transparent to the text colour at 18 % and back,
        // its start at alignment 4t − 2 and its end at 4t − 1 (−1 the left edge, +1 the right), so it sweeps
        // from beyond the left edge to beyond the right every 1.4 s.
        Item {
            id: sweep
            anchors.fill: bars
            visible: false
            layer.enabled: true
            Rectangle {
                x: (4 * skeleton.shimmer - 1) / 2 * skeleton.width - bars.x
                width: skeleton.width / 2
                height: parent.height
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 0.5; color: skeleton.tint(skeleton.colors.text, 0.18) }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
        }
        OpacityMask {
            anchors.fill: bars
            source: sweep
            maskSource: bars
        }
        Column {
            id: bars
            layer.enabled: true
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
                // The status line, switched by its key: a new key cross-fades the old text out and the new one
                // in over 280 ms; the same key (an unknown fetch phase) changes the text in place.
                Item {
                    id: statusSwitch
                    width: parent.width - 24
                    height: Math.max(status.implicitHeight, leaving.implicitHeight)
                    anchors.verticalCenter: parent.verticalCenter
                    property string key: skeleton.controller.statusViews.loadingSwitchKey(skeleton.step)
                    // What showed under which key, so the text that leaves is the one that was on screen.
                    property string shownKey: ""
                    property string shownText: ""
                    Component.onCompleted: {
                        shownKey = key
                        shownText = status.text
                    }
                    function settle() {
                        if (key !== shownKey) {
                            leaving.text = shownText
                            crossFade.restart()
                        }
                        shownKey = key
                        shownText = status.text
                    }
                    onKeyChanged: Qt.callLater(settle)
                    Text {
                        textFormat: Text.PlainText
                        id: leaving
                        width: parent.width
                        opacity: 0
                        color: skeleton.colors.text
                        font.pixelSize: 14; font.weight: Font.Medium
                        wrapMode: Text.Wrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: status
                        objectName: "chapterSkeletonStatus"
                        width: parent.width
                        text: skeleton.controller.statusViews.loadingStatusText(skeleton.step)
                        onTextChanged: Qt.callLater(statusSwitch.settle)
                        color: skeleton.colors.text
                        font.pixelSize: 14; font.weight: Font.Medium
                        wrapMode: Text.Wrap
                    }
                    ParallelAnimation {
                        id: crossFade
                        NumberAnimation { target: status; property: "opacity"; from: 0; to: 1; duration: 280 }
                        NumberAnimation { target: leaving; property: "opacity"; from: 1; to: 0; duration: 280 }
                    }
                }
            }
            // The tip 10 px under the status, the preloading note 6 px under the tip.
            Column {
                width: parent.width
                spacing: 6
                FooterLine { objectName: "chapterSkeletonTip"; icon: "lightbulb"; text: skeleton.controller.statusViews.loadingTipText(skeleton.tipIndex) }
                FooterLine { objectName: "chapterSkeletonPreload"; icon: "bolt"; text: AppLocalizations.of.tr("readerPreloadHint") }
            }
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
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.35)
            wrapMode: Text.Wrap
        }
    }
}
