import QtQuick
import Velmora.Components
import Velmora.AddNovel

// The add-novel sheet as a dialog; it starts from the idle view every time it opens.
AdaptiveSheet {
    id: sheet
    property AddNovelSheetModel model: AddNovelSheetModel {}
    isScrollControlled: true
    onAboutToShow: model.reset()
    sheetContent: Component {
        AddNovelPanelBody { model: sheet.model }
    }
}
