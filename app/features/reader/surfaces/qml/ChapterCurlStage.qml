import QtQuick
import Velmora.Reader.Surfaces

// Around the reader body: while a page turn crosses a chapter change it shows the captured page where it was,
// then plays one curl from it onto the new chapter's first sheet (forward: the old page lifts off the new one;
// backward: the previous chapter's page is laid back over the old one). A press on it hurries the turn.
Item {
    id: stage
    property ChapterCurlHandoff handoff
    property int chapterIdx: -1
    property bool loading: false
    default property alias content: body.data

    ChapterCurlStageState {
        id: crossingState
        handoff: stage.handoff
        stage: stage
        chapterIdx: stage.chapterIdx
        loading: stage.loading
    }

    Item { id: body; anchors.fill: parent; visible: !crossingState.showing }

    // Made only while a turn crosses a chapter: its captured pages and their textures are a sheet's size each,
    // and kept between crossings they would hold that memory for the rest of the reading.
    Loader {
        active: crossingState.showing
        sourceComponent: crossing
    }
    Component {
        id: crossing
        Item {
            x: crossingState.placement.x; y: crossingState.placement.y
            width: crossingState.placement.width; height: crossingState.placement.height
            readonly property bool playing: crossingState.curling && stage.handoff && stage.handoff.hasArrival
            HandoffImage { anchors.fill: parent; handoff: stage.handoff; which: "leave"; visible: !parent.playing }
            // Both sheets are pictures already: the curl samples their textures, no layer of either is made.
            PageCurlSheet {
                anchors.fill: parent
                visible: parent.playing
                curl: crossingState.curl
                sheetIndex: 1
                paperColor: stage.handoff ? stage.handoff.background : "white"
                picture: beneathImage
                HandoffImage {
                    id: beneathImage
                    anchors.fill: parent; handoff: stage.handoff
                    which: stage.handoff && stage.handoff.leaveForward ? "arrival" : "leave"
                }
            }
            PageCurlSheet {
                anchors.fill: parent
                visible: parent.playing
                curl: crossingState.curl
                sheetIndex: 0
                paperColor: stage.handoff ? stage.handoff.background : "white"
                picture: leafImage
                // In a spread the back of the turning leaf is the left page of the sheet beneath it, as within
                // a chapter: the picture of that sheet, not a plain fill.
                backSheet: crossingState.curl && crossingState.curl.leafLeft > 0 ? beneathImage : null
                HandoffImage {
                    id: leafImage
                    anchors.fill: parent; handoff: stage.handoff
                    which: stage.handoff && stage.handoff.leaveForward ? "leave" : "arrival"
                }
            }
            MouseArea { anchors.fill: parent; onPressed: crossingState.hurry() }
        }
    }
}
