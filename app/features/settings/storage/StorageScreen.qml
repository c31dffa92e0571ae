import QtQuick
import Qt5Compat.GraphicalEffects
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings.Storage

// "/settings/storage": how much the stored content takes, split by kind, every item with its clear button, and
// clear all. Pulling down at the top scans again.
FloatingSubpageScaffold {
    id: screen
    objectName: "storageScreen"
    property var args: ({})
    title: AppLocalizations.of.tr("settingsStorageTitle")
    path: "/settings/storage"
    actions: [
        Button {
            font.capitalization: Font.MixedCase
            objectName: "clearAllButton"
            visible: storage.status === "data" && storage.items.length > 0
            flat: true
            contentItem: Text { textFormat: Text.PlainText; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; text: AppLocalizations.of.tr("settingsStorageClearAll"); color: "#C97B6B"; font.family: AppTheme.sansFamily; font.pixelSize: 13; font.weight: Font.Medium }
            onClicked: clearAllDialog.open()
        }
    ]

    StorageScreenModel {
        id: storage
        objectName: "storageModel"
        onFreed: (message) => AppNotices.showText(message, 2000)
    }
    property int pendingIndex: -1
    property var sheetItem: null
    property string sheetFamily: ""
    // The sheet keeps the title it was opened with, also once the item has left the list.
    property string sheetTitle: ""

    StyledBusyIndicator {
        objectName: "storageSpinner"
        anchors.centerIn: parent
        visible: storage.status === "loading"
        running: visible
        Material.accent: AppColors.accent
    }

    // Pulled down past the top, the folders are scanned again; the indicator stays until the scan has ended.
    PullActions {
        id: pull
        objectName: "storagePull"
        anchors.fill: parent
        flickable: flick
        refreshEnabled: true
        refreshes: storage
        Flickable {
            id: flick
            objectName: "storageList"
            anchors.fill: parent
            visible: storage.status !== "loading"
            contentHeight: column.height + 32 + screen.contentPadding
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                width: flick.width
                // The summary card keeps clear of the title bar's hairline, as the first card of every settings page.
                topPadding: storage.status === "data" ? 12 : 0
                // Walked by a screen reader, each entry (gaps aside) is a stop of its own read as one: a storage tile
                // reads its title, badge, sizes and button, and pressing it presses its clear (or remove) button.
                function walkable() { ScreenReaderWalk.screenReaderWalkable(column.children) }
                Component.onCompleted: walkable()

                // Read error: pull down, or click the line below, to retry.
                Column {
                    objectName: "storageError"
                    visible: storage.status === "error"
                    width: parent.width
                    topPadding: 120
                    spacing: 8
                    AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "error_outline"; size: 32; color: "#C97B6B" }
                    Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: AppLocalizations.of.tr("settingsStorageReadError"); font.pixelSize: 15; color: AppColors.text }
                    Text { textFormat: Text.PlainText; x: 24; width: parent.width - 48; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: storage.errorText; font.pixelSize: 12; color: AppColors.textSecondary }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "storageRetry"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: AppLocalizations.of.tr("settingsStoragePullToRetry")
                        font.pixelSize: 12
                        color: AppColors.textMuted
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: storage.refresh()
                        TapHandler { onTapped: storage.refresh() }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                }

                Rectangle {
                    objectName: "storageSummary"
                    visible: storage.status === "data"
                    x: 16
                    width: parent.width - 32
                    height: visible ? summaryColumn.implicitHeight + 32 : 0
                    radius: 14
                    color: AppColors.surface
                    border.width: 0.5
                    border.color: AppColors.hairline
                    Column {
                        id: summaryColumn
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 12
                        Row {
                            spacing: 12
                            AppIcon { name: "storage"; size: 26; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                            Column {
                                Text { textFormat: Text.PlainText; objectName: "storageTotal"; text: storage.summary.total || ""; font.family: AppTheme.monoFamily; font.pixelSize: 28; color: AppColors.text }
                                Text { textFormat: Text.PlainText; objectName: "storageLine"; text: storage.summary.line || ""; font.family: AppTheme.sansFamily; font.pixelSize: 12; color: AppColors.textSecondary }
                            }
                        }
                        // One bar rounded at its two ends: the blocks meet square and the bar's outline cuts them.
                        Item {
                            objectName: "breakdownBar"
                            visible: (storage.summary.segments || []).length > 0
                            width: parent.width
                            height: visible ? 6 : 0
                            layer.enabled: visible
                            layer.effect: OpacityMask {
                                maskSource: Rectangle { width: summaryColumn.width; height: 6; radius: 3 }
                            }
                            Row {
                                id: barBlocks
                                anchors.fill: parent
                                readonly property real weights: {
                                    let s = 0
                                    for (const seg of (storage.summary.segments || [])) s += seg.weight
                                    return Math.max(1, s)
                                }
                                Repeater {
                                    model: storage.summary.segments || []
                                    Rectangle {
                                        required property var modelData
                                        objectName: "breakdownSegment"
                                        width: barBlocks.width * modelData.weight / barBlocks.weights
                                        height: 6
                                        color: modelData.color === "accent" ? AppColors.accent : modelData.color
                                    }
                                }
                            }
                        }
                        // 14 between entries and 6 between lines: the lines are 6 apart and each entry carries the
                        // other 8 after it.
                        Flow {
                            objectName: "breakdownLegend"
                            visible: (storage.summary.segments || []).length > 0
                            width: parent.width + 8
                            spacing: 6
                            Repeater {
                                model: storage.summary.segments || []
                                Item {
                                    required property var modelData
                                    width: entry.width + 8
                                    height: entry.height
                                    Row {
                                        id: entry
                                        objectName: "legendEntry"
                                        spacing: 6
                                        Rectangle { width: 8; height: 8; radius: 4; anchors.verticalCenter: parent.verticalCenter; color: modelData.color === "accent" ? AppColors.accent : modelData.color }
                                        Text { textFormat: Text.PlainText; text: modelData.label + " · " + modelData.size; font.family: AppTheme.sansFamily; font.pixelSize: 11; color: AppColors.textSecondary }
                                    }
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 12 }
                Column {
                    objectName: "storageEmpty"
                    visible: storage.status === "data" && storage.items.length === 0
                    width: parent.width
                    topPadding: 32
                    spacing: 6
                    AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "storage"; size: 36; color: AppColors.textMuted }
                    Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: AppLocalizations.of.tr("settingsStorageEmptyTitle"); font.pixelSize: 15; color: AppColors.text }
                    Text { textFormat: Text.PlainText; x: 24; width: parent.width - 48; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; text: AppLocalizations.of.tr("settingsStorageEmptySubtitle"); font.pixelSize: 12; color: AppColors.textSecondary }
                }
                Repeater {
                    model: storage.status === "data" ? storage.items : []
                    // Wrapped once the repeater has made them all: each new tile is placed after the one before it.
                    onItemAdded: Qt.callLater(column.walkable)
                    StorageTile {
                        required property var modelData
                        required property int index
                        objectName: "storageTile" + index
                        item: modelData
                        onClearRequested: {
                            screen.pendingIndex = index
                            clearDialog.title = modelData.dialogTitle
                            clearBody.text = modelData.dialogBody
                            clearConfirm.text = modelData.action
                            clearDialog.open()
                        }
                        onTranslationsRequested: {
                            screen.sheetFamily = modelData.family
                            screen.sheetTitle = modelData.title
                            aiSheet.open()
                        }
                    }
                }

                // Downloaded ambience sounds: no confirmation, the beds stop first.
                Item { width: 1; height: 12; visible: ambienceTile.visible }
                ExtraTile {
                    id: ambienceTile
                    objectName: "ambienceStorageTile"
                    visible: storage.status === "data" && storage.ambienceBytes >= 1
                    icon: "graphic_eq"
                    title: AppLocalizations.of.tr("ambienceTitle")
                    subtitle: AppLocalizations.of.tr("ambienceStorageSubtitle") + " · " + storage.formatBytes(storage.ambienceBytes)
                    Text {
                        textFormat: Text.PlainText
                        objectName: "ambienceDeleteButton"
                        anchors.verticalCenter: parent.verticalCenter
                        text: AppLocalizations.of.tr("ambienceDeleteDownloads")
                        color: "#C97B6B"
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        TapHandler { onTapped: storage.deleteAmbienceDownloads() }
                    }
                }
                // The languages on-device translation keeps; only where the device translates.
                Item { width: 1; height: 12; visible: languagesTile.visible }
                ExtraTile {
                    id: languagesTile
                    objectName: "deviceLanguagesTile"
                    visible: storage.status === "data" && storage.deviceLanguagesShown
                    icon: "translate"
                    title: AppLocalizations.of.tr("deviceLangTitle")
                    subtitle: AppLocalizations.of.tr("deviceLangOpen")
                    AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 20; color: AppColors.textMuted }
                    tappable: true
                    onTapped: storage.showDeviceLanguages()
                }
            }
        }
    }

    // A rounded card below the items: an icon, a title, a subtitle and, at its right, what the tile puts there.
    component ExtraTile: Rectangle {
        id: extra
        property string icon
        property string title
        property string subtitle
        default property alias trailing: trailingRow.data
        property bool tappable: false
        signal tapped()
        TapHandler { enabled: extra.tappable; onTapped: extra.tapped() }
        x: 16
        width: parent.width - 32
        // A long subtitle (a narrow window, a long translation) takes a second line rather than being cut.
        height: Math.max(64, extraText.implicitHeight + 24)
        radius: 14
        color: AppColors.surface
        border.width: 0.5
        border.color: AppColors.hairline
        Accessible.role: Accessible.StaticText
        Accessible.name: title + ", " + subtitle
        AppIcon { id: extraIcon; x: 16; anchors.verticalCenter: parent.verticalCenter; name: extra.icon; size: 22; color: AppColors.accent }
        Column {
            id: extraText
            x: extraIcon.x + extraIcon.width + 14
            width: trailingRow.x - x - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text { textFormat: Text.PlainText; width: parent.width; text: extra.title; elide: Text.ElideRight; font.family: AppTheme.sansFamily; font.pixelSize: 14; font.weight: Font.Medium; color: AppColors.text }
            Text { textFormat: Text.PlainText; objectName: "extraSubtitle"; width: parent.width; text: extra.subtitle; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; font.family: AppTheme.sansFamily; font.pixelSize: 12; color: AppColors.textSecondary }
        }
        Row {
            id: trailingRow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            height: parent.height
        }
    }

    component ConfirmDialog: Dialog {
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, (parent ? parent.width : 420) - 48)
        modal: true
        Material.theme: AppTheme.materialTheme
        Material.accent: AppColors.accent
    }
    ConfirmDialog {
        id: clearDialog
        objectName: "clearItemDialog"
        contentItem: Label { textFormat: Text.PlainText; id: clearBody; wrapMode: Text.Wrap; color: AppColors.textSecondary }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; flat: true; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { font.capitalization: Font.MixedCase; id: clearConfirm; objectName: "clearItemConfirm"; flat: true; Material.foreground: "#C97B6B"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: storage.clearItem(screen.pendingIndex)
    }
    ConfirmDialog {
        id: clearAllDialog
        objectName: "clearAllDialog"
        title: AppLocalizations.of.tr("settingsStorageClearAllDialogTitle")
        contentItem: Label {
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.textSecondary
            text: storage.hasLocalBooks ? AppLocalizations.of.tr("settingsStorageClearAllBodyWithLocal")
                                        : AppLocalizations.of.tr("settingsStorageClearAllBody")
        }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; flat: true; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { font.capitalization: Font.MixedCase; objectName: "clearAllConfirm"; flat: true; Material.foreground: "#C97B6B"; text: AppLocalizations.of.tr("settingsStorageClear"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: storage.clearAll()
    }
    property string pendingLanguage: ""
    ConfirmDialog {
        id: aiDeleteDialog
        contentItem: Label { textFormat: Text.PlainText; id: aiDeleteBody; wrapMode: Text.Wrap; color: AppColors.textSecondary }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; flat: true; text: AppLocalizations.of.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { font.capitalization: Font.MixedCase; objectName: "aiDeleteConfirm"; flat: true; Material.foreground: "#C97B6B"; text: AppLocalizations.of.tr("commonDelete"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: storage.deleteTranslations(screen.sheetFamily, screen.pendingLanguage)
    }
    AdaptiveSheet {
        id: aiSheet
        objectName: "aiTranslationsSheet"
        sheetContent: Component {
            Column {
                // The item of the same novel or book in the latest list; none once it is gone.
                readonly property var shown: {
                    for (const it of storage.items)
                        if (it.family === screen.sheetFamily)
                            return it
                    return null
                }
                padding: 20
                spacing: 8
                width: parent ? parent.width : 0
                Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsStorageAiTranslationsTitle"); font.family: AppTheme.serifFamily; font.pixelSize: 20; color: AppColors.text }
                Text { textFormat: Text.PlainText; width: parent.width - 40; objectName: "aiSheetItemTitle"; text: screen.sheetTitle; elide: Text.ElideRight; font.pixelSize: 12; color: AppColors.textSecondary }
                Repeater {
                    model: parent.shown ? parent.shown.languages : []
                    Item {
                        required property var modelData
                        width: parent.width - 40
                        height: 52
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            Text { textFormat: Text.PlainText; objectName: "aiLanguageTitle"; text: modelData.title; font.pixelSize: 14; color: AppColors.text }
                            Text { textFormat: Text.PlainText; text: modelData.subtitle; font.pixelSize: 12; color: AppColors.textSecondary }
                        }
                        Button {
                            objectName: "aiLanguageDelete"
                            font.capitalization: Font.MixedCase
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            flat: true
                            contentItem: Text { textFormat: Text.PlainText; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter; text: AppLocalizations.of.tr("commonDelete"); color: "#C97B6B"; font.pixelSize: 13 }
                            onClicked: {
                                screen.pendingLanguage = modelData.code
                                aiDeleteDialog.title = modelData.deleteTitle
                                aiDeleteBody.text = modelData.deleteBody
                                aiDeleteDialog.open()
                            }
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: !parent.shown || parent.shown.languages.length === 0
                    text: AppLocalizations.of.tr("settingsStorageAiTranslationsEmpty")
                    font.pixelSize: 13
                    color: AppColors.textSecondary
                }
            }
        }
    }
}
