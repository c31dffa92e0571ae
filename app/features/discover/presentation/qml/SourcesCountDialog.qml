import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n

// "Add All Sources": counts up to the number of sources over 2.5 s, then closes by itself. Neither a click
// outside nor Escape closes it.
Popup {
    id: dialog
    objectName: "browserSourcesCount"
    property int total: 0
    property real t: 0
    property real eased: 0
    readonly property int count: Math.round(eased * total)
    signal finished(int total)

    function show(n) {
        total = n
        t = 0
        eased = 0
        open()
        run.restart()
    }

    ParallelAnimation {
        id: run
        NumberAnimation { target: dialog; property: "t"; from: 0; to: 1; duration: 2500 }
        NumberAnimation {
            target: dialog; property: "eased"; from: 0; to: 1; duration: 2500
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
        }
        onFinished: dialog.close()
    }
    onClosed: finished(total)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 138 / 255) }
    dim: true
    closePolicy: Popup.NoAutoClose
    padding: 28
    width: Math.min(320, parent ? parent.width - 32 : 320)
    background: Rectangle { radius: 16; color: AppColors.surface }

    contentItem: Column {
        spacing: 14
        ProgressRing {
            objectName: "sourcesCountRing"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52
            height: 52
            strokeWidth: 4
            progressColor: AppColors.accent
            value: dialog.t
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 15
            color: AppColors.textSecondary
            text: AppLocalizations.of.tr("discoverAddingSources")
        }
        Text {
            textFormat: Text.PlainText
            objectName: "sourcesCountText"
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 22
            font.weight: Font.Bold
            color: AppColors.text
            text: AppLocalizations.of.tr("achUnitSources", dialog.count)
        }
    }
}
