import QtQuick
import Velmora.Components
import Velmora.Discover

// Presents the add-source sheet whenever one is asked for (AddSourceSheets.open), over `context`.
Item {
    id: host
    property Item context: parent
    property var popup: null
    property string pendingUrl
    property string pendingName
    property bool pendingFavorite: false
    Component {
        id: content
        AddSourceSheet {
            popup: host.popup
            initialUrl: host.pendingUrl
            initialDisplayName: host.pendingName
            autoFavorite: host.pendingFavorite
        }
    }
    Connections {
        target: AddSourceSheets
        function onOpenRequested(initialUrl, initialDisplayName, autoFavorite) {
            if (host.popup)
                return
            host.pendingUrl = initialUrl
            host.pendingName = initialDisplayName
            host.pendingFavorite = autoFavorite
            host.popup = Sheets.showAdaptiveSheet(host.context, content, { isScrollControlled: true })
            host.popup.finished.connect(() => {
                host.popup = null
                AddSourceSheets.sheetClosed()
            })
        }
    }
}
