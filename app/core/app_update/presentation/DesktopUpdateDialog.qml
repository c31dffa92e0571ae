import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.AppUpdate
import Qt5Compat.GraphicalEffects

// The desktop update dialog: the release, its notes, and the updater's progress with install, later and skip.
Popup {
    id: dialog
    property DesktopUpdateDialogModel model
    signal later()
    signal skip()
    modal: true
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Material.foreground: AppColors.text
    // The shared dialog's frame: at most 480 wide and 24 from the window's sides, corners of 16 over a shadow.
    width: Math.min(480, (parent ? parent.width : 480) - 48)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 22
    closePolicy: model && model.busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    background: Item {
        RectangularGlow {
            objectName: "updateDialogShadow"
            visible: !AppColors.eink
            y: 16
            width: parent.width
            height: parent.height
            glowRadius: 20
            cornerRadius: 16 + glowRadius
            color: Qt.rgba(0, 0, 0, 115 / 255)
        }
        Rectangle { objectName: "updateDialogPanel"; anchors.fill: parent; radius: 16; color: AppColors.surfaceRaised
                    border.color: AppColors.hairline }
    }

    // The primary action, filled with the accent.
    component PrimaryButton: Button {
        id: primary
        flat: true
        // The label as the catalogue words it, not upper-cased by the style.
        font.capitalization: Font.MixedCase
        Material.foreground: AppColors.onAccent
        background: Rectangle {
            implicitHeight: 36
            radius: 8
            y: (primary.height - height) / 2
            height: 36
            color: primary.down ? AppColors.accentDim : AppColors.accent
        }
    }

    // At most 60 % of the window's height; the content scrolls within it.
    height: Math.min(implicitHeight, parent ? parent.height * 0.6 : implicitHeight)
    onOpened: {
        if (primaryButton.visible)
            primaryButton.forceActiveFocus()
        else if (browserPrimaryButton.visible)
            browserPrimaryButton.forceActiveFocus()
    }

    // A bar 6 high with corners of radius 3: filled to `value`, or a moving segment while `moving`.
    component UpdateProgressBar: Rectangle {
        id: bar
        property real value: 0
        property bool moving: false
        implicitHeight: 6
        radius: 3
        clip: true
        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.2)
        Rectangle {
            id: fill
            radius: 3
            height: parent.height
            color: AppColors.accent
            width: bar.moving ? bar.width * 0.3 : bar.width * Math.max(0, Math.min(1, bar.value))
            x: 0
            SequentialAnimation on x {
                running: bar.moving && bar.visible
                loops: Animation.Infinite
                NumberAnimation { from: -bar.width * 0.3; to: bar.width; duration: 1200 }
            }
            onWidthChanged: if (!bar.moving) x = 0
        }
        onMovingChanged: if (!moving) fill.x = 0
    }

    contentItem: Flickable {
        id: scroller
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        contentWidth: width
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
    ColumnLayout {
        id: content
        width: scroller.width
        spacing: 12
        visible: dialog.model && dialog.model.hasManifest
        RowLayout {
            spacing: 12
            AppIcon { name: "system_update"; size: 26; color: AppColors.accent }
            ColumnLayout {
                spacing: 2
                Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("desktopUpdateTitle"); font: AppTheme.font(AppTheme.serifFamily, 20, 500); color: AppColors.text }
                Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("settingsVersionLabel", dialog.model ? dialog.model.version : ""); color: AppColors.textSecondary; font.pixelSize: 13 }
            }
        }
        Label {
            textFormat: Text.PlainText
            visible: dialog.model && dialog.model.notes.length > 0
            text: AppLocalizations.of.tr("desktopUpdateWhatsNew").toUpperCase()
            font.pixelSize: 11; font.weight: Font.DemiBold; font.letterSpacing: AppTheme.tracking(0.8, text); color: AppColors.textSecondary
        }
        Flickable {
            id: notesArea
            objectName: "desktopUpdateNotes"
            visible: dialog.model && dialog.model.notes.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(200, notesColumn.implicitHeight)
            contentWidth: width
            contentHeight: notesColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: notesArea.contentHeight > notesArea.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            Column {
                id: notesColumn
                width: notesArea.width
                spacing: 4
                Repeater {
                    model: dialog.model ? dialog.model.notes : []
                    Label { required property string modelData; width: notesColumn.width; wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                            text: "•  " + modelData; color: AppColors.text; font.pixelSize: 14 }
                }
            }
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: AppColors.textSecondary
            font.pixelSize: 13
            text: dialog.model && dialog.model.inPlace ? AppLocalizations.of.tr("desktopUpdateRestartNote")
                                                       : AppLocalizations.of.tr("desktopUpdateDownloadNote")
        }
        // Status.
        readonly property string phase: dialog.model ? dialog.model.phase : ""
        ColumnLayout {
            visible: ["downloading", "verifying", "installing"].indexOf(parent.phase) >= 0
            Layout.fillWidth: true
            UpdateProgressBar {
                objectName: "desktopUpdateProgress"
                Layout.fillWidth: true
                moving: parent.parent.phase !== "downloading" || !(dialog.model && dialog.model.progressKnown)
                value: dialog.model ? dialog.model.progress : 0
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    color: AppColors.textSecondary
                    text: parent.parent.parent.phase === "downloading" ? AppLocalizations.of.tr("desktopUpdateDownloading", dialog.model.percent)
                        : parent.parent.parent.phase === "verifying" ? AppLocalizations.of.tr("desktopUpdateVerifying")
                        : AppLocalizations.of.tr("desktopUpdateInstalling")
                }
                Button {
                    font.capitalization: Font.MixedCase
                    visible: dialog.model && dialog.model.canCancel
                    flat: true
                    text: AppLocalizations.of.tr("commonCancel")
                    onClicked: dialog.model.cancel()
                }
            }
        }
        Label {
            textFormat: Text.PlainText
            visible: parent.phase === "failed" || parent.phase === "handedOff"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: parent.phase === "failed" ? "#C97B6B" : AppColors.textSecondary
            text: parent.phase === "handedOff" ? AppLocalizations.of.tr("desktopUpdateHandedOff")
                : dialog.model && dialog.model.error === "install" ? AppLocalizations.of.tr("desktopUpdateErrorInstall")
                : dialog.model && dialog.model.error === "checksum" ? AppLocalizations.of.tr("desktopUpdateErrorChecksum")
                : AppLocalizations.of.tr("desktopUpdateErrorNetwork")
        }
        // One row at the end, 4 apart, the primary last; too narrow for that, a column with the primary on top.
        GridLayout {
            id: buttons
            objectName: "desktopUpdateButtons"
            readonly property string phase: parent.phase
            readonly property var ordered: [browserButton, laterButton, skipButton, primaryButton, browserPrimaryButton]
            // No buttons in the busy phases ("Later" stands in every other one): no row, and no space kept for one.
            visible: ["downloading", "verifying", "installing"].indexOf(phase) < 0
            readonly property bool stacked: {
                let needed = 0
                let shown = 0
                for (const b of ordered) {
                    if (!b.visible)
                        continue
                    needed += b.implicitWidth
                    ++shown
                }
                return needed + Math.max(0, shown - 1) * columnSpacing > content.width
            }
            Layout.alignment: stacked ? Qt.AlignTop : Qt.AlignRight
            Layout.fillWidth: stacked
            rowSpacing: 4
            columnSpacing: 4
            Button { id: browserButton; font.capitalization: Font.MixedCase; flat: true
                     visible: buttons.phase === "failed" && dialog.model.error !== "install"
                     Layout.row: buttons.stacked ? 4 : 0; Layout.column: buttons.stacked ? 0 : 0
                     Layout.fillWidth: buttons.stacked
                     text: AppLocalizations.of.tr("desktopUpdateOpenBrowser"); onClicked: dialog.model.openInBrowser() }
            Button { id: laterButton; font.capitalization: Font.MixedCase; flat: true
                     visible: ["downloading", "verifying", "installing"].indexOf(buttons.phase) < 0
                     Layout.row: buttons.stacked ? 3 : 0; Layout.column: buttons.stacked ? 0 : 1
                     Layout.fillWidth: buttons.stacked
                     text: AppLocalizations.of.tr("achLater")
                     // After the hand-over there is nothing to postpone: "Later" only closes.
                     onClicked: { if (buttons.phase !== "handedOff") dialog.later(); dialog.close() } }
            Button { id: skipButton; font.capitalization: Font.MixedCase; flat: true
                     visible: buttons.phase === "available"
                     Layout.row: buttons.stacked ? 2 : 0; Layout.column: buttons.stacked ? 0 : 2
                     Layout.fillWidth: buttons.stacked
                     text: AppLocalizations.of.tr("desktopUpdateSkip"); onClicked: { dialog.skip(); dialog.close() } }
            PrimaryButton { id: primaryButton; objectName: "desktopUpdatePrimary"
                     visible: buttons.phase === "available" || (buttons.phase === "failed" && dialog.model.error !== "install")
                     Layout.row: buttons.stacked ? 1 : 0; Layout.column: buttons.stacked ? 0 : 3
                     Layout.fillWidth: buttons.stacked
                     text: buttons.phase === "failed" ? AppLocalizations.of.tr("commonRetry")
                         : dialog.model && dialog.model.inPlace ? AppLocalizations.of.tr("desktopUpdateInstall")
                         : AppLocalizations.of.tr("readerActionDownload")
                     onClicked: dialog.model.install() }
            PrimaryButton { id: browserPrimaryButton
                     visible: buttons.phase === "failed" && dialog.model.error === "install"
                     Layout.row: buttons.stacked ? 0 : 0; Layout.column: buttons.stacked ? 0 : 4
                     Layout.fillWidth: buttons.stacked
                     text: AppLocalizations.of.tr("desktopUpdateOpenBrowser"); onClicked: dialog.model.openInBrowser() }
        }
    }
    }
}
