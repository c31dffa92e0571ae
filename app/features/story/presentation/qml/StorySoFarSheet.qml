import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Story

// The story sheet of one novel: title and how far it goes, three tabs (recap, ask, people and places) whose
// panes are all kept alive, and the recap pane's timeline. The other two panes come from StorySheets'
// `askPane` and `peoplePane`.
Item {
    id: root
    objectName: "storySoFarSheet"
    readonly property var args: StorySheets.pending
    readonly property var c: Sheets.colorsOf(args.colors) || ({})
    readonly property color accent: c.accent || AppColors.accent
    property string tab: args.tab || "recap"
    property string askQuote: args.quote || ""
    property int askSerial: 0
    property string openName: args.openName || ""
    readonly property bool inPanel: Sheets.inStripPanel(root)
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }
    Material.foreground: c.text
    Material.accent: accent
    Material.background: c.surface

    width: parent ? parent.width : 600
    // As high as the sheet may grow: the window below its caption strip, 88 % of it in a dialog. Taller, the
    // Ask tab's input bar would sit below the sheet's lower edge.
    readonly property real roomHeight: Math.max(0, (Window.window ? Window.window.height : 800) - UiSwitches.windowTopInset)
    implicitHeight: inPanel ? roomHeight : ComponentRules.sheetDialogMaxHeight(roomHeight, true)

    StorySheetModel {
        id: story
        onAiSettingsRequested: StorySheets.openAiSettings(root)
        onQuoteNamesEntry: name => {
            root.openName = name
            root.tab = "people"
        }
    }
    Component.onCompleted: {
        story.open(args.familyKey || "")
        story.matchQuote(root.askQuote)
    }
    Component.onDestruction: story.close()

    // Closes the sheet, then moves the reader (or opens it) at a chapter.
    function jump(idx) {
        const go = args.jump
        Sheets.close(root)
        if (go)
            go(idx)
    }
    function search(text) {
        const go = args.search
        Sheets.close(root)
        if (go)
            go(text)
    }
    function ask(text) {
        root.askQuote = text
        root.askSerial += 1
        root.tab = "ask"
    }

    Column {
        id: head
        width: parent.width
        topPadding: root.inPanel ? 14 : 10
        SheetHandleBox {
            shown: !root.inPanel
            anchors.horizontalCenter: parent.horizontalCenter
            handleWidth: 36
            color: root.c.divider
            bottomMargin: 8
        }
        Item {
            x: 22
            width: parent.width - 44
            height: Math.max(titles.height, mascot.height)
            Column {
                id: titles
                anchors.left: parent.left
                anchors.right: mascot.left
                anchors.rightMargin: 12
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: root.tr("storySoFarTitle")
                    font: AppTheme.font(AppTheme.serifFamily, 28, 500)
                    color: root.c.text
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "storyUpTo"
                    visible: text !== ""
                    width: parent.width
                    text: story.upToText
                    wrapMode: Text.WordWrap
                    font.family: AppTheme.sansFamily
                    font.pointSize: 12.5 * 0.75 // 12.5 logical pixels at 96 dpi
                    color: root.c.textSecondary
                }
            }
            OndrelMascot {
                id: mascot
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                size: 36
                animate: true
                mood: story.running ? OndrelMascotItem.Reading : OndrelMascotItem.Idle
            }
        }
        Item { width: 1; height: 8 }
        // The tab row over its rule.
        Item {
            width: parent.width
            height: 44
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: root.c.divider }
            Row {
                x: 22
                spacing: 22
                height: parent.height
                Repeater {
                    model: [
                        { key: "recap", label: "storyTabRecap" },
                        { key: "ask", label: "storyTabAsk" },
                        { key: "people", label: "storyTabPeople" }
                    ]
                    delegate: Item {
                        id: tabItem
                        required property var modelData
                        readonly property bool selected: root.tab === modelData.key
                        objectName: "storyTab_" + modelData.key
                        width: Math.min(label.implicitWidth, root.width - 44)
                        height: parent.height
                        Text {
                            textFormat: Text.PlainText
                            id: label
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            text: root.tr(tabItem.modelData.label)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: AppTheme.font(AppTheme.sansFamily, 14, tabItem.selected ? 600 : 400)
                            color: tabItem.selected ? root.c.text : root.c.textSecondary
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 2
                            color: tabItem.selected ? root.accent : "transparent"
                        }
                        TapHandler { onTapped: root.tab = tabItem.modelData.key }
                        Accessible.role: Accessible.Button
                        Accessible.name: label.text
                        Accessible.checked: tabItem.selected
                    }
                }
            }
        }
    }

    Item {
        id: panes
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true

        Item {
            anchors.fill: parent
            visible: root.tab === "recap"
            StyledBusyIndicator {
                anchors.centerIn: parent
                running: !story.loaded
                visible: running
            }
            Text {
                textFormat: Text.PlainText
                objectName: "storyEmpty"
                visible: story.loaded && story.empty
                anchors.centerIn: parent
                width: parent.width - 64
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.tr("storyEmpty")
                font: AppTheme.font(AppTheme.sansFamily, 14, 400)
                color: root.c.textSecondary
            }
            RecapTimelineView {
                anchors.fill: parent
                visible: story.loaded && !story.empty
                story: story
                colors: root.c
                accent: root.accent
                onJumpRequested: idx => root.jump(idx)
            }
        }
        Loader {
            objectName: "storyAskSlot"
            anchors.fill: parent
            visible: root.tab === "ask"
            // A new quote from the people pane makes the pane again around it.
            readonly property int serial: root.askSerial
            onSerialChanged: { active = false; active = true }
            sourceComponent: StorySheets.askPane
            onLoaded: item.paneArgs = {
                familyKey: root.args.familyKey, colors: () => root.c, accent: root.accent, quote: root.askQuote,
                jump: idx => root.jump(idx)
            }
        }
        Loader {
            objectName: "storyPeopleSlot"
            anchors.fill: parent
            visible: root.tab === "people"
            // A name found later (a quote naming an entry) makes the pane again around it.
            readonly property string name: root.openName
            onNameChanged: { active = false; active = true }
            sourceComponent: StorySheets.peoplePane
            onLoaded: item.paneArgs = {
                familyKey: root.args.familyKey, colors: () => root.c, accent: root.accent, openName: root.openName,
                jump: idx => root.jump(idx), search: text => root.search(text), ask: text => root.ask(text),
                digestsChanged: story.digestsChanged
            }
        }
    }
}
