import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.BookIntake
import VelmoraComponentsImpl

// Where the user adds a book of their own: the list of ways in, or the link form; a banner for failures; the
// progress of the followed import. `panel` draws it as the desktop add panel's page (with `backRequested`).
Rectangle {
    id: sheet
    property bool panel: false
    property QtObject controller: ImportSheetController {}
    signal closeRequested()
    signal backRequested()

    readonly property bool busy: controller.busy

    // The panel's staggered entrance: each piece rises 8 into place after the ones above it (header 0, the
    // choices 1, 2 and 4 to 10, the footnote 11). Inside a dock panel the pieces follow the panel's own opening;
    // elsewhere the body runs the same 340 ms opening itself when it appears.
    property StripPanelScope hostPanel: null
    property real entrance: 1
    function pieceProgress(position) {
        if (!panel)
            return 1
        if (hostPanel)
            return ComponentRules.dockItemProgress(position, hostPanel.animation, hostPanel.closing)
        return ComponentRules.dockItemProgress(position, entrance, false)
    }
    function rowPosition(row) { return row < 2 ? row + 1 : row + 2 }
    NumberAnimation {
        id: entranceAnimation
        target: sheet
        property: "entrance"
        from: 0
        to: 1
        duration: AppColors.eink || UiSwitches.animationsDisabled ? 0 : 340
    }
    Component.onCompleted: {
        if (!panel)
            return
        hostPanel = ComponentRules.stripPanel(sheet)
        if (!hostPanel)
            entranceAnimation.start()
    }
    component Staggered: Translate { property real progress: 1; y: (1 - progress) * 8 }
    width: parent ? parent.width : 460
    implicitHeight: body.implicitHeight + 24
    color: panel ? "transparent" : AppColors.surface
    radius: panel ? 0 : 24
    Behavior on implicitHeight { NumberAnimation { duration: 240; easing.type: Easing.OutCubic } }

    Connections {
        target: sheet.controller
        function onCloseRequested() { sheet.closeRequested() }
        function onNavigateRequested(location) { BookIntake.openLocation(location) }
        function onMessageRequested(message, actionLabel, location) {
            if (actionLabel !== "")
                BookIntake.postMessageWithAction(message, actionLabel, location)
            else
                BookIntake.postMessage(message)
        }
        function onFreeSourcesRequested() { BookIntake.showFreeSources(0) }
    }

    Column {
        id: body
        x: 20
        width: sheet.width - 40
        topPadding: 12
        spacing: 10

        SheetHandleBox { shown: !sheet.panel; anchors.horizontalCenter: parent.horizontalCenter }

        Row {
            objectName: "importPanelHeader"
            spacing: 8
            opacity: sheet.pieceProgress(0)
            transform: Staggered { progress: sheet.pieceProgress(0) }
            ToolButton {
                visible: sheet.panel && sheet.controller.mode === "menu"
                contentItem: AppIcon { name: "arrow_back"; size: 20; color: AppColors.text }
                onClicked: sheet.backRequested()
            }
            Column {
                // The panel's page names the tab it adds to; the sheet names its step.
                Text {
                    objectName: "importEyebrow"
                    textFormat: Text.PlainText
                    text: sheet.panel ? sheet.controller.panelEyebrow(true).toUpperCase()
                        : sheet.controller.mode === "url" ? AppLocalizations.of.tr("booksImportFromWebHeading") : "INTAKE"
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 11
                    font.letterSpacing: AppTheme.tracking(1.2, text)
                    color: AppColors.textMuted
                }
                // The panel names the page; the sheet's two-line title sets its second line off in the accent.
                Text {
                    objectName: "importSheetTitle"
                    textFormat: Text.StyledText
                    text: sheet.panel ? (sheet.controller.mode === "url" ? AppLocalizations.of.tr("booksPasteLink")
                                                                         : AppLocalizations.of.tr("booksAddBook"))
                        : sheet.controller.mode === "url"
                          ? "Paste an<br/><i><font color=\"" + AppColors.accent + "\">EPUB link</font></i>"
                          : "Add a book to<br/><i><font color=\"" + AppColors.accent + "\">your shelf</font></i>"
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 28
                    color: AppColors.text
                }
            }
        }

        // The error banner, with at most one action.
        Rectangle {
            objectName: "importBanner"
            visible: sheet.controller.bannerMessage !== ""
            width: parent.width
            height: bannerRow.implicitHeight + 20
            radius: 12
            color: Qt.rgba(0xC9 / 255, 0x7B / 255, 0x6B / 255, 0.12)
            border.width: 1
            border.color: Qt.rgba(0xC9 / 255, 0x7B / 255, 0x6B / 255, 0.5)
            Row {
                id: bannerRow
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 10
                AppIcon { name: "warning"; size: 18; color: "#C97B6B"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width - 28 - bannerButton.width - 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: sheet.controller.bannerMessage
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: AppColors.text
                }
                Button {
                    id: bannerButton
                    font.capitalization: Font.MixedCase
                    visible: sheet.controller.bannerAction !== ""
                    width: visible ? implicitWidth : 0
                    flat: true
                    text: sheet.controller.bannerAction === "open" ? AppLocalizations.of.tr("readerOpen")
                                                                  : AppLocalizations.of.tr("discoverOpenInBrowserTooltip")
                    onClicked: sheet.controller.runBannerAction()
                }
            }
        }

        // The menu of ways in.
        Column {
            visible: sheet.controller.mode === "menu"
            width: parent.width
            spacing: 6
            Repeater {
                model: [
                    { icon: "upload_file", title: "booksPickFile", sub: "booksPickFileSubtitle", act: "pick" },
                    { icon: "folder", title: "booksFolderEntry", sub: "booksFolderEntrySubtitle", act: "/books/folders" },
                    { icon: "dns", title: "booksLibraryServer", sub: "booksLibraryServerSubtitle", act: "/books/servers" },
                    { icon: "link", title: "booksPasteLink", sub: "booksPasteLinkSubtitle", act: "link" },
                    { icon: "menu_book", title: "catalogTitle", sub: "catalogEntrySubtitle", act: "/catalog" },
                    { icon: "headphones", title: "audiobookCatalogTitle", sub: "audiobookCatalogEntrySubtitle", act: "/catalog/audiobooks" },
                    { icon: "auto_stories", title: "comicCatalogTitle", sub: "comicCatalogEntrySubtitle", act: "/catalog/peppercarrot" },
                    { icon: "account_balance", title: "booksPublicDomainLibraries", sub: "booksPublicDomainLibrariesSubtitle", act: "sources" },
                    { icon: "public", title: "booksBrowseWeb", sub: "booksBrowseWebSubtitle", act: "/discover/browser?epubOnly=true" }
                ]
                delegate: Rectangle {
                    id: choice
                    required property var modelData
                    required property int index
                    readonly property bool busyRow: index === 0 && sheet.controller.busyFlow === "file"
                    readonly property real entered: sheet.pieceProgress(sheet.rowPosition(index))
                    objectName: "importChoice_" + index
                    transform: Staggered { progress: choice.entered }
                    width: parent.width
                    height: choiceRow.implicitHeight + (busyRow ? 40 : 20)
                    radius: 14
                    color: choiceArea.containsMouse && !sheet.busy ? AppColors.surfaceRaised : "transparent"
                    border.width: busyRow ? 1 : 0
                    border.color: AppColors.accent
                    opacity: (sheet.busy && !busyRow ? 0.4 : 1) * entered
                    Row {
                        id: choiceRow
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 12
                        Rectangle {
                            width: 40; height: 40; radius: 10
                            color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                            AppIcon { anchors.centerIn: parent; name: choice.modelData.icon; size: 20; color: AppColors.accent }
                        }
                        Column {
                            width: choiceRow.width - 40 - 20 - 24
                            anchors.verticalCenter: parent.verticalCenter
                            Text { textFormat: Text.PlainText; text: AppLocalizations.of.tr(choice.modelData.title); font.pixelSize: 15; font.weight: Font.Medium; color: AppColors.text }
                            Text { textFormat: Text.PlainText; width: parent.width; text: AppLocalizations.of.tr(choice.modelData.sub); elide: Text.ElideRight; font.pixelSize: 12; color: AppColors.textSecondary }
                        }
                        AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "chevron_right"; size: 20; color: AppColors.textMuted }
                    }
                    Column {
                        visible: choice.busyRow
                        x: 62
                        y: choiceRow.y + choiceRow.implicitHeight + 6
                        width: choice.width - 72
                        spacing: 4
                        Rectangle {
                            width: parent.width; height: 2; color: AppColors.border
                            Rectangle { height: 2; color: AppColors.accent; width: parent.width * Math.max(0, Math.min(1, sheet.controller.progress || 0)) }
                        }
                        Text { textFormat: Text.PlainText; width: parent.width; elide: Text.ElideRight; text: sheet.controller.progressLabel; font.family: AppTheme.monoFamily; font.pixelSize: 11; color: AppColors.textMuted }
                    }
                    MouseArea {
                        id: choiceArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: !sheet.busy
                        onClicked: {
                            const act = choice.modelData.act
                            if (act === "pick") sheet.controller.pickFiles()
                            else if (act === "link") sheet.controller.showLinkForm()
                            else if (act === "sources") { sheet.closeRequested(); sheet.controller.freeSourcesRequested() }
                            else sheet.controller.closeAndOpen(act)
                        }
                    }
                }
            }
        }

        // The link form. Its field takes the keyboard focus as the form opens, so a link can be typed or pasted
        // at once.
        Column {
            visible: sheet.controller.mode === "url"
            width: parent.width
            spacing: 10
            onVisibleChanged: if (visible) linkField.forceActiveFocus()
            TextField {
                id: linkField
                objectName: "importLinkField"
                background: FilledFieldBackground {}
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                width: parent.width
                placeholderText: "https://…"
                enabled: !sheet.busy
                text: sheet.controller.urlText
                onTextEdited: sheet.controller.urlText = text
                onAccepted: sheet.controller.submitUrl()
                inputMethodHints: Qt.ImhUrlCharactersOnly
                rightPadding: 44
                ToolButton {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: !sheet.busy
                    ToolTip.text: AppLocalizations.of.tr("addNovelPasteTooltip")
                    ToolTip.visible: hovered
                    contentItem: AppIcon { name: "content_paste"; size: 18; color: AppColors.textSecondary }
                    onClicked: sheet.controller.pasteFromClipboard()
                }
            }
            Column {
                visible: sheet.controller.busyFlow === "url"
                width: parent.width
                spacing: 4
                Rectangle {
                    width: parent.width; height: 2; color: AppColors.border
                    Rectangle { height: 2; color: AppColors.accent; width: parent.width * Math.max(0, Math.min(1, sheet.controller.progress || 0)) }
                }
                Text { textFormat: Text.PlainText; text: sheet.controller.progressLabel; font.family: AppTheme.monoFamily; font.pixelSize: 11; color: AppColors.textMuted }
            }
            Row {
                width: parent.width
                spacing: 10
                Button {
                    width: 48
                    enabled: !sheet.busy
                    Accessible.name: AppLocalizations.of.tr("commonBack")
                    contentItem: AppIcon { name: "arrow_back"; size: 20; color: AppColors.text }
                    onClicked: sheet.controller.backToMenu()
                }
                AccentButton {
                    font.capitalization: Font.MixedCase
                    objectName: "beginImportButton"
                    width: parent.width - 58
                    enabled: !sheet.busy
                    highlighted: true
                    text: sheet.busy ? "" : AppLocalizations.of.tr("booksBeginImport")
                    onClicked: sheet.controller.submitUrl()
                    StyledBusyIndicator { anchors.centerIn: parent; width: 22; height: 22; visible: sheet.busy; running: visible }
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "importFootnote"
            width: parent.width
            opacity: sheet.pieceProgress(11)
            transform: Staggered { progress: sheet.pieceProgress(11) }
            wrapMode: Text.Wrap
            font.family: AppTheme.monoFamily
            font.pixelSize: 11
            color: AppColors.textMuted
            text: sheet.busy ? AppLocalizations.of.tr("booksImportKeepsRunningHint")
                : sheet.controller.mode === "url" ? AppLocalizations.of.tr("booksDirectLinksHint")
                : AppLocalizations.of.tr("booksEpubSupportedHint")
        }
    }

    // A followed import that is a password-protected comic asks here; a wrong password asks again.
    ComicPasswordDialog {
        id: passwordDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
        onAnswered: (password) => sheet.controller.answerPassword(password === undefined ? null : password)
    }
    Connections {
        target: sheet.controller
        function onPasswordRequested(name, wrong) { passwordDialog.ask(name, wrong) }
    }
}
