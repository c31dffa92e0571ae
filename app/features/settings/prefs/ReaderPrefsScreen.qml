import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings
import Velmora.Settings.Prefs
import Velmora.Reader.Sheets
import Velmora.Desktop

// "/settings/reader-prefs": how chapters look and how the reader answers taps, app-wide. Every control writes
// its change at once through the reader settings' notifier; the page keeps nothing of its own. The choice rules
// (which pill a stored value selects) are ReaderPrefsPage's; spacing, fonts and themes the reader sheet's model.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("settingsReaderTitle")
    path: "/settings/reader-prefs"

    ReaderPrefsPage { id: choiceRules }
    ReaderSettingsSheetModel {
        id: rs
        windowWidth: screen.width
        onWebFontPickerRequested: Sheets.showAdaptiveSheet(screen, webFontSheet, { backgroundColor: AppColors.background, isScrollControlled: true })
        onLocalFontPickerRequested: Sheets.showAdaptiveSheet(screen, localFontSheet, { backgroundColor: AppColors.background, isScrollControlled: true })
    }
    Component {
        id: webFontSheet
        WebFontPickerSheet { colors: screen.c }
    }
    Component {
        id: localFontSheet
        LocalFontPickerSheet { colors: screen.c; filePicker: (kind, multiple, done) => FileDialogs.pick(kind, multiple, done) }
    }
    readonly property var p: rs.prefs
    readonly property var t: rs.textTab
    readonly property var look: rs.lookTab
    readonly property var reading: rs.readingTab
    // The page draws in the application's colours.
    readonly property var c: ({ bg: AppColors.background, surface: AppColors.surfaceRaised, text: AppColors.text,
                                textSecondary: AppColors.textSecondary, textTertiary: AppColors.textSecondary,
                                divider: AppColors.hairline, border: AppColors.hairline, accent: AppColors.accent,
                                danger: "#C97B6B" })

    component Label: SettingsSectionLabel {
        upperCase: true
        topPadding: 18
        bottomPadding: 8
    }
    component Card: Rectangle {
        default property alias content: inner.data
        x: 16
        width: parent ? parent.width - 32 : 0
        height: inner.implicitHeight + 24
        radius: 12
        color: AppColors.surface
        border.width: 0.5
        border.color: AppColors.hairline
        Column {
            id: inner
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10
        }
        // Walked by a screen reader, a hint, a sub-heading or a switch row is one stop; a row of pills, a slider
        // block and the toolbar editor keep each of their controls a stop of their own.
        Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(inner.children,
            ["PillRow", "PillGrid", "Row", "SliderBlock", "Loader", "SelectionToolbarEditor"])
    }
    // The row of a slider with what stands beside it.
    component SliderBlock: Item {
        width: parent.width
        height: 30
    }
    component Hint: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        font.family: AppTheme.sansFamily
        font.pixelSize: 11
        color: AppColors.textMuted
    }
    component Pills: PillRow {
        property string field
        c: screen.c
        options: choiceRules.options(field, screen.p[field])
        current: {
            for (const o of options)
                if (o.selected)
                    return o.value
            return undefined
        }
        onPicked: (value) => rs.set(field, value)
    }
    component GridPills: PillGrid {
        property string field
        c: screen.c
        options: {
            const list = []
            for (const o of choiceRules.options(field, screen.p[field]))
                list.push({ key: String(o.value), value: o.value, label: o.label, selected: o.selected })
            return list
        }
        onPicked: (key) => rs.set(field, key)
    }
    // One tile of the font strip: "Aa" in the font (or an icon) over its name on one line.
    component FontTile: Rectangle {
        id: tile
        property string label
        property string icon
        property string family: AppTheme.sansFamily
        property int weight: Font.Normal
        property bool selected: false
        signal tapped()
        width: 72
        height: 68
        radius: 10
        color: selected ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.10) : AppColors.surfaceRaised
        border.width: selected ? 1 : 0.5
        border.color: selected ? AppColors.accent : AppColors.hairline
        Behavior on color { enabled: !AppColors.eink; ColorAnimation { duration: 150 } }
        Behavior on border.color { enabled: !AppColors.eink; ColorAnimation { duration: 150 } }
        Behavior on border.width { enabled: !AppColors.eink; NumberAnimation { duration: 150 } }
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.checked: selected
        Column {
            anchors.centerIn: parent
            width: parent.width - 10
            spacing: 4
            Item {
                width: parent.width
                height: 24
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: tile.icon === ""
                    text: "Aa"
                    font.family: tile.family
                    font.weight: tile.weight
                    font.pixelSize: 18
                    color: tile.selected ? AppColors.text : AppColors.textMuted
                }
                AppIcon {
                    anchors.centerIn: parent
                    visible: tile.icon !== ""
                    name: tile.icon
                    size: 20
                    color: AppColors.textMuted
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "fontTileLabel"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tile.label
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: AppTheme.sansFamily
                font.pixelSize: 9
                color: tile.selected ? AppColors.accentInk : AppColors.textSecondary
            }
        }
        TapHandler { onTapped: tile.tapped() }
    }
    component SubHeading: Text {
        textFormat: Text.PlainText
        font.family: AppTheme.monoFamily
        font.pixelSize: 9
        color: AppColors.textMuted
    }

    Flickable {
        id: flick
        objectName: "readerPrefsList"
        anchors.fill: parent
        contentHeight: column.height + 32 + screen.contentPadding
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width
            topPadding: 8
            // Walked by a screen reader, the preview, each heading and the shortcuts row are one stop each; a card,
            // the font strip and the theme swatches keep each pill, tile and swatch a stop of its own. A spacing
            // section's heading and card are walked inside it (below), so the section itself stays as it is.
            Component.onCompleted: {
                const entries = []
                for (let i = 0; i < column.children.length; ++i)
                    if (!column.children[i].walkedInside)
                        entries.push(column.children[i])
                ScreenReaderWalk.screenReaderWalkable(entries, ["Card", "ListView", "Row"])
            }

            // 1. Live preview.
            Rectangle {
                id: preview
                objectName: "readerPreview"
                x: 16
                width: parent.width - 32
                height: previewText.implicitHeight + 32
                radius: 12
                // The page as the reader will draw it: the theme's own colours, not the sheet palette.
                color: rs.themeColors.bg
                border.width: 0.5
                border.color: AppColors.hairline
                Behavior on color { ColorAnimation { duration: 200 } }
                readonly property string family: {
                    for (const chip of screen.t.chips)
                        if (chip.selected)
                            return chip.family
                    return AppTheme.serifFamily
                }
                Column {
                    id: previewText
                    x: screen.t.margin.value
                    Behavior on x { NumberAnimation { duration: 200 } }
                    y: 16
                    width: parent.width - 2 * x
                    spacing: screen.t.paragraphSpacing.value
                    Repeater {
                        model: ["settingsReaderPreviewLine1", "settingsReaderPreviewLine2"]
                        Text {
                            textFormat: Text.PlainText
                            required property string modelData
                            required property int index
                            width: parent.width
                            wrapMode: Text.Wrap
                            objectName: "previewLine" + index
                            text: AppLocalizations.of.tr(modelData)
                            // The first line starts after an empty space of one and a half times the text size.
                            readonly property real indent: screen.p.paragraphIndent ? 1.5 * screen.p.fontSize : 0
                            onIndentChanged: forceLayout()
                            // Where the first line begins, as laid out.
                            property real firstLineX: 0
                            onLineLaidOut: (line) => {
                                if (line.number !== 0)
                                    return
                                if (indent > 0) {
                                    line.x += indent
                                    line.width -= indent
                                }
                                firstLineX = line.x
                            }
                            horizontalAlignment: screen.p.textAlign === "justify" ? Text.AlignJustify : Text.AlignLeft
                            font.family: preview.family
                            font.pixelSize: screen.p.fontSize
                            // The reader's body text carries this slight negative tracking too.
                            font.letterSpacing: AppTheme.tracking(-0.1, text)
                            Behavior on font.pixelSize { NumberAnimation { duration: 200 } }
                            lineHeight: screen.t.lineHeight.value
                            color: index === 0 ? rs.themeColors.text : rs.themeColors.textSecondary
                            Behavior on color { ColorAnimation { duration: 200 } }
                        }
                    }
                }
            }

            // 2. Size.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsReaderSectionSize") }
            Card {
                SliderBlock {
                    Text { textFormat: Text.PlainText; id: smallA; text: "A"; font.family: AppTheme.serifFamily; font.pixelSize: 13; color: AppColors.textMuted; anchors.verticalCenter: parent.verticalCenter }
                    SheetSlider {
                        id: sizeSlider
                        objectName: "fontSizeSlider"
                        c: screen.c
                        x: smallA.width + 8
                        width: parent.width - x - bigA.width - 52
                        anchors.verticalCenter: parent.verticalCenter
                        from: 15
                        to: 60
                        stepSize: 1
                        snapMode: SheetSlider.SnapAlways
                        value: screen.t.fontSlider
                        onMoved: rs.setFontSize(value)
                    }
                    Text { textFormat: Text.PlainText; id: bigA; x: sizeSlider.x + sizeSlider.width + 6; text: "A"; font.family: AppTheme.serifFamily; font.pixelSize: 22; color: AppColors.text; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "fontSizeText"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.t.fontSizeText
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 12
                        color: AppColors.accentInk
                    }
                }
            }

            // 3. Font strip.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsReaderSectionFont") }
            ListView {
                objectName: "fontStrip"
                x: 16
                width: parent.width - 32
                height: 68
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                readonly property var entries: screen.t.chips.concat([{ kind: "more" }, { kind: "yours" }])
                // Counted, not the list itself: a new list on every change would rebuild the tiles, cut their
                // outline's growth short and scroll the strip back to its start.
                model: entries.length
                delegate: FontTile {
                    required property int index
                    readonly property var modelData: ListView.view.entries[index]
                    objectName: "fontTile_" + (modelData.key || modelData.kind)
                    label: modelData.kind === "more" ? AppLocalizations.of.tr("readerFontBrowseMore")
                         : modelData.kind === "yours" ? AppLocalizations.of.tr("readerLocalFontTitle") : modelData.label
                    icon: modelData.kind === "more" ? "add" : (modelData.kind === "yours" ? "folder" : "")
                    family: modelData.family || AppTheme.sansFamily
                    weight: modelData.weight || Font.Normal
                    selected: modelData.selected === true
                    onTapped: {
                        if (modelData.kind === "builtIn")
                            rs.set("fontFamily", modelData.key)
                        else if (modelData.kind === "web" || modelData.kind === "more")
                            rs.webFontPickerRequested()
                        else
                            rs.localFontPickerRequested()
                    }
                }
            }

            // 4. Theme.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsReaderSectionTheme") }
            Row {
                objectName: "themeSwatches"
                x: 16
                width: parent.width - 32
                spacing: 6
                id: swatchRow
                readonly property var presets: screen.look.themes.filter((th) => !th.custom)
                // Counted, not the list itself: a new list on every change would rebuild the swatches and
                // cut their ring's growth short.
                Repeater {
                    model: swatchRow.presets.length
                    Rectangle {
                        required property int index
                        readonly property var modelData: swatchRow.presets[index]
                        objectName: "swatch_" + modelData.key
                        property bool selected: modelData.selected
                        width: (parent.width - 6 * 6) / 7
                        height: 56
                        radius: 10
                        color: modelData.bg
                        border.width: selected ? 1.5 : 0.5
                        border.color: selected ? AppColors.accent : AppColors.hairline
                        Behavior on border.width { enabled: !AppColors.eink; NumberAnimation { duration: 150 } }
                        Behavior on border.color { enabled: !AppColors.eink; ColorAnimation { duration: 150 } }
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        Accessible.checked: selected
                        Column {
                            anchors.centerIn: parent
                            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: "Aa"; font.family: AppTheme.serifFamily; font.pixelSize: 16; font.weight: Font.Medium; color: modelData.text }
                            // The name: in the theme's accent when chosen, else in its secondary text colour.
                            Text { textFormat: Text.PlainText; objectName: "swatchLabel"; anchors.horizontalCenter: parent.horizontalCenter; text: modelData.label; font.pixelSize: 9; font.weight: parent.parent.selected ? Font.DemiBold : Font.Normal; color: parent.parent.selected ? modelData.accent : modelData.secondary }
                        }
                        TapHandler { onTapped: rs.pickPreset(modelData.key) }
                    }
                }
            }
            Item { width: 1; height: 8 }
            Card {
                SwitchRow {
                    objectName: "followDevice"
                    width: parent.width
                    c: screen.c
                    label: AppLocalizations.of.tr("readerThemeFollowDevice")
                    checked: screen.look.following
                    onToggled: (on) => rs.setFollowDevice(on)
                    onRowTapped: rs.setFollowDevice(!screen.look.following)
                }
                Row {
                    id: followRow
                    visible: screen.look.following
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: screen.look.followOptions.length
                        PillOption {
                            required property int index
                            readonly property var modelData: screen.look.followOptions[index]
                            c: screen.c
                            width: (parent.width - 6) / 2
                            icon: modelData.icon
                            label: modelData.label
                            objectName: modelData.dark ? "followNight" : "followDay"
                            selected: modelData.selected
                            // A screen reader hears which mode the slot serves, not only its theme's name.
                            Accessible.name: modelData.semantics
                            onTapped: rs.editFollowSlot(modelData.dark)
                        }
                    }
                }
            }

            // 5. Align.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsReaderSectionAlign") }
            Card { Pills { field: "textAlign" } }

            // 6-8. Spacing, line height, margin.
            Repeater {
                model: [
                    { field: "paragraphSpacing", label: AppLocalizations.of.tr("settingsReaderSectionSpacing"),
                      presets: [["tight", AppLocalizations.of.tr("readerLineHeightTight")], ["normal", AppLocalizations.of.tr("settingsReaderNormal")],
                                ["loose", AppLocalizations.of.tr("settingsReaderSpacingLoose")]] },
                    { field: "lineHeight", label: AppLocalizations.of.tr("settingsReaderSectionLineHeight"),
                      presets: [["compact", AppLocalizations.of.tr("settingsReaderLineCompact")], ["normal", AppLocalizations.of.tr("settingsReaderNormal")],
                                ["relaxed", AppLocalizations.of.tr("settingsReaderLineRelaxed")]] },
                    { field: "margin", label: AppLocalizations.of.tr("settingsReaderSectionMargin"),
                      presets: [["narrow", AppLocalizations.of.tr("settingsReaderMarginNarrow")], ["normal", AppLocalizations.of.tr("settingsReaderNormal")],
                                ["wide", AppLocalizations.of.tr("settingsReaderMarginWide")]] }
                ]
                delegate: Column {
                    id: spacing
                    required property var modelData
                    readonly property var row: screen.t[modelData.field]
                    readonly property bool walkedInside: true
                    width: column.width
                    Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(spacing.children, ["Card"])
                    Label { textFormat: Text.PlainText; label: spacing.modelData.label }
                    Card {
                        Row {
                            width: parent.width
                            spacing: 6
                            Repeater {
                                model: spacing.modelData.presets
                                PillOption {
                                    required property var modelData
                                    c: screen.c
                                    width: (parent.width - 18) / 4
                                    label: modelData[1]
                                    selected: spacing.row.stored === modelData[0]
                                    onTapped: rs.set(spacing.modelData.field, modelData[0])
                                }
                            }
                            PillOption {
                                objectName: "custom_" + spacing.modelData.field
                                c: screen.c
                                width: (parent.width - 18) / 4
                                label: AppLocalizations.of.tr("readerSpacingCustom")
                                selected: spacing.row.custom
                                onTapped: rs.tapCustomSpacing(spacing.modelData.field)
                            }
                        }
                        Loader {
                            active: spacing.row.custom
                            visible: active
                            width: parent.width
                            sourceComponent: SpacingSliderRow {
                                objectName: "slider_" + spacing.modelData.field
                                c: screen.c
                                rules: rs.spacingSlider(spacing.modelData.field)
                                format: spacing.modelData.field === "lineHeight"
                                        ? function(v) { return v.toFixed(2) }
                                        : function(v) { return AppLocalizations.of.tr("readerSpacingPx", Math.round(v)) }
                            }
                        }
                    }
                }
            }

            // 9. Mode.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("settingsReaderSectionMode") }
            Card { Pills { field: "scrollMode" } }

            // 10. Clock.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionStatusOverlay") }
            Card {
                Pills { field: "statusOverlay" }
                SwitchRow {
                    width: parent.width
                    c: screen.c
                    label: AppLocalizations.of.tr("readerShowBatteryPercent")
                    checked: screen.p.showBatteryPercent
                    onToggled: (on) => rs.set("showBatteryPercent", on)
                    onRowTapped: rs.toggleBatteryPercent()
                }
                Hint { text: AppLocalizations.of.tr("readerStatusOverlayHint") }
            }

            // 11. Text style.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionTextStyle") }
            Card {
                SubHeading { text: AppLocalizations.of.tr("readerSectionItalicQuotes") }
                Pills { field: "italicQuotes" }
                SubHeading { text: AppLocalizations.of.tr("readerSectionDropCap") }
                Pills { field: "dropCap" }
                SubHeading { text: AppLocalizations.of.tr("readerSectionParagraphIndent") }
                Pills { field: "paragraphIndent" }
                Hint { text: AppLocalizations.of.tr("readerTextStyleHint") }
            }

            // 12-13. Chapter end.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionChapterEndComments") }
            Card { Pills { field: "showChapterEndComments" } Hint { text: AppLocalizations.of.tr("readerChapterEndCommentsHint") } }
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionChapterEndNote") }
            Card { Pills { field: "showChapterEndNote" } Hint { text: AppLocalizations.of.tr("readerChapterEndNoteHint") } }

            // 14. Page labels.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionPageLabels") }
            Card {
                SubHeading { text: AppLocalizations.of.tr("readerSectionPageHeader") }
                Pills { field: "showPageHeader" }
                SubHeading { text: AppLocalizations.of.tr("readerSectionPageNumber") }
                Pills { field: "showPageNumber" }
                Hint { text: AppLocalizations.of.tr("readerPageLabelsHint") }
            }

            // 15. Length.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionChapterMetric") }
            Card { Pills { field: "chapterMetric" } Hint { text: AppLocalizations.of.tr("readerChapterMetricHint") } }

            // 16. On the desktop the keyboard shortcuts stand where a touch screen has the gestures guide.
            Item { width: 1; height: 12 }
            SettingsNavTile {
                objectName: "shortcutsRow"
                icon: "keyboard"
                title: AppLocalizations.of.tr("settingsShortcutsTitle")
                subtitle: AppLocalizations.of.tr("settingsShortcutsSubtitle")
                onTapped: Navigation.push("/settings/shortcuts")
            }

            // 17-18. Swipe and pinch.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionSwipeChapter") }
            Card { Pills { field: "swipeChapterNav" } Hint { text: AppLocalizations.of.tr("readerSwipeChapterHint") } }
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionPinchFontSize") }
            Card { Pills { field: "pinchFontSize" } Hint { text: AppLocalizations.of.tr("readerPinchFontSizeHint") } }

            // 19-20. Two-finger gestures.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionTwoFingerTap") }
            Card { GridPills { field: "twoFingerTapAction" } }
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionTwoFingerSwipe") }
            Card { GridPills { field: "twoFingerSwipeAction" } Hint { text: AppLocalizations.of.tr("readerTwoFingerHint") } }

            // 21-22.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionScreenReaderToolbar") }
            Card { Pills { field: "pinToolbarWithScreenReader" } Hint { text: AppLocalizations.of.tr("readerScreenReaderToolbarHint") } }
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionInfiniteScroll") }
            Card { Pills { field: "seamlessScroll" } Hint { text: AppLocalizations.of.tr("readerInfiniteScrollHint") } }

            // 23. Tap scroll.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionTapScroll") }
            Card {
                SliderBlock {
                    SheetSlider {
                        objectName: "tapScrollSlider"
                        c: screen.c
                        width: parent.width - 52
                        anchors.verticalCenter: parent.verticalCenter
                        from: 20
                        to: 100
                        stepSize: 5
                        snapMode: SheetSlider.SnapAlways
                        value: screen.reading.tapScrollSlider
                        onMoved: rs.setTapScrollPercent(value)
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "tapScrollText"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.reading.tapScrollText
                        font.family: AppTheme.monoFamily
                        font.pixelSize: 12
                        color: AppColors.accentInk
                    }
                }
                Pills { field: "tapScrollPercent" }
                Hint { text: AppLocalizations.of.tr("readerTapScrollHint") }
            }

            // 24-25.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionTapZones") }
            Card { Pills { field: "tapZoneMode" } Hint { text: AppLocalizations.of.tr("readerTapZoneHint") } }
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionToolbarTap") }
            Card { Pills { field: "toolbarTapCount" } Hint { text: AppLocalizations.of.tr("readerToolbarTapHint") } }

            // 26. Hold selection.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionSelectionLongPress") }
            Card {
                PillGrid {
                    c: screen.c
                    options: screen.reading.holdOptions
                    onPicked: (key) => rs.setLongPressAction(key)
                }
                Hint { text: AppLocalizations.of.tr("readerSelectionLongPressHint") }
            }

            // 27. Selection toolbar.
            Label { textFormat: Text.PlainText; label: AppLocalizations.of.tr("readerSectionSelectionToolbar") }
            Card {
                SelectionToolbarEditor { width: parent.width }
                Hint { text: AppLocalizations.of.tr("readerSelectionToolbarDragHint") }
            }
        }
    }
}
