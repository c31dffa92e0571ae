import QtQuick
import Velmora.BookIntake

// The book import behind the library add panel's book door: the import sheet drawn as the panel's page (with
// its own back button), scrolling inside the panel, on its link form when the panel hands it an address.
Flickable {
    id: door
    property string initialUrl: ""
    readonly property bool ownsBackButton: true
    signal back()
    signal finished()
    clip: true
    contentWidth: width
    contentHeight: sheet.implicitHeight
    boundsBehavior: Flickable.StopAtBounds

    onInitialUrlChanged: {
        if (initialUrl.trim().length === 0)
            return
        sheet.controller.showLinkForm()
        sheet.controller.urlText = initialUrl
    }

    ImportSheet {
        id: sheet
        width: door.width
        panel: true
        onBackRequested: door.back()
        onCloseRequested: door.finished()
    }
}
