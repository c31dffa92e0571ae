import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Backup

// Which novels and imported books go into a manual backup: two tabs, everything ticked at first, the summary
// over both tabs, and "Back up selected", which starts the export with that choice.
ColumnLayout {
    id: content
    objectName: "backupSelectionSheet"
    width: parent ? parent.width : 480
    spacing: 8
    readonly property real rowHeight: 56
    readonly property real noteHeight: 52
    readonly property var list: sheet.tab === 0 ? sheet.novels : sheet.books
    // The list takes what is left of 85 % of the window once the title, the tabs and the footer are placed.
    readonly property real listRoom: Math.max(rowHeight * 2, (Window.height > 0 ? Window.height * 0.85 : 700) - 230)
    function close(value) { Sheets.close(content, value) }

    BackupSelectionSheetModel {
        id: sheet
        Component.onCompleted: load()
    }

    Item { implicitHeight: 6 }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        text: AppLocalizations.of.tr("backupChooseItemsTitle")
        color: AppColors.text
        font.family: AppTheme.serifFamily
        font.pixelSize: 22
        wrapMode: Text.Wrap
    }
    TabBar {
        id: tabs
        objectName: "selectionTabs"
        Layout.leftMargin: 12; Layout.rightMargin: 12; Layout.fillWidth: true
        currentIndex: sheet.tab
        onCurrentIndexChanged: sheet.tab = currentIndex
        Material.accent: AppColors.accent
        background: Rectangle { color: "transparent" }
        Repeater {
            model: [
                { key: "backupTabNovels", name: "selectionTabNovels", list: sheet.novels },
                { key: "backupTabBooks", name: "selectionTabBooks", list: sheet.books }
            ]
            delegate: TabButton {
                required property var modelData
                objectName: modelData.name
                text: AppLocalizations.of.tr(modelData.key) + (sheet.loaded ? " (" + modelData.list.count + ")" : "")
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                // As the catalogue writes it, not in the control style's capitals.
                font.capitalization: Font.MixedCase
            }
        }
    }

    StyledBusyIndicator {
        objectName: "selectionLoading"
        visible: !sheet.loaded
        running: visible
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24; Layout.bottomMargin: 24
        implicitWidth: 32; implicitHeight: 32
        Material.accent: AppColors.accent
    }

    Text {
        textFormat: Text.PlainText
        objectName: "selectionEmpty"
        visible: sheet.loaded && content.list.count === 0
        Layout.fillWidth: true
        Layout.topMargin: 32; Layout.bottomMargin: 32
        horizontalAlignment: Text.AlignHCenter
        text: AppLocalizations.of.tr(sheet.tab === 0 ? "backupEmptyLibrary" : "backupEmptyBooks")
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }

    ListView {
        id: rows
        objectName: "selectionList"
        visible: sheet.loaded && content.list.count > 0
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(content.listRoom, content.noteHeight + content.list.count * content.rowHeight)
        clip: true
        model: content.list
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        header: Text {
            textFormat: Text.PlainText
            width: rows.width
            height: content.noteHeight
            leftPadding: 20; rightPadding: 20
            verticalAlignment: Text.AlignVCenter
            text: AppLocalizations.of.tr(sheet.tab === 0 ? "backupChooseNovelsSubtitle" : "backupBooksTabNote")
            color: AppColors.textSecondary
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
        }
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string title
            required property int files
            required property string sizeText
            required property bool ticked
            objectName: "selectionRow"
            width: rows.width
            height: content.rowHeight
            leftPadding: 8; rightPadding: 20
            onClicked: content.list.toggle(index)
            contentItem: RowLayout {
                spacing: 4
                CheckBox {
                    checked: row.ticked
                    Material.accent: AppColors.accent
                    onToggled: content.list.toggle(row.index)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: row.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppColors.text
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 14
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: row.files < 1
                              ? AppLocalizations.of.tr(sheet.tab === 0 ? "backupNoChaptersDownloaded" : "backupNoBookContent")
                              : AppLocalizations.of.tr(sheet.tab === 0 ? "backupChapterCount" : "backupBookSectionCount", row.files, row.sizeText)
                        color: AppColors.textSecondary
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 12
                    }
                }
            }
        }
    }

    // The footer comes only once both lists are in.
    Rectangle {
        visible: sheet.loaded
        Layout.fillWidth: true
        implicitHeight: 1
        color: AppColors.hairline
    }
    RowLayout {
        visible: sheet.loaded
        Layout.leftMargin: 20; Layout.rightMargin: 12; Layout.fillWidth: true
        Text {
            textFormat: Text.PlainText
            objectName: "selectionSummary"
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("backupSelectionSummary", sheet.selectedCount, sheet.selectedSize)
            color: AppColors.text
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        Button {
            objectName: "selectAll"
            flat: true
            font.capitalization: Font.MixedCase
            text: AppLocalizations.of.tr("backupSelectAll")
            Material.foreground: AppColors.accentInk
            onClicked: sheet.selectAll()
        }
        Button {
            objectName: "selectNone"
            flat: true
            font.capitalization: Font.MixedCase
            text: AppLocalizations.of.tr("backupSelectNone")
            Material.foreground: AppColors.accentInk
            onClicked: sheet.clear()
        }
    }
    BackupButton {
        objectName: "backUpSelected"
        visible: sheet.loaded
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.bottomMargin: 20
        enabled: sheet.selectedCount > 0
        text: AppLocalizations.of.tr("backupBackUpSelected")
        onClicked: if (sheet.confirm()) content.close(true)
    }
}
