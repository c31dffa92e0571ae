import QtQuick
import Velmora.L10n
import Velmora.Components
import Velmora.Tts

// Chapters (with a novel), speed, sleep timer and the controls sheet, in equal shares of one row; the speed
// and the timer are tinted while they differ from normal.
Row {
    id: root
    property var colors
    property var controller
    property bool reducedMotion: false
    property real textScale: 1
    signal stopRequested()
    signal chaptersRequested()
    readonly property bool timerActive: TtsPlayback.hasSleepTimer
                                        && (TtsPlayback.sleepRemainingMs >= 0 || TtsPlayback.sleepChaptersLeft > 0)
    readonly property var actions: {
        const list = []
        if (TtsPlayback.novelKey.length > 0)
            list.push({ id: "chapters", icon: "format_list_bulleted", label: AppLocalizations.of.tr("readerActionChapters"), active: false })
        const speed = TtsPlayback.speedLabel(TtsPlayback.speed)
        list.push({ id: "speed", icon: "speed", label: speed, active: Math.round(TtsPlayback.speed * 100) !== 100,
                    a11y: AppLocalizations.of.tr("settingsTtsSectionSpeed") + " " + speed })
        let timer = AppLocalizations.of.tr("ttsPlayerTimer")
        if (root.timerActive)
            timer = TtsPlayback.sleepRemainingMs >= 0 ? TtsPlayback.clockLabel(TtsPlayback.sleepRemainingMs)
                                                      : TtsPlayback.sleepChaptersChoice(TtsPlayback.sleepChaptersLeft)
        list.push({ id: "timer", icon: root.timerActive ? "bedtime" : "nightlight", label: timer, active: root.timerActive,
                    a11y: AppLocalizations.of.tr("ttsSleepTimer") })
        list.push({ id: "controls", icon: "tune", label: AppLocalizations.of.tr("settingsStatsMore"), active: false })
        return list
    }
    function run(id, item) {
        if (id === "chapters")
            root.chaptersRequested()
        else if (id === "speed")
            TtsScreens.showAnchored(item, "speed", root.reducedMotion)
        else if (id === "timer")
            TtsScreens.showAnchored(item, "timer", root.reducedMotion)
        else
            TtsScreens.showControls(item, root.controller, () => root.stopRequested())
    }
    Repeater {
        model: root.actions
        delegate: Rectangle {
            id: action
            required property var modelData
            objectName: "ttsQuick_" + modelData.id
            width: root.width / root.actions.length
            height: 56
            radius: 12
            color: modelData.active ? Qt.rgba(root.colors.accent.r, root.colors.accent.g, root.colors.accent.b, 0.12) : "transparent"
            Column {
                anchors.centerIn: parent
                spacing: 2
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: action.modelData.icon
                    size: 22
                    color: action.modelData.active ? root.colors.accent : root.colors.text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "ttsQuickLabel"
                    width: action.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    text: action.modelData.label
                    color: action.modelData.active ? root.colors.accent : root.colors.text
                    font.pixelSize: 12 * root.textScale
                    font.weight: action.modelData.active ? Font.Bold : Font.Normal
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    elide: Text.ElideRight
                }
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.run(action.modelData.id, action) }
            Accessible.role: Accessible.Button
            Accessible.name: action.modelData.a11y || action.modelData.label
            Accessible.onPressAction: root.run(action.modelData.id, action)
        }
    }
}
