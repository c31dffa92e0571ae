import QtQuick
import Velmora.Components
import Velmora.AddNovel

// The add-novel flow behind the library add panel's novel door: the same body as the sheet, laid out for the
// panel with its own head and way back, scrolling inside it, starting from an address pasted into the panel
// when there is one. The panel takes the height the view needs, following a new view's height in 280 ms.
Flickable {
    id: door
    property string initialUrl: ""
    readonly property bool ownsBackButton: true
    signal back()
    signal finished()
    clip: true
    contentWidth: width
    contentHeight: body.implicitHeight + body.y
    boundsBehavior: Flickable.StopAtBounds
    property real shownHeight: body.implicitHeight
    Behavior on shownHeight {
        enabled: !UiSwitches.animationsDisabled
        NumberAnimation { duration: 280; easing.type: Easing.InOutCubic }
    }
    implicitHeight: shownHeight

    // The flow's state outlives every view of it: each opening starts from the idle view, as the sheet does,
    // not from the last novel or error shown. (An address handed over is set after this: the body shows it in
    // its field, where the loading and error views keep it, and resolves it.)
    // The body follows the handed address only from here, so that the reset never undoes its resolve.
    Component.onCompleted: {
        body.model.reset()
        body.initialUrl = Qt.binding(() => door.initialUrl)
    }

    AddNovelPanelBody {
        id: body
        width: door.width
        panelLayout: true
        onBack: door.back()
        onOpenNovel: { model.openNovel(); door.finished() }
        onOpenBrowser: { model.openBrowser(""); door.finished() }
        onPickSource: picker.open()
        onSearch: { model.openSearch(); door.finished() }
        onDone: door.finished()
    }

    SourcePickerSheet {
        id: picker
        onFinished: address => {
            if (address) {
                body.model.openBrowser(address)
                door.finished()
            }
        }
    }
}
