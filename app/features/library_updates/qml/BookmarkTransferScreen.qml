import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.LibraryUpdates

// Copy bookmarks from another source of the open novel: each planned bookmark with the chapter it lands on,
// ticked or not, moved a chapter at a time; the ticked ones are copied. `finished(count)` is -1 when the page
// was left without copying.
Popup {
    id: page
    objectName: "bookmarkTransferScreen"
    property string targetKey
    property var sources: []
    property int result: -1
    signal finished(int count)
    parent: Overlay.overlay
    x: 0
    // Below the window's caption strip, which stays above every page.
    y: UiSwitches.windowTopInset
    width: parent ? parent.width : 800
    height: parent ? parent.height - y : 600
    modal: true
    // A page, not a dialog: nothing dims the caption strip above it.
    dim: false
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: AppColors.background }
    onClosed: finished(result)

    BookmarkTransferModel {
        id: model
        objectName: "transferModel"
        targetKey: page.targetKey
        sources: page.sources
        onCopied: count => { page.result = count; page.close() }
        onCopyFailed: message => AppNotices.showText(message)
    }

    contentItem: ColumnLayout {
        spacing: 0
        // App bar.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            ToolButton {
                id: back
                objectName: "transferBack"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "arrow_back"; size: 22; color: AppColors.text }
                onClicked: page.close()
            }
            Text {
                textFormat: Text.PlainText
                anchors.left: back.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("bookmarkTransferTitle")
                font.family: AppTheme.sansFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: AppColors.text
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            StyledBusyIndicator {
                anchors.centerIn: parent
                visible: model.state === "loading"
                running: visible
            }
            Text {
                textFormat: Text.PlainText
                objectName: "transferMessage"
                visible: model.state === "failed" || model.state === "noChapters"
                anchors.fill: parent
                anchors.margins: 32
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.4)
                color: AppColors.textSecondary
                text: model.state === "failed" ? AppLocalizations.of.tr("commonErrorWithDetail", model.error)
                                               : AppLocalizations.of.tr("bookmarkTransferNoChapters")
            }
            ListView {
                id: list
                objectName: "transferRows"
                visible: model.state === "ready"
                // Lines stay readable on a wide window.
                width: Math.min(parent.width, 760)
                height: parent.height
                anchors.horizontalCenter: parent.horizontalCenter
                clip: true
                model: model.rows
                header: Column {
                    width: list.width
                    spacing: 12
                    topPadding: 8
                    bottomPadding: 4
                    Flow {
                        visible: page.sources.length > 1
                        x: 20
                        width: parent.width - 40
                        spacing: 8
                        Repeater {
                            model: page.sources
                            delegate: Rectangle {
                                id: chip
                                required property var modelData
                                required property int index
                                readonly property bool selected: index === model.chosen
                                objectName: "sourceChip_" + index
                                height: 32
                                width: chipText.implicitWidth + 28
                                radius: 16
                                color: selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16)
                                                : "transparent"
                                border.width: 1
                                border.color: selected ? AppColors.accent : AppColors.border
                                Text {
                                    textFormat: Text.PlainText
                                    id: chipText
                                    anchors.centerIn: parent
                                    text: chip.modelData.label
                                    font.pixelSize: 13
                                    font.weight: chip.selected ? Font.DemiBold : Font.Normal
                                    color: chip.selected ? AppColors.accentText : AppColors.text
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: model.choose(chip.index)
                                }
                            }
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        x: 20
                        width: parent.width - 40
                        wrapMode: Text.WordWrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.4)
                        color: AppColors.textSecondary
                        font.pixelSize: 14
                        text: AppLocalizations.of.tr("bookmarkTransferIntro",
                                                     page.sources.length > model.chosen ? page.sources[model.chosen].label : "")
                    }
                    Row {
                        x: 20
                        spacing: 4
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: AppLocalizations.of.tr("bookmarkTransferShiftAll")
                            color: AppColors.text
                            font.pixelSize: 14
                            rightPadding: 8
                        }
                        ToolButton {
                            objectName: "shiftAllEarlier"
                            contentItem: AppIcon { name: "remove"; size: 20; color: AppColors.text }
                            ToolTip.visible: hovered
                            ToolTip.text: AppLocalizations.of.tr("bookmarkTransferEarlier")
                            onClicked: model.shiftAll(-1)
                        }
                        ToolButton {
                            objectName: "shiftAllLater"
                            contentItem: AppIcon { name: "add"; size: 20; color: AppColors.text }
                            ToolTip.visible: hovered
                            ToolTip.text: AppLocalizations.of.tr("bookmarkTransferLater")
                            onClicked: model.shiftAll(1)
                        }
                    }
                    Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
                }
                delegate: Item {
                    id: tile
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    height: tileRow.implicitHeight + 16
                    opacity: modelData.ticked ? 1 : 0.5
                    RowLayout {
                        id: tileRow
                        x: 8
                        y: 8
                        width: parent.width - 24
                        spacing: 8
                        CheckBox {
                            objectName: "tick_" + tile.index
                            checked: tile.modelData.ticked
                            onToggled: model.toggle(tile.index, checked)
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: tile.modelData.sourceText
                                font: AppTheme.font(AppTheme.sansFamily, 12.5)
                                color: AppColors.textMuted
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Row {
                                width: parent.width
                                spacing: 4
                                AppIcon { name: "subdirectory_arrow_right"; size: 14; color: AppColors.textSecondary }
                                Text {
                                    textFormat: Text.PlainText
                                    width: parent.width - 18
                                    text: tile.modelData.targetTitle
                                    font.pixelSize: 14
                                    color: AppColors.text
                                    wrapMode: Text.WordWrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: tile.modelData.guessed
                                text: AppLocalizations.of.tr("bookmarkTransferGuessed")
                                font.pixelSize: 12
                                color: AppColors.accentText
                            }
                        }
                        ToolButton {
                            enabled: tile.modelData.ticked
                            contentItem: AppIcon { name: "remove"; size: 18; color: AppColors.text }
                            ToolTip.visible: hovered
                            ToolTip.text: AppLocalizations.of.tr("bookmarkTransferEarlier")
                            onClicked: model.move(tile.index, -1)
                        }
                        ToolButton {
                            enabled: tile.modelData.ticked
                            contentItem: AppIcon { name: "add"; size: 18; color: AppColors.text }
                            ToolTip.visible: hovered
                            ToolTip.text: AppLocalizations.of.tr("bookmarkTransferLater")
                            onClicked: model.move(tile.index, 1)
                        }
                    }
                }
            }
        }

        // Bottom bar, with a plan only.
        Item {
            visible: model.state === "ready"
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 68 : 0
            Rectangle { width: parent.width; height: 1; color: AppColors.hairline }
            AccentButton {
                objectName: "copyBookmarks"
                width: Math.min(parent.width, 760) - 28
                height: parent.height - 28
                topInset: 0; bottomInset: 0 // the fill takes the whole height given
                anchors.centerIn: parent
                enabled: !model.copying && model.tickedCount > 0
                text: AppLocalizations.of.tr("bookmarkTransferAction", model.tickedCount)
                onClicked: model.copy()
            }
        }
    }
}
