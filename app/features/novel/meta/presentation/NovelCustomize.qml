pragma Singleton
import QtQuick
import Velmora.Theme
import Velmora.Components

// Opens the customise sheet of a novel: NovelCustomize.show(context, novelKey). The novel page's menu and the
// library shelf's item menu both open it this way. The sheet takes `pendingKey` when it is made.
QtObject {
    id: opener
    property string pendingKey
    // A child of this singleton, so it is not collected while the property holds it.
    readonly property Component sheet: Qt.createComponent(Qt.resolvedUrl("NovelCustomizeSheet.qml"), Component.PreferSynchronous, opener)
    function show(context, novelKey) {
        pendingKey = novelKey
        return Sheets.showAdaptiveSheet(context, sheet, {
            backgroundColor: AppColors.surface, isScrollControlled: true, isDismissible: true
        })
    }
}
