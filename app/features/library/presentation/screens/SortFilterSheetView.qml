import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Library

// The sort and filter sheet over its working copy (`sheet`). Every control changes only the copy; the bottom
// button (or the arrange row) hands it back, and closing the popup any other way discards it.
Popup {
    id: popup
    property SortFilterSheetModel sheet: null
    modal: true
    // Centred below the window's caption strip, as the adaptive sheet's dialog stands.
    parent: Overlay.overlay
    x: ((parent ? parent.width : width) - width) / 2
    y: UiSwitches.windowTopInset + ((parent ? parent.height - UiSwitches.windowTopInset : height) - height) / 2
    width: ComponentRules.sheetDialogMaxWidth(parent ? parent.width : 0, -1)
    // The window's height below its caption strip, of which the sheet takes its share.
    readonly property real roomHeight: parent ? Math.max(0, parent.height - UiSwitches.windowTopInset) : 0
    height: Math.min(ComponentRules.sheetDialogMaxHeight(roomHeight, true),
                     Math.round(roomHeight * (sheet && sheet.showsSourceSection ? 0.75 : 0.62)))
    padding: 0
    // Shown as every sheet is (the adaptive sheet's dialog): 560 wide at most and never within 24 of the
    // window's sides, corners at 16 with a soft shadow, over the sheets' dimmed barrier.
    readonly property real cornerRadius: 16
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 138 / 255) }
    background: Item {
        RectangularGlow {
            y: 16
            width: parent.width
            height: parent.height
            glowRadius: 20
            cornerRadius: popup.cornerRadius + glowRadius
            color: Qt.rgba(0, 0, 0, 115 / 255)
        }
        Rectangle { anchors.fill: parent; radius: popup.cornerRadius; color: AppColors.background }
    }

    component SectionLabel: Item {
        property string text
        property string action
        signal actionTapped()
        width: parent ? parent.width : 0
        height: 34
        Text {
            textFormat: Text.PlainText
            anchors.bottom: parent.bottom; anchors.bottomMargin: 6
            text: parent.text.toUpperCase()
            font.family: AppTheme.monoFamily; font.pixelSize: 10; font.letterSpacing: AppTheme.tracking(1.4, text)
            color: AppColors.textMuted
        }
        Text {
            textFormat: Text.PlainText
            visible: parent.action.length > 0
            anchors.right: parent.right
            anchors.bottom: parent.bottom; anchors.bottomMargin: 6
            text: parent.action
            font.pixelSize: 12
            color: AppColors.accentText
            TapHandler { onTapped: parent.parent.actionTapped() }
        }
    }
    component OptionRow: Item {
        property string icon
        property string title
        property bool selected
        signal tapped()
        width: parent ? parent.width : 0
        height: 44
        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: parent.icon; size: 19; color: AppColors.textSecondary }
        Text {
            textFormat: Text.PlainText
            x: 34
            anchors.verticalCenter: parent.verticalCenter
            text: parent.title
            font.pixelSize: 14
            color: AppColors.text
        }
        AppIcon {
            visible: parent.selected
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            name: "check"; size: 19; color: AppColors.accent
        }
        TapHandler { onTapped: parent.tapped() }
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.checked: selected
    }
    component SwitchRow: Item {
        property string icon
        property string title
        property string subtitle
        property bool checked
        signal toggled(bool on)
        width: parent ? parent.width : 0
        height: subtitle.length > 0 ? 58 : 46
        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: parent.icon; size: 19; color: AppColors.textSecondary }
        Column {
            x: 34
            width: parent.width - 34 - 56
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text { textFormat: Text.PlainText; width: parent.width; text: title; font.pixelSize: 14; color: AppColors.text; elide: Text.ElideRight }
            Text {
                textFormat: Text.PlainText
                visible: subtitle.length > 0
                width: parent.width
                text: subtitle
                font.pixelSize: 11
                color: AppColors.textMuted
                elide: Text.ElideRight
            }
        }
        AppSwitch {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            checked: parent.checked
            onToggled: parent.toggled(checked)
        }
    }

    contentItem: Loader {
        active: popup.sheet !== null
        sourceComponent: sheetBody
    }
    Component {
        id: sheetBody
        Item {
        Flickable {
            id: flick
            anchors.fill: parent
            anchors.bottomMargin: doneButton.height + 28
            contentHeight: list.height + 24
            clip: true
            Column {
                id: list
                x: 20
                y: 8
                width: flick.width - 40
                // No grab handle: on the desktop the sheet is a dialog, which is never dragged.
                SectionLabel { visible: popup.sheet.kind.length > 0; text: AppLocalizations.of.tr("libraryShelfKindTitle") }
                ShelfKindChips {
                    visible: popup.sheet.kind.length > 0
                    kind: popup.sheet.kind
                    onChanged: kind => popup.sheet.setKind(kind)
                }

                SectionLabel { text: AppLocalizations.of.tr("librarySortTitle") }
                OptionRow { icon: "schedule"; title: AppLocalizations.of.tr("librarySortLastRead"); selected: popup.sheet.sort === "lastRead"; onTapped: popup.sheet.setSort("lastRead") }
                OptionRow { icon: "calendar_today"; title: AppLocalizations.of.tr("librarySortDateAdded"); selected: popup.sheet.sort === "dateAdded"; onTapped: popup.sheet.setSort("dateAdded") }
                OptionRow { icon: "sort_by_alpha"; title: AppLocalizations.of.tr("librarySortTitleAZ"); selected: popup.sheet.sort === "titleAZ"; onTapped: popup.sheet.setSort("titleAZ") }
                OptionRow { visible: popup.sheet.showsSourceSection; icon: "dns"; title: AppLocalizations.of.tr("libraryFilterSource"); selected: popup.sheet.sort === "source"; onTapped: popup.sheet.setSort("source") }
                OptionRow { icon: "drag_indicator"; title: AppLocalizations.of.tr("librarySortCustom"); selected: popup.sheet.sort === "custom"; onTapped: popup.sheet.setSort("custom") }
                ShelfArrangeRow {
                    objectName: "librarySortArrangeRow"
                    visible: popup.sheet.sort === "custom"
                    width: parent.width
                    titleInset: 34
                    titleFont.pixelSize: 14
                    onTapped: { popup.sheet.finish(true); popup.close() }
                }
                SwitchRow {
                    opacity: popup.sheet.groupSeriesEnabled ? 1 : 0.5
                    enabled: popup.sheet.groupSeriesEnabled
                    icon: "layers"
                    title: AppLocalizations.of.tr("libraryGroupSeriesTitle")
                    subtitle: AppLocalizations.of.tr(popup.sheet.groupSeriesEnabled ? "libraryGroupSeriesSubtitle" : "libraryGroupSeriesUnavailable")
                    checked: popup.sheet.groupSeries
                    onToggled: on => popup.sheet.setGroupSeries(on)
                }

                SectionLabel { text: AppLocalizations.of.tr("libraryFilterShow") }
                SwitchRow {
                    icon: "download_done"
                    title: AppLocalizations.of.tr("libraryFilterDownloadedOnly")
                    subtitle: AppLocalizations.of.tr("libraryFilterDownloadedOnlySubtitle", popup.sheet.downloadedTotal)
                    checked: popup.sheet.downloadedOnly
                    onToggled: on => popup.sheet.setDownloadedOnly(on)
                }
                SectionLabel {
                    text: AppLocalizations.of.tr("libraryStatusFilterTitle")
                    action: popup.sheet.hiddenStatuses.length > 0 ? AppLocalizations.of.tr("libraryFilterClear") : ""
                    onActionTapped: popup.sheet.clearStatuses()
                }
                ReadingStatusFilterChips {
                    width: parent.width
                    hidden: popup.sheet.hiddenStatuses
                    onToggled: id => popup.sheet.toggleStatus(id)
                }
                SwitchRow {
                    icon: "bookmark"
                    title: AppLocalizations.of.tr("libraryShowRibbons")
                    checked: popup.sheet.showRibbons
                    onToggled: on => popup.sheet.setShowRibbons(on)
                }
                SwitchRow {
                    icon: "grid_view"
                    title: AppLocalizations.of.tr("libraryKeepCurrentOnShelf")
                    checked: popup.sheet.keepCurrentOnShelf
                    onToggled: on => popup.sheet.setKeepCurrentOnShelf(on)
                }

                SectionLabel {
                    visible: popup.sheet.showsSourceSection
                    text: AppLocalizations.of.tr("libraryFilterSource")
                    action: popup.sheet.hosts.length > 0 ? AppLocalizations.of.tr("libraryFilterClear") : ""
                    onActionTapped: popup.sheet.clearHosts()
                }
                Repeater {
                    model: popup.sheet.showsSourceSection ? [{ name: "", label: AppLocalizations.of.tr("libraryFilterAllSources"), count: popup.sheet.allSourcesCount, ticked: popup.sheet.hosts.length === 0, all: true }].concat(popup.sheet.sourceRows) : []
                    Item {
                        width: list.width
                        height: 44
                        Rectangle {
                            width: 28; height: 28; radius: 7
                            anchors.verticalCenter: parent.verticalCenter
                            color: AppColors.accentDim
                            AppIcon {
                                visible: modelData.all === true || modelData.name === ""
                                anchors.centerIn: parent
                                name: modelData.all === true ? "public" : "folder"
                                size: 16; color: AppColors.accent
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: modelData.all !== true && modelData.name !== "" && sourceIcon.status !== Image.Ready
                                anchors.centerIn: parent
                                text: modelData.label.length > 0 ? modelData.label.charAt(0).toUpperCase() : "?"
                                font.family: AppTheme.serifFamily; font.bold: true; font.pixelSize: 14
                                color: AppColors.accentInk
                            }
                            // The source's own icon when the catalogue knows one; its initial until it loads.
                            Image {
                                id: sourceIcon
                                anchors.fill: parent
                                anchors.margins: 2
                                visible: status === Image.Ready
                                source: modelData.all !== true && modelData.name !== ""
                                        && LibrarySourceFavicons.revision >= 0 ? LibrarySourceFavicons.of(modelData.name) : ""
                                fillMode: Image.PreserveAspectFit
                                asynchronous: true
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            x: 40
                            width: parent.width - 40 - 70
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.label
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            color: AppColors.text
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Text { textFormat: Text.PlainText; text: modelData.count; font.family: AppTheme.monoFamily; font.pixelSize: 11; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                            Rectangle {
                                width: 18; height: 18; radius: 4
                                color: modelData.ticked ? AppColors.accent : "transparent"
                                border.width: modelData.ticked ? 0 : 1.2
                                border.color: AppColors.textMuted
                                AppIcon { anchors.centerIn: parent; visible: modelData.ticked; name: "check"; size: 14; color: "#1A1714" }
                            }
                        }
                        TapHandler {
                            onTapped: modelData.all === true ? popup.sheet.clearHosts() : popup.sheet.toggleHost(modelData.name)
                        }
                    }
                }
            }
        }
        AbstractButton {
            id: doneButton
            objectName: "sortSheetDone"
            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            anchors.margins: 14
            height: 46
            onClicked: { popup.sheet.finish(false); popup.close() }
            background: Rectangle { radius: 12; color: AppColors.accent }
            contentItem: Text {
                textFormat: Text.PlainText
                text: popup.sheet.buttonLabel
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                font.pixelSize: 15; font.weight: Font.Medium
                color: "#1A1714"
            }
        }
    }
}
}
