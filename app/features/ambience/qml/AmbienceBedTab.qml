import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Components
import Velmora.L10n
import Velmora.Ambience

// One bed's page: a card with the chosen track and the switch, the volume with its reset, the last error; then
// the bed's tracks in a list of their own that scrolls under the card (the card stays in place).
Item {
    id: tab
    property var c
    property string bed
    property AmbienceModel model
    readonly property var bedState: model.revision >= 0 ? model.bed(bed) : ({})
    readonly property var rows: model.revision >= 0 ? model.tracks(bed) : []
    readonly property real defaultVolume: bed === "music" ? 0.15 : 0.25

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.preferredHeight: 1
        color: tab.c.divider
    }

    ColumnLayout {
        id: column
        x: 16
        y: 12
        width: tab.width - 32
        height: tab.height - 12
        spacing: 14

        Rectangle {
            objectName: "bedCard_" + tab.bed
            Layout.fillWidth: true
            implicitHeight: card.implicitHeight
            radius: 16
            color: tab.c.surface
            ColumnLayout {
                id: card
                width: parent.width
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 8
                    Layout.preferredHeight: 56
                    Label {
                        textFormat: Text.PlainText
                        objectName: "bedTrackName_" + tab.bed
                        Layout.fillWidth: true
                        text: tab.bedState.trackLabel
                        color: tab.bedState.enabled ? tab.c.accent : tab.c.textSecondary
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                    }
                    SheetAccentSwitch {
                        objectName: "bedSwitch_" + tab.bed
                        c: tab.c
                        checked: tab.bedState.enabled
                        enabled: tab.bedState.hasTracks
                        Accessible.name: tab.bed === "music" ? AppLocalizations.of.tr("ambienceMusicSection")
                                                             : AppLocalizations.of.tr("ambienceAmbientSection")
                        onToggled: tab.model.setEnabled(tab.bed, checked)
                    }
                }
                Divider {}
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.preferredHeight: 52
                    spacing: 8
                    AppIcon { name: "volume_mute"; size: 18; color: tab.c.textSecondary }
                    AppSlider {
                        colors: tab.c
                        id: slider
                        objectName: "volumeSlider_" + tab.bed
                        Layout.fillWidth: true
                        from: 0
                        to: 1
                        value: tab.bedState.volume
                        onMoved: tab.model.setVolume(tab.bed, value)
                        onPressedChanged: if (!pressed) tab.model.commitVolume(tab.bed)
                    }
                    AppIcon { name: "volume_up"; size: 18; color: tab.c.textSecondary }
                    Label {
                        textFormat: Text.PlainText
                        Layout.preferredWidth: 42
                        horizontalAlignment: Text.AlignRight
                        text: tab.bedState.volumeText
                        color: tab.c.textSecondary
                        font.pixelSize: 13
                    }
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "resetVolume_" + tab.bed
                    visible: tab.bedState.resetText !== ""
                    Layout.leftMargin: 16
                    Layout.bottomMargin: 12
                    text: tab.bedState.resetText
                    color: tab.c.accent
                    font.pixelSize: 13
                    TapHandler { onTapped: tab.model.resetVolume(tab.bed) }
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                }
                Divider { visible: tab.bedState.errorText !== "" }
                RowLayout {
                    visible: tab.bedState.errorText !== ""
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.preferredHeight: 44
                    spacing: 10
                    AppIcon { name: "error_outline"; size: 18; color: tab.c.danger; Layout.alignment: Qt.AlignVCenter }
                    Label {
                        textFormat: Text.PlainText
                        objectName: "bedError_" + tab.bed
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        text: tab.bedState.errorText
                        color: tab.c.danger
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }

        Flickable {
            id: trackList
            objectName: "trackList_" + tab.bed
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: listCard.height + 12
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Rectangle {
                id: listCard
                width: trackList.width
                height: list.implicitHeight
                radius: 16
                color: tab.c.surface
                clip: true
                Column {
                    id: list
                    width: parent.width
                    Repeater {
                        model: tab.rows
                        Column {
                            required property var modelData
                            required property int index
                            width: list.width
                            Rectangle {
                                visible: index > 0
                                x: 16
                                width: parent.width - 16
                                height: 1
                                color: tab.c.divider
                            }
                            AmbienceTrackRow {
                                objectName: "track_" + modelData.id
                                width: parent.width
                                c: tab.c
                                track: modelData
                                onClicked: tab.model.selectTrack(tab.bed, modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }
}
