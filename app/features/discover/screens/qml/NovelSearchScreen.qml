import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Discover

// "/discover/search" and "/tab/search": novels searched across sources, the sources strip and the ranked hits.
Rectangle {
    id: screen
    objectName: "novelSearchScreen"
    property var args: ({})
    readonly property bool asTab: !!(args && args.asTab)
    property NovelSearchModel model: NovelSearchModel {}
    // The back button's action (the Discover tab's search mode leaves that mode); empty: the page goes back.
    property var backAction: null
    // The Discover tab's search mode: a square back button, a field without an outline and hit rows with the
    // accent's book badge and the title in the serif face.
    property bool discoverLook: false
    // The sources strip's "Add source": the search source picker when one is given, else the add-source
    // sheet with starring. The search runs again once it closes.
    property Component sourcePicker: null
    color: AppColors.background
    function tr(key, a, b) {
        return b !== undefined ? AppLocalizations.of.tr(key, a, b) : a !== undefined ? AppLocalizations.of.tr(key, a) : AppLocalizations.of.tr(key)
    }
    function submit() {
        const text = field.text.trim()
        if (text.length === 0)
            return
        field.focus = false
        model.search(text)
    }
    // The strip's "Add source" opens the source picker (or the one a caller set); once it closed and 150 ms
    // later, a finished search runs again with the changed sources, as long as the strip is still shown. The
    // picker's own "add a site" row opens the add-source sheet over it: the search waits until both are closed,
    // so it runs once, with everything the user changed, and never behind a picker still shown.
    property bool waitingForSheet: false
    property bool pickerShown: false
    function addSearchSource() {
        if (screen.sourcePicker) {
            const popup = Sheets.showAdaptiveSheet(screen, screen.sourcePicker,
                                                    { isScrollControlled: true, dragSizes: { initial: 0.7, min: 0.4, max: 0.92 } })
            popup.finished.connect(() => screen.sourcesClosed())
        } else {
            screen.openSourcePicker()
        }
    }
    function openSourcePicker() {
        const sheet = pickerComponent.createObject(screen)
        sheet.addCustomSourceRequested.connect(() => {
            screen.waitingForSheet = true
            AddSourceSheets.open("", "", true)
        })
        sheet.finished.connect(() => {
            screen.pickerShown = false
            if (!screen.waitingForSheet)
                screen.sourcesClosed()
            sheet.destroy()
        })
        screen.pickerShown = true
        sheet.open()
        return sheet
    }
    Component { id: pickerComponent; SearchSourcePickerSheet {} }
    function sourcesClosed() {
        if (strip.visible)
            reRunTimer.restart()
    }
    Connections {
        target: AddSourceSheets
        function onClosed() {
            if (!screen.waitingForSheet)
                return
            screen.waitingForSheet = false
            if (!screen.pickerShown)
                screen.sourcesClosed()
        }
    }
    Timer {
        id: reRunTimer
        interval: 150
        onTriggered: if (strip.visible) screen.model.reRun()
    }
    // The page host hands the route's arguments over once the screen is made, so the opening query and the
    // focus wait for them; both happen once.
    property bool opened: false
    function openOnce() {
        if (opened)
            return
        opened = true
        const q = args && args.initialQuery ? String(args.initialQuery).trim() : ""
        if (q.length > 0) {
            field.text = q
            Qt.callLater(() => { if (screen) screen.model.search(q) })
        } else if (!asTab) {
            field.forceActiveFocus()
        }
    }
    onArgsChanged: Qt.callLater(screen.openOnce)
    Component.onCompleted: Qt.callLater(screen.openOnce)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: back, the field, the search action.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            ToolButton {
                visible: !screen.asTab
                objectName: "searchBack"
                Layout.preferredWidth: screen.discoverLook ? 38 : 40
                Layout.preferredHeight: screen.discoverLook ? 38 : 40
                contentItem: AppIcon { name: "arrow_back"; size: 22; color: AppColors.text }
                background: Rectangle {
                    radius: 10
                    color: screen.discoverLook ? AppColors.surface : "transparent"
                    visible: screen.discoverLook
                }
                onClicked: screen.backAction ? screen.backAction() : Navigation.back()
            }
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.preferredHeight: 42
                verticalAlignment: TextInput.AlignVCenter
                topPadding: 0
                bottomPadding: 0
                placeholderText: screen.tr("discoverSearchNovelsHint")
                color: AppColors.text
                placeholderTextColor: AppColors.textMuted
                background: Rectangle {
                    radius: 10
                    color: screen.discoverLook ? AppColors.surface : AppColors.surfaceRaised
                    border.width: screen.discoverLook ? 0 : 1
                    border.color: field.activeFocus ? AppColors.accent : AppColors.border
                }
                leftPadding: 34
                rightPadding: text.length > 0 ? 34 : 10
                font.family: AppTheme.sansFamily
                inputMethodHints: Qt.ImhNoPredictiveText
                onAccepted: screen.submit()
                AppIcon {
                    name: "search"
                    size: 18
                    color: AppColors.textMuted
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                }
                AppIcon {
                    objectName: "searchClear"
                    visible: field.text.length > 0
                    name: "close"
                    size: 18
                    color: AppColors.textMuted
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    TapHandler { onTapped: field.text = "" }
                }
            }
            Label {
                textFormat: Text.PlainText
                objectName: "searchAction"
                // Kept in the row (a row item shown later was left out of its layout), hidden while empty.
                opacity: field.text.length > 0 ? 1 : 0
                enabled: opacity > 0
                text: screen.tr("navSearch")
                color: AppColors.accentInk
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                TapHandler { onTapped: screen.submit() }
            }
        }

        // The sources strip.
        ColumnLayout {
            id: strip
            objectName: "sourcesStrip"
            visible: screen.model.stripVisible
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 6
            RowLayout {
                spacing: 6
                StyledBusyIndicator {
                    visible: screen.model.stripPhase === "searching"
                    running: visible
                    padding: 0
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                }
                AppIcon {
                    visible: screen.model.stripPhase !== "searching"
                    size: 16
                    name: screen.model.stripPhase === "will" ? "travel_explore" : screen.model.failedCount > 0 ? "info_outline" : "check_circle"
                    color: screen.model.stripPhase === "searched" && screen.model.failedCount === 0 ? AppColors.accent : AppColors.textMuted
                }
                Label {
                    textFormat: Text.PlainText
                    objectName: "stripStatus"
                    color: AppColors.textSecondary
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    text: {
                        const m = screen.model
                        let line = m.stripPhase === "will" ? screen.tr("discoverWillSearchSources", m.totalCount)
                                 : m.stripPhase === "searching" ? screen.tr("discoverSearchingProgress", m.doneCount, m.totalCount)
                                 : screen.tr("discoverSearchedSources", m.totalCount)
                        if (m.stripPhase !== "will" && m.failedCount > 0)
                            line += screen.tr("discoverSourcesUnavailable", m.failedCount)
                        return line
                    }
                }
            }
            Flickable {
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                contentWidth: chipRow.implicitWidth
                clip: true
                flickableDirection: Flickable.HorizontalFlick
                Row {
                    id: chipRow
                    spacing: 6
                    Repeater {
                        model: screen.model.chips
                        delegate: Rectangle {
                            required property var modelData
                            height: 28
                            width: chipText.implicitWidth + (mark.visible ? 34 : 20)
                            radius: 14
                            color: modelData.status === "error" ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : AppColors.surfaceRaised
                            border.color: modelData.status === "done" ? AppColors.accent : AppColors.border
                            border.width: 1
                            Item {
                                id: mark
                                visible: modelData.status !== "idle"
                                width: 14
                                height: 14
                                anchors.left: parent.left
                                anchors.leftMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                StyledBusyIndicator {
                                    visible: modelData.status === "pending"
                                    running: visible
                                    anchors.fill: parent
                                    padding: 0
                                }
                                AppIcon {
                                    visible: modelData.status !== "pending"
                                    anchors.centerIn: parent
                                    size: 14
                                    name: modelData.status === "done" ? "check" : "error_outline"
                                    color: modelData.status === "done" ? AppColors.accent : AppColors.textMuted
                                }
                            }
                            Label {
                                textFormat: Text.PlainText
                                id: chipText
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.left: mark.visible ? mark.right : parent.left
                                anchors.leftMargin: mark.visible ? 4 : 10
                                text: modelData.host
                                font.family: AppTheme.monoFamily
                                font.pixelSize: 12
                                color: modelData.status === "error" ? AppColors.textMuted : AppColors.text
                            }
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                AppIcon { objectName: "stripHintIcon"; name: "lightbulb_outline"; size: 15; color: AppColors.textMuted }
                Label {
                    textFormat: Text.PlainText
                    objectName: "stripHint"
                    Layout.fillWidth: true
                    // Drawn in the middle of its box: on a screen made over a finished search the row keeps the
                    // box of an earlier, narrower wrapped layout, which put the line above its bulb and the button.
                    verticalAlignment: Text.AlignVCenter
                    text: screen.tr("discoverAddSourceToWiden")
                    color: AppColors.textMuted
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "stripAddSource"
                    flat: true
                    leftPadding: 8
                    rightPadding: 10
                    topPadding: 4
                    bottomPadding: 4
                    contentItem: Row {
                        spacing: 4
                        AppIcon { name: "add"; size: 16; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                        Label {
                            textFormat: Text.PlainText
                            text: screen.tr("discoverAddSource")
                            color: AppColors.accentInk
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onClicked: screen.addSearchSource()
                }
            }
        }

        // Results.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8

            Column {
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 16
                visible: screen.model.fatalError !== "" || (!screen.model.showSkeleton && screen.model.hits.length === 0 && !screen.model.hasErrors)
                Label {
                    textFormat: Text.PlainText
                    objectName: "searchMessage"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppColors.textSecondary
                    text: screen.model.fatalError !== "" ? screen.tr("commonErrorWithDetail", screen.model.fatalError)
                          : (screen.discoverLook ? field.text.length : field.text.trim().length) >= 2 && screen.model.query !== ""
                            ? screen.tr("discoverNoResultsFor", screen.model.query)
                          : screen.tr("discoverKeepTyping")
                }
            }

            // Placeholder while a search starts.
            Column {
                id: skeleton
                objectName: "searchSkeleton"
                visible: screen.model.showSkeleton && screen.model.fatalError === ""
                anchors.fill: parent
                anchors.margins: 12
                spacing: 0
                Row {
                    spacing: 8
                    height: 36
                    StyledBusyIndicator { width: 18; height: 18; running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.StyledText
                        color: AppColors.textSecondary
                        text: screen.tr("discoverSearchingAcross") + "\"<b>" + ComponentRules.escaped(screen.model.query) + "</b>\"\u2026"
                    }
                }
                Repeater {
                    model: 6
                    delegate: Item {
                        // What the bars read of the sweep (an inline component sees no ids of this file).
                        readonly property real shimmerX: skeleton.shimmerX
                        readonly property real shimmerWidth: skeleton.shimmerWidth
                        width: parent ? parent.width : 0
                        height: 64
                        SkeletonBar { x: 0; y: 16; width: 32; height: 32; radius: 6 }
                        SkeletonBar { x: 44; y: 14; width: Math.max(0, parent.width - 96); height: 12 }
                        SkeletonBar { x: 44; y: 32; width: 180; height: 10 }
                        SkeletonBar { x: 44; y: 47; width: 110; height: 8 }
                        SkeletonBar { x: parent.width - 20; y: 22; width: 20; height: 20 }
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppColors.hairline }
                    }
                }
                // One light band sweeps left to right across every placeholder bar, once per 1.4 s.
                property real shimmerX: -shimmerWidth
                readonly property real shimmerWidth: Math.max(120, width * 0.35)
                NumberAnimation on shimmerX {
                    running: skeleton.visible
                    Motion.answering: true
                    Motion.governed: true
                    from: -skeleton.shimmerWidth
                    to: skeleton.width
                    duration: 1400
                    loops: Animation.Infinite
                }
            }
            // A placeholder bar; its tile gives the band's place and width.
            component SkeletonBar: Rectangle {
                id: bar
                radius: 4
                color: AppColors.surfaceRaised
                clip: true
                Rectangle {
                    x: (bar.parent ? bar.parent.shimmerX : 0) - bar.x
                    width: bar.parent ? bar.parent.shimmerWidth : 0
                    height: parent.height
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: "transparent" }
                        GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.55) }
                        GradientStop { position: 1.0; color: "transparent" }
                    }
                }
            }

            ListView {
                id: list
                objectName: "searchResults"
                anchors.fill: parent
                clip: true
                visible: screen.model.fatalError === "" && !screen.model.showSkeleton && (screen.model.hits.length > 0 || screen.model.hasErrors)
                model: screen.model.hits
                ScrollBar.vertical: ScrollBar {}
                // Each hit its own reader stop, scrolled into view when a screen reader or Tab reaches it.
                delegate: ScreenReaderAutoScroll {
                    id: hitStop
                    required property var modelData
                    objectName: "searchHitStop"
                    width: ListView.view.width
                    height: hitRow.height
                    label: modelData.title
                    ItemDelegate {
                        id: hitRow
                        objectName: "searchHit"
                        width: hitStop.width
                        height: screen.discoverLook ? Math.max(60, implicitContentHeight + 22) : 64
                        leftPadding: 16
                        rightPadding: 16
                        background: Rectangle {
                            color: !hitRow.down ? "transparent" : screen.discoverLook ? Qt.alpha(AppColors.accent, 0.05) : AppColors.surfaceRaised
                        }
                        onClicked: {
                            const location = screen.model.browserLocation(hitStop.modelData.url)
                            if (location !== "")
                                Navigation.push(location)
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            AppIcon { visible: !screen.discoverLook; name: "menu_book"; size: 22; color: AppColors.textMuted }
                            Rectangle {
                                objectName: "searchHitBadge"
                                visible: screen.discoverLook
                                Layout.preferredWidth: 38
                                Layout.preferredHeight: 38
                                radius: 8
                                color: Qt.alpha(AppColors.accent, 0.08)
                                border.width: 0.5
                                border.color: Qt.alpha(AppColors.accent, 0.2)
                                AppIcon { anchors.centerIn: parent; name: "menu_book"; size: 20; color: AppColors.accent }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: hitStop.modelData.title
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    wrapMode: Text.Wrap
                                    color: AppColors.text
                                    font.family: screen.discoverLook ? AppTheme.serifFamily : AppTheme.sansFamily
                                    font.weight: screen.discoverLook ? Font.DemiBold : Font.Normal
                                    font.pixelSize: 15
                                }
                                Row {
                                    visible: hitStop.modelData.host !== ""
                                    spacing: 4
                                    AppIcon { name: "link"; size: screen.discoverLook ? 11 : 14; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                                    Label {
                                        textFormat: Text.PlainText
                                        text: hitStop.modelData.host
                                        color: AppColors.textMuted
                                        font.family: screen.discoverLook ? AppTheme.monoFamily : AppTheme.sansFamily
                                        font.pixelSize: screen.discoverLook ? 10 : 12
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                            }
                            AppIcon { name: "open_in_new"; size: 18; color: AppColors.textMuted }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: screen.discoverLook ? 0.5 : 1
                            color: AppColors.hairline
                        }
                    }
                }
            }
        }
    }
}
