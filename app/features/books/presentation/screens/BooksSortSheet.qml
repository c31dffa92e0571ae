import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Books
import Velmora.Library

// The Books shelf's sort and filter sheet. It edits a working copy of the sort key, the hidden reading statuses,
// the two shelf switches and the format filter; only its button (or "Arrange shelf") hands the copy to the
// controller, dismissing it changes nothing. `arrangeRequested` follows an apply that asked for the arrange screen.
Popup {
    id: sheet
    required property BooksTabController controller
    property string sort
    property var formats: []
    property var hidden: []
    property bool showRibbons: true
    property bool keepCurrentOnShelf: false
    // The library's shelf kind, offered only while the shelf is shown inside the library ("" otherwise).
    property string kind
    // Set by the shelf inside the library.
    property bool inLibrary: false
    // After an apply: the kind the arrange screen's close stores.
    property string pendingKind
    signal arrangeRequested()
    readonly property bool showFormats: controller.filters.facets.length > 1
    readonly property var sortKeys: [
        { key: "lastRead", icon: "history", label: AppLocalizations.of.tr("librarySortLastRead") },
        { key: "dateAdded", icon: "calendar_today", label: AppLocalizations.of.tr("librarySortDateAdded") },
        { key: "titleAZ", icon: "sort_by_alpha", label: AppLocalizations.of.tr("librarySortTitleAZ") },
        { key: "format", icon: "description", label: AppLocalizations.of.tr("booksFilterFormat"), formatsOnly: true },
        { key: "custom", icon: "drag_indicator", label: AppLocalizations.of.tr("librarySortCustom") }
    ]

    function openWithCurrent() {
        sort = controller.filters.sortKey
        formats = controller.filters.formats.slice()
        hidden = controller.filters.hiddenStatuses.slice()
        showRibbons = LibraryShelfSwitches.showRibbons
        keepCurrentOnShelf = LibraryShelfSwitches.keepCurrentOnShelf
        kind = inLibrary ? LibraryShelfKind.kind : ""
        // Each opening starts at the top, not where the last one was left.
        sheetScroll.contentY = 0
        open()
    }
    function apply(arrange) {
        controller.filters.applySortSheet(sort, formats, hidden, { showRibbons: showRibbons, keepCurrentOnShelf: keepCurrentOnShelf })
        close()
        // The kind comes last: a new kind leaves the Books shelf, so with arranging asked for it waits for the
        // arrange screen to close.
        if (arrange) {
            pendingKind = kind
            arrangeRequested()
        } else if (kind.length > 0) {
            LibraryShelfKind.selectId(kind)
        }
    }
    function arrangeClosed() {
        const chosen = pendingKind
        pendingKind = ""
        if (chosen.length > 0)
            LibraryShelfKind.selectId(chosen)
    }
    function toggled(list, value) {
        const copy = list.slice()
        const at = copy.indexOf(value)
        if (at >= 0)
            copy.splice(at, 1)
        else
            copy.push(value)
        return copy
    }

    modal: true
    dim: true
    parent: Overlay.overlay
    // The centred sheet dialog every sheet is here, on the page's background: 72 % of the window high with
    // several formats on the shelf, else 62 %, nothing to drag.
    readonly property real roomHeight: parent ? Math.max(0, parent.height - UiSwitches.windowTopInset) : 0
    width: ComponentRules.sheetDialogMaxWidth(parent ? parent.width : 420, -1)
    height: Math.min(ComponentRules.sheetDialogMaxHeight(roomHeight, true), Math.round(roomHeight * (showFormats ? 0.72 : 0.62)))
    x: ((parent ? parent.width : width) - width) / 2
    y: UiSwitches.windowTopInset + (roomHeight - height) / 2
    padding: 0
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 138 / 255) }
    background: Rectangle { objectName: "booksSortSheetFill"; color: AppColors.background; radius: 16 }

    contentItem: ColumnLayout {
        spacing: 0
        Flickable {
            id: sheetScroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentHeight: body.implicitHeight + 24
            clip: true
            Column {
                id: body
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    visible: sheet.kind.length > 0
                    bottomPadding: 6
                    text: AppLocalizations.of.tr("libraryShelfKindTitle")
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 9
                    color: AppColors.textMuted
                }
                ShelfKindChips {
                    objectName: "booksSortKindChips"
                    visible: sheet.kind.length > 0
                    kind: sheet.kind
                    bottomPadding: 8
                    onChanged: kind => sheet.kind = kind
                }
                Text {
                    objectName: "booksSortTitle"
                    textFormat: Text.PlainText
                    text: AppLocalizations.of.tr("librarySortTitle")
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 18
                    color: AppColors.text
                    bottomPadding: 8
                }
                Repeater {
                    model: sheet.sortKeys.filter(k => !k.formatsOnly || sheet.showFormats)
                    delegate: Rectangle {
                        required property var modelData
                        width: body.width
                        height: 44
                        color: "transparent"
                        RowLayout {
                            anchors.fill: parent
                            spacing: 12
                            AppIcon { name: modelData.icon; size: 20; color: AppColors.textSecondary }
                            Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.label; color: AppColors.text }
                            AppIcon { visible: sheet.sort === modelData.key; name: "check"; size: 20; color: AppColors.accent }
                        }
                        MouseArea { anchors.fill: parent; onClicked: sheet.sort = modelData.key }
                    }
                }
                // The custom order is arranged by hand: the sheet closes with its choices applied, then the
                // arrange screen opens.
                ShelfArrangeRow {
                    objectName: "booksSortArrangeRow"
                    visible: sheet.sort === "custom"
                    width: body.width
                    height: visible ? 44 : 0
                    onTapped: sheet.apply(true)
                }
                RowLayout {
                    width: body.width
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        topPadding: 14
                        bottomPadding: 6
                        text: AppLocalizations.of.tr("libraryStatusFilterTitle")
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 9
                        color: AppColors.textMuted
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: sheet.hidden.length > 0
                        text: AppLocalizations.of.tr("libraryFilterClear")
                        color: AppColors.accentInk
                        MouseArea { anchors.fill: parent; onClicked: sheet.hidden = [] }
                    }
                }
                ReadingStatusFilterChips {
                    width: body.width
                    hidden: sheet.hidden
                    onToggled: id => sheet.hidden = sheet.toggled(sheet.hidden, id)
                }
                component SwitchRow: RowLayout {
                    id: switchRow
                    property string icon
                    property string label
                    property bool checked
                    signal toggled(bool on)
                    width: body.width
                    height: 48
                    spacing: 12
                    AppIcon { name: switchRow.icon; size: 20; color: AppColors.textSecondary }
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: switchRow.label; color: AppColors.text; elide: Text.ElideRight }
                    AppSwitch {
                        checked: switchRow.checked
                        onToggled: switchRow.toggled(checked)
                        Accessible.name: switchRow.label
                    }
                }
                Item { width: 1; height: 8 }
                SwitchRow {
                    objectName: "booksSortRibbons"
                    icon: "bookmark"
                    label: AppLocalizations.of.tr("libraryShowRibbons")
                    checked: sheet.showRibbons
                    onToggled: on => sheet.showRibbons = on
                }
                SwitchRow {
                    objectName: "booksSortKeepCurrent"
                    icon: "grid_view"
                    label: AppLocalizations.of.tr("libraryKeepCurrentOnShelf")
                    checked: sheet.keepCurrentOnShelf
                    onToggled: on => sheet.keepCurrentOnShelf = on
                }
                Column {
                    visible: sheet.showFormats
                    width: body.width
                    RowLayout {
                        width: body.width
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            topPadding: 14
                            bottomPadding: 6
                            text: AppLocalizations.of.tr("booksFilterFormat")
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 9
                            color: AppColors.textMuted
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: sheet.formats.length > 0
                            text: AppLocalizations.of.tr("libraryFilterClear")
                            color: AppColors.accentInk
                            MouseArea { anchors.fill: parent; onClicked: sheet.formats = [] }
                        }
                    }
                    Repeater {
                        model: [{ format: "", label: AppLocalizations.of.tr("booksFilterAllFormats"),
                                  count: sheet.controller.filters.facets.reduce((n, f) => n + f.count, 0) }]
                               .concat(sheet.controller.filters.facets)
                        delegate: Rectangle {
                            required property var modelData
                            readonly property bool selected: modelData.format === "" ? sheet.formats.length === 0
                                                                                     : sheet.formats.indexOf(modelData.format) >= 0
                            width: body.width
                            height: 44
                            color: "transparent"
                            RowLayout {
                                anchors.fill: parent
                                spacing: 12
                                Rectangle {
                                    width: 28; height: 28; radius: 6
                                    color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                                    AppIcon { anchors.centerIn: parent; name: modelData.format === "" ? "menu_book" : modelData.icon; size: 16; color: AppColors.accent }
                                }
                                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.label; elide: Text.ElideRight; color: AppColors.text }
                                // The count sits closer to its check box than the row's other parts do.
                                Row {
                                    spacing: 10
                                    Text {
                                        objectName: "booksFormatRowCount_" + modelData.format
                                        anchors.verticalCenter: parent.verticalCenter
                                        textFormat: Text.PlainText; text: modelData.count; font.family: AppTheme.monoFamily; font.pixelSize: 11; color: AppColors.textMuted
                                    }
                                    AppIcon {
                                        objectName: "booksFormatRowCheck_" + modelData.format
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: selected ? "check_box" : "check_box_outline_blank"
                                        size: 20
                                        color: selected ? AppColors.accent : AppColors.textMuted
                                    }
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: sheet.formats = modelData.format === "" ? [] : sheet.toggled(sheet.formats, modelData.format)
                            }
                        }
                    }
                }
            }
        }
        AccentButton {
            font.capitalization: Font.MixedCase
            objectName: "booksSortSheetApply"
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.minimumHeight: 46
            topInset: 0; bottomInset: 0 // the fill takes the whole height given
            highlighted: true
            text: sheet.controller.filters.sortSheetButtonLabel(sheet.formats, sheet.hidden)
            onClicked: sheet.apply(false)
        }
    }
}
