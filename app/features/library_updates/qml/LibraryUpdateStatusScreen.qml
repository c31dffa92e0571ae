import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.LibraryUpdates

// "/settings/update-status": how each novel learns of new chapters, and the check of the novels read through
// client-side fetching (the overdue ones chosen at first), with its progress and the last run's summary.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/settings/update-status"
    title: AppLocalizations.of.tr("libraryUpdateStatusTitle")
    scrollUnder: false

    LibraryUpdateStatusModel { id: status; objectName: "updateStatusModel" }

    Item {
        anchors.fill: parent

        StyledBusyIndicator {
            anchors.centerIn: parent
            visible: status.loading
            running: visible
        }
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: status.error !== ""
            text: status.error
            color: AppColors.textSecondary
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            visible: !status.loading && status.error === ""

            // The run, or the last run's summary.
            Rectangle {
                objectName: "runPanel"
                visible: status.showsPanel
                Layout.fillWidth: true
                Layout.preferredHeight: visible ? panel.implicitHeight + 24 : 0
                color: AppColors.surface
                ColumnLayout {
                    id: panel
                    x: 20
                    y: 12
                    width: parent.width - 40
                    spacing: 6
                    RowLayout {
                        visible: status.running
                        Layout.fillWidth: true
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: status.currentTitle
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: AppColors.text
                            elide: Text.ElideRight
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: status.progressText
                            font.pixelSize: 12
                            color: AppColors.textSecondary
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: status.running
                        Layout.fillWidth: true
                        text: AppLocalizations.of.tr(status.phaseKey)
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        font.pixelSize: 13
                        font.weight: status.phaseKey === "libraryUpdateStatusPhaseChallenge" ? Font.DemiBold : Font.Normal
                        color: status.phaseKey === "libraryUpdateStatusPhaseChallenge" ? AppColors.accentInk : AppColors.textSecondary
                    }
                    AppProgressBar {
                        visible: status.running
                        Layout.fillWidth: true
                        indeterminate: status.progressValue < 0
                        value: Math.max(0, status.progressValue)
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: status.running && text !== ""
                        Layout.fillWidth: true
                        text: status.tallyText
                        wrapMode: Text.WordWrap
                        font.pixelSize: 12
                        color: AppColors.textSecondary
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "runSummary"
                        visible: !status.running
                        Layout.fillWidth: true
                        text: status.summaryText
                        wrapMode: Text.WordWrap
                        font.pixelSize: 13
                        color: AppColors.text
                    }
                    Button {
                        objectName: "checkThoseNow"
                        visible: !status.running && status.needsAttentionCount > 0
                        flat: true
                        // As the catalogue writes it, not in the control style's capitals.
                        font.capitalization: Font.MixedCase
                        text: AppLocalizations.of.tr("libraryUpdateStatusHandleNeedsYou")
                        onClicked: status.runNeedsAttention()
                    }
                }
            }

            ListView {
                id: list
                objectName: "updateStatusList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: status.manualRows
                // Walked by a screen reader, every entry is a stop read as one that scrolls into view, the section
                // headers stops of their own.
                header: Item {
                    width: list.width
                    height: 48
                    Component.onCompleted: ScreenReaderWalk.screenReaderWalkable([manualHeaderLine])
                    Item {
                        id: manualHeaderLine
                        objectName: "manualSectionHeader"
                        x: 20
                        width: manualHeader.implicitWidth
                        height: 48
                        Text {
                            id: manualHeader
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: AppLocalizations.of.tr("libraryUpdateStatusSectionManual").toUpperCase()
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 11
                            font.letterSpacing: AppTheme.tracking(1.2, text)
                            color: AppColors.textMuted
                        }
                    }
                    Button {
                        objectName: "selectionAction"
                        visible: status.manualRows.length > 0
                        flat: true
                        font.capitalization: Font.MixedCase
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppLocalizations.of.tr(status.allSelected ? "libraryUpdateStatusClearSelection"
                                                                        : "libraryUpdateStatusSelectAll")
                        onClicked: status.toggleAll()
                    }
                }
                // Read as one, the row's stop toggles its check box.
                delegate: Item {
                    id: manualRow
                    required property var modelData
                    objectName: "manual_" + modelData.key
                    width: ListView.view.width
                    height: 58
                    Component.onCompleted: ScreenReaderWalk.screenReaderWalkable([manualLine])
                    RowLayout {
                        id: manualLine
                        x: 8
                        width: manualRow.width - 28
                        height: manualRow.height
                        spacing: 8
                        CheckBox {
                            enabled: !status.running
                            checked: manualRow.modelData.selected
                            onToggled: status.toggle(manualRow.modelData.key, checked)
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: manualRow.modelData.title
                                font.pixelSize: 14
                                color: AppColors.text
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Row {
                                spacing: 0
                                Text {
                                    textFormat: Text.PlainText
                                    visible: manualRow.modelData.host !== ""
                                    text: manualRow.modelData.host + " · "
                                    font.pixelSize: 12
                                    color: AppColors.textSecondary
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: manualRow.modelData.lastCheck
                                    font.pixelSize: 12
                                    font.weight: manualRow.modelData.stale ? Font.DemiBold : Font.Normal
                                    color: manualRow.modelData.stale ? AppColors.accentInk : AppColors.textSecondary
                                }
                            }
                        }
                        Item {
                            Layout.preferredWidth: 22
                            Layout.preferredHeight: 22
                            StyledBusyIndicator {
                                anchors.fill: parent
                                visible: manualRow.modelData.status === "running"
                                running: visible
                            }
                            AppIcon {
                                anchors.centerIn: parent
                                readonly property string st: manualRow.modelData.status
                                visible: st !== "" && st !== "running"
                                size: 20
                                name: st === "updated" ? "fiber_new" : st === "noChange" ? "check"
                                      : st === "needsAttention" ? "touch_app" : "error_outline"
                                color: st === "updated" ? AppColors.accent : st === "failed" ? "#C97B6B" : AppColors.textSecondary
                            }
                        }
                    }
                }
                footer: Column {
                    width: list.width
                    Component.onCompleted: ScreenReaderWalk.screenReaderWalkable([noManualText, autoHeader])
                    Text {
                        id: noManualText
                        textFormat: Text.PlainText
                        visible: status.manualRows.length === 0
                        x: 20
                        width: parent.width - 40
                        topPadding: 4
                        bottomPadding: 8
                        wrapMode: Text.WordWrap
                        text: AppLocalizations.of.tr("libraryUpdateStatusNoManual")
                        font.pixelSize: 13
                        color: AppColors.textSecondary
                    }
                    Item { width: 1; height: 16 }
                    Text {
                        id: autoHeader
                        objectName: "autoSectionHeader"
                        textFormat: Text.PlainText
                        x: 20
                        height: 40
                        verticalAlignment: Text.AlignVCenter
                        text: AppLocalizations.of.tr("libraryUpdateStatusSectionAuto").toUpperCase()
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 11
                        font.letterSpacing: AppTheme.tracking(1.2, text)
                        color: AppColors.textMuted
                    }
                    Repeater {
                        model: status.autoRows
                        // Each row, made whenever the rows change, is a stop read as one.
                        delegate: Item {
                            id: autoRow
                            required property var modelData
                            width: list.width
                            height: 52
                            Component.onCompleted: ScreenReaderWalk.screenReaderWalkable([autoLine])
                            RowLayout {
                                id: autoLine
                                x: 20
                                width: autoRow.width - 40
                                height: autoRow.height
                                spacing: 14
                                AppIcon {
                                    name: modelData.completed ? "check_circle" : "autorenew"
                                    size: 20
                                    color: AppColors.textSecondary
                                }
                                Column {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text {
                                        textFormat: Text.PlainText
                                        width: parent.width
                                        text: modelData.title
                                        font.pixelSize: 14
                                        color: AppColors.text
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: (modelData.host !== "" ? modelData.host + " · " : "") + modelData.detail
                                        font.pixelSize: 12
                                        color: AppColors.textSecondary
                                    }
                                }
                            }
                        }
                    }
                    Item { width: 1; height: 16 }
                }
            }

            // The start bar, kept clear of the shell's floating dock on a narrow window.
            Column {
                Layout.fillWidth: true
                topPadding: 10
                bottomPadding: 14 + page.contentPadding
                spacing: 4
                AccentButton {
                    objectName: "startChecks"
                    x: 16
                    width: parent.width - 32
                    height: 44
                    topInset: 0; bottomInset: 0 // the fill takes the whole height given
                    enabled: status.running || status.selectedCount > 0
                    text: status.running ? AppLocalizations.of.tr("commonCancel")
                                         : AppLocalizations.of.tr("libraryUpdateStatusCheckSelected", status.selectedCount)
                    onClicked: status.running ? status.cancel() : status.start()
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !status.running && status.selectedCount > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("libraryUpdateStatusEstimate", status.estimateMinutes)
                    font.pixelSize: 12
                    color: AppColors.textSecondary
                }
            }
        }
    }
}
