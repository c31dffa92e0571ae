import QtQuick
import Velmora.Theme
import Velmora.Components
import Velmora.Cultivation
import Velmora.Cosmetics

// An author's emoji inside a hairline ring in the colour of their rank, with a travelling glint from rank 7;
// the plain emoji when no rank is shown (no rank, or the viewer's progression is off). While cosmetics are
// switched on, a worn frame the painter knows takes the ring's place around the disc, and worn avatar art takes
// the emoji's (the emoji shows until the art is decoded, or when it cannot be had). Frames and art move on the
// shared cosmetics clock: only the first six on screen, and featured avatars, move; the rest stand still.
Item {
    id: avatar
    property string emoji: "🐵"
    property int rank: 0
    property string frameId
    property string avatarId
    property bool featured: false
    property real size: 34
    readonly property bool shows: rank >= 1 && ProgressModel.enabled
    readonly property var pal: ProgressModel.palette(Math.max(1, rank))
    // Below a NameEffectsSuppressed (over the reader's page) the avatar wears nothing: its emoji, in its ring.
    // Asked again when the avatar reaches a window, by then in its final place.
    readonly property bool suppressed: Window.window !== null && NameEffectsScope.suppressed(avatar)
    readonly property bool wearsFrame: ProgressModel.cosmeticsShown && !suppressed && frameId !== "" && frameView.known
    readonly property bool wearsArt: art.url !== ""
    readonly property string shownEmoji: wearsArt && art.avatarEmoji !== "" ? art.avatarEmoji : emoji
    width: size
    height: size

    CosmeticMotion {
        id: motion
        objectName: "authorMotion"
        animates: (avatar.wearsFrame && frameView.moves) || (avatar.wearsArt && art.animated)
        featured: avatar.featured
        frameRate: slot.frameRate
        level: slot.level
        suppressed: avatar.suppressed
        reduceMotion: UiSwitches.animationsDisabled
        accessibleNavigation: UiSwitches.screenReader
        tickersEnabled: avatar.visible
        fullSlot: slot.fullSlot
        activeSeconds: slot.activeSeconds
        activeLength: slot.activeLength
    }
    CosmeticsSlot { id: slot; wanted: motion.wantsClock }

    // The disc inside a worn frame, else inside the rank ring.
    readonly property real discInset: wearsFrame ? frameView.discInset * size : (size >= 30 ? 3 : 2.5)

    Text {
        objectName: "authorEmoji"
        visible: !avatar.shows && !avatar.wearsFrame && !(avatar.wearsArt && art.ready)
        anchors.centerIn: parent
        text: avatar.shownEmoji
        textFormat: Text.PlainText
        // The colour emoji face first: the default text face draws some emoji (the default 🐵) in black.
        font.family: AppTheme.emojiFamily
        // Art not had yet shows its fallback at 0.62 of the art's side, as the art itself would.
        font.pixelSize: Math.max(1, Math.round(avatar.wearsArt ? 0.62 * art.width : avatar.size / 2))
    }
    AuthorRing {
        objectName: "authorRing"
        visible: avatar.shows && !avatar.wearsFrame
        anchors.fill: parent
        rank: Math.max(1, avatar.rank)
        eink: AppColors.eink
        reduceMotion: UiSwitches.animationsDisabled
        onSurface: AppColors.text
    }
    Rectangle {
        id: disc
        visible: avatar.shows || avatar.wearsFrame
        x: avatar.discInset
        y: avatar.discInset
        width: avatar.size - 2 * avatar.discInset
        height: width
        radius: width / 2
        color: AppColors.eink ? AppColors.background : ProgressModel.alpha(AppColors.text, 0.06)
        Text {
            objectName: "authorDiscEmoji"
            visible: !(avatar.wearsArt && art.ready)
            anchors.centerIn: parent
            text: avatar.shownEmoji
            textFormat: Text.PlainText
            font.family: AppTheme.emojiFamily
            font.pixelSize: Math.max(1, Math.round(avatar.wearsArt ? 0.62 * art.width
                                                                   : (avatar.wearsFrame ? 0.38 : 0.42) * avatar.size))
        }
    }
    AvatarArt {
        id: art
        objectName: "authorArt"
        avatarId: ProgressModel.cosmeticsShown && !avatar.suppressed ? avatar.avatarId : ""
        visible: avatar.wearsArt && ready
        // In the disc; without one (no rank shown, no frame), at four fifths of the avatar, centred.
        width: disc.visible ? disc.width : 0.8 * avatar.size
        height: width
        x: (avatar.size - width) / 2
        y: x
        loopMs: motion.moving ? slot.elapsedMs : -1
    }
    CosmeticFrameView {
        id: frameView
        objectName: "authorFrame"
        visible: avatar.wearsFrame
        anchors.fill: parent
        frameId: avatar.frameId
        dark: AppColors.dark
        eInk: AppColors.eink
        still: motion.still
        phase: motion.moving ? motion.phase : -1
        // Lists draw small frames from cached sprites; a featured or large avatar paints its frame live.
        spriteSteps: avatar.featured || avatar.size > 48 ? 0 : slot.spriteSteps
    }
}
