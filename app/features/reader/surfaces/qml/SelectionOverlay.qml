import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import Velmora.Desktop
import Velmora.Reader.Surfaces

// What floats over a reading surface for its text selection: the toolbar card at the selection (colour line,
// action pills and the "more" line, or the management toolbar over a stored highlight), the note prompt, the
// remove-colour confirmation, the add-colour dialog, the hold-action picker and the "Copied" notice. The rules
// live in the scope; this file lays out what the scope decided.
Item {
    id: overlay
    property ReaderSelectionScope scope
    property color paperColor: "#F4ECD8"
    property color textColor: "#3B2F25"
    property color accentColor: "#9C6B3B"
    // The reader's sheet colours (bg, surface, text, textSecondary, divider, accent, …): what a card and the
    // dialogs over the page are drawn in. Without them the page's own colours stand in.
    property var sheetColors: null
    readonly property color raisedColor: sheetColors ? sheetColors.surface : cardColor
    // The darkest sheet set (pure black paper) raises its card on its own surface colour.
    readonly property color cardColor: paperColor.r === 0 && paperColor.g === 0 && paperColor.b === 0
                                       ? "#121214" : Qt.rgba(paperColor.r, paperColor.g, paperColor.b, 1)
    readonly property color hairline: sheetColors ? sheetColors.divider : Qt.rgba(textColor.r, textColor.g, textColor.b, 0.12)
    readonly property color secondary: sheetColors ? sheetColors.textSecondary : Qt.rgba(textColor.r, textColor.g, textColor.b, 0.62)
    readonly property color warning: "#C97B6B"
    readonly property var menu: scope ? scope.menu : ({})
    readonly property bool managed: menu.managed === true
    readonly property var highlight: menu.highlight || ({})
    readonly property bool hasNote: (highlight.note || "").length > 0
    property bool expanded: false

    function tint(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    // The dialogs over the page (note, colour removal, colour mixer, hold picker) take the reader's colours, not
    // the app's: a dark app theme must not put a black dialog over a sepia page.
    readonly property bool darkPaper: (0.299 * paperColor.r + 0.587 * paperColor.g + 0.114 * paperColor.b) < 0.5
    component PageDialog: Dialog {
        Material.theme: overlay.darkPaper ? Material.Dark : Material.Light
        Material.background: overlay.cardColor
        Material.foreground: overlay.textColor
        Material.accent: overlay.accentColor
    }

    Connections {
        target: overlay.scope
        function onMenuChanged() { if (!overlay.scope.menuVisible) overlay.expanded = false }
        function onNotePromptRequested(initialText) { notePrompt.ask(initialText) }
        function onRemoveSwatchRequested(key) { removeConfirmSlot.ask(key) }
        function onColorPickerRequested() { colourDialog.openFresh() }
        function onHoldPickerRequested() { overlay.openHoldPicker() }
        function onCopied() { copiedNotice.show() }
    }

    // ---- the quick translation popup ----
    // The layer takes part in every press and release without keeping them (the page below gets both); a quick
    // tap outside the card closes the popup and is no tap of the page's.
    Item {
        id: quickLayer
        objectName: "quickTranslationLayer"
        anchors.fill: parent
        readonly property bool open: overlay.scope !== null && overlay.scope.quickText.length > 0
        visible: open
        property point lastPos
        PointHandler {
            enabled: quickLayer.open
            acceptedButtons: Qt.LeftButton
            onActiveChanged: {
                if (active) {
                    quickLayer.lastPos = point.position
                    overlay.scope.quickPointerDown(point.position)
                } else {
                    overlay.scope.quickPointerUp(quickLayer.lastPos)
                }
            }
            onPointChanged: if (active) quickLayer.lastPos = point.position
        }
        Loader {
            id: quickCard
            active: quickLayer.open && overlay.scope.quickCard.toString().length > 0
            source: active ? overlay.scope.quickCard : ""
            readonly property rect bounds: overlay.scope ? overlay.scope.selectionBounds : Qt.rect(0, 0, 0, 0)
            readonly property real maxWidth: Math.min(overlay.width - 24, 560)
            // Nothing is drawn for a selection that has left the page (the popup closes after that frame).
            visible: bounds.width > 0 && bounds.height > 0
            // Above the selection when the whole card fits there, else below it; centred and kept inside.
            x: item ? Math.max(12, Math.min(overlay.width - item.width - 12, bounds.x + bounds.width / 2 - item.width / 2)) : 0
            y: item ? (bounds.y - 10 - item.height >= 0 ? bounds.y - 10 - item.height
                                                         : Math.min(overlay.height - item.height, bounds.y + bounds.height + 10)) : 0
            onLoaded: {
                item.text = Qt.binding(() => overlay.scope ? overlay.scope.quickText : "")
                item.maxWidth = Qt.binding(() => quickCard.maxWidth)
                item.opened.connect(() => overlay.scope.openQuickInSheet())
            }
        }
    }

    // ---- the toolbar card ----
    Rectangle {
        id: card
        objectName: "selectionToolbar"
        visible: overlay.scope !== null && overlay.scope.menuVisible
        readonly property rect bounds: overlay.scope ? overlay.scope.selectionBounds : Qt.rect(0, 0, 0, 0)
        readonly property real maxWidth: Math.min(overlay.width - 24, 560)
        width: Math.min(maxWidth, lines.wantedWidth + 8)
        height: lines.implicitHeight + 8
        // Above the selection's start when there is room, else below its end; kept on screen.
        x: Math.max(8, Math.min(overlay.width - width - 8, bounds.x + bounds.width / 2 - width / 2))
        y: bounds.y - 10 - height >= 0 ? bounds.y - 10 - height
                                        : Math.min(overlay.height - height, bounds.y + bounds.height + 10)
        radius: 14
        color: overlay.cardColor
        border.width: 1
        border.color: overlay.tint(overlay.textColor, 0.16)
        Behavior on height { NumberAnimation { duration: 200 } }
        // The card keeps its presses: nothing under it is tapped or selected through it.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        // A raised card (elevation 8): a soft drop shadow, black at 45 % where it is deepest, falling a little
        // below the card and fading out over 8 px. Drawn as rings that overlap towards the card, so it needs no
        // shader.
        Repeater {
            model: 8
            Rectangle {
                required property int index
                z: -1
                x: -index; y: 4 - index
                width: card.width + 2 * index; height: card.height + 2 * index
                radius: card.radius + index
                color: Qt.rgba(0, 0, 0, 0.072)
            }
        }

        Column {
            id: lines
            x: 4; y: 4
            width: card.width - 8
            readonly property real wantedWidth: Math.max(colourLine.visible ? colourLine.wantedWidth : 0,
                                                           manageLine.visible ? manageLine.wantedWidth : 0,
                                                           mainLine.wantedWidth, expanded ? moreRail.contentWidth : 0)

            // Colour line of a new selection: dots, add colour, and the note pill at the end.
            RowLayout {
                id: colourLine
                visible: !overlay.managed && overlay.menu.showColorLine === true
                width: parent.width
                spacing: 4
                readonly property real wantedWidth: dotsNew.contentWidth + 36 + 8 + notePill.width + 8
                SideRail {
                    id: dotsNew
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    contentWidth: dotsRow.width
                    Accessible.name: AppLocalizations.of.tr("readerSelectionHighlight")
                    Row {
                        id: dotsRow
                        y: 4
                        Repeater {
                            model: overlay.menu.palette || []
                            delegate: ColourDot {
                                required property var modelData
                                swatch: modelData
                                onTapped: overlay.scope.pickColor(modelData.key)
                            }
                        }
                    }
                }
                AddSwatch {}
                Rectangle {
                    id: notePill
                    objectName: "notePill"
                    Layout.leftMargin: 4
                    width: noteRow.width + 20; height: 30; radius: 8
                    color: overlay.tint(overlay.accentColor, 0.12)
                    Row {
                        id: noteRow
                        anchors.centerIn: parent
                        spacing: 4
                        Glyph { name: "sticky_note_2"; size: 16; color: overlay.accentColor }
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("readerNoteAction")
                            font.pointSize: 11; font.weight: Font.DemiBold; font.letterSpacing: AppTheme.tracking(0.3, text)
                            color: overlay.accentColor
                        }
                    }
                    TapHandler { onTapped: overlay.scope.requestNote() }
                }
            }

            // Management line of a stored highlight: its palette with the current colour marked, then note,
            // share and remove.
            RowLayout {
                id: manageLine
                visible: overlay.managed
                width: parent.width
                spacing: 4
                readonly property real wantedWidth: dotsManaged.contentWidth + 36 + 9 + tools.width + 8
                SideRail {
                    id: dotsManaged
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    contentWidth: dotsManagedRow.width
                    Row {
                        id: dotsManagedRow
                        y: 4
                        Repeater {
                            model: overlay.managed ? (overlay.menu.palette || []) : []
                            delegate: ColourDot {
                                required property var modelData
                                swatch: modelData
                                active: modelData.key === overlay.highlight.color
                                onTapped: overlay.scope.pickColor(modelData.key)
                            }
                        }
                    }
                }
                AddSwatch {}
                Rectangle { width: 1; height: 24; color: overlay.hairline }
                Row {
                    id: tools
                    ToolIcon {
                        objectName: "editNoteTool"
                        glyph: overlay.hasNote ? "edit_note" : "note_add"
                        label: overlay.hasNote ? AppLocalizations.of.tr("readerEditNote") : AppLocalizations.of.tr("notebookAddNote")
                        tone: overlay.hasNote ? overlay.accentColor : overlay.textColor
                        onTapped: overlay.scope.requestNote()
                    }
                    ToolIcon {
                        visible: overlay.scope && overlay.scope.canShare
                        glyph: "share"
                        label: AppLocalizations.of.tr("readerShareHighlightTitle")
                        tone: overlay.textColor
                        onTapped: overlay.scope.shareHighlight()
                    }
                    ToolIcon {
                        objectName: "removeHighlightTool"
                        glyph: "delete_outline"
                        label: AppLocalizations.of.tr("commonRemove")
                        tone: overlay.warning
                        onTapped: overlay.scope.removeHighlight()
                    }
                }
            }
            // The highlight's note, with its clear button.
            Rectangle {
                visible: overlay.managed && overlay.hasNote
                width: parent.width
                height: noteBox.implicitHeight + 12
                radius: 8
                color: overlay.tint(overlay.textColor, 0.04)
                border.width: 1
                border.color: overlay.hairline
                RowLayout {
                    id: noteBox
                    x: 8; y: 6
                    width: parent.width - 16
                    spacing: 6
                    Glyph { name: "format_quote"; size: 16; color: overlay.accentColor; Layout.alignment: Qt.AlignTop }
                    Text {
                        Layout.fillWidth: true
                        text: overlay.highlight.note || ""
                        textFormat: Text.PlainText
                        font.italic: true; font.pointSize: 10
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: overlay.textColor
                    }
                    AbstractButton {
                        objectName: "clearNoteButton"
                        implicitWidth: clearLabel.implicitWidth + 12; implicitHeight: 24
                        background: Rectangle { radius: 6; color: parent.down ? overlay.hairline : "transparent" }
                        contentItem: Text {
                            textFormat: Text.PlainText
                            id: clearLabel
                            text: AppLocalizations.of.tr("readerSelectionClear")
                            font.pointSize: 11; font.weight: Font.DemiBold
                            color: overlay.secondary
                            horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: overlay.scope.clearNote()
                    }
                }
            }
            LineDivider { visible: colourLine.visible || manageLine.visible }

            // The text actions: the user's line, then behind the toggle the remaining ones.
            Row {
                id: mainLine
                readonly property var pills: overlay.menu.main || []
                readonly property var morePills: overlay.menu.more || []
                readonly property real toggleWidth: toggle.visible ? (rule.visible ? rule.width : 0) + toggle.width : 0
                readonly property real wantedWidth: mainPills.width + toggleWidth
                SideRail {
                    id: mainRail
                    width: Math.min(mainPills.width, lines.width - mainLine.toggleWidth)
                    height: 52
                    contentWidth: mainPills.width
                    Row {
                        id: mainPills
                        Repeater {
                            model: mainLine.pills
                            delegate: ActionPill { required property var modelData; pill: modelData }
                        }
                    }
                }
                Item {
                    id: rule
                    visible: mainLine.pills.length > 0 && toggle.visible
                    width: 5; height: 48
                    Rectangle { anchors.centerIn: parent; width: 1; height: 28; color: overlay.hairline }
                }
                AbstractButton {
                    id: toggle
                    objectName: "moreToggle"
                    visible: mainLine.morePills.length > 0
                    width: 40; height: 48
                    Accessible.name: overlay.expanded ? AppLocalizations.of.tr("readerSelectionFewer")
                                                      : AppLocalizations.of.tr("readerSelectionMore")
                    ToolTip.visible: hovered
                    ToolTip.text: ComponentRules.plainForAutoText(Accessible.name)
                    contentItem: Item {
                        Rectangle {
                            anchors.centerIn: parent
                            width: 32; height: 32; radius: 16
                            color: overlay.expanded ? overlay.tint(overlay.accentColor, 0.14) : "transparent"
                            Behavior on color { ColorAnimation { duration: 150 } }
                            Glyph {
                                anchors.centerIn: parent
                                name: overlay.expanded ? "expand_less" : "more_horiz"
                                size: 20
                                color: overlay.expanded ? overlay.accentColor : overlay.secondary
                            }
                        }
                    }
                    onClicked: overlay.expanded = !overlay.expanded
                }
            }
            LineDivider { visible: overlay.expanded }
            SideRail {
                id: moreRail
                visible: overlay.expanded
                width: parent.width
                height: 52
                contentWidth: moreRow.width
                Row {
                    id: moreRow
                    Repeater {
                        model: overlay.expanded ? mainLine.morePills : []
                        delegate: ActionPill { required property var modelData; pill: modelData }
                    }
                }
            }
        }
    }

    // A Material icon by its ligature name (the surfaces' module stands without the shared components).
    component Glyph: Text {
        textFormat: Text.PlainText
        property string name
        property real size: 24
        text: name
        font.family: "Material Icons"
        font.pixelSize: size
        width: size
        height: size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
    // A line of the card that scrolls sideways when it is wider than the card: the mouse wheel moves it too,
    // and a fade at an edge says that more lies beyond it.
    component SideRail: Flickable {
        id: rail
        readonly property bool beyondStart: contentX > 1
        readonly property bool beyondEnd: contentX + width < contentWidth - 1
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        DesktopWheelScroll { flickable: rail; enabled: rail.contentWidth > rail.width + 1 }
        Rectangle {
            parent: rail
            z: 1
            visible: rail.beyondStart
            width: 28; height: rail.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: overlay.cardColor }
                GradientStop { position: 1; color: Qt.rgba(overlay.cardColor.r, overlay.cardColor.g, overlay.cardColor.b, 0) }
            }
        }
        Rectangle {
            objectName: "railEndFade"
            parent: rail
            z: 1
            visible: rail.beyondEnd
            x: rail.width - width
            width: 28; height: rail.height
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(overlay.cardColor.r, overlay.cardColor.g, overlay.cardColor.b, 0) }
                GradientStop { position: 1; color: overlay.cardColor }
            }
        }
    }
    component LineDivider: Item {
        width: parent ? parent.width : 0
        height: 7
        Rectangle { x: 6; y: 3; width: parent.width - 12; height: 1; color: overlay.hairline }
    }
    component ActionPill: AbstractButton {
        property var pill
        objectName: "pill_" + pill.key
        // 5 on either side of its label: the longest line a one-word selection opens (Dictionary to Customise)
        // then fits a card of the widest window whole, with its last pill not cut by the rail's end.
        width: Math.max(56, pillLabel.implicitWidth + 10)
        height: 52
        Accessible.name: pillLabel.text
        background: Rectangle {
            radius: 10
            color: parent.down ? overlay.tint(overlay.accentColor, 0.12)
                               : parent.hovered ? overlay.tint(overlay.accentColor, 0.06) : "transparent"
        }
        contentItem: Column {
            topPadding: 6
            spacing: 3
            OutlinedGlyph { anchors.horizontalCenter: parent.horizontalCenter; name: pill.icon; filled: !pill.outlined; size: 18; color: overlay.textColor }
            Text {
                textFormat: Text.PlainText
                id: pillLabel
                anchors.horizontalCenter: parent.horizontalCenter
                text: AppLocalizations.of.tr(pill.label)
                font.family: "Inter"; font.pointSize: 10; font.weight: Font.DemiBold; font.letterSpacing: AppTheme.tracking(0.2, text)
                color: overlay.secondary
            }
        }
        onClicked: overlay.scope.runPill(pill.key)
    }
    component ColourDot: Item {
        id: dot
        property var swatch
        property bool active: false
        signal tapped()
        objectName: "dot_" + swatch.key
        width: 38; height: 32
        Rectangle {
            anchors.centerIn: parent
            width: 32; height: 32; radius: 16
            color: overlay.raisedColor
            border.width: dot.active ? 1.6 : 1
            border.color: dot.active ? overlay.accentColor : overlay.hairline
            Rectangle { anchors.centerIn: parent; width: 22; height: 22; radius: 11; color: dot.swatch.color }
            Glyph { anchors.centerIn: parent; visible: dot.active; name: "check"; size: 14; color: "white" }
        }
        // A long press or a secondary click removes the colour from the palette, never its last one.
        function askRemove() {
            if ((overlay.menu.palette || []).length < 2) return
            overlay.scope.hideMenu()
            overlay.scope.removeSwatchRequested(dot.swatch.key)
        }
        TapHandler {
            acceptedButtons: Qt.LeftButton
            onTapped: dot.tapped()
            onLongPressed: dot.askRemove()
        }
        TapHandler { acceptedButtons: Qt.RightButton; onTapped: dot.askRemove() }
    }
    component AddSwatch: AbstractButton {
        objectName: "addColour"
        implicitWidth: 36; implicitHeight: 32
        ToolTip.visible: hovered
        ToolTip.text: AppLocalizations.of.tr("readerAddColour")
        contentItem: Item {
            Rectangle {
                anchors.centerIn: parent
                width: 32; height: 32; radius: 16
                color: overlay.raisedColor
                border.width: 1
                border.color: overlay.tint(overlay.accentColor, 0.5)
                Glyph { anchors.centerIn: parent; name: "add"; size: 18; color: overlay.accentColor }
            }
        }
        onClicked: { overlay.scope.hideMenu(); overlay.scope.colorPickerRequested() }
    }
    component ToolIcon: AbstractButton {
        property string glyph
        property string label
        property color tone
        signal tapped()
        width: 38; height: 38
        Accessible.name: label
        ToolTip.visible: hovered
        ToolTip.text: ComponentRules.plainForAutoText(label)
        background: Rectangle { radius: 19; color: parent.down ? overlay.hairline : "transparent" }
        contentItem: Item { Glyph { anchors.centerIn: parent; name: glyph; size: 20; color: tone } }
        onClicked: tapped()
    }

    // ---- the note prompt ----
    PageDialog {
        id: notePrompt
        objectName: "notePrompt"
        anchors.centerIn: Overlay.overlay
        width: Math.min(420, overlay.width - 32)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        property string initial: ""
        title: initial.length > 0 ? AppLocalizations.of.tr("readerEditNote") : AppLocalizations.of.tr("notebookAddNote")
        function ask(text) {
            initial = text
            field.text = text
            open()
            field.cursorPosition = field.length
            field.forceActiveFocus()
        }
        contentItem: ScrollView {
            implicitHeight: Math.min(field.implicitHeight, 3 * field.font.pixelSize * 1.6 + 16)
            TextArea {
                id: field
                objectName: "noteField"
                background: FilledFieldBackground { colors: ({ surface: overlay.raisedColor, divider: overlay.hairline, accent: overlay.accentColor }) }
                topPadding: 12
                bottomPadding: 12
                leftPadding: 12
                rightPadding: 12
                wrapMode: TextArea.Wrap
                textFormat: TextEdit.PlainText
                placeholderText: AppLocalizations.of.tr("readerNoteHint")
            }
        }
        footer: DialogButtonBox {
            Button { text: AppLocalizations.of.tr("commonCancel"); font.capitalization: Font.MixedCase; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            AccentButton {
                objectName: "noteSave"
                text: AppLocalizations.of.tr("commonSave")
                font.capitalization: Font.MixedCase
                highlighted: true
                onClicked: {
                    const text = field.text // as typed: may be empty, never trimmed
                    notePrompt.close()
                    overlay.scope.noteEntered(text)
                }
            }
            onRejected: notePrompt.close()
        }
    }

    // ---- removing a colour from the palette (made when first asked) ----
    Loader {
        id: removeConfirmSlot
        active: false
        function ask(key) { active = true; item.ask(key) }
        sourceComponent: Component {
            PageDialog {
                id: removeConfirm
                anchors.centerIn: Overlay.overlay
                width: Math.min(400, overlay.width - 32)
                modal: true
                property string key: ""
                title: AppLocalizations.of.tr("readerRemoveColorTitle")
                function ask(k) { key = k; open() }
                contentItem: Label {
                    textFormat: Text.PlainText
                    // Sized from the dialog's own fixed width, so the wrapped height never feeds back into it.
                    width: removeConfirm.width - removeConfirm.leftPadding - removeConfirm.rightPadding
                    text: AppLocalizations.of.tr("readerRemoveColorBody")
                    wrapMode: Text.Wrap
                }
                footer: DialogButtonBox {
                    Button { text: AppLocalizations.of.tr("commonCancel"); font.capitalization: Font.MixedCase; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
                    Button {
                        objectName: "removeSwatchConfirm"
                        text: AppLocalizations.of.tr("commonRemove")
                        font.capitalization: Font.MixedCase
                        // The one destructive answer: filled in the warning red, with a black label.
                        background: Rectangle { color: "#E57373"; radius: 4 }
                        Material.foreground: "black"
                        onClicked: { removeConfirm.close(); overlay.scope.removeSwatch(removeConfirm.key) }
                    }
                    onRejected: removeConfirm.close()
                }
            }
        }
    }

    // ---- mixing a new highlight colour ----
    HighlightColorMixer { id: mixer }
    PageDialog {
        id: colourDialog
        objectName: "colourDialog"
        anchors.centerIn: Overlay.overlay
        width: Math.min(360, overlay.width - 32)
        modal: true
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
        title: AppLocalizations.of.tr("readerAddHighlightColourTitle")
        function openFresh() { mixer.reset(); open() }
        contentItem: Column {
            spacing: 10
            Row {
                spacing: 12
                Item {
                    width: 56; height: 36
                    Checker { anchors.fill: parent; cell: 6 }
                    Rectangle { anchors.fill: parent; color: mixer.color; border.width: 0.5; border.color: overlay.hairline }
                }
                Label { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: mixer.hexKey; font.family: "JetBrains Mono" }
            }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("readerColourPresets"); font.pointSize: 8; opacity: 0.7 }
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: mixer.presets
                    delegate: Rectangle {
                        required property var modelData
                        width: 28; height: 28; radius: 14
                        color: modelData
                        border.width: 0.5; border.color: overlay.hairline
                        TapHandler { onTapped: mixer.applyPreset(parent.modelData) }
                    }
                }
            }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("readerColourHue"); font.pointSize: 8; opacity: 0.7 }
            MixSlider {
                value: mixer.hue / 360
                onMoved: mixer.hue = value * 360
                hueTrack: true
            }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("readerColourSaturation"); font.pointSize: 8; opacity: 0.7 }
            MixSlider {
                value: mixer.saturation
                onMoved: mixer.saturation = value
                from0: mixer.saturationTrackStart; to1: mixer.saturationTrackEnd
            }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("readerColourBrightness"); font.pointSize: 8; opacity: 0.7 }
            MixSlider {
                value: mixer.value
                onMoved: mixer.value = value
                from0: mixer.valueTrackStart; to1: mixer.valueTrackEnd
            }
            Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr("readerColourOpacity"); font.pointSize: 8; opacity: 0.7 }
            MixSlider {
                value: mixer.alpha
                checkered: true
                onMoved: mixer.alpha = value
                from0: Qt.rgba(mixer.color.r, mixer.color.g, mixer.color.b, 0)
                to1: Qt.rgba(mixer.color.r, mixer.color.g, mixer.color.b, 1)
            }
        }
        footer: DialogButtonBox {
            Button { text: AppLocalizations.of.tr("commonCancel"); font.capitalization: Font.MixedCase; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            AccentButton {
                objectName: "colourAdd"
                text: AppLocalizations.of.tr("commonAdd")
                font.capitalization: Font.MixedCase
                highlighted: true
                onClicked: { const c = mixer.color; colourDialog.close(); overlay.scope.addColor(c) }
            }
            onRejected: colourDialog.close()
        }
    }
    component Checker: Canvas {
        property int cell: 6
        // Rounded like the track it sits in, so no square corner of the pattern shows past the track's edge.
        property real radius: 0
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (radius > 0) {
                ctx.beginPath()
                ctx.roundedRect(0, 0, width, height, radius, radius)
                ctx.clip()
            }
            ctx.fillStyle = "#3A3A40"; ctx.fillRect(0, 0, width, height)
            ctx.fillStyle = "#2A2A2E"
            for (let r = 0; r * cell < height; ++r)
                for (let c = 0; c * cell < width; ++c)
                    if ((r + c) % 2 === 0) ctx.fillRect(c * cell, r * cell, cell, cell)
        }
    }
    component MixSlider: Slider {
        id: slider
        property bool hueTrack: false
        property color from0
        property color to1
        property bool checkered: false
        width: parent ? parent.width : 200
        from: 0; to: 1
        background: Item {
            x: 12; y: (slider.height - 16) / 2
            width: slider.width - 24; height: 16
            Checker { objectName: "opacityChecker"; anchors.fill: parent; cell: 4; radius: 6; visible: slider.checkered }
            Rectangle {
                anchors.fill: parent
                radius: 6
                border.width: 0.5
                border.color: overlay.hairline
                visible: slider.hueTrack
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#FF0000" }
                    GradientStop { position: 1 / 6; color: "#FFFF00" }
                    GradientStop { position: 2 / 6; color: "#00FF00" }
                    GradientStop { position: 3 / 6; color: "#00FFFF" }
                    GradientStop { position: 4 / 6; color: "#0000FF" }
                    GradientStop { position: 5 / 6; color: "#FF00FF" }
                    GradientStop { position: 1; color: "#FF0000" }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                border.width: 0.5
                border.color: overlay.hairline
                visible: !slider.hueTrack
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: slider.from0 }
                    GradientStop { position: 1; color: slider.to1 }
                }
            }
        }
        handle: Rectangle {
            x: 12 + slider.visualPosition * (slider.width - 24) - 10
            y: (slider.height - 20) / 2
            width: 20; height: 20; radius: 10
            color: "white"
            border.width: 2; border.color: overlay.accentColor
        }
    }

    // ---- choosing the hold action ----
    // The shared adaptive sheet (a centred dialog here) filled with the page's own surface, as every sheet over
    // the reader; it closes with the chosen key, or with nothing when dismissed (then nothing is stored).
    Component {
        id: holdPickerSheet
        Item {
            id: picker
            objectName: "holdPicker"
            implicitHeight: pickerColumn.implicitHeight + 44
            Column {
                id: pickerColumn
                x: 20; y: 20
                width: picker.width - 40
                spacing: 10
                SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter; handleWidth: 36; color: overlay.hairline }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("readerQuickActionPickerTitle")
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 22
                    color: overlay.textColor
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: AppLocalizations.of.tr("readerQuickActionPickerBody")
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                    color: overlay.secondary
                }
                Item { width: 1; height: 2 }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: overlay.scope ? overlay.scope.holdOptions() : []
                        delegate: Button {
                            required property var modelData
                            objectName: "hold_" + modelData.key
                            width: (parent.width - 8) / 2
                            flat: true
                            Material.foreground: overlay.textColor
                            contentItem: Row {
                                spacing: 8
                                OutlinedGlyph { name: modelData.icon; filled: !modelData.outlined; size: 18; color: overlay.accentColor; anchors.verticalCenter: parent.verticalCenter }
                                Label { textFormat: Text.PlainText; text: AppLocalizations.of.tr(modelData.label); color: overlay.textColor; anchors.verticalCenter: parent.verticalCenter }
                            }
                            onClicked: Sheets.close(picker, modelData.key)
                        }
                    }
                }
            }
        }
    }
    function openHoldPicker() {
        const popup = Sheets.showAdaptiveSheet(overlay, holdPickerSheet, { backgroundColor: overlay.cardColor })
        popup.finished.connect(key => {
            // Stored without waiting; the choice then runs on the selection as it is now.
            if (key && overlay.scope)
                overlay.scope.runChosenHoldAction(key)
        })
        return popup
    }

    // ---- "Copied" ----
    Rectangle {
        id: copiedNotice
        objectName: "copiedNotice"
        function show() { visible = true; copiedTimer.restart() }
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        width: copiedText.implicitWidth + 32; height: 36; radius: 18
        color: overlay.tint(overlay.textColor, 0.88)
        Text {
            textFormat: Text.PlainText
            id: copiedText
            anchors.centerIn: parent
            text: AppLocalizations.of.tr("readerSelectionCopied")
            color: overlay.cardColor
        }
        Timer { id: copiedTimer; interval: 1000; onTriggered: copiedNotice.visible = false }
    }
}
