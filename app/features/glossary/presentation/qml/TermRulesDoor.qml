import QtQuick
import Velmora.Glossary

// The novel page's "Term replacement": the novel's term-rule list.
Item {
    id: door
    property string novelKey
    property string title
    property int chapterCount
    signal message(string text)
    function open() {
        const popup = TermRuleSheets.showTermRulesListSheet(door.parent || door, door.novelKey, door.title)
        popup.finished.connect(() => door.destroy())
    }
}
