import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Reader.Sheets
import Velmora.Glossary

// One novel's term rules in the order they apply: search (from five rules), switch, edit, delete and drag to
// reorder; new rules are added at the end and shown highlighted for a moment.
ColumnLayout {
    id: content
    property string novelKey
    property string title
    function close(value) { Sheets.close(content, value) }
    width: parent ? parent.width : 560
    spacing: 8

    TermRulesSheetModel {
        id: rules
        // Once the new rule is the list's last row, after that frame, the list glides to its end.
        onAdded: { content.scrollPending = true; Qt.callLater(content.glideToEnd) }
        onRowsChanged: if (content.scrollPending) Qt.callLater(content.glideToEnd)
    }
    property bool scrollPending: false
    function glideToEnd() {
        const rows = rules.rows
        if (!content.scrollPending || rules.searching || rows.length === 0 || !rows[rows.length - 1].highlighted)
            return
        content.scrollPending = false
        list.forceLayout()
        // The list grows with its rows up to its cap, and its new height may not be laid out yet: the end is
        // measured against the height it is about to have, so a short list is never scrolled past its top.
        const shown = Math.min(list.contentHeight, list.maxHeight)
        if (list.contentHeight <= shown)
            return
        toEnd.to = list.originY + list.contentHeight - shown
        toEnd.restart()
    }
    NumberAnimation {
        id: toEnd
        objectName: "termRulesScrollToEnd"
        target: list
        property: "contentY"
        duration: 260
        easing.type: Easing.OutCubic
    }
    Component.onCompleted: {
        const args = TermRuleSheets.pending
        content.novelKey = args.novelKey || ""
        content.title = args.title || ""
        rules.novelKey = content.novelKey
    }

    function edit(row) {
        const popup = TermRuleSheets.showTermRuleSheet(content, row, "", false)
        popup.finished.connect(result => {
            if (result && !result.deleted)
                rules.save(row ? row.index : -1, result.pattern, result.replacement, result.description, result.enabled)
        })
    }

    Item { implicitHeight: 8 }
    RowLayout {
        Layout.leftMargin: 20; Layout.rightMargin: 12; Layout.fillWidth: true
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: AppLocalizations.of.tr("readerTermReplacer")
            color: AppColors.text
            font.family: AppTheme.serifFamily
            font.pixelSize: 22
        }
        // Rule packs: import into this novel's rules or export them (the list sheet closes after either).
        RulePackMenuButton {
            canExport: rules.ruleCount > 0
            onImportPicked: {
                const popup = TermRuleSheets.showRulePackImport(content, "term", content.novelKey, null)
                popup.finished.connect(mode => { if (mode) content.close(null) })
            }
            onExportPicked: {
                const m = TermRuleSheets.showRulePackExport(content, "term", content.novelKey, content.title)
                // After a finished export the list sheet makes way for the message beneath it.
                m.sheetClosed.connect(outcome => { if (outcome) content.close(null) })
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        text: AppLocalizations.of.tr("readerTermRulesExplainer")
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 13
        wrapMode: Text.WordWrap
    }
    // The search bar: a search icon, the hint, and while it holds text a clear icon that empties it.
    TextField {
        id: ruleSearch
        objectName: "termRuleSearch"
        background: FilledFieldBackground {}
        topPadding: 12
        bottomPadding: 12
        visible: rules.searchShown
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        placeholderText: AppLocalizations.of.tr("readerTermSearchRules")
        color: AppColors.text
        placeholderTextColor: AppColors.textMuted
        inputMethodHints: Qt.ImhNoPredictiveText
        leftPadding: 34
        rightPadding: text.length > 0 ? 34 : 12
        // A new search is a new list, read from its top.
        onTextChanged: {
            list.startOver()
            rules.query = text
        }
        AppIcon {
            name: "search"; size: 16; color: AppColors.textMuted
            x: 8
            anchors.verticalCenter: parent.verticalCenter
        }
        AppIcon {
            objectName: "termRuleSearchClear"
            name: "close"; size: 16; color: AppColors.textMuted
            visible: ruleSearch.text.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            MouseArea {
                anchors.fill: parent
                anchors.margins: -6
                cursorShape: Qt.PointingHandCursor
                onClicked: ruleSearch.clear()
            }
        }
    }
    Label {
        textFormat: Text.PlainText
        visible: rules.ruleCount === 0 || (rules.searching && rules.rows.length === 0)
        Layout.fillWidth: true
        Layout.margins: 20
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: AppColors.textMuted
        text: rules.ruleCount === 0 ? AppLocalizations.of.tr("readerTermNoRules")
                                    : AppLocalizations.of.tr("readerTermNoMatch", rules.query)
    }
    // Every switch, edit, removal or move hands over new rows; the list keeps the reader's place across them.
    PlaceKeepingListView {
        id: list
        objectName: "termRulesList"
        visible: rules.rows.length > 0
        Layout.fillWidth: true
        readonly property real maxHeight: (Window.height > 0 ? Window.height : 800) * 0.45
        Layout.preferredHeight: Math.min(contentHeight, maxHeight)
        clip: true
        model: rules.rows
        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            width: list.width
            height: 60
            z: grip.dragging ? 2 : 0
            transform: Translate { y: grip.offset }
            color: grip.dragging ? AppColors.surfaceRaised
                 : modelData.highlighted ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.14) : "transparent"
            Behavior on color { ColorAnimation { duration: 350; easing.type: Easing.OutCubic } }
            readonly property color faint: Qt.rgba(AppColors.textMuted.r, AppColors.textMuted.g, AppColors.textMuted.b, 0.7)
            MouseArea { anchors.fill: parent; onClicked: content.edit(row.modelData) }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8; anchors.rightMargin: 8
                spacing: 6
                // Dragged by its handle only, and not while searching: the row follows the pointer above the
                // others and lands in the gap nearest to where it is let go.
                Label {
                    textFormat: Text.PlainText
                    visible: !rules.searching
                    text: "⠿"
                    color: grip.dragging ? AppColors.accent : AppColors.textMuted
                    font.pixelSize: 18
                    ReorderHandle {
                        id: grip
                        objectName: "termRuleDragHandle"
                        anchors.fill: parent
                        anchors.margins: -8
                        enabled: !rules.searching
                        onDropped: offset => rules.drop(row.modelData.index, ReorderRules.landingSlot(list, row, offset))
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    // The pattern, an arrow and the replacement, each cut off on its own when the row is short;
                    // the replacement a little dimmer than the pattern.
                    Item {
                        id: ruleLine
                        Layout.fillWidth: true
                        implicitHeight: patternText.implicitHeight
                        // What the two texts may take beside the arrow: each its own length while both fit, else
                        // the shorter keeps its length (up to half) and the other is cut to the rest.
                        readonly property real room: Math.max(0, width - arrow.implicitWidth - 16)
                        Text {
                            id: patternText
                            objectName: "termRulePattern" + row.index
                            width: Math.min(implicitWidth, Math.max(ruleLine.room / 2, ruleLine.room - replacementText.implicitWidth))
                            elide: Text.ElideRight
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 13
                            textFormat: Text.PlainText
                            color: row.modelData.enabled ? AppColors.text : row.faint
                            text: "\"" + row.modelData.pattern + "\""
                        }
                        Text {
                            id: arrow
                            x: patternText.width + 8
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 13
                            textFormat: Text.PlainText
                            color: row.modelData.enabled ? AppColors.text : row.faint
                            text: "→"
                        }
                        Text {
                            id: replacementText
                            objectName: "termRuleReplacement" + row.index
                            x: arrow.x + arrow.implicitWidth + 8
                            width: Math.min(implicitWidth, ruleLine.room - patternText.width)
                            elide: Text.ElideRight
                            font.family: AppTheme.monoFamily
                            font.pixelSize: 13
                            textFormat: Text.PlainText
                            color: row.modelData.enabled ? Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.8) : row.faint
                            text: row.modelData.replacement.length > 0 ? "\"" + row.modelData.replacement + "\""
                                                                       : AppLocalizations.of.tr("readerTermReplacementRemoved")
                        }
                    }
                    Text {
                        visible: row.modelData.description.length > 0
                        Layout.fillWidth: true
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: row.modelData.enabled ? AppColors.textSecondary : row.faint
                        text: row.modelData.description
                    }
                }
                AppSwitch {
                    checked: row.modelData.enabled
                    onToggled: rules.toggle(row.modelData.index, checked)
                }
                ToolButton {
                    objectName: "termRuleRemove" + row.index
                    text: "✕"
                    display: AbstractButton.TextOnly
                    ToolTip.visible: hovered
                    ToolTip.text: AppLocalizations.of.tr("readerTermRemoveRule")
                    onClicked: confirm.ask(row.modelData)
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppColors.hairline }
        }
    }
    RulePackOutlineButton {
        objectName: "termRuleAdd"
        Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.fillWidth: true
        iconName: "add"
        text: AppLocalizations.of.tr("readerTermAddRule")
        onClicked: content.edit(null)
    }
    Item { implicitHeight: 12 }

    ConfirmDeleteTermRule {
        id: confirm
        objectName: "termRulesConfirm"
        onConfirmed: row => rules.remove(row.index)
    }
}
