import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Stats

// The activity bars of short windows with the metric switch; a tap on a bar shows its date and value.
Column {
    id: card
    property var model
    readonly property var a: model ? model.activity : ({})
    spacing: 8

    StatsSectionLabel {
        width: parent.width
        text: AppLocalizations.of.tr("settingsStatsActivity")
        // The metric switch: one rounded container in the card's colours holding the three segments.
        Rectangle {
            objectName: "metricSwitch"
            width: segments.implicitWidth + 4
            height: segments.implicitHeight + 4
            radius: 8
            color: AppColors.surface
            border.width: 0.5
            border.color: AppColors.hairline
            Row {
                id: segments
                anchors.centerIn: parent
                spacing: 0
                Repeater {
                    model: card.a.metricLabels || []
                    delegate: Rectangle {
                        required property string modelData
                        required property int index
                        readonly property bool current: card.model && card.model.metric === index
                        width: segment.implicitWidth + 16
                        height: 24
                        radius: 6
                        color: current ? AppColors.surfaceRaised : "transparent"
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData
                        Accessible.checked: current
                        Text {
                            textFormat: Text.PlainText
                            id: segment
                            anchors.centerIn: parent
                            text: parent.modelData
                            font: AppTheme.font(AppTheme.sansFamily, 11, parent.current ? 600 : 400)
                            color: parent.current ? AppColors.text : AppColors.textSecondary
                        }
                        MouseArea { anchors.fill: parent; onClicked: card.model.setMetric(parent.index) }
                    }
                }
            }
        }
    }
    StatsCard {
        objectName: "activityCard"
        width: parent.width
        height: inner.implicitHeight + 28
        Accessible.role: Accessible.Chart
        Accessible.name: card.a.spoken || ""
        Column {
            id: inner
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 6
            Text {
                textFormat: Text.PlainText
                objectName: "selectionLine"
                width: parent.width
                height: 16
                text: card.a.selection || ""
                font: AppTheme.font(AppTheme.monoFamily, 12, 400)
                color: AppColors.text
            }
            // One bar per value on the bottom edge; a change of height or colour (another metric, a selection,
            // new reading) eases over 300 ms.
            Item {
                id: bars
                objectName: "activityBars"
                width: parent.width
                height: 96
                readonly property var values: card.a.values || []
                readonly property real gap: card.a.gap || 4
                Row {
                    anchors.fill: parent
                    spacing: bars.gap
                    Repeater {
                        model: bars.values.length
                        delegate: Rectangle {
                            required property int index
                            readonly property real value: bars.values[index] || 0
                            objectName: "activityBar" + index
                            width: (bars.width - bars.gap * (bars.values.length - 1)) / Math.max(1, bars.values.length)
                            height: (card.a.heights || [])[index] || 3
                            y: bars.height - height
                            radius: 2.5
                            color: value === 0 ? AppColors.hairline
                                   : index === card.a.selected ? AppColors.text
                                   : index === card.a.current ? AppColors.accent
                                   : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.4 * AppColors.accent.a)
                            Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
                            Behavior on color { ColorAnimation { duration: 300; easing.type: Easing.OutCubic } }
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: (mouse) => {
                        const i = card.model.barAt(mouse.x, width)
                        if (i >= 0)
                            card.model.toggleBar(i)
                    }
                }
            }
            Row {
                width: parent.width
                spacing: card.a.gap || 4
                Accessible.ignored: true
                Repeater {
                    model: card.a.labels || []
                    delegate: Text {
                        textFormat: Text.PlainText
                        required property string modelData
                        required property int index
                        width: (inner.width - (card.a.gap || 4) * ((card.a.labels || []).length - 1)) / Math.max(1, (card.a.labels || []).length)
                        horizontalAlignment: Text.AlignHCenter
                        clip: true
                        text: modelData
                        font: AppTheme.font(AppTheme.monoFamily, 10, index === card.a.current ? 600 : 400)
                        color: index === card.a.current ? AppColors.accentInk : AppColors.textMuted
                    }
                }
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: card.a.line || ""
        font: AppTheme.font(AppTheme.sansFamily, 12, 400)
        color: AppColors.textSecondary
    }
}
