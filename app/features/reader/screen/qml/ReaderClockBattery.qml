import QtQuick
import Velmora.Reader.Screen
import Velmora.Theme

// The time, and the battery when asked for: the clock alone unless the percentage is wanted or the battery is
// always shown, and alone too where no battery can be read (a desktop machine).
Row {
    id: group
    property var colors
    property bool showPercent: false
    property bool alwaysShowBattery: false
    property real textOpacity: 0.42
    property real fontSize: 11
    readonly property color textColor: colors ? colors.text : "#3B2F25"
    readonly property color clockColor: Qt.rgba(textColor.r, textColor.g, textColor.b, textOpacity)
    readonly property color outlineColor: Qt.rgba(textColor.r, textColor.g, textColor.b, Math.min(1, textOpacity + 0.1))
    readonly property color lowColor: "#E0726A"
    readonly property bool wantsBattery: showPercent || alwaysShowBattery
    spacing: 9

    // The time of day in the locale's short format, redrawn on each whole minute.
    Text {
        textFormat: Text.PlainText
        id: clock
        objectName: "readerClock"
        property date now: new Date()
        anchors.verticalCenter: parent.verticalCenter
        // Hours and minutes only: a locale whose short form carries seconds would show a stale second.
        text: Qt.formatTime(now, Qt.locale().timeFormat(Locale.ShortFormat).replace(/[:.]ss/, ""))
        font.family: "JetBrains Mono"
        font.weight: Font.Medium
        font.letterSpacing: AppTheme.tracking(0.5, text)
        font.pixelSize: group.fontSize
        color: group.clockColor
        // One timer: first to the next whole minute, then every minute.
        Timer {
            id: tick
            running: true
            interval: {
                const t = new Date()
                return 60000 - t.getSeconds() * 1000 - t.getMilliseconds()
            }
            onTriggered: {
                clock.now = new Date()
                if (!repeat) {
                    interval = 60000
                    repeat = true
                    restart()
                }
            }
        }
    }

    // Until a level is read (never, on a machine without a battery) the indicator takes no room: the row then
    // holds the clock alone, with no gap after it.
    Loader {
        active: group.wantsBattery
        visible: item !== null && item.hasLevel
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: Row {
            id: indicator
            objectName: "readerBattery"
            readonly property bool hasLevel: battery.hasLevel
            spacing: 5
            ReaderBattery { id: battery }
            readonly property color fill: battery.low ? group.lowColor
                                        : battery.charging ? (group.colors ? group.colors.accent : group.outlineColor)
                                        : group.outlineColor
            ReaderBatteryGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 12
                level: battery.level / 100
                outlineColor: group.outlineColor
                fillColor: indicator.fill
                charging: battery.charging
            }
            Text {
                textFormat: Text.PlainText
                visible: group.showPercent
                anchors.verticalCenter: parent.verticalCenter
                text: battery.level + "%"
                font.family: "JetBrains Mono"
                font.weight: Font.Medium
                font.letterSpacing: AppTheme.tracking(0.3, text)
                font.pixelSize: group.fontSize
                color: battery.low ? group.lowColor : group.outlineColor
            }
        }
    }
}
