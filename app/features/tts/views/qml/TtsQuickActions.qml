import QtQuick
import Velmora.L10n
import Velmora.Components
import Velmora.Tts

// Chapters (with a novel), speed, sleep timer and the controls sheet, in equal shares of one row; the speed
// and the timer are tinted while they differ from normal.
Row {
    id: root
    objectName: "ttsQuickActions"
    property var colors
    property var controller
    property bool reducedMotion: false
    property real textScale: 1
    signal stopRequested()
    signal chaptersRequested()
    readonly property bool timerActive: TtsPlayback.hasSleepTimer
                                        && (TtsPlayback.sleepRemainingMs >= 0 || TtsPlayback.sleepChaptersLeft > 0)
    readonly property bool hasChapters: TtsPlayback.novelKey.length > 0
    // The actions in their order. The row's delegates are made once and stay: a popup or sheet an action opened
    // is owned by its delegate, and a delegate made again took it away at once. So the chapters action is only
    // hidden without a novel; a chapter start clears the novel for a moment before it names the next one, and a
    // row rebuilt then closed the controls sheet at every chapter move.
    readonly property var order: ["chapters", "speed", "timer", "controls"]
    readonly property int shown: hasChapters ? 4 : 3
    // What an action shows now: icon, label, tint and accessible label.
    function info(id) {
        if (id === "chapters")
            return { icon: "format_list_bulleted", label: AppLocalizations.of.tr("readerActionChapters"), active: false }
        if (id === "speed") {
            const speed = TtsPlayback.speedLabel(TtsPlayback.speed)
            return { icon: "speed", label: speed, active: Math.round(TtsPlayback.speed * 100) !== 100,
                     a11y: AppLocalizations.of.tr("settingsTtsSectionSpeed") + " " + speed }
        }
        if (id === "timer") {
            let timer = AppLocalizations.of.tr("ttsPlayerTimer")
            if (root.timerActive)
                timer = TtsPlayback.sleepRemainingMs >= 0 ? TtsPlayback.clockLabel(TtsPlayback.sleepRemainingMs)
                                                          : TtsPlayback.sleepChaptersChoice(TtsPlayback.sleepChaptersLeft)
            return { icon: "", label: timer, active: root.timerActive,
                     a11y: AppLocalizations.of.tr("ttsSleepTimer") }
        }
        return { icon: "tune", label: AppLocalizations.of.tr("settingsStatsMore"), active: false }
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
        model: root.order.length
        delegate: Rectangle {
            id: action
            required property int index
            readonly property string actionId: root.order[index]
            readonly property var modelData: root.info(actionId)
            objectName: "ttsQuick_" + actionId
            readonly property bool present: actionId !== "chapters" || root.hasChapters
            visible: present
            width: present ? root.width / root.shown : 0
            height: 56
            radius: 12
            color: modelData.active ? Qt.rgba(root.colors.accent.r, root.colors.accent.g, root.colors.accent.b, 0.12) : "transparent"
            Column {
                anchors.centerIn: parent
                spacing: 2
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: action.actionId !== "timer"
                    name: action.modelData.icon
                    size: 22
                    color: action.modelData.active ? root.colors.accent : root.colors.text
                }
                TimerIcon {
                    objectName: "ttsTimerIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: action.actionId === "timer"
                    filled: action.modelData.active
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
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.run(action.actionId, action) }
            Accessible.role: Accessible.Button
            Accessible.name: action.modelData.a11y || action.modelData.label
            Accessible.onPressAction: root.run(action.actionId, action)
        }
    }
}
