import QtQuick
import QtQuick.Controls
import Velmora.L10n
import Velmora.Components
import Velmora.Tts

// The slider over the chapter's paragraphs with the paragraph counter and the listening time left. Dragging
// only moves the numbers; letting go on another paragraph speaks from there.
Item {
    id: root
    property var colors
    property real textScale: 1
    readonly property int count: TtsPlayback.paragraphCount
    readonly property int current: count > 0 ? Math.max(0, Math.min(TtsPlayback.paragraphIdx, count - 1)) : 0
    property real dragValue: -1
    readonly property int shown: dragValue >= 0 ? Math.round(dragValue) : current
    readonly property int minutes: count > 0 ? TtsPlayback.minutesLeft(shown) : 0
    implicitHeight: slider.implicitHeight + numbers.implicitHeight + 4

    AppSlider {
        colors: root.colors
        id: slider
        objectName: "ttsPlayerSlider"
        x: 24
        width: parent.width - 48
        enabled: root.count >= 2
        from: 0
        to: root.count >= 2 ? root.count - 1 : 1
        stepSize: 1
        value: root.count >= 2 ? (root.dragValue >= 0 ? root.dragValue : root.current) : 0
        onMoved: root.dragValue = value
        onPressedChanged: {
            if (pressed)
                return
            if (root.dragValue >= 0) {
                const target = Math.round(root.dragValue)
                root.dragValue = -1
                if (target !== root.current)
                    TtsPlayback.jumpToParagraph(target)
            }
        }
        Accessible.name: numbers.counterText
    }
    Item {
        id: numbers
        property string counterText: root.count > 0 ? (root.shown + 1) + " / " + root.count : ""
        anchors.top: slider.bottom
        x: 24
        width: parent.width - 48
        implicitHeight: 16
        Text {
            textFormat: Text.PlainText
            objectName: "ttsPlayerCounter"
            text: numbers.counterText
            color: root.colors.textSecondary
            font.pixelSize: 12 * root.textScale
        }
        Text {
            textFormat: Text.PlainText
            objectName: "ttsPlayerTimeLeft"
            anchors.right: parent.right
            visible: root.minutes > 0
            text: AppLocalizations.of.tr("ttsPlayerTimeLeft", AppLocalizations.of.tr("timeMinutesShort", root.minutes))
            color: root.colors.textSecondary
            font.pixelSize: 12 * root.textScale
        }
    }
}
