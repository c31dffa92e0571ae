import QtQuick

// Pills three to a line, each (W - 12) / 3 wide, 6 apart both ways. `options`: [{ key, label, icon, outlined, selected }].
Flow {
    id: grid
    property var c
    property bool eink: false
    property var options: []
    signal picked(string key)
    width: parent ? parent.width : 0
    spacing: 6
    Repeater {
        model: grid.options
        delegate: PillOption {
            required property var modelData
            c: grid.c
            eink: grid.eink
            width: (grid.width - 12) / 3
            label: modelData.label
            icon: modelData.icon || ""
            iconOutlined: modelData.outlined || false
            selected: modelData.selected
            onTapped: grid.picked(modelData.key)
        }
    }
}
