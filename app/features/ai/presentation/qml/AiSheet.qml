import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Ai

// The AI sheet of the chapter on screen: the engine and text mode, the target language, translating or
// re-translating the chapter, the original or translated view and its layout, and the novel's AI settings.
// It keeps no state of its own beyond the model; `AiSheets.showAiSheet` opens it.
Item {
    id: root
    objectName: "aiSheet"
    ReaderSettingsSheetModel { id: palette }
    readonly property var c: palette.colors
    // The controls take the reader sheet's colours, whatever the application's theme.
    Material.foreground: c.text
    Material.accent: c.accent
    Material.background: c.surface
    property var openStorySoFar: null

    AiSheetModel {
        id: m
        onCloseRequested: result => Sheets.close(root, result)
    }
    Component.onCompleted: {
        const a = AiSheets.pending
        m.chapterIdx = a.chapterIdx
        m.chapterContent = a.chapterContent
        m.chapterTitle = a.chapterTitle
        openStorySoFar = a.openStorySoFar
        m.novelKey = a.novelKey
    }

    readonly property bool aiEngine: m.engine === ""
    readonly property bool frozen: m.running
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }
    function pickTarget() {
        const popup = AiSheets.showLanguagePicker(root, false, m.target)
        popup.finished.connect(code => { if (code) m.setTarget(code) })
    }
    // Closes this sheet, then opens another from the same place.
    function closeThen(action) { Sheets.closeDockPanelThen(root, action) }

    width: parent ? parent.width : 420
    readonly property real maxHeight: Sheets.contentRoom(root, Window.window, 0.88)
    implicitHeight: Math.min(maxHeight, content.implicitHeight)

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: content
            x: 18
            width: root.width - 36
            topPadding: 10
            bottomPadding: 22
            spacing: 12

            SheetHandleBox {
                shown: !Sheets.inStripPanel(root)
                anchors.horizontalCenter: parent.horizontalCenter
                handleWidth: 36
                color: root.c.handle
            }

            // Header: sparkle, title, the mode switch (AI ready, AI engine), the settings button.
            Item {
                width: parent.width
                height: 40
                AppIcon {
                    id: sparkle
                    anchors.verticalCenter: parent.verticalCenter
                    name: "auto_awesome"
                    size: 22
                    color: root.c.accent
                }
                Text {
                    textFormat: Text.PlainText
                    id: title
                    anchors.left: sparkle.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.tr("aiSheetTitle")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: root.c.text
                }
                // One pill-shaped track holding the two segments.
                Rectangle {
                    id: modeSwitch
                    objectName: "modeSwitch"
                    visible: m.ready && root.aiEngine
                    anchors.left: title.right
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: modeRow.implicitWidth + 6
                    height: 34
                    radius: height / 2
                    color: "transparent"
                    border.width: 1
                    border.color: root.c.border
                    Row {
                        id: modeRow
                        anchors.centerIn: parent
                        Repeater {
                            model: [{ mode: "translate", key: "aiModeTranslate" }, { mode: "polish", key: "aiModePolish" }]
                            delegate: Rectangle {
                                required property var modelData
                                readonly property bool selected: m.textMode === modelData.mode
                                width: segLabel.implicitWidth + 24
                                height: 28
                                radius: 14
                                color: selected ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.16) : "transparent"
                                opacity: root.frozen ? 0.5 : 1
                                Behavior on color { ColorAnimation { duration: 160 } }
                                Accessible.role: Accessible.Button
                                Accessible.name: segLabel.text
                                Accessible.selected: selected
                                Text {
                                    textFormat: Text.PlainText
                                    id: segLabel
                                    anchors.centerIn: parent
                                    text: root.tr(modelData.key)
                                    font.family: AppTheme.sansFamily
                                    font.pixelSize: 13
                                    font.weight: parent.selected ? Font.DemiBold : Font.Normal
                                    color: parent.selected ? root.c.accent : root.c.textSecondary
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    enabled: !root.frozen
                                    onClicked: m.setTextMode(modelData.mode)
                                }
                            }
                        }
                    }
                }
                ToolButton {
                    objectName: "aiSettingsButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon.source: ""
                    contentItem: AppIcon { name: "settings"; size: 22; color: root.c.textSecondary }
                    ToolTip.visible: hovered
                    ToolTip.text: root.tr("aiSettingsTitle")
                    Accessible.name: root.tr("aiSettingsTitle")
                    onClicked: AiSheets.openAiSettings(root, true)
                }
            }

            Muted {
                visible: m.ready && m.polish && root.aiEngine
                text: root.tr("aiPolishModeSubtitle")
            }

            // The engine switch: AI, then the free engines offered (and a chosen one the list lacks).
            Rectangle {
                objectName: "engineSwitch"
                visible: m.engines.length > 0
                width: parent.width
                height: engineRow.height + 8
                radius: 12
                color: root.c.surface
                border.color: root.c.border
                Row {
                    id: engineRow
                    x: 4
                    y: 4
                    width: parent.width - 8
                    spacing: 2
                    // The segments shown share the track by their weights (AI 3, Google 4, on device 5).
                    readonly property var segments: [""].concat(m.engines)
                    readonly property real totalWeight: segments.reduce((sum, e) => sum + (e === "" ? 3 : e === "google" ? 4 : 5), 0)
                    Repeater {
                        model: parent.segments
                        delegate: Rectangle {
                            required property var modelData
                            readonly property bool selected: m.engine === modelData
                            readonly property var info: modelData === "" ? { icon: "auto_awesome", key: "aiEngineAi", weight: 3 }
                                                        : modelData === "google" ? { icon: "translate", key: "aiEngineGoogleShort", weight: 4 }
                                                        : { icon: "smartphone", key: "aiEngineDevice", weight: 5 }
                            width: (parent.width - parent.spacing * (parent.segments.length - 1)) * info.weight / parent.totalWeight
                            height: 34
                            radius: 9
                            color: selected ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.16) : "transparent"
                            opacity: root.frozen ? 0.5 : 1
                            Behavior on color { ColorAnimation { duration: 160 } }
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData === "google" ? root.tr("aiEngineGoogle") : root.tr(info.key)
                            Accessible.selected: selected
                            Row {
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 12)
                                spacing: 6
                                AppIcon { id: segIcon; name: parent.parent.info.icon; size: 16; color: parent.parent.selected ? root.c.accent : root.c.textSecondary }
                                Text {
                                    textFormat: Text.PlainText
                                    // One line, cut with an ellipsis when the segment is narrow.
                                    width: Math.min(implicitWidth, parent.parent.width - 12 - segIcon.width - parent.spacing)
                                    text: root.tr(parent.parent.info.key)
                                    elide: Text.ElideRight
                                    font.family: AppTheme.sansFamily
                                    font.pixelSize: 13
                                    font.weight: parent.parent.selected ? Font.DemiBold : Font.Normal
                                    color: parent.parent.selected ? root.c.accent : root.c.textSecondary
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: !parent.selected && !root.frozen
                                onClicked: m.setEngine(parent.modelData)
                            }
                        }
                    }
                }
            }

            // ---- AI block ----
            Column {
                id: bulkSection
                visible: root.aiEngine && m.ready
                width: parent.width
                spacing: 12
                ChapterCard { width: parent.width }
                PolishSuggestion {
                    visible: m.untranslatedError
                    width: parent.width
                }
                ErrorLine {
                    visible: m.errorText !== "" && !m.untranslatedError
                    text: m.errorText
                }
                // Bulk translation of the downloaded chapters.
                BulkTranslateModel {
                    id: bulk
                    novelKey: m.novelKey
                    ownKeyStored: m.ownKeyStored
                }
                readonly property bool bulkRunning: bulk.status === "queued" || bulk.status === "running"
                // The summary tile first and, beside it in one row, "All chapters" (the running bulk run below).
                Row {
                    objectName: "bulkTileRow"
                    width: parent.width
                    spacing: 10
                    MiniTile {
                        id: summaryTile
                        objectName: "summaryTile"
                        visible: m.summaryOffered
                        // Beside "All chapters"; alone on its line above a running bulk run.
                        width: bulkAll.visible ? (parent.width - parent.spacing) / 2 : parent.width
                        height: Math.max(64, bulkAll.visible ? bulkAll.implicitHeight : 0)
                        icon: "notes"
                        title: root.tr("aiSheetSummarize")
                        subtitle: root.tr("aiSheetThisChapter")
                        // A summary waits for the running job: drawn, without an action.
                        active: !root.frozen
                        onTapped: {
                            const popup = Sheets.popupOf(root)
                            const host = popup ? popup.parent : root.parent
                            const a = { key: m.novelKey, idx: m.chapterIdx, title: m.chapterTitle, text: m.chapterContent }
                            root.closeThen(() => AiGlossaryDoor.openSummary(host, a.key, a.idx, a.title, a.text))
                        }
                    }
                    MiniTile {
                        id: bulkAll
                        objectName: "bulkAllChapters"
                        visible: !bulkSection.bulkRunning
                        width: summaryTile.visible ? (parent.width - parent.spacing) / 2 : parent.width
                        icon: "local_library"
                        title: root.tr("aiSheetAllChapters")
                        subtitle: bulk.pendingCount < 0 ? "" : bulk.pendingCount === 0 ? root.tr("aiSheetBulkDone")
                                  : root.tr("aiSheetBulkLeft", bulk.pendingCount)
                        active: bulk.pendingCount > 0
                        Accessible.description: root.tr(m.polish ? "aiBulkPolish" : "aiBulkTranslate")
                        onTapped: {
                            const popup = AiSheets.showBulkRangeSheet(root, m.chapterIdx, m.novelKey)
                            popup.finished.connect(range => { if (range) bulk.start(range.fromIdx, range.toIdx) })
                        }
                    }
                }
                Rectangle {
                    objectName: "bulkRunningTile"
                    visible: parent.bulkRunning
                    width: parent.width
                    height: runningColumn.implicitHeight + 24
                    radius: 14
                    color: root.c.surface
                    border.color: root.c.border
                    Column {
                        id: runningColumn
                        x: 14
                        y: 12
                        width: parent.width - 28
                        spacing: 8
                        Item {
                            width: parent.width
                            height: 32
                            Text {
                                textFormat: Text.PlainText
                                anchors.left: parent.left
                                anchors.right: stopButton.left
                                anchors.verticalCenter: parent.verticalCenter
                                elide: Text.ElideRight
                                text: bulk.status === "queued" ? root.tr("aiBulkTranslateQueued")
                                      : root.tr("aiBulkTranslateProgress", bulk.done + bulk.failed, bulk.total)
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 14
                                font.weight: Font.Medium
                                color: root.c.text
                            }
                            Button {
                                id: stopButton
                                font.capitalization: Font.MixedCase
                                objectName: "bulkStop"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                flat: true
                                text: root.tr("aiBulkTranslateStop")
                                Material.foreground: root.c.danger
                                onClicked: bulk.cancel()
                            }
                        }
                        AppProgressBar {
                            colors: c
                            width: parent.width
                            value: Math.max(0, bulk.fraction)
                            indeterminate: bulk.status === "queued" || bulk.fraction < 0
                            Material.accent: root.c.accent
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: root.tr("aiBulkTranslateFootnote")
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 12
                            color: root.c.textSecondary
                        }
                    }
                }
                Text {
                    objectName: "bulkResult"
                    visible: !parent.bulkRunning && bulk.status !== ""
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: bulk.status === "failed" ? root.c.danger : root.c.textSecondary
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    text: {
                        const parts = []
                        if (bulk.status === "cancelled")
                            parts.push(root.tr("aiBulkTranslateStopped"))
                        parts.push(root.tr("aiBulkTranslateDone", bulk.done))
                        if (bulk.failed > 0)
                            parts.push(root.tr("aiBulkTranslateSkipped", bulk.failed))
                        if (bulk.status === "failed")
                            parts.push(bulk.errorText)
                        return parts.join(" · ")
                    }
                }
                MiniTile {
                    objectName: "storyTile"
                    visible: m.storyOffered && !!root.openStorySoFar
                    width: parent.width
                    icon: "history"
                    title: root.tr("storySoFarTitle")
                    subtitle: [root.tr("storyTabRecap"), root.tr("storyTabAsk"), root.tr("storyTabPeople")].join(" · ")
                    // Taken before the sheet closes: the sheet is gone when the callback runs.
                    onTapped: {
                        const open = root.openStorySoFar
                        root.closeThen(() => open())
                    }
                }
                SectionLabel { text: root.tr("aiSheetForThisNovel") }
                Card {
                    width: parent.width
                    SwitchLine {
                        objectName: "autoRow"
                        title: root.tr(m.polish ? "aiSheetAutoPolish" : "aiSheetAutoTranslate")
                        subtitle: root.tr("aiSheetAutoSubtitle")
                        checked: m.autoTranslate
                        onToggled: on => m.setAutoTranslate(on)
                    }
                    AheadStepper { visible: m.autoTranslate }
                    Hairline {}
                    SwitchLine {
                        objectName: "metadataRow"
                        title: root.tr("aiTranslateMetadata")
                        subtitle: root.tr("aiSheetMetadataSubtitle")
                        checked: m.translateMetadata
                        onToggled: on => m.setTranslateMetadata(on)
                    }
                    Hairline { visible: m.glossaryOffered }
                    LinkLine {
                        objectName: "glossaryRow"
                        visible: m.glossaryOffered
                        title: root.tr("glossaryTitle")
                        subtitle: root.tr("aiSheetGlossarySubtitle")
                        badge: m.glossaryNewCount > 0 ? root.tr("glossaryNewCount", m.glossaryNewCount) : ""
                        onTapped: {
                            const key = m.novelKey
                            const popup = Sheets.popupOf(root)
                            const host = popup ? popup.parent : root.parent
                            root.closeThen(() => AiGlossaryDoor.open(host, key))
                        }
                    }
                    Hairline {}
                    LinkLine {
                        objectName: "instructionsRow"
                        title: root.tr("aiSheetInstructions")
                        subtitle: root.tr("aiSheetInstructionsSubtitle")
                        badge: m.hasInstructions ? root.tr("aiInstructionsOnBadge") : ""
                        onTapped: {
                            const key = m.novelKey
                            const popup = Sheets.popupOf(root)
                            const host = popup ? popup.parent : root.parent
                            root.closeThen(() => AiSheets.showInstructionsSheet(host, key))
                        }
                    }
                }
                Muted {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.tr(m.hosted ? "aiSheetFootOndrel" : "aiSheetFootOwnKey")
                }
            }

            // ---- no key ----
            Rectangle {
                objectName: "noKeyCard"
                visible: root.aiEngine && !m.ready
                width: parent.width
                height: noKeyRow.implicitHeight + 28
                radius: 14
                color: root.c.surface
                border.color: root.c.border
                Accessible.role: Accessible.Button
                Accessible.name: root.tr("aiNoKeyCta")
                Row {
                    id: noKeyRow
                    x: 14
                    width: parent.width - 28
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    AppIcon { name: "key"; size: 24; color: root.c.accent; anchors.verticalCenter: parent.verticalCenter }
                    Column {
                        width: parent.width - 24 - 24 - 24
                        spacing: 3
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: root.tr("aiNoKeyCta")
                            wrapMode: Text.Wrap
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: root.c.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: root.tr("aiNoKeyCtaSubtitle")
                            wrapMode: Text.Wrap
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            color: root.c.textSecondary
                        }
                    }
                    AppIcon { name: "chevron_right"; size: 24; color: root.c.textTertiary; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: AiSheets.openAiSettings(root, true)
                }
            }

            // ---- free engine ----
            Column {
                visible: !root.aiEngine
                width: parent.width
                spacing: 12
                Muted { text: root.tr(m.engine === "google" ? "aiEngineGoogleNote" : "aiEngineDeviceNote") }
                IconTextButton {
                    objectName: "deviceLanguagesButton"
                    visible: m.engine === "device"
                    glyph: "download_done"
                    text: root.tr("deviceLangOpen")
                    onClicked: AiSheets.showDeviceLanguagesSheet(root)
                }
                ChapterCard { width: parent.width }
                ErrorLine {
                    visible: m.errorText !== ""
                    text: m.errorText
                }
                IconTextButton {
                    objectName: "carryOnButton"
                    visible: m.errorText !== "" && m.hasText
                    glyph: "refresh"
                    text: root.tr("basicTranslateResume")
                    onClicked: m.translate(false)
                }
                SectionLabel { text: root.tr("aiSheetForThisNovel") }
                Card {
                    width: parent.width
                    SwitchLine {
                        title: root.tr("aiSheetAutoTranslate")
                        subtitle: root.tr("aiSheetAutoSubtitle")
                        checked: m.autoTranslate
                        onToggled: on => m.setAutoTranslate(on)
                    }
                }
            }
        }
    }

    // ---- the small views ----

    component Muted: Text {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        color: root.c.textTertiary
    }

    component ErrorLine: Text {
        objectName: "errorLine"
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        color: root.c.danger
    }

    component SectionLabel: Text {
        textFormat: Text.PlainText
        topPadding: 4
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.letterSpacing: AppTheme.tracking(0.8, text)
        font.capitalization: Font.AllUppercase
        color: root.c.textTertiary
        Accessible.role: Accessible.Heading
    }

    component Card: Rectangle {
        default property alias rows: cardColumn.data
        height: cardColumn.implicitHeight + 8
        radius: 14
        color: root.c.surface
        border.color: root.c.border
        Column {
            id: cardColumn
            x: 14
            y: 4
            width: parent.width - 28
        }
    }

    component Hairline: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: root.c.divider
    }

    component RowText: AiSheetRowText { c: root.c }

    component SwitchLine: AiSheetSwitchLine { c: root.c }

    component LinkLine: Item {
        id: link
        property string title
        property string subtitle
        property string badge
        signal tapped()
        width: parent ? parent.width : 0
        implicitHeight: Math.max(48, linkText.implicitHeight + 18)
        Accessible.role: Accessible.Button
        Accessible.name: title
        RowText {
            id: linkText
            anchors.left: parent.left
            anchors.right: badgeBox.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            title: link.title
            subtitle: link.subtitle
        }
        Rectangle {
            id: badgeBox
            anchors.right: chevron.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            visible: link.badge !== ""
            width: visible ? badgeText.implicitWidth + 14 : 0
            height: 22
            radius: 11
            color: Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.14)
            Text {
                textFormat: Text.PlainText
                id: badgeText
                anchors.centerIn: parent
                text: link.badge
                font.family: AppTheme.sansFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: root.c.accent
            }
        }
        AppIcon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
            size: 22
            color: root.c.textTertiary
        }
        MouseArea {
            anchors.fill: parent
            onClicked: link.tapped()
        }
    }

    component AheadStepper: Item {
        width: parent ? parent.width : 0
        height: visible ? 44 : 0
        Text {
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: root.tr("aiAutoTranslateAhead")
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            color: root.c.textSecondary
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            ToolButton {
                objectName: "aheadMinus"
                enabled: m.autoTranslateAhead > 0
                contentItem: AppIcon { name: "remove"; size: 20; color: parent.enabled ? root.c.text : root.c.textTertiary }
                onClicked: m.setAutoTranslateAhead(m.autoTranslateAhead - 1)
            }
            Text {
                textFormat: Text.PlainText
                width: 24
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                text: m.autoTranslateAhead
                font.family: AppTheme.sansFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: root.c.text
            }
            ToolButton {
                objectName: "aheadPlus"
                enabled: m.autoTranslateAhead < 3
                contentItem: AppIcon { name: "add"; size: 20; color: parent.enabled ? root.c.text : root.c.textTertiary }
                onClicked: m.setAutoTranslateAhead(m.autoTranslateAhead + 1)
            }
        }
    }

    component MiniTile: Rectangle {
        id: tile
        property string icon
        property string title
        property string subtitle
        property bool active: true
        signal tapped()
        Accessible.role: Accessible.Button
        Accessible.name: title
        height: 64
        radius: 14
        color: root.c.surface
        border.color: root.c.border
        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            AppIcon { name: tile.icon; size: 22; color: tile.active ? root.c.accent : root.c.textTertiary; anchors.verticalCenter: parent.verticalCenter }
            RowText { width: tile.width - 64; title: tile.title; subtitle: tile.subtitle; opacity: tile.active ? 1 : 0.6 }
        }
        MouseArea {
            anchors.fill: parent
            enabled: tile.active
            onClicked: tile.tapped()
        }
    }

    component PolishSuggestion: Rectangle {
        height: suggestionRow.implicitHeight + 20
        radius: 12
        color: Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.1)
        Row {
            id: suggestionRow
            x: 12
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                textFormat: Text.PlainText
                width: parent.width - polishButton.width - 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.tr("aiPolishSuggestion", m.targetLabel)
                wrapMode: Text.Wrap
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: root.c.text
            }
            Button {
                id: polishButton
                font.capitalization: Font.MixedCase
                objectName: "polishInstead"
                flat: true
                text: root.tr("aiPolishSuggestionAction")
                Material.foreground: root.c.accent
                onClicked: m.polishInstead()
            }
        }
    }

    // The chapter card: heading, language pill, chapter menu, then progress, the view controls or the button.
    component ChapterCard: AiChapterCard {
        sheetModel: m
        c: root.c
        aiEngine: root.aiEngine
        frozen: root.frozen
        onPickTarget: root.pickTarget()
    }
}
