import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora.Components
import Velmora.Theme
import Velmora.Reader.Rsvp

// Speed reading over the reader screen: the stage bound to the run, and the settings sheet it opens. It goes
// when the run ends.
Item {
    id: overlay
    objectName: "rsvpOverlay"
    required property QtObject session
    anchors.fill: parent
    z: 1000
    readonly property var look: session ? session.look : ({})
    // The stage is opaque (its backdrop or its page fills it) and covers the reader, which then need not be
    // drawn under it; the reader shows again as soon as the stage goes or would let it show through.
    readonly property color backdrop: look.bg || "white"
    readonly property bool opaque: stageSlot.item !== null && visible && opacity === 1 && backdrop.a === 1
    function cover() {
        if (overlay.parent && "covered" in overlay.parent)
            overlay.parent.covered = overlay.opaque
    }
    onOpaqueChanged: cover()
    onParentChanged: cover()

    // Nothing of the reader below takes pointers, the wheel or hover while the stage is up (a bar button under
    // the pointer would otherwise show its tooltip over the stage).
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = true }
    HoverHandler { blocking: true }

    Loader {
        id: stageSlot
        anchors.fill: parent
        active: overlay.session && overlay.session.controller !== null
        focus: true
        sourceComponent: RsvpStage {
            focus: true
            controller: overlay.session.controller
            look: overlay.look
            insets: overlay.session.insetsAt(overlay.width)
            showIntro: overlay.session.showIntro
            chapterNumber: overlay.session.chapterNumber
            chapterTitle: overlay.session.chapterTitle
            hasNextChapter: overlay.session.hasNextChapter
            nextTitle: overlay.session.nextTitle
            nextState: overlay.session.nextState
            onStart: overlay.session.start()
            onClose: overlay.session.close()
            onReadOn: overlay.session.readOn()
            onWpmChosen: rate => overlay.session.storeWpm(rate)
            onSettings: overlay.openSettings()
        }
    }

    // A long chapter is still being cut: the reader dimmed under its background at 70 % with a small ring in
    // its accent until the stage can show (the overlay's mouse area takes every input meanwhile).
    Rectangle {
        objectName: "rsvpOpeningIndicator"
        anchors.fill: parent
        visible: overlay.session !== null && overlay.session.openingIndicator && !stageSlot.item
        readonly property color readerBg: (overlay.look.themeColors || {}).bg || overlay.backdrop
        color: Qt.rgba(readerBg.r, readerBg.g, readerBg.b, 0.7)
        AccentSpinner {
            objectName: "rsvpOpeningRing"
            anchors.centerIn: parent
            width: 28
            height: 28
            strokeWidth: 2.5
            running: parent.visible
            color: (overlay.look.themeColors || {}).accent || overlay.look.accent || AppColors.primary
        }
    }

    Component {
        id: settingsSheet
        RsvpSettingsSheet {
            controller: overlay.session ? overlay.session.controller : null
            readerColors: overlay.look.themeColors || ({})
            eink: overlay.look.eink === true
        }
    }
    function openSettings() {
        if (!session)
            return null
        session.pauseForSettings()
        // Over the reader the surface is the reader's sheet colour; it follows a new reader theme while open.
        const popup = Sheets.followFill(Sheets.showStripAwareSheet(overlay, settingsSheet, {
            backgroundColor: AppColors.surface, isScrollControlled: true
        }), () => AppColors.surface)
        popup.finished.connect(() => {
            if (overlay.session)
                overlay.session.settingsClosed()
            Qt.callLater(() => { if (stageSlot.item) stageSlot.item.forceActiveFocus() })
        })
        return popup
    }
}
