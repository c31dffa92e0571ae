import QtQuick
import VelmoraComponentsImpl
import Velmora.L10n
import Velmora.Theme

// The pill beside the floating dock: what is being listened to (play/pause, stop) or what was read last (a
// progress ring, a tap that reopens it where the user left off, a listen button). Nothing when neither.
Item {
    id: root
    // Set while the floating dock is collapsed: the listening content drops its stop button.
    property bool collapsed: false
    // The listen button's tooltip: the catalogue's listen text, the one the shelf pick gives an audiobook.
    property string listenText: AppLocalizations.of.tr("readerActionListen")
    // The cover of an imported book (the books area supplies its BookCover); a novel cover by default.
    property Component bookCover: null
    property Item backdrop: null
    readonly property alias model: model

    // While it shows what is spoken, the spoken novel's library row is followed (its cover and title reach the
    // media controls).
    NowPlayingModel { id: model; followSpokenNovel: root.visible && root.listening }

    readonly property string readingLine: {
        switch (model.readingLineKind) {
        case NowPlayingModel.PageOf:
            return AppLocalizations.of.tr("comicPageSemantics", model.readingLineFirst, model.readingLineSecond)
        case NowPlayingModel.PartOf:
            return AppLocalizations.of.tr("shelfPickPartOf", model.readingLineFirst, model.readingLineSecond)
        case NowPlayingModel.ChapterOf:
            return AppLocalizations.of.tr("shelfPickChapterOf", model.readingLineFirst, model.readingLineSecond)
        default:
            return AppLocalizations.of.tr("booksCardPercentRead", model.readingLineFirst)
        }
    }
    readonly property string listeningTitle: model.listeningTitle.length > 0 ? model.listeningTitle
                                                                            : AppLocalizations.of.tr("shelfPickContinueReading")

    readonly property bool listening: model.kind === NowPlayingModel.Listening
    readonly property bool reading: model.kind === NowPlayingModel.Reading
    visible: model.kind !== NowPlayingModel.None
    implicitHeight: visible ? 56 : 0
    implicitWidth: visible ? 300 : 0
    readonly property real coverSize: Math.max(32, Math.min(46, height - 10))

    GlassSurface {
        anchors.fill: parent
        visible: root.visible
        radius: height / 2
        elevated: true
        fillOpacity: 0.62
        backdrop: root.backdrop
    }

    Component {
        id: novelCover
        NovelCoverImage {
            coverUrl: model.readCoverUrl
            cdnCoverUrl: model.readCdnCoverUrl
            localPath: model.readLocalCoverPath
            title: model.readRawTitle
            author: model.readAuthor
            radius: cover.coverRadius
            cacheWidth: 120
            iconSize: 14
            errorIconSize: 12
        }
    }

    Row {
        id: row
        visible: root.visible
        x: 5
        width: root.width - 11
        height: root.height

        RoundCover {
            id: cover
            size: root.coverSize
            anchors.verticalCenter: parent.verticalCenter
            hasProgress: root.reading
            progress: model.readingProgress
            Accessible.ignored: true
            Loader {
                anchors.fill: parent
                sourceComponent: root.reading ? (model.readIsBook && root.bookCover ? root.bookCover : novelCover)
                                              : speechCover
            }
            Component {
                id: speechCover
                SpeechCover { coverUrl: model.speechCoverUrl; iconSize: 14; radius: cover.coverRadius }
            }
        }
        Item { width: 10; height: 1 }
        // The two lines take what the cover, its gap and the buttons leave.
        Column {
            objectName: "pillLines"
            width: row.width - cover.width - 10 - trailing.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Accessible.ignored: true
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.reading ? model.readingTitle : root.listeningTitle
                font: AppTheme.font(AppTheme.serifFamily, 15, 500, AppTheme.tracking(-0.2, text))
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.2)
                color: AppColors.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.reading ? root.readingLine : model.listeningLine
                font: AppTheme.font(AppTheme.sansFamily, 11.5)
                lineHeightMode: Text.FixedHeight
                lineHeight: AppTheme.lineStep(font, 1.25)
                color: AppColors.textMuted
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Row {
            id: trailing
            objectName: "pillButtons"
            anchors.verticalCenter: parent.verticalCenter
            PillButton {
                visible: root.reading && !model.readIsComic
                icon: model.readIsAudio ? "play_arrow" : "headphones"
                iconSize: model.readIsAudio ? 26 : 21
                tooltip: root.listenText
                onTapped: root.open(true)
            }
            PillButton {
                visible: root.listening
                icon: model.speechPlaying ? "pause" : "play_arrow"
                iconSize: 26
                tooltip: model.speechPlaying ? AppLocalizations.of.tr("ttsControlPause") : AppLocalizations.of.tr("ttsControlResume")
                onTapped: model.speechPlaying ? model.pause() : model.resume()
            }
            Item {
                visible: root.listening
                height: 40
                width: root.collapsed ? 0 : 40
                clip: true
                Behavior on width {
                    enabled: !UiSwitches.animationsDisabled
                    NumberAnimation {
                        duration: root.collapsed ? 240 : 320
                        easing.type: root.collapsed ? Easing.OutCubic : Easing.BezierSpline
                        easing.bezierCurve: [0.34, 1.25, 0.64, 1.0, 1.0, 1.0]
                    }
                }
                PillButton {
                    icon: "close"
                    iconSize: 18
                    subdued: true
                    tooltip: AppLocalizations.of.tr("ttsControlStop")
                    onTapped: model.stop()
                }
            }
        }
    }

    function open(listen) {
        const r = cover.mapToItem(null, 0, 0, cover.width, cover.height)
        model.openRead(listen, cover.width > 0 ? r : Qt.rect(0, 0, 0, 0))
    }

    MouseArea {
        anchors.fill: parent
        z: -1
        visible: root.visible
        cursorShape: Qt.PointingHandCursor
        onClicked: root.listening ? model.openSpokenChapter() : root.open(false)
    }
    Accessible.role: Accessible.Button
    Accessible.name: root.reading ? AppLocalizations.of.tr("shelfPickContinueReading") + ", " + model.readingTitle + ", "
                                    + root.readingLine
                                  : root.listeningTitle + ", " + model.listeningLine
    Accessible.onPressAction: root.listening ? model.openSpokenChapter() : root.open(false)
}
