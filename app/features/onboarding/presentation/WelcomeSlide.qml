import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import VelmoraComponentsImpl
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Onboarding

// Page 0: over drifting covers and a vignette, the emblem, the eyebrow, the headline and the promise, the store
// ratings with one reader review and the language pill, centred; it never splits. Everything enters in one 2.2 s
// sequence when the page is first shown; then the covers drift and the emblem glints, orbits and breathes. Reduced
// motion and e-ink show the final state at once and hold every loop (e-ink also drops the covers and the
// vignette); motion turned on again resumes the loops without replaying the entrance.
Item {
    id: root
    objectName: "welcomeSlide"
    // Set by the screen while this is the page shown.
    property bool live: false
    // The strip's width when the page sits beside the desktop side strip: the content keeps clear of it, the
    // backdrop does not.
    property real endInset: 0
    readonly property real windowHeight: Window.height > 0 ? Window.height : height
    readonly property bool still: UiSwitches.animationsDisabled || AppColors.eink

    // The entrance (0..1 over 2.2 s) and the loops (each 0..1 per turn).
    property real enter: 0
    property real drift: 0
    property real sweep: 0
    property real orbit: 0
    property real breathe: 0
    property bool looping: false
    readonly property var entrance: StageScenes.welcomeEntrance(enter)

    function syncMotion() {
        if (still) {
            entranceRun.stop()
            enter = 1
            return
        }
        if (!live)
            return
        if (enter < 1 && !entranceRun.running)
            entranceRun.start()
        looping = true
    }
    onStillChanged: syncMotion()
    onLiveChanged: syncMotion()
    Component.onCompleted: syncMotion()

    NumberAnimation {
        id: entranceRun
        target: root
        property: "enter"
        to: 1
        from: 0
        duration: StageScenes.welcomeEntranceMs()
    }
    // The loops step on the ambient beat, all together, at every other beat: each frame here is the whole
    // window's where a software rasteriser draws, and with the wall and its vignette that is two window-sized
    // textures; the quickest of the loops (the dot circling the ring) moves four or five pixels a step. Held (not reset) while
    // motion is off, the page is away or the motion clock holds it (nobody there, window away, covered); the
    // glint hides and the glow is full when still.
    AmbientTime {
        id: loops
        running: root.looping && !root.still && root.live
        beatsPerStep: 2
        onSecondsChanged: {
            const s = seconds
            root.drift = (s / 300) % 1
            root.sweep = (s / 7) % 1
            root.orbit = (s / 28) % 1
            const b = (s / 6) % 1
            root.breathe = b < 0.5 ? 2 * b : 2 - 2 * b
        }
    }

    // Built only outside e-ink: the wall holds a hundred tiles, each a shader pass.
    Loader {
        anchors.fill: parent
        active: !AppColors.eink
        sourceComponent: DriftingCovers {
            objectName: "welcomeCovers"
            progress: root.drift
            opacity: root.entrance.library
            Accessible.ignored: true
        }
    }
    // Hides the covers behind the emblem's centre, at the very top and in the lower part where the texts stand,
    // and lets them show in a band about the emblem.
    Loader {
        anchors.fill: parent
        active: !AppColors.eink
        sourceComponent: WelcomeVignette {
            id: vignette
            objectName: "welcomeVignette"
            color: AppColors.background
            // Drawn texel for pixel: the nearest texel is the exact one, and cheaper to fetch than a filtered one.
            smooth: false
            // The part where the vignette is solid, as an opaque rectangle: the covers moving beneath it cost nothing.
            Rectangle {
                y: Math.ceil(vignette.height * vignette.solidFrom)
                width: vignette.width
                height: vignette.height - y
                color: vignette.color
            }
        }
    }

    WelcomeSlideState { id: welcome }
    // a store's mark and its rating, as configured (plain text)
    component StoreRating: Row {
        id: storeRating
        property string rating
        // the mark's glyph in the icon face that carries the stores' marks
        property string mark
        spacing: 4
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: storeRating.mark
            textFormat: Text.PlainText
            font.family: "FontAwesome"
            font.pixelSize: 14
            color: AppColors.textSecondary
            Accessible.ignored: true
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: storeRating.rating
            textFormat: Text.PlainText
            font: AppTheme.font(AppTheme.sansFamily, 12.5, Font.DemiBold)
            color: AppColors.text
        }
    }
    // A row's entrance: fades in while rising `rise` pixels into place.
    component Rise: Translate {
        property real value: 1
        property real rise: 20
        y: rise * (1 - value)
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.rightMargin: root.endInset
        contentWidth: width
        contentHeight: Math.max(height, column.height)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(scroller.width - 48, 520)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(0, (scroller.height - height) / 2)
            topPadding: 0.01 * root.windowHeight
            bottomPadding: 0.02 * root.windowHeight + 16
            spacing: 0

            SealEmblem {
                id: seal
                size: StageScenes.emblemSize(root.windowHeight)
                anchors.horizontalCenter: parent.horizontalCenter
                ring: root.entrance.ring
                disc: root.entrance.disc
                mark: root.entrance.mark
                swash: root.entrance.swash
                sweep: root.still ? 0 : root.sweep
                orbit: root.orbit
                breathe: root.still ? 1 : root.breathe
            }
            Item { width: 1; height: 0.035 * root.windowHeight }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                text: "VELMORA"
                font.family: AppTheme.sansFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: AppTheme.tracking(4.5, text)
                color: "#B88A5C"
                Accessible.ignored: true
                opacity: root.entrance.eyebrow
                transform: Rise { value: root.entrance.eyebrow; rise: 10 }
            }
            Item { width: 1; height: 14 }
            OnboardingTitle {
                objectName: "welcomeTitle"
                width: parent.width
                title: AppLocalizations.of.tr("onboardingWelcomeTitle")
                size: 38
                opacity: root.entrance.title
                transform: Rise { value: root.entrance.title }
            }
            Item { width: 1; height: 14 }
            SlideBody {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                // 14.5, as the notification slide's body; a looser leading than the other slides' bodies.
                size: 14.5
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.6)
                text: AppLocalizations.of.tr("onboardingWelcomeSubtitle")
                opacity: root.entrance.subtitle
                transform: Rise { value: root.entrance.subtitle }
            }
            Item { width: 1; height: 22 }

            // five stars, a rule, then each store's rating as configured (plain text), after its mark.
            Row {
                objectName: "welcomeRatings"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10
                opacity: root.entrance.proof
                transform: Rise { value: root.entrance.proof }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1
                    Repeater {
                        model: 5
                        AppIcon { name: "star"; size: 15; color: AppColors.accent }
                    }
                }
                Rectangle { width: 1; height: 14; color: AppColors.border; anchors.verticalCenter: parent.verticalCenter }
                StoreRating { objectName: "welcomeRating"; mark: "\uf179"; rating: welcome.appStoreRating }
                StoreRating { objectName: "welcomePlayRating"; mark: "\uf17b"; rating: welcome.playStoreRating }
            }
            Item { width: 1; height: 14 }

            // one reader review at a time under the ratings, in the language in force: the quote, then the
            // reviewer and the store after its mark. The next one follows every eight seconds while the page is
            // shown and moving; still, the first one stays.
            Column {
                id: reviewBox
                objectName: "welcomeReview"
                property int index: 0
                // How long each review stays.
                property int turnMs: 8000
                readonly property var review: welcome.reviews.length > 0
                                              ? welcome.reviews[index % welcome.reviews.length] : null
                width: parent.width
                spacing: 6
                opacity: root.entrance.proof
                transform: Rise { value: root.entrance.proof }
                // As tall as the longest quote, so that the page does not shift when the next one comes.
                Item {
                    objectName: "welcomeReviewBox"
                    width: parent.width
                    height: measure.tallest
                    component QuoteText: Text {
                        width: reviewBox.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 13
                        font.italic: true
                        lineHeightMode: Text.FixedHeight
                        lineHeight: AppTheme.lineStep(font, 1.35)
                        color: AppColors.textSecondary
                    }
                    Repeater {
                        id: measure
                        property real tallest: 0
                        function remeasure() {
                            let h = 0
                            for (let i = 0; i < count; ++i)
                                h = Math.max(h, itemAt(i) ? itemAt(i).implicitHeight : 0)
                            tallest = h
                        }
                        model: welcome.reviews
                        onItemAdded: remeasure()
                        onItemRemoved: remeasure()
                        QuoteText {
                            visible: false
                            text: modelData.quote
                            onImplicitHeightChanged: measure.remeasure()
                        }
                    }
                    QuoteText {
                        objectName: "welcomeReviewQuote"
                        anchors.verticalCenter: parent.verticalCenter
                        text: reviewBox.review ? reviewBox.review.quote : ""
                    }
                }
                Row {
                    objectName: "welcomeReviewer"
                    readonly property string label: reviewBox.review
                        ? [reviewBox.review.name, reviewBox.review.store].filter(t => t.length > 0).join(" \u00b7 ") : ""
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 5
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: reviewBox.review && reviewBox.review.android ? "\uf17b" : "\uf179"
                        textFormat: Text.PlainText
                        font.family: "FontAwesome"
                        font.pixelSize: 12
                        color: AppColors.textSecondary
                        Accessible.ignored: true
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: text.length > 0
                        text: parent.label
                        textFormat: Text.PlainText
                        font: AppTheme.font(AppTheme.sansFamily, 12, Font.DemiBold)
                        color: AppColors.text
                    }
                }
                Timer {
                    interval: reviewBox.turnMs
                    repeat: true
                    running: root.live && !root.still && welcome.reviews.length > 1
                    onTriggered: reviewBox.index = (reviewBox.index + 1) % welcome.reviews.length
                }
            }
            Item { width: 1; height: 16 }

            // the language pill: the chosen language, or the system default, opening the language sheet
            AbstractButton {
                id: pill
                objectName: "welcomeLanguagePill"
                anchors.horizontalCenter: parent.horizontalCenter
                width: pillRow.implicitWidth + 28
                height: 34
                opacity: root.entrance.language
                transform: Rise { value: root.entrance.language; rise: 10 }
                onClicked: welcome.openLanguageSheet()
                Accessible.name: pillLabel.text
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.6)
                    border.width: 0.5
                    border.color: AppColors.border
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: AppColors.text
                        opacity: pill.pressed ? 0.08 : pill.hovered ? 0.04 : 0
                    }
                    // The press's ink ripple, clipped to the stadium.
                    Ripple {
                        objectName: "welcomePillRipple"
                        anchors.fill: parent
                        clip: true
                        clipRadius: height / 2
                        anchor: pill
                        pressed: pill.pressed
                        active: pill.down
                        color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.1)
                    }
                }
                contentItem: Item {
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            visible: !welcome.followsSystem
                            anchors.verticalCenter: parent.verticalCenter
                            text: welcome.languageFlag
                            font.pixelSize: 14
                        }
                        AppIcon {
                            visible: welcome.followsSystem
                            anchors.verticalCenter: parent.verticalCenter
                            name: "translate"; size: 16; color: AppColors.textSecondary
                        }
                        Text {
                            textFormat: Text.PlainText
                            id: pillLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: welcome.followsSystem ? AppLocalizations.of.tr("settingsLanguageSystemDefault") : welcome.languageName
                            font.family: AppTheme.sansFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: AppColors.text
                        }
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "keyboard_arrow_down"; size: 16; color: AppColors.textSecondary
                        }
                    }
                }
            }
        }
    }
}
