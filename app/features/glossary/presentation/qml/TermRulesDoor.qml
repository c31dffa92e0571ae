import QtQuick
import Velmora.Glossary

// The novel page's "Term replacement": the novel's term-rule list, and the number of its rules for the menu
// entry (0 while they load).
Item {
    id: door
    property string novelKey
    property string title
    property int chapterCount
    readonly property int count: rules.ruleCount
    signal message(string text)
    TermRulesSheetModel { id: rules; novelKey: door.novelKey }
    function open() {
        const popup = TermRuleSheets.showTermRulesListSheet(door.parent || door, door.novelKey, door.title)
        popup.finished.connect(() => door.destroy())
    }
}
