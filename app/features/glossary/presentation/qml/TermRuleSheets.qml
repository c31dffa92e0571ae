pragma Singleton
import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Glossary

// Opening the term-rule sheets of a novel: the list, and the editor (from the list, or for a selection in the
// reader, where a found rule can also be removed).
QtObject {
    id: sheets
    readonly property Component model: Component { TermRulesSheetModel {} }
    // The arguments of the sheet being made; its content takes them when it is complete.
    property var pending: ({})

    function open(context, file, args) {
        sheets.pending = args
        // Made for each sheet, beside this file (this toolkit's createComponent takes no module and type name).
        const content = Qt.createComponent(file, Component.PreferSynchronous, sheets)
        // On the application's background, the colour of the page behind them.
        const popup = Sheets.showAdaptiveSheet(context, content, { isScrollControlled: true,
                                                                     backgroundColor: AppColors.background })
        // The sheet's colour follows a change of theme while it is open, as its text does.
        popup.backgroundColor = Qt.binding(() => AppColors.background)
        popup.finished.connect(() => content.destroy())
        return popup
    }
    function showTermRulesListSheet(context, novelKey, title) {
        return open(context, "TermRulesListSheetContent.qml", { novelKey: novelKey, title: title || "" })
    }
    // initial: a row ({ index, pattern, replacement, description, enabled }) or null; the popup's result is the
    // edited rule, or { deleted: true }, or null.
    function showTermRuleSheet(context, initial, initialPattern, canDelete) {
        return open(context, "TermRuleEditorContent.qml", { initial: initial || null,
                                                           initialPattern: (initialPattern || "").trim(),
                                                           canDelete: !!canDelete })
    }
    readonly property Component importModel: Component { RulePackImportModel {} }
    // Importing a rule pack into a novel's term rules (kind "term") or the speech pronunciation rules
    // ("pronunciation"). `model`: a link's model whose pack is already read (the sheet opens on its preview);
    // otherwise one is made here. The popup's result is the mode applied, or null.
    function showRulePackImport(context, kind, novelKey, model) {
        const m = model || sheets.importModel.createObject(context, { kind: kind, novelKey: novelKey || "" })
        const popup = open(context, "RulePackImportContent.qml", { model: m })
        if (!model)
            popup.finished.connect(() => m.destroy(1000))
        return popup
    }
    readonly property Component exportModel: Component { RulePackExportModel {} }
    // Exporting a novel's term rules (kind "term", the novel's title as the pack's name) or the speech
    // pronunciation rules; nothing opens, after a notice, when there are no rules. Answers the model, whose
    // `sheetClosed(outcome)` tells how the sheet closed (null when dismissed).
    function showRulePackExport(context, kind, novelKey, novelTitle) {
        const m = sheets.exportModel.createObject(context, { kind: kind, novelKey: novelKey || "",
                                                             novelTitle: novelTitle || "", name: novelTitle || "" })
        m.loaded.connect(any => {
            if (!any) {
                m.destroy(1000)
                return
            }
            const popup = open(context, "RulePackExportContent.qml", { model: m })
            popup.finished.connect(outcome => { m.sheetClosed(outcome); m.destroy(1000) })
        })
        m.load()
        return m
    }
    // The reader's selection: the rule it means, or a new one with the selection as its pattern; stored here.
    function editForSelection(context, novelKey, selection) {
        const m = sheets.model.createObject(context, { novelKey: novelKey })
        const found = m.ruleForSelection(selection)
        const hasRule = found.index !== undefined
        m.keepForUndo()
        const popup = showTermRuleSheet(context, hasRule ? found : null, hasRule ? "" : selection, hasRule)
        // What changed is told with Undo once it is stored.
        popup.finished.connect(result => {
            m.finishSelectionEdit(hasRule ? found.index : -1, hasRule ? found.pattern : "", result || null)
            m.destroy(5000)
        })
        return popup
    }
}
