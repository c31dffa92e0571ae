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
    // Opens at 70 % of the window's height (dragged between 40 % and 92 % on a phone).
    dragSizes: ({ initial: 0.7, min: 0.4, max: 0.92 })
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
                        textFormat: Text.PlainText
                        text: body.tr("discoverSourcesToSearchTitle")
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        color: AppColors.text
                    }
                    Label {
                        textFormat: Text.PlainText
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
                    contentItem: Label {
                        textFormat: Text.PlainText
                        text: parent.text
                        color: AppColors.accentText
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: sheet.close()
                }
            }
            SourceSearchField {
                objectName: "pickerFilter"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                fillColor: AppColors.surfaceRaised
                text: sheet.model.filter
                onEdited: (value) => sheet.model.filter = value
            }

            // The rows scroll under the fixed title and filter: the dialog keeps its height.
            Flickable {
                objectName: "pickerList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: rows.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                ColumnLayout {
                    id: rows
                    width: parent.width
                    spacing: 10
                    StyledBusyIndicator {
                        visible: sheet.model.phase === "loading"
                        running: visible
                        Layout.alignment: Qt.AlignHCenter
                        Layout.margins: 24
                    }
                    ColumnLayout {
                        visible: sheet.model.phase === "error"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.margins: 24
                        Label { textFormat: Text.PlainText; objectName: "pickerError"; text: body.tr("discoverCouldNotLoadSources"); color: AppColors.textSecondary }
                        Button { font.capitalization: Font.MixedCase; text: body.tr("commonRetry"); Layout.alignment: Qt.AlignHCenter; onClicked: sheet.model.retry() }
                    }
                    Label {
                        textFormat: Text.PlainText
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
                                    // The name takes what it needs, the badge follows it; only a name too long for
                                    // the row is cut.
                                    Item {
                                        Layout.fillWidth: true
                                        implicitHeight: nameLabel.implicitHeight
                                        Label {
                                            textFormat: Text.PlainText
                                            id: nameLabel
                                            width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 8 : 0))
                                            text: modelData.name
                                            elide: Text.ElideRight
                                            color: AppColors.text
                                            font.family: AppTheme.sansFamily
                                            font.pixelSize: 15
                                            font.weight: Font.DemiBold
                                        }
                                        Label {
                                            textFormat: Text.PlainText
                                            id: badge
                                            readonly property color tint: modelData.unsupported || !modelData.top ? AppColors.textMuted : AppColors.accent
                                            x: nameLabel.width + 8
                                            anchors.verticalCenter: nameLabel.verticalCenter
                                            visible: modelData.unsupported || modelData.top || modelData.custom
                                            text: modelData.unsupported ? body.tr("discoverBadgeNoSearch")
                                                  : modelData.top ? body.tr("discoverBadgeTop") : body.tr("discoverBadgeCustom")
                                            color: tint
                                            font.pixelSize: 10
                                            font.weight: Font.Bold
                                            leftPadding: 6; rightPadding: 6; topPadding: 2; bottomPadding: 2
                                            background: Rectangle { radius: 4; color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.14) }
                                        }
                                    }
                                    Label {
                                        textFormat: Text.PlainText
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
                                textFormat: Text.PlainText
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
    }
}
