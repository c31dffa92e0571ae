import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.Components
import Velmora.App
import Velmora.AppInfo
import Velmora.Desktop
import Velmora.Shortcuts
import Velmora.CommandPalette
import Velmora.BookIntake
import Velmora.Discover
import Velmora.AppUpdate
import Velmora.Auth
import Velmora.Tts
import Velmora.Achievements
import Velmora.Ambience

// The root of the window: the theme for every control below, the root navigator with the tab shell and the
// messages that belong to no screen (the root view lays the splash over it while the app starts). It paints no
// fill of its own: the window is cleared with the navigator's backdrop.
Item {
    id: root
    readonly property bool noticeShowing: messages.visibleMessage || snackBar.showing
    // The top of the shell's bottom chrome (the dock, the pill or the mini player above it, the tab bar) while the
    // shell is the page in front, in this item's coordinates; the window's bottom otherwise.
    readonly property real shellChromeTop: {
        const shell = navigator.shell
        if (!shell || navigator.currentItem !== shell || navigator.height <= 0 || root.height <= 0)
            return root.height
        return navigator.mapToItem(root, 0, shell.contentBottom).y
    }
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "color"
        value: navigator.backdrop
    }
    Material.theme: AppTheme.materialTheme
    Material.accent: AppColors.accent
    Material.primary: AppColors.accent
    Material.background: AppColors.background
    Material.foreground: AppColors.text

    // The window's own caption strip over everything the routes show.
    DesktopWindowFrame {
        anchors.fill: parent
        dark: AppTheme.dark

        // Key presses nothing inside handled, pointer presses and the mouse's back button.
        AppShortcutsHost {
            anchors.fill: parent
            focus: true

            // Files dropped on the window become book imports.
            DesktopFileDrop {
                anchors.fill: parent

                // Preparing a voice shows its dialog above every route; a missing voice shows its prompt.
                TtsLoadingGate {
                    anchors.fill: parent

                    RootNavigator {
                        id: navigator
                        anchors.fill: parent
                        focus: true
                    }

                    // The soundscape's pill, in the bottom-right corner of the content: above the shell's bottom
                    // chrome while the shell shows, at the window's corner over a page above it (the reader too,
                    // where it gives way to the speech bar while speech is active).
                    AmbienceMiniIndicator {
                        readonly property bool overShell: navigator.shell !== null && navigator.currentItem === navigator.shell
                        location: Router.path
                        z: 2
                        x: navigator.width - width
                        // Above a page's bottom-anchored actions too (a save bar, a read bar) while they show.
                        readonly property real floor: overShell ? navigator.shell.contentBottom : navigator.height
                        readonly property real clearTop: FloatingClearance.revision >= 0 && navigator.width > 0
                                                         ? FloatingClearance.topWithin(navigator, x, x + width, floor) : floor
                        y: Math.min(floor, clearTop) - height - 6
                        width: implicitWidth
                        height: implicitHeight
                    }
                }
            }
        }

        // The messages and notices that belong to no screen. While one shows they lie on the window's overlay,
        // above a sheet or dialog open at the time (a notice given from a sheet was dimmed under its scrim); the
        // rest of the time the overlay keeps only its popups.
        Item {
            id: noticeHome
            anchors.fill: parent
        }
        Item {
            id: notices
            parent: root.noticeShowing && root.Overlay.overlay ? root.Overlay.overlay : noticeHome
            anchors.fill: parent
            z: 1000

            // The points and coins lines over the reader (the progress views' own overlay, loaded by address).
            Loader {
                objectName: "progressGainToast"
                anchors.fill: parent
                enabled: false
                source: "qrc:/qt/qml/Velmora/Cultivation/ProgressGainToast.qml"
            }
        }
        // The two bars sit in a popup of their own, just as large as their boxes, above every other popup: the
        // window's overlay hands a press outside the topmost popup to that popup (a modal sheet closes or keeps
        // it), so an action of a notice shown over an open sheet could not be clicked. The popup takes neither
        // the keyboard nor a press beside the boxes.
        Popup {
            id: noticePopup
            objectName: "noticeLayer"
            parent: root.Overlay.overlay
            visible: root.noticeShowing
            modal: false
            dim: false
            focus: false
            closePolicy: Popup.NoAutoClose
            padding: 0
            margins: 0
            enter: null
            exit: null
            background: null
            contentItem: Item {}
            z: 1000
            readonly property real boxWidth: Math.min(root.width - 32, 560)
            x: (root.width - boxWidth) / 2
            width: boxWidth
            height: Math.max(1, bars.implicitHeight)
            // Above the shell's dock and pill, and above a page's bottom action bar (a detail page's Read, a
            // selection bar) while one shows.
            readonly property real clearTop: FloatingClearance.revision >= 0 && root.width > 0
                                             ? FloatingClearance.topWithin(root, x, x + width, root.height) : root.height
            y: Math.min(root.height - 96, root.shellChromeTop - 12, clearTop - 12) - height
        }
        Item {
            id: bars
            // Their boxes keep 16 on either side of the width they are given, as they did across the window.
            parent: root.noticeShowing ? noticePopup.contentItem : noticeHome
            x: root.noticeShowing ? -16 : 0
            width: root.noticeShowing ? noticePopup.boxWidth + 32 : root.width
            y: root.noticeShowing ? 0 : parent.height - 96 - implicitHeight
            implicitHeight: messages.height + snackBar.height + (messages.height > 0 && snackBar.height > 0 ? 8 : 0)
            height: implicitHeight

            MessageBar {
                id: messages
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
            }

            // Notices of every screen (AppNotices), above every page; they stay when the screen that gave them closes.
            AppSnackBar {
                id: snackBar
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: messages.top
                anchors.bottomMargin: messages.height > 0 ? 8 : 0
            }
        }
    }

    Connections {
        target: RootShell
        function onHintRequested() {
            messages.show(RootShell.hintText, RootShell.hintAction, 6000, false, () => RootShell.openTabBarSettings())
        }
        // A long press on the second or third tab: the settings area's slot picker, loaded by address.
        function onSlotPickerRequested(slot) {
            if (!root.slotPicker) {
                const sheet = Qt.createComponent("qrc:/qt/qml/Velmora/Settings/Prefs/TabSlotPickerSheet.qml",
                                                 Component.PreferSynchronous, root)
                root.slotPicker = sheet.createObject(root, { objectName: "tabSlotPicker" })
            }
            if (root.slotPicker)
                root.slotPicker.openFor(slot)
        }
    }
    property var slotPicker: null
    Connections {
        target: LifecycleConductor
        function onAuthLinkError(message) { messages.show(message, "", 6000, true, null) }
    }
    // A sign-in finished through a returning link.
    SignedInNotice { messages: messages }
    Connections {
        target: BookIntake
        function onMessageRequested(message) { messages.show(message, "", 4000, false, null) }
        function onActionMessageRequested(message, actionLabel, location) {
            messages.show(message, actionLabel, 8000, false, () => BookIntake.openLocation(location))
        }
        function onDownloadConfirmationRequested(name, host) { downloadConfirm.ask(name, host) }
        // A pasted or shared novel address opens the add-novel sheet with it.
        function onAddNovelRequested(url, showBrowseOption) {
            if (!root.addNovelSheet) {
                const component = Qt.createComponent("qrc:/qt/qml/Velmora/AddNovel/AddNovelSheet.qml",
                                                     Component.PreferSynchronous, root)
                if (component.status !== Component.Ready) {
                    console.warn("add-novel sheet not available:", component.errorString())
                    return
                }
                root.addNovelSheet = component.createObject(root, { objectName: "rootAddNovelSheet" })
            }
            root.addNovelSheet.openWith(url, showBrowseOption)
            sheetTracker.adopt(root.addNovelSheet)
        }
        function onImportSheetRequested() {
            sheetTracker.adopt(Sheets.showAdaptiveSheet(navigator, importSheetContent,
                                                      { backgroundColor: "transparent", isScrollControlled: true }))
        }
        function onFreeSourcesSheetRequested(variant) {
            sheetTracker.adopt(Sheets.showAdaptiveSheet(navigator, variant === 1 ? audioSourcesContent
                                                                 : variant === 2 ? comicSourcesContent : bookSourcesContent,
                                                      { backgroundColor: "transparent", isScrollControlled: true }))
        }
    }
    // Made on the first pasted or shared address; it is the page's in front while open and goes with that page.
    property var addNovelSheet: null
    Component {
        id: importSheetContent
        ImportSheet { id: importSheet; onCloseRequested: Sheets.close(importSheet, null) }
    }
    Component {
        id: bookSourcesContent
        PublicDomainSourcesSheet { id: bookSources; variant: 0; onCloseRequested: Sheets.close(bookSources, null) }
    }
    Component {
        id: audioSourcesContent
        PublicDomainSourcesSheet { id: audioSources; variant: 1; onCloseRequested: Sheets.close(audioSources, null) }
    }
    Component {
        id: comicSourcesContent
        PublicDomainSourcesSheet { id: comicSources; variant: 2; onCloseRequested: Sheets.close(comicSources, null) }
    }
    // A download that reached the application from outside starts only once the user agrees.
    DownloadConfirmDialog {
        id: downloadConfirm
        anchors.centerIn: parent
        onAnswered: (accepted) => BookIntake.answerDownload(accepted)
    }

    // Sheets that belong to no screen open here, over the whole window: the release notes (launch prompts and
    // the settings' entry) and the language sheet.
    Component {
        id: whatsNewContent
        WhatsNewSheetView {}
    }
    Connections {
        target: WhatsNewSheet
        function onOpenRequested() {
            const popup = Sheets.showAdaptiveSheet(navigator, whatsNewContent, {
                backgroundColor: "transparent",
                isScrollControlled: true,
                constraints: { maxWidth: 460 },
                barrierColor: Qt.rgba(0, 0, 0, 0.55)
            })
            popup.finished.connect(() => WhatsNewSheet.finish())
        }
    }
    Component {
        id: languageContent
        AppLanguageSheet {}
    }
    Connections {
        target: AppLanguage
        function onSheetRequested() {
            const popup = Sheets.showAdaptiveSheet(navigator, languageContent, {
                backgroundColor: "transparent",
                isScrollControlled: true
            })
            popup.finished.connect(() => AppLanguage.sheetClosed())
        }
    }
    // The add-source sheet, asked for by the Discover tab, the search's sources and the in-app browser.
    AddSourceSheetHost {
        context: navigator
    }
    // The post-sign-in sync's card floats above every route while a sync is shown.
    PostSignInSyncBanner {
        anchors.fill: parent
        z: 900
        topInset: 12
    }
    // The reader's brightness: this desktop has no per-application brightness, so a veil dims the window.
    Rectangle {
        anchors.fill: parent
        z: 1000
        color: "black"
        opacity: ReaderBrightness.dimming
        visible: opacity > 0
    }
    CommandPalette { id: commandPalette }
    Connections {
        target: CommandPaletteLauncher
        function onOpenRequested() { commandPalette.open() }
    }
    // The sheets above are opened for the page in front and leave with it (`adopt`).
    BranchSheetTracker {
        id: sheetTracker
        overlay: root.Overlay.overlay
    }
    OverlayScrims {
        overlay: root.Overlay.overlay
    }
    ModalPopupInput {
        overlay: root.Overlay.overlay
    }
    // The update prompts: the optional-update sheet and the desktop update dialog.
    Component {
        id: optionalUpdateContent
        OptionalUpdateSheetView {}
    }
    Connections {
        target: OptionalUpdateSheet
        function onOpenRequested() {
            const popup = Sheets.showAdaptiveSheet(navigator, optionalUpdateContent, {
                backgroundColor: "transparent",
                isScrollControlled: true,
                constraints: { maxWidth: 460 },
                barrierColor: Qt.rgba(0, 0, 0, 0.55)
            })
            popup.finished.connect(() => OptionalUpdateSheet.finish())
        }
    }
    // The achievement pages: the collection, sharing a badge, and the celebrations and introduction.
    AchievementPagesHost {}
    DesktopUpdateDialog {
        id: desktopUpdateDialog
        parent: root
        model: DesktopUpdates.dialogModel
        onLater: DesktopUpdates.later()
        onSkip: DesktopUpdates.skip()
        onClosed: DesktopUpdates.dialogClosed()
    }
    Connections {
        target: DesktopUpdates
        function onDialogRequested() { desktopUpdateDialog.open() }
    }

    Component.onCompleted: {
        WhatsNewSheet.presenterReady = true
        BookIntake.presenterReady = true
        OptionalUpdateSheet.presenterReady = true
        DesktopUpdates.presenterReady = true
    }
    Component.onDestruction: {
        WhatsNewSheet.presenterReady = false
        BookIntake.presenterReady = false
        OptionalUpdateSheet.presenterReady = false
        DesktopUpdates.presenterReady = false
    }
}
