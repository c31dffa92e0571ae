import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Discover

// "Sources to search": star the sources keyword searches cover. Every star is written at once; `finished`
// tells the opener the sheet has closed.
AdaptiveSheet {
    id: sheet
    objectName: "searchSourcePicker"
    property SearchSourcePickerModel model: SearchSourcePickerModel {}
    // The add-custom row: the add-source sheet, starring what it adds.
    signal addCustomSourceRequested()
    isScrollControlled: true
    onAboutToShow: {
        model.filter = ""
        model.warm()
    }
    sheetContent: Component {
        ColumnLayout {
            id: body
            spacing: 10
            function tr(key, arg) { return arg === undefined ? AppLocalizations.of.tr(key) : AppLocalizations.of.tr(key, arg) }
            SheetHandleBox { Layout.alignment: Qt.AlignHCenter; topMargin: 8 }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.leftMargin: 20
                Layout.rightMargin: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: body.tr("discoverSourcesToSearchTitle")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        color: AppColors.text
                    }
                    Label {
                        Layout.fillWidth: true
                        text: body.tr("discoverSourcesToSearchSubtitle")
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: AppColors.textSecondary
                    }
                }
                Button {
                    objectName: "pickerDone"
                    flat: true
                    text: body.tr("commonDone")
                    onClicked: sheet.close()
                }
            }
            TextField {
                objectName: "pickerFilter"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                placeholderText: body.tr("discoverSearchSourcesHint")
                text: sheet.model.filter
                onTextChanged: sheet.model.filter = text
            }

            BusyIndicator {
                visible: sheet.model.phase === "loading"
                running: visible
                Layout.alignment: Qt.AlignHCenter
                Layout.margins: 24
            }
            ColumnLayout {
                visible: sheet.model.phase === "error"
                Layout.alignment: Qt.AlignHCenter
                Layout.margins: 24
                Label { objectName: "pickerError"; text: body.tr("discoverCouldNotLoadSources"); color: AppColors.textSecondary }
                Button { text: body.tr("commonRetry"); Layout.alignment: Qt.AlignHCenter; onClicked: sheet.model.retry() }
            }
            Label {
                objectName: "pickerNoMatch"
                visible: sheet.model.noMatch
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                wrapMode: Text.Wrap
                color: AppColors.textMuted
                text: body.tr("discoverNoSourcesMatch", sheet.model.filter.trim())
            }
            Repeater {
                model: sheet.model.entries
                delegate: ItemDelegate {
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: 60
                    leftPadding: 20
                    rightPadding: 12
                    background: Rectangle { color: parent.down ? AppColors.surfaceRaised : "transparent" }
                    onClicked: sheet.model.toggle(modelData.host)
                    contentItem: RowLayout {
                        spacing: 12
                        SourceFavicon { faviconUrl: modelData.faviconUrl; name: modelData.name; size: 32 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                spacing: 8
                                Layout.fillWidth: true
                                Label {
                                    Layout.maximumWidth: implicitWidth
                                    Layout.fillWidth: true
                                    text: modelData.name
                                    elide: Text.ElideRight
                                    color: AppColors.text
                                    font.family: AppTheme.sansFamily
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                }
                                Label {
                                    readonly property color tint: modelData.unsupported || !modelData.top ? AppColors.textMuted : AppColors.accent
                                    visible: modelData.unsupported || modelData.top || modelData.custom
                                    text: modelData.unsupported ? body.tr("discoverBadgeNoSearch")
                                          : modelData.top ? body.tr("discoverBadgeTop") : body.tr("discoverBadgeCustom")
                                    color: tint
                                    font.pixelSize: 10
                                    font.weight: Font.Bold
                                    leftPadding: 6; rightPadding: 6; topPadding: 2; bottomPadding: 2
                                    background: Rectangle { radius: 4; color: Qt.rgba(parent.tint.r, parent.tint.g, parent.tint.b, 0.14) }
                                }
                                Item { Layout.fillWidth: true }
                            }
                            Label {
                                text: modelData.host
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                                font.family: AppTheme.monoFamily
                                font.pixelSize: 12
                                color: AppColors.textMuted
                            }
                        }
                        AppIcon {
                            name: modelData.favorite ? "star" : "star_border"
                            size: 24
                            color: modelData.favorite ? AppColors.accent : AppColors.textMuted
                        }
                    }
                }
            }
            ItemDelegate {
                objectName: "pickerAddCustom"
                visible: sheet.model.phase === "data"
                Layout.fillWidth: true
                implicitHeight: 60
                leftPadding: 20
                background: Rectangle { color: parent.down ? AppColors.surfaceRaised : "transparent" }
                onClicked: sheet.addCustomSourceRequested()
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        width: 32; height: 32; radius: 6
                        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                        AppIcon { anchors.centerIn: parent; name: "add"; size: 20; color: AppColors.accent }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: body.tr("discoverAddCustomSourceTitle")
                        color: AppColors.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 15
                    }
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }
}
