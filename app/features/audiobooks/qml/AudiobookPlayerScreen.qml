import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.L10n
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Audiobooks

// The full-screen player of one audiobook: opens the book on its first frame, then shows the player while
// that book is loaded, the failure view when it did not open, and a ring meanwhile. Leaving it keeps the book
// playing; the mini player keeps it in reach.
FocusScope {
    id: screen
    objectName: "audiobookPlayerScreen"
    property var args
    readonly property alias model: playerModel
    property bool started: false
    focus: true

    AudiobookPlayerModel {
        id: playerModel
        bookKey: screen.args ? (screen.args.bookKey || "") : ""
        onStreamFailed: AppNotices.showText(AppLocalizations.of.tr("audiobookStreamFailed"))
    }
    onArgsChanged: Qt.callLater(screen.startOnce)
    Component.onCompleted: Qt.callLater(screen.startOnce)
    function startOnce() {
        if (started || !args)
            return
        started = true
        const chapter = args.chapter === undefined || args.chapter === null ? -1 : args.chapter
        playerModel.start(chapter, !!args.autoplay)
    }

    Keys.onPressed: (event) => { event.accepted = playerModel.handleKey(event.key, event.modifiers, event.isAutoRepeat) }

    Rectangle {
        anchors.fill: parent
        color: playerModel.colors.bg
    }
    Loader {
        id: body
        anchors.fill: parent
        sourceComponent: playerModel.status === AudiobookPlayerModel.Active ? playerView
                       : playerModel.status === AudiobookPlayerModel.Failed ? failureView : ring
    }
    Component {
        id: playerView
        AudiobookPlayerView { player: playerModel }
    }
    Component {
        id: failureView
        AudiobookFailureView { player: playerModel }
    }
    Component {
        id: ring
        Item {
            StyledBusyIndicator {
                anchors.centerIn: parent
                width: 36
                height: 36
                Material.accent: playerModel.colors.accent
                running: true
            }
        }
    }
}
