import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.AddNovel

// The add-novel contents: the address field, then the idle, loading, preview, added or error view. Shown
// inside the sheet dialog, and as it is in the library's add panel.
Item {
    id: root
    property AddNovelSheetModel model: AddNovelSheetModel {}
    property bool panelLayout: false
    // The idle view offers the source picker, the search and the browser (the panel always does; a dialog
    // only when its opener asks, so a sheet opened from the browser or a discover card does not).
    property bool showBrowseOption: panelLayout
    // A resolve that succeeds with the field empty (an address handed over, a retried key) shows the novel's
    // own page address there.
    Connections {
        target: root.model
        function onChanged() {
            if (root.model.state === "success" && address.text.trim().length === 0 && root.model.sourceUrl.length > 0) {
                address.text = root.model.sourceUrl
                address.cursorPosition = address.text.length
            }
        }
    }
    // An address handed over by whoever opened the sheet (a pasted link): shown in the field and resolved.
    property string initialUrl: ""
    onInitialUrlChanged: startWithInitialUrl()
    Component.onCompleted: {
        viewState = model ? model.state : ""
        startWithInitialUrl()
        showAddress()
    }
    // An address only shown in the field: its page is being resolved already (the browser handed it over).
    property string shownAddress: ""
    onShownAddressChanged: showAddress()
    // A new opening of the sheet: the field starts empty (or with the address it is given).
    property int session: 0
    onSessionChanged: {
        address.text = ""
        showAddress()
    }
    function showAddress() {
        if (shownAddress.length === 0)
            return
        address.text = shownAddress
        address.cursorPosition = shownAddress.length
    }
    function startWithInitialUrl() {
        if (initialUrl.trim().length === 0)
            return
        address.text = initialUrl
        address.cursorPosition = initialUrl.length
        model.resolveGiven(initialUrl)
    }
    // The panel head's way back to the other ways to add.
    signal back()
    signal openNovel(string novelKey)
    signal pickSource()
    signal openBrowser()
    signal search()
    // "Done" in the added view: the sheet or panel closes.
    signal done()

    // The state the view shows. The dialog follows the model at once; the panel first takes a picture of what it
    // shows, then shows the new state while the picture fades out over it (a cross-fade of old and new content).
    property string viewState: ""
    onModelChanged: viewState = model ? model.state : ""
    property bool takingPicture: false
    Connections {
        target: root.model
        function onChanged() { root.followState() }
    }
    function followState() {
        const next = root.model.state
        if (next === root.viewState || root.takingPicture)
            return
        if (!root.panelLayout || UiSwitches.animationsDisabled || !root.visible || root.width <= 0) {
            root.viewState = next
            return
        }
        root.takingPicture = true
        const asked = column.grabToImage(function(result) {
            if (!root.takingPicture)
                return // the picture came too late: the new state is shown already
            root.takingPicture = false
            pictureWait.stop()
            leaving.source = result.url
            root.viewState = root.model.state
            leavingFade.restart()
        }, Qt.size(column.width, column.height))
        if (!asked) {
            root.takingPicture = false
            root.viewState = next
            return
        }
        pictureWait.restart()
    }
    // A picture that does not come (the window went away meanwhile) does not hold the new state back.
    Timer {
        id: pictureWait
        interval: 250
        onTriggered: {
            if (!root.takingPicture)
                return
            root.takingPicture = false
            root.viewState = root.model.state
        }
    }
    // The address field of the layout shown.
    readonly property TextField address: panelLayout ? panelAddress : dialogAddress
    // In the panel, a change of view fades the new one in over the picture of the old one fading out.
    readonly property string contentKey: viewState
    property real contentFade: 1
    readonly property real stateOpacity: panelLayout ? contentFade : 1
    onContentKeyChanged: {
        if (!panelLayout)
            return
        // The panel builds its content anew for each kind of state: from loading to the page check, the
        // skeleton's status lines start again at the first.
        skeleton.restart()
        if (!UiSwitches.animationsDisabled)
            contentFadeIn.restart()
    }
    NumberAnimation { id: contentFadeIn; target: root; property: "contentFade"; from: 0; to: 1; duration: 160 }
    NumberAnimation {
        id: leavingFade
        target: leaving; property: "opacity"; from: 1; to: 0; duration: 160
        onStopped: leaving.source = ""
    }

    // The clipboard's text (as it is) replaces the field's and is resolved; an empty clipboard does nothing.
    function pasteInto(field) {
        const pasted = root.model.clipboardText()
        if (pasted.length === 0)
            return
        field.text = pasted
        field.cursorPosition = pasted.length
        root.model.resolve(pasted)
    }
    // The panel field's Go and Enter: the field lets the keyboard go, then the address is resolved.
    function submitPanel() {
        panelAddress.focus = false
        root.forceActiveFocus()
        root.model.resolve(panelAddress.text)
    }

    implicitHeight: column.implicitHeight + 40

    // The library's category sheet for the novel just added; its door goes away when the sheet closes.
    property Component categoryDoorComponent: null
    function openCategories() {
        if (!categoryDoorComponent)
            categoryDoorComponent = Qt.createComponent(root.model.categoryDoor, Component.PreferSynchronous, root)
        if (categoryDoorComponent.status !== Component.Ready)
            return
        const door = categoryDoorComponent.createObject(root, { novelKey: root.model.novelKey })
        if (door)
            door.open()
    }

    function tr(key, arg) { return arg === undefined ? AppLocalizations.of.tr(key) : AppLocalizations.of.tr(key, arg) }

    // The picture of the content that is leaving, over the column while it fades out.
    Image {
        id: leaving
        objectName: "addNovelLeavingContent"
        x: column.x
        y: column.y
        width: column.width
        // Its own height: the panel around clips it while it follows the new content's height.
        height: implicitHeight
        z: 1
        opacity: 0
        visible: source.toString().length > 0 && opacity > 0
        cache: false
        fillMode: Image.Pad
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
        spacing: 16

        // The panel's head: the tab it belongs to, the flow's name and the way back.
        DockPanelHeader {
            objectName: "addNovelPanelHeader"
            visible: root.panelLayout && root.viewState !== "added"
            Layout.fillWidth: true
            hasBack: true
            eyebrow: root.tr("paletteGroupLibrary") // the library tab's own name
            title: root.tr("addNovelTitle")
            onBack: root.back()
        }
        // The panel's address field: a link icon, the borderless field and a pill that is Go once something
        // is typed, paste before.
        Rectangle {
            id: panelField
            objectName: "addNovelPanelField"
            readonly property bool focused: panelAddress.activeFocus
            readonly property bool hasText: panelAddress.text.trim().length > 0
            visible: root.panelLayout && root.viewState !== "added"
            Layout.fillWidth: true
            Layout.topMargin: -2
            implicitHeight: 52
            radius: 18
            color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.7)
            border.width: focused ? 1 : 0.5
            border.color: focused ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.7) : AppColors.hairline
            AppIcon {
                id: linkIcon
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                name: "link"
                size: 18
                color: panelField.focused ? AppColors.accent : AppColors.textSecondary
            }
            TextField {
                id: panelAddress
                objectName: root.panelLayout ? "addNovelAddress" : ""
                x: linkIcon.x + 18 + 10
                width: pillSlot.x - 8 - x
                height: parent.height
                leftPadding: 0
                rightPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: Item {}
                color: AppColors.text
                placeholderText: root.tr("addNovelUrlHint")
                placeholderTextColor: AppColors.textMuted
                font: AppTheme.font(AppTheme.sansFamily, 15, 400)
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
                onAccepted: root.submitPanel()
            }
            Item {
                id: pillSlot
                anchors.right: parent.right
                anchors.rightMargin: 9
                anchors.verticalCenter: parent.verticalCenter
                width: panelField.hasText ? goPill.implicitWidth : pastePill.implicitWidth
                height: 34
                AddNovelFieldPill {
                    id: goPill
                    objectName: "addNovelPanelGo"
                    anchors.right: parent.right
                    filled: true
                    text: root.tr("addNovelGo")
                    enabled: panelField.hasText && root.viewState !== "loading"
                    opacity: panelField.hasText ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { enabled: !UiSwitches.animationsDisabled; NumberAnimation { duration: 140 } }
                    onClicked: root.submitPanel()
                }
                AddNovelFieldPill {
                    id: pastePill
                    objectName: "addNovelPanelPaste"
                    anchors.right: parent.right
                    iconName: "content_paste"
                    text: root.tr("discoverPaste")
                    opacity: panelField.hasText ? 0 : 1
                    visible: opacity > 0
                    Behavior on opacity { enabled: !UiSwitches.animationsDisabled; NumberAnimation { duration: 140 } }
                    onClicked: root.pasteInto(panelAddress)
                }
            }
        }

        Label {
            textFormat: Text.PlainText
            visible: !root.panelLayout && root.viewState !== "added"
            text: root.tr("addNovelTitle")
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: AppColors.text
        }

        // The address row; the added view has no use for it.
        RowLayout {
            visible: !root.panelLayout && root.viewState !== "added"
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: dialogAddress
                background: FilledFieldBackground {}
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                objectName: root.panelLayout ? "" : "addNovelAddress"
                Layout.fillWidth: true
                placeholderText: root.tr("addNovelUrlHint")
                inputMethodHints: Qt.ImhUrlCharactersOnly
                onAccepted: root.model.resolve(text)
            }
            OutlinedButton {
                objectName: "addNovelPasteButton"
                implicitWidth: implicitHeight
                contentItem: AppIcon { name: "content_paste"; size: 20; color: AppColors.text; horizontalAlignment: Text.AlignHCenter }
                ToolTip.visible: hovered
                ToolTip.text: root.tr("addNovelPasteTooltip")
                Accessible.name: root.tr("addNovelPasteTooltip")
                onClicked: root.pasteInto(dialogAddress)
            }
            // Off only while a resolve runs; with an empty field it does nothing.
            AccentButton {
                objectName: "addNovelGo"
                font.capitalization: Font.MixedCase
                text: root.tr("addNovelGo")
                enabled: root.viewState !== "loading"
                onClicked: root.model.resolve(address.text)
            }
        }

        // A chapter's address where the novel's page is wanted, said before and after a failed resolve.
        RowLayout {
            objectName: "chapterUrlInlineHint"
            visible: (root.viewState === "idle" || root.viewState === "error") && root.model.looksLikeChapterAddress(address.text)
            Layout.fillWidth: true
            Layout.topMargin: -8
            spacing: 8
            AppIcon { Layout.alignment: Qt.AlignTop; name: "info_outline"; size: 16; color: AppTheme.scheme.tertiary }
            Label {
                textFormat: Text.PlainText
                text: root.tr("addNovelChapterUrlInlineHint")
                color: AppTheme.scheme.tertiary
                font.pixelSize: 12
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        // Idle in the dialog: how to start, then, when the opener offers them, the other ways to find a novel.
        ColumnLayout {
            objectName: "addNovelHintContent"
            visible: root.viewState === "idle" && !root.panelLayout
            Layout.fillWidth: true
            Layout.topMargin: 16
            spacing: 0
            AppIcon { Layout.alignment: Qt.AlignHCenter; name: "link"; size: 48; color: AppTheme.scheme.onSurfaceVariant }
            Label {
                textFormat: Text.PlainText
                Layout.topMargin: 12
                Layout.alignment: Qt.AlignHCenter
                horizontalAlignment: Text.AlignHCenter
                text: root.tr("addNovelPasteToStart")
                color: AppTheme.scheme.onSurfaceVariant
                font.pixelSize: 14
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                visible: root.showBrowseOption
                Layout.topMargin: 24
                Layout.fillWidth: true
                spacing: 12
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.scheme.outlineVariant }
                Label { textFormat: Text.PlainText; text: root.tr("addNovelOrStartHere"); color: AppColors.textMuted; font.pixelSize: 12 }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.scheme.outlineVariant }
            }
            AddNovelReportButton {
                objectName: "hintPickSourceButton"
                topInset: 0; bottomInset: 0 // the face is the full 48 and stands 16 below the divider row, not inside the style's insets
                visible: root.showBrowseOption
                Layout.topMargin: 16
                Layout.fillWidth: true
                implicitHeight: 48
                iconName: "dns"
                text: root.tr("addNovelPickSource")
                onClicked: root.pickSource()
            }
            AddNovelReportButton {
                objectName: "searchNovelsButton"
                topInset: 0; bottomInset: 0 // the face is the full 48, 10 below the one above
                visible: root.showBrowseOption
                Layout.topMargin: 10
                Layout.fillWidth: true
                implicitHeight: 48
                iconName: "search"
                text: root.tr("discoverSearchNovels")
                onClicked: root.search()
            }
            Button {
                objectName: "hintOpenBrowserButton"
                topInset: 0; bottomInset: 0 // its face 14 below the search button, not the style's insets further
                implicitHeight: 36 // the style's face height; without the insets the item is the face
                visible: root.showBrowseOption
                flat: true
                Layout.topMargin: 14
                Layout.bottomMargin: 24
                Layout.alignment: Qt.AlignHCenter
                font.capitalization: Font.MixedCase
                icon.source: ""
                contentItem: Row {
                    spacing: 6
                    AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "explore"; size: 16; color: AppTheme.scheme.onSurfaceVariant }
                    Label {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.tr("addNovelOpenBrowser")
                        color: AppTheme.scheme.onSurfaceVariant
                    }
                }
                onClicked: root.openBrowser()
            }
        }

        // Idle in the panel: the dock's rows, out of the way while the address is being typed.
        Column {
            opacity: root.stateOpacity
            objectName: "addNovelPanelOffers"
            visible: root.viewState === "idle" && root.panelLayout && root.showBrowseOption
            Layout.fillWidth: true
            spacing: 0
            DockPanelDivider { width: parent.width; label: root.tr("addNovelOrStartHere") }
            Item { width: 1; height: 6 }
            DockPanelRow {
                objectName: "panelPickSourceRow"
                width: parent.width
                icon: "dns"
                title: root.tr("addNovelPickSource")
                subtitle: root.tr("addPanelPickSourceHint")
                onTapped: root.pickSource()
            }
            DockPanelRow {
                objectName: "panelSearchRow"
                width: parent.width
                icon: "search"
                title: root.tr("discoverSearchNovels")
                subtitle: root.tr("addPanelSearchHint")
                onTapped: root.search()
            }
            DockPanelRow {
                objectName: "panelBrowserRow"
                width: parent.width
                icon: "explore"
                title: root.tr("addNovelOpenBrowser")
                subtitle: root.tr("addPanelBrowserHint")
                onTapped: root.openBrowser()
            }
        }

        // Loading: a skeleton of the preview card.
        AddNovelLoadingSkeleton {
            id: skeleton
            opacity: root.stateOpacity
            visible: root.viewState === "loading" || root.viewState === "needsHtml"
            Layout.fillWidth: true
        }

        // Added: a check in a circle, the reward when this add earned it, and the words.
        Rectangle {
            opacity: root.stateOpacity
            objectName: "addedCheck"
            visible: root.viewState === "added"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: -8
            implicitWidth: 48; implicitHeight: 48
            radius: 24
            color: AppTheme.scheme.primaryContainer
            AppIcon { anchors.centerIn: parent; name: "check"; size: 28; color: AppTheme.scheme.onPrimaryContainer }
        }
        // The first-novel reward, when this add earned it: a coin pill that fades in rising 6 px.
        Item {
            opacity: root.stateOpacity
            id: rewardSlot
            objectName: "firstNovelRewardChip"
            visible: root.viewState === "added" && root.model.rewarded
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: rewardPill.width
            implicitHeight: rewardPill.height
            property real entered: 0
            onVisibleChanged: if (visible) rewardEntrance.restart()
            NumberAnimation {
                id: rewardEntrance
                target: rewardSlot
                property: "entered"
                from: 0
                to: 1
                duration: 420
                easing.type: Easing.OutCubic
            }
            Rectangle {
                id: rewardPill
                readonly property color edge: AppTheme.scheme.tertiary
                y: 6 * (1 - rewardSlot.entered)
                opacity: rewardSlot.entered
                width: rewardRow.implicitWidth + 24
                height: rewardRow.implicitHeight + 12
                radius: height / 2
                color: Qt.rgba(AppTheme.scheme.tertiaryContainer.r, AppTheme.scheme.tertiaryContainer.g,
                               AppTheme.scheme.tertiaryContainer.b, AppTheme.scheme.tertiaryContainer.a * 0.5)
                border.width: 1
                border.color: Qt.rgba(edge.r, edge.g, edge.b, 0.5)
                Row {
                    id: rewardRow
                    anchors.centerIn: parent
                    spacing: 6
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "monetization_on"
                        size: 14
                        color: rewardPill.edge
                    }
                    Label {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.tr("addNovelCoinsEarned", 10)
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: AppTheme.scheme.onTertiaryContainer
                    }
                }
            }
        }
        Label {
            opacity: root.stateOpacity
            objectName: "addedTitle"
            textFormat: Text.PlainText
            visible: root.viewState === "added"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: -4
            text: root.tr("addNovelAddedToLibrary")
            color: AppColors.text
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }

        // Preview and added: the card.
        RowLayout {
            opacity: root.stateOpacity
            visible: root.viewState === "success" || root.viewState === "added"
            Layout.fillWidth: true
            spacing: 16
            // The cover; until a picture shows, a plain box with a book (a spinner while the cover is being
            // uploaded from this side). The added view shows it smaller.
            Rectangle {
                objectName: "previewCover"
                readonly property bool added: root.viewState === "added"
                implicitWidth: added ? 72 : 90
                implicitHeight: added ? 104 : 130
                Layout.alignment: Qt.AlignTop
                radius: 6
                clip: true
                color: AppTheme.scheme.surfaceContainerHighest
                AppIcon {
                    anchors.centerIn: parent
                    visible: !cover.pictureShown && !root.model.coverUploading
                    name: "menu_book"
                    size: Math.round(parent.width * 0.3)
                    color: AppTheme.scheme.onSurfaceVariant
                }
                AccentSpinner {
                    anchors.centerIn: parent
                    width: parent.width * 0.22; height: width
                    strokeWidth: 1.8
                    visible: root.model.coverUploading && !cover.pictureShown
                }
                NovelCoverImage {
                    id: cover
                    anchors.fill: parent
                    radius: parent.radius
                    opacity: pictureShown ? 1 : 0
                    // A preview card's cover that shows within the grace needs no fetch from the user's side (a
                    // picture already on screen as a new card appears counts too).
                    readonly property bool shownOnCard: pictureShown && root.viewState === "success"
                    onShownOnCardChanged: if (shownOnCard) root.model.coverAppeared()
                    coverUrl: root.model.coverUrl
                    cdnCoverUrl: root.model.cdnCoverUrl
                    title: root.model.title
                    author: root.model.author
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Label {
                    textFormat: Text.PlainText
                    text: root.model.title
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: AppColors.text
                    wrapMode: Text.WordWrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label { textFormat: Text.PlainText; text: root.model.author; color: AppColors.textSecondary; visible: text.length > 0 }
                Row {
                    spacing: 6
                    AccentSpinner {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10; height: 10
                        strokeWidth: 1.5
                        visible: root.model.chaptersLoading
                    }
                    Label {
                        objectName: "previewChapterLine"
                        textFormat: Text.PlainText
                        // The preview card says only that chapters are loading; the added view gives the count
                        // known so far.
                        text: !root.model.chaptersLoading ? root.tr("settingsStatsChaptersCount", root.model.chapterCount)
                              : root.viewState !== "added" || root.model.chapterCount < 1 ? root.tr("addNovelLoadingChapters")
                              : root.tr("addNovelChaptersLoadingCount", root.model.chapterCount)
                        color: root.model.chaptersLoading ? AppColors.textMuted : AppColors.text
                        font.pixelSize: 12
                    }
                }
            }
        }
        // Chapter titles still loading: the add need not wait for them.
        Rectangle {
            opacity: root.stateOpacity
            objectName: "backgroundLoadingHint"
            visible: (root.viewState === "success" || root.viewState === "added") && root.model.chaptersLoading
            Layout.fillWidth: true
            implicitHeight: backgroundRow.implicitHeight + 18
            radius: 8
            color: Qt.rgba(AppTheme.scheme.primaryContainer.r, AppTheme.scheme.primaryContainer.g,
                           AppTheme.scheme.primaryContainer.b, 0.35)
            border.width: 1
            border.color: Qt.rgba(AppTheme.scheme.primary.r, AppTheme.scheme.primary.g, AppTheme.scheme.primary.b, 0.4)
            RowLayout {
                id: backgroundRow
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
                spacing: 10
                AccentSpinner {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 12; implicitHeight: 12
                    strokeWidth: 1.8
                    running: root.model.chaptersLoading
                }
                Label {
                    textFormat: Text.PlainText
                    text: root.tr(root.viewState === "added" ? "addNovelBackgroundLoadingAdded" : "addNovelBackgroundLoadingPreview")
                    color: AppColors.text
                    font.pixelSize: 12
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.3)
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
        }
        // An incomplete preview: what could not be read, and the report below the add button.
        Rectangle {
            opacity: root.stateOpacity
            objectName: "previewIncompleteHint"
            visible: root.viewState === "success" && root.model.missingParts.length > 0
            Layout.fillWidth: true
            implicitHeight: hintRow.implicitHeight + 20
            radius: 10
            color: Qt.rgba(AppColors.error.r, AppColors.error.g, AppColors.error.b, 0.12)
            border.width: 1
            border.color: Qt.rgba(AppColors.error.r, AppColors.error.g, AppColors.error.b, 0.5)
            RowLayout {
                id: hintRow
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
                spacing: 10
                AppIcon { Layout.alignment: Qt.AlignTop; name: "warning"; size: 18; color: AppColors.error }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        textFormat: Text.PlainText
                        text: root.tr("addNovelIncompleteTitle")
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: AppColors.text
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: root.tr("addNovelIncompleteBody", root.model.missingParts)
                        font.pixelSize: 12
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.35)
                        color: AppColors.text
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
        // Adding is allowed while chapters load and for an incomplete preview; only a running add disables it.
        AccentButton {
            opacity: root.stateOpacity
            id: addButton
            objectName: "addToLibraryButton"
            visible: root.viewState === "success"
            Layout.fillWidth: true
            implicitHeight: 44
            topInset: 0; bottomInset: 0 // the fill takes the whole height given
            enabled: !root.model.adding
            text: root.model.adding ? root.tr("addNovelAdding") : root.tr("discoverAddToLibrary")
            contentItem: Item {
                implicitWidth: addRow.implicitWidth
                implicitHeight: addRow.implicitHeight
                Row {
                    id: addRow
                    anchors.centerIn: parent
                    spacing: 8
                    AccentSpinner {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16; height: 16
                        strokeWidth: 2
                        color: addButton.ink
                        visible: root.model.adding
                    }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !root.model.adding
                        name: "library_add"
                        size: 18
                        color: addButton.ink
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: addButton.text
                        font: AppTheme.font(AppTheme.sansFamily, 13, 600)
                        color: addButton.enabled ? addButton.ink : AppColors.textMuted
                    }
                }
            }
            onClicked: root.model.addToLibrary()
        }
        AddNovelReportButton {
            opacity: root.stateOpacity
            objectName: "reportIncompleteButton"
            topInset: 0; bottomInset: 0 // its outline 8 below the add button, not the style's insets further
            implicitHeight: 40 // the outline's own height
            visible: root.viewState === "success" && root.model.missingParts.length > 0
            Layout.fillWidth: true
            Layout.topMargin: -8
            text: root.tr("addNovelReportTitle")
            onClicked: root.model.reportIncomplete()
        }
        // Opening waits for the chapter titles; "Done" goes back to what the user was doing; the category sheet
        // opens over this one and leaves it open.
        // The secondary buttons first, the primary last, to the right; they wrap on a narrow sheet.
        Flow {
            opacity: root.stateOpacity
            visible: root.viewState === "added"
            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.bottomMargin: 16
            spacing: 8
            layoutDirection: Qt.RightToLeft
            // An open book, or a spinner while the titles are still on their way.
            AccentButton {
                font.capitalization: Font.MixedCase
                objectName: "addedOpenNovelButton"
                topInset: 0; bottomInset: 0 // the row's faces 18 below the card, not the style's insets further
                height: 36 // the style's face height
                highlighted: true
                icon.source: ""
                enabled: !root.model.chaptersLoading
                busy: root.model.chaptersLoading
                iconName: "menu_book"
                iconSize: 18
                text: root.model.chaptersLoading ? root.tr("addNovelLoadingShort") : root.tr("addNovelOpenNovel")
                onClicked: root.openNovel(root.model.novelKey)
            }
            AddNovelReportButton {
                objectName: "addedDoneButton"
                // The filled button's height, so that the row's buttons line up.
                implicitHeight: 36
                topInset: 0
                bottomInset: 0
                leftPadding: 14
                rightPadding: 14
                iconName: ""
                text: root.tr("commonDone")
                onClicked: root.done()
            }
            AddNovelReportButton {
                objectName: "addedCategoryButton"
                // The filled button's height, so that the row's buttons line up.
                implicitHeight: 36
                topInset: 0
                bottomInset: 0
                leftPadding: 14
                rightPadding: 14
                visible: root.model.hasCategories && root.model.categoryDoor.toString().length > 0
                iconName: "bookmark"
                iconSize: 18
                text: root.tr("libraryAddToCategory")
                onClicked: root.openCategories()
            }
        }

        // Error.
        ColumnLayout {
            opacity: root.stateOpacity
            visible: root.viewState === "error"
            Layout.fillWidth: true
            spacing: 8
            AppIcon { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 16; name: "error_outline"; size: 44; color: AppColors.error }
            Label {
                objectName: "resolveErrorTitle"
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                text: root.tr("addNovelErrorTitle")
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: AppColors.text
            }
            Label {
                textFormat: Text.PlainText
                text: root.model.errorMessage
                color: AppTheme.scheme.onSurfaceVariant
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            // What to try instead: the novel's own page rather than a chapter's, or the right page in the browser.
            Rectangle {
                id: errorTipBox
                objectName: "resolveErrorTip"
                readonly property color edge: AppTheme.scheme.tertiary
                visible: root.model.errorTip.length > 0
                Layout.topMargin: 8
                Layout.fillWidth: true
                implicitHeight: tipRow.implicitHeight + 20
                radius: 10
                color: Qt.rgba(AppTheme.scheme.tertiaryContainer.r, AppTheme.scheme.tertiaryContainer.g,
                               AppTheme.scheme.tertiaryContainer.b, AppTheme.scheme.tertiaryContainer.a * 0.45)
                border.width: 1
                border.color: Qt.rgba(edge.r, edge.g, edge.b, 0.5)
                RowLayout {
                    id: tipRow
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
                    spacing: 10
                    AppIcon { Layout.alignment: Qt.AlignTop; name: "lightbulb"; size: 18; color: errorTipBox.edge }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            textFormat: Text.PlainText
                            objectName: "resolveErrorTipTitle"
                            text: root.model.errorTip === "chapterUrl" ? root.tr("addNovelWrongUrlTitle") : root.tr("addNovelWrongPageTitle")
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: AppTheme.scheme.onTertiaryContainer
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: root.model.errorTip === "chapterUrl" ? root.tr("addNovelChapterUrlErrorTip") : root.tr("addNovelWrongPageBody")
                            font.pixelSize: 12
                            lineHeightMode: Text.FixedHeight
                            lineHeight: AppTheme.lineStep(font, 1.35)
                            color: AppColors.text
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            // Retry and report share the row in equal halves.
            RowLayout {
                Layout.topMargin: 12
                Layout.fillWidth: true
                spacing: 10
                AddNovelReportButton {
                    objectName: "retryResolveButton"
                    topInset: 0; bottomInset: 0 // the row's faces 20 below the tip, not the style's insets further
                    implicitHeight: 40 // the outline's own height
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    iconName: "refresh"
                    text: root.tr("commonRetry")
                    // The address in the field, as Go resolves it: a field emptied since does nothing.
                    onClicked: root.model.resolve(root.address.text)
                }
                AddNovelReportButton {
                    objectName: "reportResolveErrorButton"
                    topInset: 0; bottomInset: 0
                    implicitHeight: 40
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    tonal: true
                    text: root.tr("addNovelReport")
                    onClicked: root.model.reportResolveError()
                }
            }
        }
    }
}
