import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Books

// The reading-status sheet for one book or for the selection: the five statuses and "No status", each with its
// hint and, for several books, how many of them have it. A pick goes to the controller, which stores it and
// offers undo; the status one book already has stores nothing.
Popup {
    id: sheet
    required property BooksTabController controller
    property var keys: []
    property string current: ""
    property bool bulk: false
    property var counts: ({})

    // One book: its current status is marked. Several: the counts per status.
    function openFor(bookKeys, currentStatus, forSelection) {
        keys = bookKeys
        current = currentStatus || ""
        bulk = forSelection
        counts = forSelection ? controller.statusCounts(bookKeys) : ({})
        open()
    }
    // One book known by its page (it need not be on the shelf as filtered): its shown title names it.
    property string bookTitle: ""
    function openForBook(key, currentStatus, title) {
        bookTitle = title
        openFor([key], currentStatus, false)
    }
    onClosed: bookTitle = ""
    function choose(id) {
        const status = id === "none" ? "" : id
        const chosen = keys
        const title = bookTitle
        const was = current
        close()
        if (bulk)
            controller.setSelectedStatus(status)
        else if (title !== "")
            controller.setBookStatusWithUndo(chosen[0], was, title, status)
        else
            controller.setStatusWithUndo(chosen, status)
    }

    modal: true
    dim: true
    parent: Overlay.overlay
    width: Math.min(parent ? parent.width : 420, 520)
    height: Math.min(column.implicitHeight + 24, parent ? parent.height * 0.9 : 700)
    x: ((parent ? parent.width : width) - width) / 2
    y: (parent ? parent.height : height) - height
    padding: 0
    background: Rectangle {
        color: AppColors.surfaceRaised
        radius: 24
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 24; color: parent.color }
    }

    contentItem: Flickable {
        contentHeight: column.implicitHeight
        clip: true
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
            SheetHandleBox { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 8 }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 8
                text: sheet.bulk ? AppLocalizations.of.tr("readingStatusBulkTitle", sheet.keys.length)
                                 : AppLocalizations.of.tr("readingStatusTitle")
                font.family: AppTheme.serifFamily
                font.pixelSize: 22
                color: AppColors.text
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 8
                text: sheet.bulk ? AppLocalizations.of.tr("readingStatusBulkSubtitle")
                                 : AppLocalizations.of.tr("readingStatusSheetSubtitle")
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AppColors.textSecondary
            }
            Repeater {
                model: sheet.controller.statusOptions
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    readonly property string id: modelData.id
                    readonly property bool isCurrent: !sheet.bulk && (sheet.current === "" ? id === "none" : sheet.current === id)
                    readonly property int count: sheet.bulk ? (sheet.counts[id === "none" ? "" : id] || 0) : 0
                    objectName: "bookStatus_" + id
                    Layout.fillWidth: true
                    implicitHeight: 60
                    color: hover.hovered ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.05) : "transparent"
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        spacing: 14
                        Rectangle { width: 12; height: 12; radius: 6; color: row.modelData.colour }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text { textFormat: Text.PlainText; text: row.modelData.label; font.pixelSize: 15; color: AppColors.text }
                            Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: row.modelData.hint; elide: Text.ElideRight; font.pixelSize: 12; color: AppColors.textMuted }
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: row.count > 0
                            text: row.count
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 12
                            color: AppColors.textSecondary
                        }
                        AppIcon { visible: row.isCurrent; name: "check"; size: 20; color: AppColors.accent }
                    }
                    HoverHandler { id: hover }
                    TapHandler { onTapped: sheet.choose(row.id) }
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }
}
