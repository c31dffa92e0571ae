import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// While an address resolves: the outline of the preview card under a sweeping highlight, and a status box whose
// line cycles every 1.8 s. The cycle is only a sign of life, not the resolve's real progress.
Column {
    id: skeleton
    objectName: "addNovelLoadingSkeleton"
    spacing: 20

    readonly property var statusKeys: ["addNovelStatusConnecting", "addNovelStatusFetching",
                                       "addNovelStatusReadingMetadata", "addNovelStatusAlmostDone"]
    property int step: 0
    property real shimmer: 0
    readonly property color shape: AppTheme.scheme.surfaceContainerHighest

    // Each appearance starts the cycle again at its first line.
    onVisibleChanged: if (visible) restart()
    // The cycle from its first line again (a layout that builds its content anew for each kind of state).
    function restart() {
        step = 0
        cycle.restart()
        fade.stop()
        statusLine.opacity = 1
        previousLine.opacity = 0
    }

    // A skeleton answers a resolve under way, so it outlasts the attention window; hidden, it holds.
    Motion.answering: true
    NumberAnimation on shimmer { from: 0; to: 1; duration: 1400; loops: Animation.Infinite; running: true; Motion.governed: true; Motion.answering: true }
    Timer { id: cycle; interval: 1800; repeat: true; running: skeleton.visible && skeleton.Motion.running; onTriggered: skeleton.advance() }
    // The next line cross-fades in over the one it replaces.
    function advance() {
        previousLine.text = statusLine.text
        step = (step + 1) % 4
        fade.restart()
    }

    // A block of the card's outline. The highlight is one band across the whole card (from 4v - 2 to 4v - 1 in
    // card widths from -1 to 1), drawn only where it crosses a block.
    component Shape: Rectangle {
        id: block
        color: skeleton.shape
        clip: true
        Rectangle {
            readonly property real cardX: block.parent === card ? block.x : block.parent.x + block.x
            x: (4 * skeleton.shimmer - 2 + 1) / 2 * card.width - cardX
            width: card.width / 2
            height: block.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.6) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
        }
    }

    Row {
        id: card
        width: skeleton.width
        spacing: 16
        Shape { width: 90; height: 130; radius: 6 }
        Column {
            width: card.width - 90 - 16
            Shape { width: parent.width; height: 18; radius: 4 }
            Item { width: 1; height: 10 }
            Shape { width: Math.min(parent.width, 160); height: 14; radius: 4 }
            Item { width: 1; height: 8 }
            Shape { width: 90; height: 14; radius: 4 }
            Item { width: 1; height: 16 }
            Shape { width: Math.min(parent.width, 120); height: 12; radius: 4 }
            Item { width: 1; height: 6 }
            Shape { width: 80; height: 12; radius: 4 }
        }
    }

    Rectangle {
        width: skeleton.width
        height: statusColumn.implicitHeight + 24
        radius: 10
        color: AppColors.surfaceRaised
        border.width: 1
        border.color: Qt.rgba(AppTheme.scheme.outlineVariant.r, AppTheme.scheme.outlineVariant.g,
                              AppTheme.scheme.outlineVariant.b, 0.4)
        Column {
            id: statusColumn
            x: 14; y: 12
            width: parent.width - 28
            spacing: 8
            Row {
                width: parent.width
                spacing: 10
                AccentSpinner {
                    objectName: "addNovelStatusRing"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14; height: 14
                    strokeWidth: 2
                    running: skeleton.visible
                }
                Item {
                    width: parent.width - 24
                    height: Math.max(statusLine.implicitHeight, previousLine.opacity > 0 ? previousLine.implicitHeight : 0)
                    Label {
                        id: previousLine
                        objectName: "addNovelPreviousStatusLine"
                        textFormat: Text.PlainText
                        width: parent.width
                        opacity: 0
                        color: AppColors.text
                        font.weight: Font.Medium
                        wrapMode: Text.WordWrap
                    }
                    Label {
                        id: statusLine
                        objectName: "addNovelStatusLine"
                        textFormat: Text.PlainText
                        width: parent.width
                        text: AppLocalizations.of.tr(skeleton.statusKeys[skeleton.step])
                        color: AppColors.text
                        font.weight: Font.Medium
                        wrapMode: Text.WordWrap
                    }
                    ParallelAnimation {
                        id: fade
                        NumberAnimation { target: statusLine; property: "opacity"; from: 0; to: 1; duration: 280 }
                        NumberAnimation { target: previousLine; property: "opacity"; from: 1; to: 0; duration: 280 }
                    }
                }
            }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.of.tr("addNovelLoadingHint")
                color: Qt.rgba(AppTheme.scheme.onSurface.r, AppTheme.scheme.onSurface.g, AppTheme.scheme.onSurface.b, 0.65)
                font.pixelSize: 12
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.35)
                wrapMode: Text.WordWrap
            }
        }
    }
}
