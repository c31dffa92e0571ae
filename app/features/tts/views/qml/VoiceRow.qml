import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl

// One catalogue voice: name with its device chip, gender, language and size, the character-voices line, the
// description and note, the sample button and the action for its state, and its download progress below.
Rectangle {
    id: tile
    property var row
    property var voices
    property Item host
    readonly property var progress: voices.progressRevision >= 0 ? voices.progressFor(row.id) : ({})
    readonly property string sample: voices.sampleRevision >= 0 ? voices.sampleStateFor(row.id) : "idle"
    readonly property bool framed: row.active || row.highlighted
    objectName: "voiceRow_" + row.id
    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: AppColors.surface
    border.width: framed ? 1.0 : 0.5
    border.color: framed ? AppColors.accent : AppColors.hairline
    opacity: row.supported ? 1.0 : 0.72

    TapHandler {
        enabled: tile.row.tappable
        onTapped: tile.voices.activate(tile.row.id)
    }

    ColumnLayout {
        id: content
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                // The name, cut to leave room for the device chip after it.
                Item {
                    id: nameRow
                    Layout.fillWidth: true
                    implicitHeight: nameText.implicitHeight
                    Text {
                        textFormat: Text.PlainText
                        id: nameText
                        width: Math.min(implicitWidth, nameRow.width - (deviceChip.visible ? deviceChip.width + 8 : 0))
                        text: tile.row.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: AppColors.text
                    }
                    Rectangle {
                        id: deviceChip
                        objectName: "deviceChip"
                        visible: tile.row.deviceChip.label !== ""
                        readonly property color tone: tile.row.deviceChip.tone === "red" ? AppColors.error
                                                    : tile.row.deviceChip.tone === "accent" ? AppColors.accentText
                                                    : AppColors.textMuted
                        anchors.left: nameText.right
                        anchors.leftMargin: 8
                        anchors.verticalCenter: nameText.verticalCenter
                        width: chipText.implicitWidth + 12
                        height: 18
                        radius: 9
                        color: "transparent"
                        border.width: 1
                        border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.7)
                        Text {
                            textFormat: Text.PlainText
                            id: chipText
                            anchors.centerIn: parent
                            text: tile.row.deviceChip.label
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 10
                            color: parent.tone
                        }
                    }
                }
                Row {
                    spacing: 6
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: tile.row.gender === "female" ? "female" : tile.row.gender === "male" ? "male" : "person_outline"
                        size: 13
                        opacity: 0.7
                        color: tile.row.gender === "female" ? "#e0609a" : tile.row.gender === "male" ? "#4a8fe0" : AppColors.textMuted
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.row.languageText + " · " + tile.row.sizeText
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 11
                        color: AppColors.textSecondary
                    }
                }
                Row {
                    visible: tile.row.characterText !== ""
                    Layout.fillWidth: true
                    spacing: 6
                    AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "theater_comedy"; size: 14; color: AppColors.accentText }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        width: content.width - 80
                        text: tile.row.characterText
                        elide: Text.ElideRight
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                        color: AppColors.accentText
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: tile.row.description
                    wrapMode: Text.WordWrap
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    color: AppColors.textSecondary
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "voiceNote"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: tile.row.note
                    wrapMode: Text.WordWrap
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 11
                    font.italic: true
                    color: AppColors.textMuted
                }
            }
            // The sample.
            Item {
                objectName: "sampleButton"
                visible: tile.row.hasSample
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                Layout.alignment: Qt.AlignVCenter
                StyledBusyIndicator {
                    anchors.fill: parent
                    visible: tile.sample === "loading"
                    running: visible
                }
                HeaderIconButton {
                    anchors.centerIn: parent
                    visible: tile.sample !== "loading"
                    icon: tile.sample === "playing" ? "stop" : "play_arrow"
                    color: tile.sample === "playing" ? AppColors.accentText : AppColors.textMuted
                    tooltip: AppLocalizations.of.tr("ttsVoicesPreview")
                    Accessible.name: AppLocalizations.of.tr("ttsVoicesPreview")
                    onTapped: tile.voices.toggleSample(tile.row.id)
                }
            }
            // The action for the voice's state.
            Loader {
                Layout.alignment: Qt.AlignVCenter
                sourceComponent: tile.row.installed ? installedAction : tile.row.action === "comingSoon" ? comingSoon : getAction
            }
        }
        // The download's progress: nothing before the first event and once installed.
        ColumnLayout {
            objectName: "progressStrip"
            visible: tile.progress.shown === true
            Layout.fillWidth: true
            spacing: 4
            AppProgressBar {
                visible: tile.progress.bar === true
                Layout.fillWidth: true
                Layout.preferredHeight: 3
                indeterminate: tile.progress.fraction < 0
                value: Math.max(0, tile.progress.fraction || 0)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "progressLabel"
                Layout.fillWidth: true
                text: tile.progress.label || ""
                elide: Text.ElideRight
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                color: tile.progress.tone === "failed" ? AppColors.error
                     : tile.progress.tone === "cancelled" ? AppColors.textMuted : AppColors.accentText
            }
        }
    }

    Component {
        id: getAction
        // "Download" outlined in the accent colour; "+ Add" (from an archive on disk) as accent text.
        Rectangle {
            id: getButton
            readonly property bool add: tile.row.action === "add"
            objectName: "voiceAction"
            implicitWidth: getText.implicitWidth + 24
            implicitHeight: 32
            radius: 16
            color: getHover.hovered ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12) : "transparent"
            border.width: add ? 0 : 1
            border.color: AppColors.accent
            Accessible.role: Accessible.Button
            Accessible.name: getText.text
            Text {
                textFormat: Text.PlainText
                id: getText
                anchors.centerIn: parent
                text: getButton.add ? AppLocalizations.of.tr("ttsVoicesAddShared") : AppLocalizations.of.tr("ttsVoicesDownload")
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: AppColors.accentText
            }
            HoverHandler { id: getHover; cursorShape: Qt.PointingHandCursor }
            TapHandler {
                onTapped: {
                    if (getButton.add)
                        tile.voices.download(tile.row.id)
                    else
                        tile.host.requestDownload(tile.row.id)
                }
            }
        }
    }
    Component {
        id: comingSoon
        Rectangle {
            objectName: "voiceAction"
            implicitWidth: soonText.implicitWidth + 16
            implicitHeight: 24
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: AppColors.hairline
            Text {
                textFormat: Text.PlainText
                id: soonText
                anchors.centerIn: parent
                text: AppLocalizations.of.tr("ttsVoicesComingSoon")
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                color: AppColors.textMuted
            }
        }
    }
    Component {
        id: installedAction
        Row {
            spacing: 0
            HeaderIconButton {
                objectName: "voiceAction"
                enabled: tile.row.action === "setActive"
                icon: tile.row.active ? "radio_button_checked" : "radio_button_unchecked"
                color: tile.row.active ? AppColors.accentText : AppColors.textSecondary
                opacity: tile.row.action === "awaiting" ? 0.5 : 1
                tooltip: AppLocalizations.of.tr(tile.row.action === "active" ? "ttsVoicesActive"
                                                : tile.row.action === "setActive" ? "ttsVoicesSetActive" : "ttsVoicesAwaitingEngine")
                onTapped: tile.voices.activate(tile.row.id)
            }
            HeaderIconButton {
                objectName: "voiceRemove"
                icon: "delete_outline"
                tooltip: AppLocalizations.of.tr("ttsVoicesRemoveVoice")
                onTapped: tile.host.requestRemove(tile.row.id)
            }
        }
    }
}
