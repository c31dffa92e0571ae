import QtQuick
import VelmoraComponentsImpl

// One item of a long list as its own screen-reader stop; with `mergeDescendants` its content is announced as
// one stop: `label` when given, else the content's own texts in order, and then pressing the stop presses the
// control the content holds (a switch or a radio button is read with its state). When a screen reader focuses
// it, the enclosing list scrolls it into view.
FocusScope {
    id: root
    property bool mergeDescendants: false
    property string label
    default property alias content: holder.data
    readonly property alias holder: holder
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    activeFocusOnTab: true
    readonly property bool readsContent: mergeDescendants && label === ""
    // A row whose control is a switch or a radio button reads as one, with its state.
    Accessible.role: !mergeDescendants ? Accessible.Grouping
                   : readsContent && merged.radio ? Accessible.RadioButton
                   : readsContent && merged.checkable ? Accessible.CheckBox
                   : readsContent && merged.pressable ? Accessible.Button
                   : readsContent && merged.heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: label !== "" ? label : mergeDescendants ? merged.text : ""
    Accessible.checkable: readsContent && merged.checkable
    Accessible.checked: readsContent && merged.checkable && merged.checked
    Accessible.onPressAction: if (readsContent) merged.press()
    Accessible.onToggleAction: if (readsContent) merged.press()
    Item {
        id: holder
        width: root.width
        height: root.height
        Accessible.ignored: root.mergeDescendants
    }
    // Qt reads through an ignored item into its children: merged, each item of the content is kept out too.
    MergedReaderStop {
        id: merged
        target: holder
        active: root.mergeDescendants
    }
    onActiveFocusChanged: if (activeFocus) {
        for (let p = root.parent; p; p = p.parent) {
            if (p instanceof Flickable) {
                const y = root.mapToItem(p.contentItem, 0, 0).y
                if (y < p.contentY)
                    p.contentY = y
                else if (y + root.height > p.contentY + p.height)
                    p.contentY = y + root.height - p.height
                break
            }
        }
    }
}
