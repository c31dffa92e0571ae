import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.BookServers

// "/books/wifi": while this page is open, books sent from a browser on the same network land on the shelf.
// It shows the address to open, the steps, and every received file with its progress and outcome. Minimising
// the window stops the transfer; leaving the page ends it.
FloatingSubpageScaffold {
    id: page
    property var args
    path: "/books/wifi"
    title: AppLocalizations.of.tr("booksFromComputer")

    WifiTransferModel {
        id: transfer
        objectName: "transferModel"
        onPushRequested: location => Navigation.push(location)
        onNotice: message => AppNotices.showText(message)
    }
    Timer { interval: 0; running: true; onTriggered: transfer.start() }
    Connections {
        target: page.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Minimized || visibility === Window.Hidden)
                transfer.appHidden()
        }
    }

    readonly property string phase: transfer.phase
    property bool showQr: false
    readonly property bool hadUploads: transfer.uploads.length > 0

    component Mono: Text {
        textFormat: Text.PlainText
        font: AppTheme.font(AppTheme.monoFamily, 11, 400, AppTheme.tracking(0.4, text))
        color: AppColors.textSecondary
    }
    component OutlineButton: AbstractButton {
        id: ob
        property string label
        implicitHeight: 44
        Accessible.name: label
        background: Rectangle { radius: 12; color: "transparent"; border.width: 1; border.color: AppColors.border }
        contentItem: Text {
            textFormat: Text.PlainText
            text: ob.label
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font: AppTheme.font(AppTheme.sansFamily, 14, 500)
            color: AppColors.text
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 44 + page.contentPadding
        clip: true
        ColumnLayout {
            id: column
            x: 24
            y: 12
            width: parent.width - 48
            spacing: 14

            // Starting.
            Item { visible: page.phase === "starting"; Layout.preferredHeight: 120 }
            StyledBusyIndicator {
                visible: page.phase === "starting"
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }

            // The message views.
            Text {
                textFormat: Text.PlainText
                objectName: "messageTitle"
                visible: page.phase === "noWifi" || page.phase === "stopped" || page.phase === "failed"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: page.phase === "stopped" ? AppLocalizations.of.tr("booksFromComputer")
                                               : AppLocalizations.of.tr("wifiTransferNoWifiTitle")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.serifFamily, 28)
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                objectName: "messageBody"
                visible: page.phase === "noWifi" || page.phase === "stopped" || page.phase === "failed"
                Layout.fillWidth: true
                text: page.phase === "stopped" ? AppLocalizations.of.tr("wifiTransferStopped")
                    : page.phase === "failed" ? AppLocalizations.of.tr("wifiTransferStartFailed")
                    : AppLocalizations.of.tr("wifiTransferNoWifi")
                wrapMode: Text.WordWrap
                font: AppTheme.font(AppTheme.sansFamily, 14.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.45)
                color: Qt.alpha(AppColors.text, 0.82)
            }
            RemotePrimaryButton {
                objectName: "messageButton"
                visible: page.phase === "noWifi" || page.phase === "stopped" || page.phase === "failed"
                Layout.fillWidth: true
                label: page.phase === "stopped" ? AppLocalizations.of.tr("wifiTransferRestart")
                                                : AppLocalizations.of.tr("commonRetry")
                onClicked: transfer.start()
            }

            // Running.
            RemoteStatusDot {
                visible: page.phase === "running"
                label: AppLocalizations.of.tr("wifiTransferOnWifi")
                active: true
            }
            RemoteEyebrow {
                visible: page.phase === "running"
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("wifiTransferEyebrow")
            }
            RemoteTitle {
                visible: page.phase === "running"
                Layout.fillWidth: true
                plain: AppLocalizations.of.tr("wifiTransferTitle")
                italic: AppLocalizations.of.tr("wifiTransferTitleItalic")
                size: 32
            }
            Rectangle {
                objectName: "addressCard"
                visible: page.phase === "running"
                Layout.fillWidth: true
                implicitHeight: card.implicitHeight + 36
                radius: 16
                color: AppColors.surface
                ColumnLayout {
                    id: card
                    x: 18
                    y: 18
                    width: parent.width - 36
                    spacing: 16
                    TextEdit {
                        objectName: "addressText"
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        textFormat: TextEdit.RichText
                        text: "<span style=\"color:" + AppColors.accentText + "\">" + ComponentRules.escaped(transfer.hostPort) + "</span>"
                            + "<span style=\"color:" + Qt.alpha(AppColors.accentText, 0.6) + "\">" + ComponentRules.escaped(transfer.pinPath) + "</span>"
                        font: AppTheme.font(AppTheme.monoFamily, 22)
                        color: AppColors.accentText
                    }
                    RemoteQrCode {
                        objectName: "qrCode"
                        visible: page.showQr
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 220
                        Layout.preferredHeight: 220
                        data: transfer.fullAddress
                        Accessible.role: Accessible.Graphic
                        Accessible.name: transfer.fullAddress
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        OutlineButton {
                            objectName: "copyButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: AppLocalizations.of.tr("readerSelectionCopy")
                            onClicked: transfer.copyAddress()
                        }
                        OutlineButton {
                            objectName: "qrButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: page.showQr ? AppLocalizations.of.tr("wifiTransferHideQr")
                                               : AppLocalizations.of.tr("wifiTransferShowQr")
                            onClicked: page.showQr = !page.showQr
                        }
                    }
                }
            }
            ColumnLayout {
                visible: page.phase === "running" && !page.hadUploads
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 16
                Repeater {
                    model: [["i", "wifiTransferStep1"], ["ii", "wifiTransferStep2"], ["iii", "wifiTransferStep3"]]
                    RemoteStep {
                        id: step
                        required property var modelData
                        Layout.fillWidth: true
                        numeral: modelData[0]
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr(step.modelData[1])
                            wrapMode: Text.WordWrap
                            font: AppTheme.font(AppTheme.sansFamily, 14.5)
                            lineHeightMode: Text.FixedHeight
                            lineHeight: AppTheme.lineStep(font, 1.45)
                            color: Qt.alpha(AppColors.text, 0.82)
                        }
                    }
                }
            }

            // The uploads, also under the message views so that what arrived stays in sight.
            ColumnLayout {
                objectName: "uploadList"
                visible: page.hadUploads && page.phase !== "starting"
                Layout.fillWidth: true
                Layout.topMargin: 32
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("wifiTransferReceivingTitle")
                    font: AppTheme.font(AppTheme.serifFamily, 26)
                    color: AppColors.text
                }
                Mono { objectName: "uploadCounts"; Layout.fillWidth: true; text: transfer.counts; wrapMode: Text.WordWrap }
                Repeater {
                    model: transfer.uploads
                    delegate: Item {
                        id: row
                        objectName: "uploadRow"
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        implicitHeight: rowLayout.implicitHeight + 28
                        TapHandler { onTapped: transfer.activate(row.index) }
                        Rectangle { width: parent.width; height: 1; color: AppColors.hairline; visible: row.index > 0 }
                        RowLayout {
                            id: rowLayout
                            y: 14
                            width: parent.width
                            spacing: 14
                            Rectangle {
                                Layout.preferredWidth: 34
                                Layout.preferredHeight: 46
                                radius: 4
                                color: AppColors.surfaceRaised
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    anchors.bottom: parent.bottom
                                    anchors.bottomMargin: 5
                                    text: row.modelData.format
                                    font: AppTheme.font(AppTheme.monoFamily, 8)
                                    color: AppColors.textSecondary
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    elide: Text.ElideRight
                                    font: AppTheme.font(AppTheme.sansFamily, 14.5, 500)
                                    color: AppColors.text
                                }
                                AppProgressBar {
                                    visible: row.modelData.progress > -2
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 2
                                    indeterminate: row.modelData.progress === -1
                                    Material.accent: AppColors.accent
                                    value: Math.max(0, row.modelData.progress)
                                }
                                Mono {
                                    objectName: "uploadStatus"
                                    Layout.fillWidth: true
                                    text: row.modelData.statusText
                                    color: row.modelData.tone === "ok" ? "#7FB77E"
                                         : row.modelData.tone === "bad" ? "#C97B6B"
                                         : row.modelData.tone === "accent" ? AppColors.accentText : AppColors.textSecondary
                                }
                            }
                        }
                    }
                }
            }

            RowLayout {
                visible: page.phase === "running"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                spacing: 6
                AppIcon { name: "lock"; size: 14; color: AppColors.textSecondary }
                Text {
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("wifiTransferPrivacy")
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    font: AppTheme.font(AppTheme.sansFamily, 12.5)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.5)
                    color: AppColors.textSecondary
                    Layout.maximumWidth: column.width - 20
                }
            }
        }
    }
}
