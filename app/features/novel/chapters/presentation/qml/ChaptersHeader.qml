import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// The chapters header: the title with the chapter total, the order and check-for-updates chips, and the
// update status line.
Item {
    id: header
    property var model
    property var snackBar
    implicitHeight: column.implicitHeight + 16
    height: implicitHeight

    Column {
        id: column
        width: Math.min(760, parent.width - 40)
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        spacing: 4

        Row {
            spacing: 8
            height: 40
            Text {
                textFormat: Text.PlainText
                objectName: "chaptersTitle"
                text: AppLocalizations.of.tr("downloadsStatChapters")
                font.family: AppTheme.serifFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: AppColors.text
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                objectName: "chaptersTotal"
                visible: header.model.chapterCount > 0
                text: "· " + header.model.chapterCount
                font.family: AppTheme.monoFamily
                font.pixelSize: 14
                color: AppColors.textSecondary
                anchors.verticalCenter: parent.verticalCenter
            }
            HeaderIconChip {
                objectName: "chapterSortButton"
                visible: header.model.showSortButton
                iconName: "sort"
                flipIcon: !header.model.descending
                label: AppLocalizations.of.tr(header.model.descending ? "libraryChapterSortNewestFirst" : "libraryChapterSortOldestFirst")
                anchors.verticalCenter: parent.verticalCenter
                onTapped: {
                    header.model.toggleSort()
                    header.snackBar.hide()
                    header.snackBar.show(AppLocalizations.of.tr(header.model.descending ? "libraryChapterSortNewestFirst"
                                                                                        : "libraryChapterSortOldestFirst"), 1400)
                }
            }
            HeaderIconChip {
                objectName: "checkUpdatesButton"
                visible: header.model.showCheckButton
                iconName: "refresh"
                busy: header.model.checking
                label: AppLocalizations.of.tr("libraryCheckForUpdates")
                anchors.verticalCenter: parent.verticalCenter
                onTapped: header.model.checkForUpdates()
            }
        }

        Item {
            objectName: "updateStatusLine"
            visible: header.model.statusText !== ""
            width: parent.width
            height: visible ? 20 : 0
            Row {
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                readonly property color tint: header.model.statusStale ? AppColors.accent : AppColors.textSecondary
                AppIcon { name: header.model.statusIcon; size: 13; color: parent.tint; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    objectName: "updateStatusText"
                    text: header.model.statusText
                    font: AppTheme.font(AppTheme.sansFamily, 11.5, header.model.statusStale ? 600 : 400)
                    color: parent.tint
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            TapHandler {
                enabled: header.model.statusTappable && !header.model.checking
                onTapped: header.model.checkForUpdates()
            }
            HoverHandler { enabled: header.model.statusTappable; cursorShape: Qt.PointingHandCursor }
        }
    }

    component HeaderIconChip: AbstractButton {
        id: chip
        property string iconName
        property string label
        property bool flipIcon: false
        property bool busy: false
        signal tapped()
        implicitWidth: 32
        implicitHeight: 32
        enabled: !busy
        hoverEnabled: true
        Accessible.name: label
        ToolTip.visible: hovered && label !== ""
        ToolTip.text: ComponentRules.plainForAutoText(label)
        background: Rectangle {
            radius: 16
            color: chip.hovered ? AppColors.surfaceRaised : "transparent"
            border.color: AppColors.hairline
            border.width: 1
        }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                visible: !chip.busy
                name: chip.iconName
                size: 18
                color: AppColors.textSecondary
                transform: Scale { origin.y: 9; yScale: chip.flipIcon ? -1 : 1 }
            }
            StyledBusyIndicator {
                anchors.centerIn: parent
                visible: chip.busy
                running: chip.busy
                width: 14
                height: 14
                padding: 0
            }
        }
        onClicked: tapped()
    }
}
