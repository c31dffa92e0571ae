import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Books
import Velmora.Library

// One book of the Books tab's list: cover with its format badge and ribbon, title, author and last read,
// sections and percent read with the progress bar. A tap or a press and hold (or a secondary click) is the
// screen's to act on.
Rectangle {
    id: row
    property var book: ({})
    // The shelf's side margin: the row's content starts 20 px inside it.
    property real gutter: 24
    property bool selecting: false
    signal tapped()
    signal longPressed()

    component Cover: NovelCoverImage {
        property var book: ({})
        coverUrl: book.coverUrl || ""
        localPath: book.coverPath || ""
        title: book.title || ""
        author: book.author || ""
        cacheWidth: 300
    }

    component Bar: Rectangle {
        property real value: 0
        property real thickness: 3
        visible: value > 0
        height: thickness
        radius: thickness
        color: Qt.rgba(1, 1, 1, 0.14)
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, parent.value))
            height: parent.height
            radius: parent.radius
            color: AppColors.accent
        }
    }

        height: 102
        color: book.selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12) : "transparent"
        // The row keeps 20 px at its sides inside the shelf's gutter, so its text starts where the hairline
        // between rows does (86 in from the shelf's edge).
        RowLayout {
            anchors { fill: parent; leftMargin: row.gutter + 20; rightMargin: row.gutter + 20; topMargin: 12; bottomMargin: 12 }
            spacing: 14
            SelectionTick {
                visible: row.selecting
                diameter: 20
                selected: !!row.book.selected
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 27 - 12
                Layout.rightMargin: 12 - 14
            }
            Item {
                Layout.preferredWidth: 52
                Layout.preferredHeight: 78
                Rectangle {
                    id: listCoverFrame
                    anchors.fill: parent
                    radius: 4
                    clip: true
                    color: AppColors.surface
                    CoverZoomSource {
                        anchors.fill: parent
                        tag: CoverZoom.book(row.book.key || "")
                        Cover { anchors.fill: parent; radius: listCoverFrame.radius; book: row.book }
                    }
                    FormatBadge { x: 4; y: 4; text: row.book.badge || ""; headphones: !!row.book.headphones }
                }
                CoverRibbonSlot {
                    ribbonWidth: 13
                    inset: 5
                    rightSide: true
                    itemKey: row.book.key || ""
                    status: LibraryShelfSwitches.showRibbons ? (row.book.status || "") : ""
                }
            }
            // Title, author line and sections line spread over the column: the title at the top, the sections
            // (and the bar 5 under them) at the bottom, the author line midway.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: ComponentRules.listRowContentHeight(1)
                Layout.alignment: Qt.AlignTop
                spacing: 0
                Text {
                    objectName: "bookListTitle"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: row.book.title || ""
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 15
                    color: AppColors.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Item { Layout.fillHeight: true }
                RowLayout {
                    objectName: "bookListAuthorLine"
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: row.book.author ? row.book.author : AppLocalizations.of.tr("booksUnknownAuthor")
                        color: AppColors.textSecondary
                        font.pixelSize: 11
                        elide: Text.ElideRight
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: text.length > 0
                        text: row.book.lastRead || ""
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 9
                        color: AppColors.textMuted
                    }
                }
                Item { Layout.fillHeight: true }
                RowLayout {
                    objectName: "bookListSectionsLine"
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: AppLocalizations.of.tr("settingsStorageSectionCount", row.book.sections || 0)
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 9
                        color: AppColors.textMuted
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: (row.book.progress || 0) > 0
                        text: AppLocalizations.of.tr("booksCardPercentRead", row.book.percent || 0)
                        font.pixelSize: 10
                        color: AppColors.accentInk
                    }
                }
                Bar {
                    objectName: "bookListBar"
                    Layout.fillWidth: true
                    Layout.topMargin: visible ? 5 : 0
                    thickness: 2.5
                    value: row.book.progress || 0
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton)
                    row.longPressed()
                else
                    row.tapped()
            }
            onPressAndHold: row.longPressed()
        }
}
