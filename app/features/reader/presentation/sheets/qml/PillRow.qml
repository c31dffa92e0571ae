import QtQuick

// A row of pills sharing the width equally, 6 apart. `options`: [{ value, label, icon }]; a pill is marked when
// its value equals `current`.
Row {
    id: row
    property var c
    property bool eink: false
    property var options: []
    property var current
    signal picked(var value)
    width: parent ? parent.width : 0
    spacing: 6
    Repeater {
        model: row.options
        delegate: PillOption {
            required property var modelData
            c: row.c
            eink: row.eink
            width: (row.width - 6 * (row.options.length - 1)) / row.options.length
            label: modelData.label
            icon: modelData.icon || ""
            selected: modelData.value === row.current
            onTapped: row.picked(modelData.value)
        }
    }
}
