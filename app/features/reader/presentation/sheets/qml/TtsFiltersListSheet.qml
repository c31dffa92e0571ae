import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets

// The pronunciation rules in the order they apply: search (from five rules on), add, edit, switch, reorder and
// remove, and the rule-pack menu (import or export; the sheet makes way once either is done).
Item {
    id: root
    // The reader's sheet colours unless the opener gives others.
    property var colors: palette.colors
    property var speak: null
    readonly property var c: colors
    ReaderSettingsSheetModel { id: palette }
    readonly property alias model: rules
    width: parent ? parent.width : 400
    implicitHeight: Sheets.contentRoom(root, Window.window, 0.75)

    TtsFilterRulesModel { id: rules }

    property var editorInitial: ({})
    property int editingIndex: -1
    function openEditor(initial, index) {
        editorInitial = initial
        editingIndex = index
        // The editor's fill follows a new reader theme while it is open, as its content does.
        const popup = Sheets.followFill(Sheets.showAdaptiveSheet(root, editorComponent, { backgroundColor: root.c.bg,
                                                                                          isScrollControlled: true }),
                                        () => root.c.bg)
        popup.finished.connect((result) => {
            if (result)
                rules.applyEditorResult(result, index)
        })
    }
    Component {
        id: editorComponent
        TtsFilterRuleSheet { colors: root.c; initial: root.editorInitial; speak: root.speak }
    }

    Column {
        id: head
        x: 20
        width: parent.width - 40
        topPadding: 10
        spacing: 10
        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
        Item {
            width: parent.width
            height: title.implicitHeight
            Text {
                textFormat: Text.PlainText
                id: title
                text: AppLocalizations.of.tr("readerTtsPronunciationRules")
                font.family: AppTheme.serifFamily
                font.pixelSize: 22
                color: root.c.text
            }
            RulePackMenuButton {
                visible: RulePackActions.available
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                canExport: rules.ruleCount > 0
                iconColor: root.c.textSecondary
                textColor: root.c.text
                mutedColor: root.c.textTertiary
                menuColor: root.c.surface
                borderColor: root.c.border
                onImportPicked: RulePackActions.importPronunciation(root, true)
                onExportPicked: RulePackActions.exportPronunciation(root, true)
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.WordWrap
            text: AppLocalizations.of.tr("readerTtsRulesExplainer")
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: root.c.textSecondary
        }
        TtsRuleSearchBar {
            visible: rules.showSearch
            c: root.c
            // A new search is a new list, read from its top.
            onSearchChanged: (text) => {
                list.startOver()
                rules.search = text
            }
        }
    }
    // Every switch, edit, removal or move hands over new rows; the list keeps the reader's place across them.
    PlaceKeepingListView {
        id: list
        objectName: "ttsFilterRulesList"
        x: 20
        y: head.height + 8
        width: parent.width - 40
        height: parent.height - y - addButton.height - 20
        clip: true
        model: rules.rows
        delegate: TtsFilterRuleRow {
            id: ruleRow
            required property var modelData
            required property int index
            width: list.width
            c: root.c
            rule: modelData
            draggable: !rules.searching
            onToggled: (on) => rules.toggle(modelData.index, on)
            onEdit: root.openEditor(rules.ruleAt(modelData.index), modelData.index)
            onRemoveAsked: {
                removeDialog.ask(modelData.index, modelData.pattern)
            }
            // Lands in the gap nearest to where the row is let go.
            onDropped: (offset) => rules.dropAt(modelData.index, ReorderRules.landingSlot(list, ruleRow, offset))
        }
        Text {
            textFormat: Text.PlainText
            visible: rules.emptyText !== ""
            anchors.centerIn: parent
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: rules.emptyText
            font.family: AppTheme.sansFamily
            font.pixelSize: 13
            color: root.c.textSecondary
        }
    }
    Button {
        id: addButton
        font.capitalization: Font.MixedCase
        font.family: AppTheme.sansFamily
        x: 20
        y: root.height - height - 12
        width: root.width - 40
        flat: true
        objectName: "ttsFilterAddRule"
        text: AppLocalizations.of.tr("settingsTtsFilterAddRule")
        // Outlined, with its plus, in the sheet's accent: the control style's own colours do not follow the sheet.
        background: Rectangle {
            implicitHeight: 40
            radius: 10
            color: addButton.down ? Qt.rgba(root.c.accent.r, root.c.accent.g, root.c.accent.b, 0.12) : "transparent"
            border.width: 1
            border.color: root.c.accent
        }
        contentItem: Item {
            implicitHeight: addRow.implicitHeight
            Row {
                id: addRow
                anchors.centerIn: parent
                spacing: 6
                AppIcon { name: "add"; size: 18; color: root.c.accent; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    textFormat: Text.PlainText
                    text: addButton.text
                    font: addButton.font
                    color: root.c.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        onClicked: root.openEditor({}, -1)
    }
    TtsRuleRemoveDialog {
        id: removeDialog
        backgroundColor: root.c.surface
        textColor: root.c.text
        mutedColor: root.c.textSecondary
        onConfirmed: (index) => rules.remove(index)
    }
}
