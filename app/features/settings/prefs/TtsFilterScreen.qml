import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Reader.Sheets
import Velmora.Settings
import Velmora.Settings.Prefs

// "/settings/tts-filters": the speech filter rules in the order they apply: search, add, edit, switch, drag to
// reorder (not while searching) and remove. The rows and the editor are the reader's own; the actions use each
// rule's index in the full list.
FloatingSubpageScaffold {
    id: screen
    property var args: ({})
    title: AppLocalizations.of.tr("settingsTtsFilterTitle")
    path: "/settings/tts-filters"
    scrollUnder: false
    actions: [
        RulePackMenuButton {
            visible: RulePackActions.available
            canExport: rules.ruleCount > 0
            onImportPicked: RulePackActions.importPronunciation(screen, false)
            onExportPicked: RulePackActions.exportPronunciation(screen, false)
        }
    ]

    // The rule views' colour roles, from the app's theme.
    readonly property var c: ({
        text: AppColors.text, textSecondary: AppColors.textSecondary, textTertiary: AppColors.textMuted,
        accent: AppColors.accent, border: AppColors.hairline, divider: AppColors.hairline, surface: AppColors.surface, bg: AppColors.background
    })

    TtsFilterRulesModel { id: rules }

    function openEditor(initial, index) {
        editorHost.initial = initial
        const popup = Sheets.showAdaptiveSheet(screen, editorComponent, { backgroundColor: AppColors.background, isScrollControlled: true })
        popup.finished.connect((result) => {
            if (result)
                rules.applyEditorResult(result, index)
        })
    }
    QtObject { id: editorHost; property var initial: ({}) }
    SpeechSettings { id: speech }
    Component {
        id: editorComponent
        TtsFilterRuleSheet { colors: screen.c; initial: editorHost.initial; speak: (text) => speech.speakSample(text) }
    }

    Column {
        id: head
        width: parent.width
        topPadding: 12
        spacing: 10
        // Walked by a screen reader, the explainer and the rule count are one stop each; the search bar keeps its
        // field and its clear button stops of their own.
        Component.onCompleted: ScreenReaderWalk.screenReaderWalkable(head.children, ["TtsRuleSearchBar"])
        Text {
            textFormat: Text.PlainText
            x: 20
            width: parent.width - 40
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("settingsTtsFilterExplainer")
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: AppColors.textSecondary
        }
        TtsRuleSearchBar {
            objectName: "ruleSearch"
            visible: rules.ruleCount > 0
            x: 20
            width: parent.width - 40
            c: screen.c
            // A new search is a new list, read from its top.
            onSearchChanged: (text) => {
                list.startOver()
                rules.search = text
            }
        }
        SettingsSectionLabel {
            objectName: "rulesCount"
            upperCase: true
            label: rules.searching ? AppLocalizations.of.tr("settingsTtsFilterRulesCountFiltered", rules.rows.length, rules.ruleCount)
                                   : AppLocalizations.of.tr("settingsTtsFilterRulesCount", rules.ruleCount)
        }
    }

    // Every switch, edit, removal or move hands over new rows; the list keeps the reader's place across them.
    PlaceKeepingListView {
        id: list
        objectName: "rulesList"
        x: 20
        y: head.height + 4
        width: parent.width - 40
        height: parent.height - y - addButton.height - 24 - screen.contentPadding
        clip: true
        model: rules.rows
        // Each rule is a screen-reader stop of its own that scrolls into view, its switch, edit and remove
        // controls stops inside it.
        delegate: Item {
            id: entry
            required property var modelData
            required property int index
            width: list.width
            height: ruleRow.height
            z: ruleRow.dragging ? 2 : 0
            Component.onCompleted: ScreenReaderWalk.screenReaderWalkable([ruleRow], ["TtsFilterRuleRow"])
            TtsFilterRuleRow {
                id: ruleRow
                readonly property var modelData: entry.modelData
                objectName: "rule_" + entry.index
                width: entry.width
                c: screen.c
                rule: modelData
                draggable: !rules.searching
                onToggled: (on) => rules.toggle(modelData.index, on)
                onEdit: screen.openEditor(rules.ruleAt(modelData.index), modelData.index)
                onRemoveAsked: {
                    removeDialog.ask(modelData.index, modelData.pattern)
                }
                // Lands in the gap nearest to where the row is let go.
                onDropped: (offset) => rules.dropAt(modelData.index, ReorderRules.landingSlot(list, entry, offset))
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
            }
        }
        Column {
            visible: rules.ruleCount === 0
            width: parent.width
            Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                topPadding: 16
                bottomPadding: 16
                wrapMode: Text.Wrap
                text: AppLocalizations.of.tr("settingsTtsFilterEmpty")
                font.family: AppTheme.sansFamily
                font.pixelSize: 13
                color: AppColors.textSecondary
            }
            Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "noMatch"
            visible: rules.ruleCount > 0 && rules.searching && rules.rows.length === 0
            width: parent.width
            wrapMode: Text.Wrap
            text: AppLocalizations.of.tr("settingsTtsFilterNoMatch", rules.search)
            font.family: AppTheme.sansFamily
            font.pixelSize: 12
            color: AppColors.textSecondary
        }
    }

    Rectangle {
        id: addButton
        objectName: "addRule"
        x: 20
        y: parent.height - height - 12 - screen.contentPadding
        width: parent.width - 40
        height: 44
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: AppColors.hairline
        Accessible.role: Accessible.Button
        Accessible.name: addText.text
        Accessible.onPressAction: screen.openEditor({}, -1)
        Row {
            anchors.centerIn: parent
            spacing: 8
            AppIcon { name: "add"; size: 18; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
            Text {
                textFormat: Text.PlainText
                id: addText
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("settingsTtsFilterAddRule")
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: AppColors.accentInk
            }
        }
        TapHandler { onTapped: screen.openEditor({}, -1) }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    TtsRuleRemoveDialog {
        id: removeDialog
        onConfirmed: (index) => rules.remove(index)
    }
}
