import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.WebView
import Velmora.AddNovel
import Velmora.SourceBrowser

// "/discover/browser": the in-app browser. The page is a native view kept over `page`, so everything shown
// over it (dialogs, the add-novel sheet) is a popup, during which the page steps aside, and notices sit in
// a strip under the page rather than over it.
Rectangle {
    id: screen
    objectName: "sourceBrowserScreen"
    property var args: ({})
    property alias model: browser
    color: AppColors.background
    function tr(key, arg) { return arg === undefined ? AppLocalizations.of.tr(key) : AppLocalizations.of.tr(key, arg) }

    // One action pill of the bottom bar: an accent pill with its icon and one-line label; busy, a spinner in the
    // icon's place, drawn at 70 % and deaf to taps.
    component ActionPill: Rectangle {
        id: pill
        property string kind: ""
        property bool current: false
        readonly property bool busy: current && browser.actionBusy
        anchors.fill: parent
        radius: 26
        color: AppColors.accent
        opacity: current ? (busy ? 0.7 : 1) : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 140 } }
        Accessible.role: Accessible.Button
        Accessible.name: pillLabel.text
        Accessible.ignored: !current
        enabled: current && !busy
        Row {
            anchors.centerIn: parent
            spacing: 8
            width: Math.min(implicitWidth, pill.width - 24)
            StyledBusyIndicator {
                visible: pill.busy
                running: visible
                width: 22
                height: 22
                anchors.verticalCenter: parent.verticalCenter
            }
            AppIcon {
                visible: !pill.busy
                anchors.verticalCenter: parent.verticalCenter
                size: 22
                color: AppColors.onAccent
                name: pill.kind === "bookLinks" ? "download"
                    : pill.kind === "addAllSources" ? "cloud_download"
                    : pill.kind === "addFavoriteSource" ? "star" : "library_add"
            }
            Text {
                textFormat: Text.PlainText
                id: pillLabel
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppColors.onAccent
                text: pill.kind === "bookLinks"
                      ? (browser.bookLinks.length === 1 ? screen.tr("discoverDownloadImportEpub")
                                                        : screen.tr("discoverDownloadImportEpubCount", Math.max(browser.bookLinks.length, 1)))
                      : pill.kind === "addAllSources" ? screen.tr("discoverAddAllSources")
                      : pill.kind === "addFavoriteSource" ? screen.tr("discoverAddFavoriteSource")
                      : screen.tr("discoverAddToLibrary")
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: pill.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                browser.dismissAddFabHint()
                browser.runAction()
            }
        }
    }

    SourceBrowserModel {
        id: browser
        onNotice: (text, actionLabel, actionId) => snack.show(text, actionLabel, actionId)
        onConfirmBookImport: (url, name) => {
            importDialog.url = url
            importDialog.name = name
            importDialog.open()
        }
        onConfirmBooksImport: urls => {
            batchDialog.urls = urls
            batchDialog.open()
        }
        onPickBookLinks: urls => picker.choose(urls, urls.map(u => browser.displayNameFor(u)))
        onImportQueued: (taskId, name) => progressDialog.follow(taskId)
        onSourcesCountReady: count => countDialog.show(count)
        onChapterPageQuestion: chapterDialog.open()
        onAddNovelReady: url => {
            addSheet.openForPage(url)
            browser.resolveInSheet(addSheet.model)
        }
        onCloseRequested: screen.leave()
    }
    // The page host hands the route's arguments over right after the screen is made.
    property bool started: false
    function begin() {
        if (started)
            return
        started = true
        browser.open(args || {})
    }
    Component.onCompleted: Qt.callLater(begin)
    Component.onDestruction: browser.close()

    function leave() {
        browser.close()
        Navigation.back()
    }

    // Back goes back in the page's history first; with none left it closes the browser.
    Shortcut {
        enabled: screen.visible
        sequences: [StandardKey.Back, "Back", StandardKey.Cancel]
        onActivated: if (!browser.back()) screen.leave()
    }

    Column {
        anchors.fill: parent

        // Top bar: close, the address pill, open in the system browser.
        Rectangle {
            id: topBar
            width: parent.width
            height: 56
            color: AppColors.surfaceRaised
            ToolButton {
                id: closeButton
                objectName: "browserClose"
                anchors.left: parent.left
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "close"; size: 22; color: AppColors.text }
                ToolTip.visible: hovered
                ToolTip.text: screen.tr("commonClose")
                onClicked: screen.leave()
            }
            Rectangle {
                id: pill
                anchors.left: closeButton.right
                anchors.right: externalButton.left
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                height: 40
                radius: 20
                color: AppColors.background
                border.width: 1
                border.color: AppColors.hairline
                AppIcon {
                    id: securityIcon
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: browser.secure ? "lock" : "public"
                    size: 18
                    color: AppColors.textSecondary
                }
                TextField {
                    id: addressField
                    objectName: "browserAddress"
                    anchors.left: securityIcon.right
                    anchors.right: shieldButton.left
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    height: parent.height
                    topPadding: 0
                    bottomPadding: 0
                    verticalAlignment: TextInput.AlignVCenter
                    background: null
                    font.pixelSize: 14
                    color: AppColors.text
                    placeholderText: screen.tr("discoverEnterUrlHint")
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    selectByMouse: true
                    text: browser.address
                    onAccepted: {
                        browser.submitAddress(text)
                        focus = false
                    }
                }
                ToolButton {
                    id: shieldButton
                    objectName: "browserAdBlock"
                    anchors.right: reloadButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    contentItem: ShieldIcon {
                        objectName: "browserAdBlockIcon"
                        filled: browser.adBlock
                        size: 20
                        color: browser.adBlock ? AppColors.accent : AppColors.textSecondary
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: browser.adBlock ? screen.tr("browserAdBlockOnTooltip") : screen.tr("browserAdBlockOffTooltip")
                    onClicked: browser.toggleAdBlock()
                }
                ToolButton {
                    id: reloadButton
                    objectName: "browserReload"
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    contentItem: AppIcon { name: "refresh"; size: 20; color: AppColors.text }
                    ToolTip.visible: hovered
                    ToolTip.text: screen.tr("commonRefresh")
                    onClicked: browser.reload()
                }
            }
            ToolButton {
                id: externalButton
                objectName: "browserExternal"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "open_in_browser"; size: 22; color: AppColors.text }
                ToolTip.visible: hovered
                ToolTip.text: screen.tr("discoverOpenInBrowserTooltip")
                onClicked: browser.openExternally()
            }
        }

        // Load bar: 2 px, the progress while loading.
        Item {
            width: parent.width
            height: 2
            Rectangle {
                objectName: "browserLoadBar"
                visible: browser.loading
                height: 2
                width: parent.width * browser.progress
                color: AppColors.accent
            }
        }

        InfoStrip {
            id: nuBanner
            objectName: "browserNuBanner"
            visible: browser.novelUpdatesBanner
            width: parent.width
            text: screen.tr("byoHtmlNovelUpdatesLoginBanner")
        }

        // The first-use banner: what to do on this site. A tap anywhere on it dismisses it.
        Rectangle {
            id: pickBanner
            objectName: "browserPickNovelHint"
            visible: browser.showPickNovelHint
            width: parent.width
            height: visible ? Math.max(48, pickText.implicitHeight + 20) : 0
            color: AppColors.surfaceRaised
            MouseArea { anchors.fill: parent; onClicked: browser.dismissPickNovelHint() }
            AppIcon {
                id: pickIcon
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "lightbulb"
                size: 20
                color: AppColors.accent
            }
            Text {
                textFormat: Text.PlainText
                id: pickText
                anchors.left: pickIcon.right
                anchors.leftMargin: 10
                anchors.right: pickClose.left
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: AppColors.text
                text: screen.tr("discoverBrowserPickNovelHint")
            }
            ToolButton {
                id: pickClose
                objectName: "browserPickNovelHintClose"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "close"; size: 18; color: AppColors.textSecondary }
                onClicked: browser.dismissPickNovelHint()
            }
        }

        WebPageHost {
            id: page
            objectName: "browserPage"
            // The same back as the window's shortcut, for the keys pressed while the page has the keyboard.
            onBackKeyPressed: if (!browser.back()) screen.leave()
            width: parent.width
            height: screen.height - topBar.height - 2 - nuBanner.height
                    - pickBanner.height - hintStrip.height - warning.height - snack.height - bottomBar.height
            controller: browser.controller

            // Without the web engine there is no page to show: say so where it would be.
            Column {
                objectName: "browserUnavailable"
                visible: !browser.pagesAvailable
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 8
                AppIcon { name: "warning"; size: 32; color: AppColors.textSecondary; anchors.horizontalCenter: parent.horizontalCenter }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: AppColors.text
                    text: screen.tr("browserUnavailableTitle")
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: AppColors.textSecondary
                    text: screen.tr("browserUnavailableBody")
                }
            }
        }

        // The add-button callout, right above the action button it points at (nothing can lie over the page).
        Item {
            id: hintStrip
            readonly property bool shown: browser.showAddFabHint && browser.action.length > 0
            width: parent.width
            height: shown ? addHint.height + 10 + 10 : 0
            visible: shown
            AddButtonHint {
                id: addHint
                visible: hintStrip.shown
                maxWidth: Math.min(360, hintStrip.width - 32)
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                onDismissed: browser.dismissAddFabHint()
            }
        }

        // The chapter-page warning: an orange card at the bottom, 16 px in from each side. It stands under the
        // page rather than over it, since nothing can lie over the page.
        Item {
            id: warning
            objectName: "browserChapterWarning"
            visible: browser.chapterWarning
            width: parent.width
            height: visible ? warningCard.height + 8 + 8 : 0
            Rectangle {
                id: warningCard
                objectName: "browserChapterWarningCard"
                x: 16
                y: 8
                width: parent.width - 32
                height: warningText.implicitHeight + 20
                radius: 12
                color: "#F57C00"
                Row {
                    x: 12
                    y: 10
                    spacing: 10
                    AppIcon { name: "warning"; size: 20; color: "white" }
                    Text {
                        textFormat: Text.PlainText
                        id: warningText
                        width: warningCard.width - 24 - 30
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: "white"
                        text: screen.tr("discoverChapterPageHint")
                    }
                }
            }
        }

        // Notices.
        Rectangle {
            id: snack
            objectName: "browserNotice"
            property string message: ""
            property string actionLabel: ""
            property string actionId: ""
            width: parent.width
            height: message.length > 0 ? Math.max(48, snackText.implicitHeight + 20) : 0
            visible: message.length > 0
            color: AppColors.text
            function show(text, label, action) {
                snack.message = text
                snack.actionLabel = label || ""
                snack.actionId = action || ""
                if (snack.actionLabel.length === 0)
                    snackTimer.restart()
                else
                    snackTimer.stop()
            }
            Text {
                textFormat: Text.PlainText
                id: snackText
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: snackAction.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: AppColors.background
                text: snack.message
            }
            Button {
                id: snackAction
                objectName: "browserNoticeAction"
                anchors.right: snackClose.left
                anchors.verticalCenter: parent.verticalCenter
                visible: snack.actionLabel.length > 0
                width: visible ? implicitWidth : 0
                flat: true
                text: snack.actionLabel
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: snack.actionLabel
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: AppColors.accentInk
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: {
                    const id = snack.actionId
                    snack.message = ""
                    browser.runNoticeAction(id)
                }
            }
            ToolButton {
                id: snackClose
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { name: "close"; size: 18; color: AppColors.background }
                onClicked: snack.message = ""
            }
            Timer { id: snackTimer; interval: 4000; onTriggered: snack.message = "" }
        }

        // Bottom bar: history and the one action.
        Rectangle {
            id: bottomBar
            width: parent.width
            height: 68
            color: AppColors.surfaceRaised
            Row {
                id: history
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                ToolButton {
                    objectName: "browserBack"
                    enabled: browser.canGoBack
                    contentItem: AppIcon { name: "arrow_back"; size: 22; color: parent.enabled ? AppColors.text : AppColors.textMuted }
                    ToolTip.visible: hovered
                    ToolTip.text: screen.tr("readerBack")
                    onClicked: browser.goBack()
                }
                ToolButton {
                    objectName: "browserForward"
                    enabled: browser.canGoForward
                    contentItem: AppIcon { name: "arrow_forward"; size: 22; color: parent.enabled ? AppColors.text : AppColors.textMuted }
                    ToolTip.visible: hovered
                    ToolTip.text: screen.tr("shortcutPageForward")
                    onClicked: browser.goForward()
                }
            }
            // The book-link button and the primary button are two pills that cross-fade over 140 ms when the
            // one shown changes (or comes or goes); a label change within one of them does not fade.
            Item {
                id: actionSlot
                anchors.left: history.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                height: 52
                readonly property string kind: browser.action
                // The primary kind last shown, kept while its pill fades out.
                property string primaryKind: ""
                onKindChanged: if (kind.length > 0 && kind !== "bookLinks") primaryKind = kind
                Component.onCompleted: if (kind.length > 0 && kind !== "bookLinks") primaryKind = kind
                ActionPill {
                    objectName: "browserBookLinksAction"
                    kind: "bookLinks"
                    current: actionSlot.kind === "bookLinks"
                }
                ActionPill {
                    objectName: "browserAction"
                    kind: actionSlot.primaryKind
                    current: actionSlot.kind.length > 0 && actionSlot.kind !== "bookLinks"
                }
            }
        }
    }

    AddNovelSheet {
        id: addSheet
        closeBrowserOnReadNow: true
        onClosed: browser.addNovelFinished()
    }

    AppDialog {
        id: chapterDialog
        objectName: "browserChapterDialog"
        anchors.centerIn: parent
        width: Math.min(420, screen.width - 32)
        modal: true
        title: screen.tr("discoverChapterPageDialogTitle")
        Column {
            width: chapterDialog.availableWidth
            spacing: 12
            AppIcon { name: "warning"; size: 28; color: "#F57C00" }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: screen.tr("discoverChapterPageDialogBody")
            }
        }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; text: screen.tr("discoverGoBack"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { font.capitalization: Font.MixedCase; text: screen.tr("discoverAddAnyway"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: browser.answerChapterPage(true)
        // "Go back", Escape or a click outside: no (after a yes the question is already answered).
        onClosed: browser.answerChapterPage(false)
    }

    AppDialog {
        id: importDialog
        objectName: "browserImportDialog"
        property string url
        property string name
        anchors.centerIn: parent
        width: Math.min(420, screen.width - 32)
        modal: true
        title: screen.tr("discoverImportEpubTitle")
        Column {
            width: importDialog.availableWidth
            spacing: 12
            AppIcon { name: "menu_book"; size: 28; color: AppColors.accent }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: screen.tr("discoverImportEpubBody", importDialog.name)
            }
        }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; text: screen.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { font.capitalization: Font.MixedCase; text: screen.tr("rulePackImportAction"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: browser.importBook(url)
        onClosed: browser.bookImportAnswered()
    }

    AppDialog {
        id: batchDialog
        objectName: "browserBatchDialog"
        property var urls: []
        anchors.centerIn: parent
        width: Math.min(420, screen.width - 32)
        modal: true
        title: screen.tr("discoverImportEpubsTitle", urls.length)
        Column {
            width: batchDialog.availableWidth
            spacing: 12
            AppIcon { name: "library_books"; size: 28; color: AppColors.accent }
            Label {
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
                text: screen.tr("discoverImportEpubsBody")
            }
        }
        footer: DialogButtonBox {
            Button { font.capitalization: Font.MixedCase; text: screen.tr("commonCancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { font.capitalization: Font.MixedCase; text: screen.tr("rulePackImportAction"); DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: browser.importBooks(urls)
    }

    BookLinkPickerSheet {
        id: picker
        onFinished: chosen => browser.chooseBookLinks(chosen || [])
    }

    BookImportProgressDialog {
        id: progressDialog
        onAnswered: (taskId, answer) => browser.importDialogClosed(taskId, answer)
    }

    SourcesCountDialog {
        id: countDialog
        onFinished: total => browser.sourcesCountShown(total)
    }
}
