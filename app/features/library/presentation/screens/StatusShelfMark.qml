import QtQuick
import Velmora.Theme
import Velmora.Library

// The small mark beside a status's name in headers and lists: the status's ribbon without shadow, or, for no
// status ("none" or any other key), an empty ribbon outline open at the top. Screen readers read the label
// beside it instead.
Item {
    id: mark
    property string statusKey
    readonly property bool hasStatus: LibraryRules.hasStatus(statusKey)
    width: 11
    height: width * 1.6
    Accessible.ignored: true
    ReadingStatusRibbon {
        visible: mark.hasStatus
        status: mark.hasStatus ? mark.statusKey : ""
        width: mark.width
        Accessible.ignored: true
    }
    Item {
        visible: !mark.hasStatus
        anchors.fill: parent
        Rectangle { x: 0; width: 1.2; height: parent.height; color: AppColors.border }
        Rectangle { x: parent.width - 1.2; width: 1.2; height: parent.height; color: AppColors.border }
        Rectangle { y: parent.height - 1.2; width: parent.width; height: 1.2; color: AppColors.border }
    }
}
