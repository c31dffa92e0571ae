import QtQuick
import QtQuick.Shapes as S
import Qt5Compat.GraphicalEffects
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Settings.Account

// The large round avatar of the account views: the emoji on a disc with an edit badge, pressing shrinks it to
// 96 %, a tap picks another emoji. While the reader's progression is on, the avatar wears the aura of its rank
// and level (the progress views', loaded by address) and the disc drops its halo and accent border; otherwise a
// soft accent halo surrounds it. What the reader wears from the wardrobe is drawn by the progress views' author
// avatar, loaded by address too: a worn frame replaces the whole drawing but the badge, and worn avatar art
// takes the emoji's place in the disc.
Item {
    id: root
    property string emoji
    property real size: 112
    // The frame and the avatar art the reader wears; empty for none.
    property string frameId: ""
    property string artId: ""
    signal tapped()
    readonly property var m: AccountLook.heroMetrics(size)
    readonly property string authorView: "qrc:/qt/qml/Velmora/Cultivation/AuthorAvatar.qml"
    // A frame whose view could not be had leaves the plain drawing.
    readonly property bool framed: frameId !== "" && framedAvatar.status === Loader.Ready
    readonly property bool artShown: !framed && artId !== "" && art.status === Loader.Ready
    // What the disc draws: the emoji or the art, keyed like the content it stands for. The shown pair follows
    // the key through the swap animation.
    readonly property string contentKey: artShown ? "art:" + artId : emoji
    property string shownEmoji
    property bool shownArt: false
    property string shownArtId: ""
    // The content being replaced, drawn only while it fades out under the new one.
    property string leavingEmoji
    property bool leavingArt: false
    property string leavingArtId: ""
    property bool contentReady: false
    function showContent() {
        shownEmoji = emoji
        shownArt = artShown
        shownArtId = artShown ? artId : ""
    }
    onContentKeyChanged: {
        if (!contentReady || UiSwitches.animationsDisabled || AppColors.eink) {
            contentSwap.stop()
            discContent.opacity = 1
            discContent.scale = 1
            showContent()
        } else {
            contentSwap.stop()
            leavingEmoji = shownEmoji
            leavingArt = shownArt
            leavingArtId = shownArtId
            showContent()
            contentSwap.start()
        }
    }
    Component.onCompleted: {
        showContent()
        contentReady = true
    }
    readonly property bool ranked: !framed && standing.ranked
    readonly property string auraView: "qrc:/qt/qml/Velmora/Cultivation/RankAura.qml"
    width: aura.status === Loader.Ready ? aura.width : group.width
    height: width
    Accessible.role: Accessible.Button
    Accessible.name: emoji

    HeroAvatarStanding {
        id: standing
    }
    // The aura drawn around the group: the two share one centre, as if the aura held the avatar as its child.
    Loader {
        id: aura
        objectName: "heroAura"
        anchors.centerIn: parent
        source: root.ranked ? root.auraView : ""
        onLoaded: {
            item.rank = Qt.binding(() => standing.rank);
            item.level = Qt.binding(() => Math.max(1, standing.level));
            item.size = Qt.binding(() => root.size);
        }
    }

    Item {
        id: group
        objectName: "heroGroup"
        anchors.centerIn: parent
        // The square the badge sits against: the halo's while the avatar is unranked, else the disc's (the framed
        // avatar's, when a frame is worn).
        width: root.ranked || root.framed ? root.size : root.m.halo
        height: width
        scale: tap.pressed ? 0.96 : 1
        Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }

        // The halo: the accent at 16 % out to 55 % of its radius, fading to nothing at its edge. A shape's
        // gradient, since the effect's gradient added the accent to the transparent corners of its square.
        S.Shape {
            id: halo
            objectName: "heroHalo"
            anchors.centerIn: parent
            width: root.m.halo
            height: root.m.halo
            visible: !AppColors.eink && !root.ranked && !root.framed
            S.ShapePath {
                strokeColor: "transparent"
                strokeWidth: 0
                fillGradient: S.RadialGradient {
                    centerX: halo.width / 2
                    centerY: halo.height / 2
                    centerRadius: halo.width / 2
                    focalX: centerX
                    focalY: centerY
                    GradientStop { position: 0.0; color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16) }
                    GradientStop { position: 0.55; color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16) }
                    GradientStop { position: 1.0; color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0) }
                }
                PathAngleArc {
                    centerX: halo.width / 2
                    centerY: halo.height / 2
                    radiusX: halo.width / 2
                    radiusY: halo.height / 2
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }
        // The disc's shadow: black at 8 %, 5 % of the size below it, blurred over 14 %.
        RectangularGlow {
            visible: !AppColors.eink && !root.framed
            width: root.size
            height: root.size
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2 + root.size * 0.05
            glowRadius: root.size * 0.07
            spread: 0
            cornerRadius: root.size / 2 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.08)
        }
        Rectangle {
            id: disc
            objectName: "heroDisc"
            visible: !root.framed
            anchors.centerIn: parent
            width: root.size
            height: root.size
            radius: width / 2
            color: AppColors.surface
            border.width: root.ranked ? 0 : 1.2
            border.color: AppColors.eink ? AppColors.text : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.55)
            // The content being replaced fades out where it stood while the new one comes in.
            Item {
                id: leavingContent
                objectName: "heroDiscLeaving"
                anchors.fill: parent
                visible: contentSwap.running
                opacity: 0
                Text {
                    textFormat: Text.PlainText
                    visible: !root.leavingArt
                    anchors.centerIn: parent
                    text: root.leavingEmoji
                    font.family: AppTheme.emojiFamily
                    font.pixelSize: root.m.emojiSize
                }
                Loader {
                    objectName: "heroArtLeaving"
                    anchors.centerIn: parent
                    width: root.size * 0.8
                    height: width
                    source: root.leavingArt && contentSwap.running ? root.authorView : ""
                    onLoaded: {
                        item.emoji = root.leavingEmoji
                        item.avatarId = root.leavingArtId
                        item.size = Qt.binding(() => root.size * 0.8)
                        item.featured = true
                    }
                }
            }
            // The disc's content, the emoji or the worn art: a change of either (another emoji, art put on or
            // taken off) lets the new one fade in and grow from 60 % while the old one fades out, both over 420 ms.
            Item {
                id: discContent
                objectName: "heroDiscContent"
                anchors.fill: parent
                Text {
                    textFormat: Text.PlainText
                    id: glyph
                    visible: !root.shownArt
                    anchors.centerIn: parent
                    text: root.shownEmoji
                    font.family: AppTheme.emojiFamily
                    font.pixelSize: root.m.emojiSize
                }
                // Worn avatar art, at four fifths of the disc, in the emoji's place.
                Loader {
                    id: art
                    objectName: "heroArt"
                    visible: root.shownArt
                    anchors.centerIn: parent
                    width: root.size * 0.8
                    height: width
                    // Loaded as soon as art is put on, shown once it is ready; art taken off fades out as the
                    // leaving content's own copy.
                    source: root.frameId === "" && root.artId !== "" ? root.authorView : ""
                    onLoaded: {
                        item.emoji = Qt.binding(() => root.emoji)
                        item.avatarId = Qt.binding(() => root.artId)
                        item.size = Qt.binding(() => root.size * 0.8)
                        item.featured = true
                    }
                }
            }
            // The new content on an ease-out-back, the old one leaving on an ease-in run backwards.
            ParallelAnimation {
                id: contentSwap
                NumberAnimation { target: discContent; property: "opacity"; from: 0; to: 1; duration: 420; easing.type: Easing.OutBack }
                NumberAnimation { target: discContent; property: "scale"; from: 0.6; to: 1; duration: 420; easing.type: Easing.OutBack }
                NumberAnimation { target: leavingContent; property: "opacity"; from: 1; to: 0; duration: 420; easing.type: Easing.OutCubic }
            }
        }
        // A worn frame: the framed author avatar fills the square; only the badge is drawn over it.
        Loader {
            id: framedAvatar
            objectName: "heroFramed"
            visible: root.framed
            anchors.centerIn: parent
            width: root.size
            height: width
            source: root.frameId !== "" ? root.authorView : ""
            onLoaded: {
                item.emoji = Qt.binding(() => root.emoji)
                item.frameId = Qt.binding(() => root.frameId)
                item.avatarId = Qt.binding(() => root.artId)
                item.size = Qt.binding(() => root.size)
                item.featured = true
            }
        }
        Rectangle {
            objectName: "heroBadge"
            width: root.m.badge + 2 * root.m.ring
            height: width
            radius: width / 2
            color: AppColors.background
            x: parent.width - width
            y: parent.height - height - root.m.badgeInset
            Rectangle {
                anchors.centerIn: parent
                width: root.m.badge
                height: width
                radius: width / 2
                // Black on white in e-ink, where the accent would print as a grey smudge.
                color: AppColors.eink ? AppColors.text : AppColors.accent
                AppIcon { anchors.centerIn: parent; name: "edit"; size: root.m.editIcon; color: AppColors.eink ? AppColors.background : "black" }
            }
        }
    }
    TapHandler {
        id: tap
        onTapped: root.tapped()
    }
}
