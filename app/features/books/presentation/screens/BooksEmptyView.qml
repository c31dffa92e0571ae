import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.BookIntake

// The Books tab with nothing at all on the shelf: the counter, the title, an empty shelf drawn as three spines
// and a free slot, the description, "Add a book" (the import sheet) and "Browse free libraries" (the free
// sources). The column scrolls when the window is too short for it.
Flickable {
    id: emptyView
    // The screen's width and side margin, which the column keeps clear of.
    property real pageWidth: width
    property real gutter: 24
    contentWidth: width
    contentHeight: Math.max(height, emptyColumn.implicitHeight + 32)
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ColumnLayout {
        id: emptyColumn
        x: (parent.width - width) / 2
        y: Math.max(16, (parent.height - implicitHeight) / 2)
        width: Math.min(emptyView.pageWidth - 2 * emptyView.gutter, 420)
        spacing: 14
        Text {
            textFormat: Text.PlainText
            objectName: "booksEmptyCounter"
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("booksImportsEmpty")
            horizontalAlignment: Text.AlignHCenter
            font.family: AppTheme.monoFamily; font.pixelSize: 11; font.letterSpacing: AppTheme.tracking(1.2, text)
            color: AppColors.textMuted
        }
        Text {
            objectName: "booksEmptyTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.StyledText
            text: ComponentRules.plainForAutoText(AppLocalizations.of.tr("booksBringYourOwnLine1")) + "<br>"
                  + "<i><font color=\"" + AppColors.accent + "\">"
                  + ComponentRules.plainForAutoText(AppLocalizations.of.tr("booksBringYourOwnLine2")) + "</font></i>"
            font.family: AppTheme.serifFamily
            font.pixelSize: 30
            lineHeightMode: Text.FixedHeight
            lineHeight: AppTheme.lineStep(font, 1.05)
            wrapMode: Text.Wrap
            color: AppColors.text
        }
        // A shelf: three spines standing on its baseline and an empty slot waiting for the next book.
        Item {
            objectName: "booksEmptyShelf"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 200
            implicitHeight: 150
            Repeater {
                model: [{ x: 14, w: 38, h: 110 }, { x: 60, w: 32, h: 90 }, { x: 98, w: 42, h: 130 }]
                delegate: Item {
                    required property var modelData
                    clip: true
                    x: modelData.x
                    y: 149 - modelData.h
                    width: modelData.w
                    height: modelData.h
                    Rectangle {
                        anchors.fill: parent
                        anchors.bottomMargin: -4 // rounded at the top only: the bottom corners hide under the baseline
                        radius: 4
                        color: AppColors.surfaceRaised
                        border.width: 1
                        border.color: AppColors.border
                    }
                    Rectangle { width: parent.width * 0.5; height: 1; color: AppColors.border; x: (parent.width - width) / 2; y: 14 }
                    Rectangle { width: parent.width * 0.35; height: 1; color: AppColors.border; x: (parent.width - width) / 2; y: 20 }
                }
            }
            Rectangle {
                x: 148; y: 49; width: 38; height: 100
                radius: 4
                color: "transparent"
                border.width: 1
                border.color: AppColors.accent
                AppIcon { anchors.centerIn: parent; name: "add"; size: 18; color: AppColors.accent }
            }
            Rectangle { x: 0; y: 149; width: 200; height: 1; color: AppColors.border }
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("booksEmptyDescription") + " " + AppLocalizations.of.tr("booksEmptyDropHint")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppColors.textSecondary
        }
        // The import action: the import sheet.
        AbstractButton {
            objectName: "booksEmptyAdd"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            implicitWidth: emptyAddRow.implicitWidth + 36
            implicitHeight: 44
            onClicked: BookIntake.showImportSheet()
            background: Rectangle { radius: 12; color: AppColors.accent }
            contentItem: Item {
                Row {
                    id: emptyAddRow
                    anchors.centerIn: parent
                    spacing: 8
                    AppIcon { name: "folder_open"; size: 20; color: AppColors.onAccent; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppLocalizations.of.tr("booksAddBook")
                        font.pixelSize: 15
                        font.weight: Font.Medium
                        color: AppColors.onAccent
                    }
                }
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            Accessible.name: AppLocalizations.of.tr("booksAddBook")
        }
        // The browse-free action: the sheet of free public-domain sources.
        AbstractButton {
            objectName: "booksEmptyBrowseFree"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: freeRow.implicitWidth + 32
            implicitHeight: 38
            onClicked: BookIntake.showFreeSources(0)
            background: Rectangle { radius: height / 2; color: "transparent"; border.width: 1; border.color: AppColors.border }
            contentItem: Item {
                Row {
                    id: freeRow
                    anchors.centerIn: parent
                    spacing: 8
                    AppIcon { name: "public"; size: 18; color: AppColors.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppLocalizations.of.tr("booksBrowseFreeBraries")
                        font.pixelSize: 14
                        color: AppColors.text
                    }
                }
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            Accessible.name: AppLocalizations.of.tr("booksBrowseFreeBraries")
        }
    }
}
