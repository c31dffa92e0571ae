import QtQuick
import Velmora.Theme
import Velmora.Novel.Page

// The sections between the hero and the chapters, within 760 and centred: statistics, quick links (not for a
// local novel), the synopsis (when there is one) and the variant picker (when the row lists variants).
Item {
    id: root
    property NovelDetailState pageState
    readonly property var translation: pageState.translation
    implicitHeight: column.implicitHeight
    height: implicitHeight

    Column {
        id: column
        width: Math.min(760, root.width - 40)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 16

        Item { width: 1; height: 1 }
        NovelStatsRow {
            width: parent.width
            pageState: root.pageState
        }
        NovelQuickLinks {
            objectName: "quickLinks"
            visible: !root.pageState.isLocal
            width: parent.width
            pageState: root.pageState
        }
        Loader {
            objectName: "synopsisSlot"
            active: root.pageState.displaySynopsis !== ""
            visible: active
            width: parent.width
            sourceComponent: NovelSynopsis {
                width: column.width
                synopsis: root.pageState.displaySynopsis
                translatedSynopsis: root.translation ? root.translation.synopsis : ""
                showOriginal: root.translation ? root.translation.showOriginal : false
                canToggleTranslation: root.translation ? root.translation.hasAnyTranslation : false
                onToggleTranslation: root.translation.toggleShowOriginal()
            }
        }
        Loader {
            active: root.pageState.hasSourceVariants && root.pageState.offeredVariants.length >= 2
            visible: active
            width: parent.width
            sourceComponent: NovelVariantPicker {
                width: column.width
                pageState: root.pageState
            }
        }
        Item { width: 1; height: 8 }
    }
}
