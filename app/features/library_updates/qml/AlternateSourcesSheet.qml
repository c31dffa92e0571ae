import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.LibraryUpdates

// The other sources of the open novel: each with its chapter count (marked ~ when the service says it may be
// out of date) and what it has beyond this novel; a tap reads on that source, after a question when it is
// not in the library yet.
Item {
    id: sheet
    readonly property var args: AlternateSourcesSheets.pending || ({})
    readonly property var win: Window.window
    width: parent ? parent.width : 420
    // The dialog gives the sheet its height (60 % of the window, see AlternateSourcesSheets); the list scrolls.
    implicitHeight: 600

    AlternateSourcesModel {
        id: model
        objectName: "alternatesModel"
        title: sheet.args.title || ""
        fromHost: sheet.args.fromHost || ""
        chapterCount: sheet.args.chapterCount || 0
        lastIndex: sheet.args.lastIndex === undefined ? -1 : sheet.args.lastIndex
        novelKey: sheet.args.novelKey || ""
        onSwitched: key => {
            const popup = Sheets.popupOf(sheet)
            if (popup)
                popup.close()
            Navigation.back()
            Navigation.push("/novel/" + encodeURIComponent(key))
        }
        onSwitchFailed: AppNotices.showText(AppLocalizations.of.tr("altSwitchFailed"))
    }

    Column {
        id: top
        width: parent.width
        topPadding: 10
        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
        Item {
            width: parent.width
            height: 44
            Text {
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("altSourcesSectionLabel").toUpperCase()
                font.family: AppTheme.monoFamily
                font.pixelSize: 11
                font.letterSpacing: AppTheme.tracking(1.2, text)
                color: AppColors.textMuted
            }
            StyledBusyIndicator {
                objectName: "refreshingIndicator"
                visible: model.refreshing
                running: visible
                width: 16
                height: 16
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
            }
            ToolButton {
                objectName: "refreshCounts"
                visible: model.canRefresh
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "refresh"; size: 20; color: AppColors.text }
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.of.tr("altSourcesRefresh")
                onClicked: model.refresh()
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "loadError"
        visible: !model.hasAnswer && model.loadFailed
        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 32
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        text: AppLocalizations.of.tr("altSourcesLoadError")
        font.pixelSize: 13
        color: AppColors.textSecondary
    }
    StyledBusyIndicator {
        visible: !model.hasAnswer && !model.loadFailed
        running: visible
        anchors.centerIn: parent
    }

    ListView {
        id: list
        objectName: "alternatesList"
        visible: model.hasAnswer
        anchors.top: top.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: model.rows
        bottomMargin: 24
        header: Text {
            textFormat: Text.PlainText
            width: list.width
            leftPadding: 20
            rightPadding: 20
            bottomPadding: 8
            wrapMode: Text.WordWrap
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.4)
            font.pixelSize: 12
            color: AppColors.textSecondary
            text: AppLocalizations.of.tr("altSourcesSheetSubtitle")
                  + (model.anyStale ? " " + AppLocalizations.of.tr("altSourcesStaleNote") : "")
        }
        delegate: ItemDelegate {
            id: row
            required property var modelData
            objectName: "alternate_" + modelData.key
            width: ListView.view.width
            enabled: modelData.tappable
            opacity: modelData.broken ? 0.45 : 1
            leftPadding: 20
            rightPadding: 16
            topPadding: 10
            bottomPadding: 10
            onClicked: {
                if (model.inLibrary(modelData.key))
                    model.switchTo(modelData.key)
                else
                    confirm.ask(modelData)
            }
            contentItem: RowLayout {
                spacing: 12
                SourceFavicon {
                    Layout.alignment: Qt.AlignTop
                    faviconUrl: row.modelData.faviconUrl
                    name: row.modelData.label
                    size: 28
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 3
                    Row {
                        spacing: 8
                        width: parent.width
                        Text {
                            textFormat: Text.PlainText
                            width: Math.min(implicitWidth, parent.width - badge.width - 8)
                            text: row.modelData.label
                            font.pixelSize: 15
                            font.bold: true
                            color: AppColors.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Rectangle {
                            id: badge
                            readonly property string text: row.modelData.broken ? AppLocalizations.of.tr("altSourcesBrokenBadge")
                                                          : row.modelData.inLibrary ? AppLocalizations.of.tr("catalogInLibrary") : ""
                            readonly property color tone: row.modelData.broken ? AppColors.textMuted : AppColors.accent
                            visible: text !== ""
                            anchors.verticalCenter: parent.verticalCenter
                            radius: 4
                            color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
                            width: badgeText.implicitWidth + 10
                            height: badgeText.implicitHeight + 4
                            Text {
                                textFormat: Text.PlainText
                                id: badgeText
                                anchors.centerIn: parent
                                text: badge.text
                                font.pixelSize: 10
                                font.bold: true
                                color: badge.tone
                            }
                        }
                    }
                    Row {
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            text: row.modelData.countText
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 12
                            color: AppColors.textSecondary
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: text !== ""
                            text: row.modelData.surplusText
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 12
                            font.bold: true
                            color: AppColors.accentInk
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: text !== ""
                        width: parent.width
                        text: row.modelData.metaText
                        font.pixelSize: 12
                        color: AppColors.textMuted
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: text !== ""
                        width: parent.width
                        text: row.modelData.differingTitle
                        font.italic: true
                        font.pixelSize: 13
                        color: AppColors.textSecondary
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                StyledBusyIndicator {
                    visible: row.modelData.switching
                    running: visible
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                }
                AppIcon {
                    visible: row.modelData.tappable
                    name: "chevron_right"
                    size: 20
                    color: AppColors.textMuted
                }
            }
        }
    }

    // "Read on <source>?": the switch goes on only when "Add and open" was chosen.
    AppDialog {
        id: confirm
        objectName: "switchConfirm"
        property var alternate: null
        property bool chose: false
        function ask(alternate) {
            confirm.alternate = alternate
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: alternate ? AppLocalizations.of.tr("altSwitchConfirmTitle", alternate.label) : ""
        Column {
            spacing: 10
            width: Math.min(340, (confirm.parent ? confirm.parent.width : 400) - 80)
            Label {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("altSwitchConfirmBody")
            }
            Label {
                objectName: "switchOffset"
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.35)
                font.pixelSize: 13
                color: AppColors.textSecondary
                text: AppLocalizations.of.tr("altSwitchConfirmOffset")
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "switchCancel"
                flat: true
                // As the catalogue writes it, not in the control style's capitals.
                font.capitalization: Font.MixedCase
                text: AppLocalizations.of.tr("commonCancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            AccentButton {
                objectName: "switchConfirmAction"
                text: AppLocalizations.of.tr("altSwitchConfirmAction")
                onClicked: { confirm.chose = true; confirm.close() }
            }
        }
        onClosed: {
            if (chose && alternate)
                model.switchTo(alternate.key)
            chose = false
        }
    }
}
