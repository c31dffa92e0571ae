import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Vocabulary

// The flashcard review, a page of its own pushed from the vocabulary's practice button: one visit's due words,
// graded with buttons (classic) or by swiping the top card of a deck (right good, left again, up easy). The
// session lives as long as the page; grades already given still reach the database after it is left.
Rectangle {
    id: page
    property var args
    color: AppColors.background
    // Escape leaves the review as the back button does (an open sheet takes it first).
    focus: true
    Keys.onEscapePressed: (event) => { event.accepted = true; Navigation.back() }
    readonly property var gradeColors: ["#E57373", "#D4A574", "#81C784"]
    readonly property FlashcardReviewModel review: FlashcardReviewModel { objectName: "flashcardModel" }
    VocabTextSizeSheet { id: textSize }

    readonly property var labels: [AppLocalizations.of.tr("settingsFlashcardAgain"), AppLocalizations.of.tr("settingsFlashcardGood"),
                                   AppLocalizations.of.tr("settingsFlashcardEasy")]

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            HeaderIconButton { icon: "arrow_back"; onTapped: Navigation.back() }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: AppLocalizations.of.tr("settingsFlashcardTitle")
                font: AppTheme.font(AppTheme.serifFamily, 20, 500)
                color: AppColors.text
            }
            HeaderIconButton {
                icon: "format_size"
                tooltip: AppLocalizations.of.tr("settingsVocabTextSize")
                onTapped: textSize.open()
            }
            HeaderIconButton {
                objectName: "modeToggle"
                visible: !!page.review
                icon: page.review && page.review.swipeMode ? "style" : "swipe"
                tooltip: AppLocalizations.of.tr(page.review && page.review.swipeMode ? "settingsFlashcardModeClassic" : "settingsFlashcardModeSwipe")
                onTapped: page.review.setSwipeMode(!page.review.swipeMode)
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: AppColors.hairline }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property var r: page.review

            BusyIndicator { anchors.centerIn: parent; visible: !parent.r || !parent.r.loaded; running: visible }

            // The summary.
            Column {
                objectName: "summary"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                visible: !!parent.r && parent.r.finished
                spacing: 12
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: page.review && page.review.hadCards ? "celebration" : "inbox"
                    size: 48
                    color: page.review && page.review.hadCards ? AppColors.accent : AppColors.textMuted
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.review ? page.review.summaryTitle : ""
                    font: AppTheme.font(AppTheme.serifFamily, 22 * VocabTextScale.factor, 500)
                    color: AppColors.text
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: page.review ? page.review.summaryText : ""
                    font: AppTheme.font(AppTheme.sansFamily, 14 * VocabTextScale.factor, 400)
                    color: AppColors.textSecondary
                }
                Button {
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 14 * VocabTextScale.factor
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLocalizations.of.tr("commonDone")
                    highlighted: true
                    onClicked: Navigation.back()
                }
                Button {
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 14 * VocabTextScale.factor
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.review && page.review.swipeMode && page.review.canUndo
                    flat: true
                    icon.name: "edit-undo"
                    text: AppLocalizations.of.tr("settingsFlashcardUndo")
                    onClicked: page.review.undo()
                }
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 20
                visible: !!parent.r && parent.r.loaded && !parent.r.finished
                spacing: 14

                // Progress header.
                RowLayout {
                    Layout.fillWidth: true
                    Layout.maximumWidth: 560
                    Layout.alignment: Qt.AlignHCenter
                    ProgressBar {
                        Layout.fillWidth: true
                        value: page.review && page.review.total > 0 ? Math.min(1, page.review.reviewed / page.review.total) : 0
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: page.review ? page.review.reviewed + " / " + page.review.total : ""
                        font: AppTheme.font(AppTheme.monoFamily, 12 * VocabTextScale.factor, 400)
                        color: AppColors.textSecondary
                    }
                }

                // The deck: the next card under the current one, which follows the finger in the swipe mode.
                Item {
                    id: deck
                    objectName: "flashcardDeck"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.maximumWidth: 560
                    Layout.alignment: Qt.AlignHCenter
                    // A throw (and a snap back) moves the top card by itself; while a throw runs, drags and
                    // further throws wait.
                    property bool moving: false
                    property bool busy: false
                    property real offsetX: 0
                    property real offsetY: 0
                    property int pendingGrade: -1
                    readonly property bool reduceMotion: UiSwitches.animationsDisabled || AppColors.eink
                    function flyOut(grade) {
                        if (busy || !page.review || (page.review.card.word || "") === "")
                            return
                        busy = true
                        offsetX = top.x
                        offsetY = top.y
                        moving = true
                        pendingGrade = grade
                        const target = page.review.throwTarget(grade, offsetX, offsetY, width, height)
                        if (reduceMotion) {
                            landed()
                            return
                        }
                        throwX.to = target.x
                        throwY.to = target.y
                        throwing.start()
                    }
                    function landed() {
                        const grade = pendingGrade
                        pendingGrade = -1
                        page.review.grade(grade)
                        moving = false
                        offsetX = 0
                        offsetY = 0
                        busy = false
                    }
                    function snapBack(fromX, fromY) {
                        if (reduceMotion)
                            return
                        offsetX = fromX
                        offsetY = fromY
                        moving = true
                        snapping.start()
                    }
                    ParallelAnimation {
                        id: throwing
                        NumberAnimation { id: throwX; target: deck; property: "offsetX"; duration: 230; easing.type: Easing.InCubic }
                        NumberAnimation { id: throwY; target: deck; property: "offsetY"; duration: 230; easing.type: Easing.InCubic }
                        onFinished: deck.landed()
                    }
                    ParallelAnimation {
                        id: snapping
                        NumberAnimation { target: deck; property: "offsetX"; to: 0; duration: 320; easing.type: Easing.OutBack }
                        NumberAnimation { target: deck; property: "offsetY"; to: 0; duration: 320; easing.type: Easing.OutBack }
                        onFinished: deck.moving = false
                    }
                    FlashcardFace {
                        anchors.fill: parent
                        anchors.margins: 8
                        visible: page.review && page.review.swipeMode && (page.review.nextCard.word || "") !== ""
                        card: page.review ? page.review.nextCard : ({})
                        scale: 0.96
                        opacity: 0.6
                    }
                    FlashcardFace {
                        id: top
                        objectName: "topCard"
                        width: deck.width
                        height: deck.height
                        x: deck.moving ? deck.offsetX : page.review && page.review.swipeMode ? page.review.dragX : 0
                        y: deck.moving ? deck.offsetY : page.review && page.review.swipeMode ? Math.min(0, page.review.dragY) : 0
                        rotation: deck.reduceMotion ? 0 : x / 30
                        card: page.review ? page.review.card : ({})
                        canPronounce: !!page.review && page.review.canPronounce
                        onPronounce: page.review.pronounce()
                        revealed: !!page.review && page.review.revealed
                        contextShown: !!page.review && page.review.contextShown
                        onShowContext: page.review.showContext()
                        // The stamp of the grade the drag leans to.
                        Rectangle {
                            visible: page.review && page.review.swipeMode && page.review.dragGrade >= 0 && page.review.dragProgress > 0.05
                            anchors.top: parent.top
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.topMargin: 24
                            width: stamp.implicitWidth + 24
                            height: 36
                            radius: 8
                            color: "transparent"
                            border.width: 2
                            border.color: page.review && page.review.dragGrade >= 0 ? page.gradeColors[page.review.dragGrade] : "transparent"
                            opacity: page.review ? page.review.dragProgress : 0
                            Text {
                                textFormat: Text.PlainText
                                id: stamp
                                anchors.centerIn: parent
                                text: page.review && page.review.dragGrade >= 0 ? page.labels[page.review.dragGrade].toUpperCase() : ""
                                font: AppTheme.font(AppTheme.sansFamily, 16 * VocabTextScale.factor, 700)
                                color: parent.border.color
                            }
                        }
                        DragHandler {
                            id: dragger
                            enabled: !!page.review && page.review.swipeMode && !deck.busy
                            target: null
                            onTranslationChanged: if (active) page.review.drag(translation.x, translation.y, deck.width, deck.height)
                            onActiveChanged: {
                                if (active) {
                                    // A card snapping back is caught where it is.
                                    snapping.stop()
                                    deck.moving = false
                                    return
                                }
                                const fromX = top.x, fromY = top.y
                                const grade = page.review.decide(centroid.velocity.x, centroid.velocity.y, deck.width, deck.height)
                                if (grade >= 0) {
                                    deck.offsetX = fromX
                                    deck.offsetY = fromY
                                    deck.moving = true
                                    deck.flyOut(grade)
                                } else {
                                    deck.snapBack(fromX, fromY)
                                }
                            }
                        }
                        TapHandler {
                            onTapped: {
                                if (page.review.swipeMode)
                                    page.review.toggleReveal()
                                else
                                    page.review.reveal()
                            }
                        }
                    }
                }

                // The swipe hint takes the deck's taps and drags until dismissed.
                Rectangle {
                    objectName: "swipeHint"
                    visible: !!page.review && page.review.swipeMode && page.review.hintVisible
                    parent: deck
                    anchors.fill: parent
                    z: 10
                    radius: 18
                    color: Qt.rgba(AppColors.background.r, AppColors.background.g, AppColors.background.b, 0.92)
                    MouseArea { anchors.fill: parent; onClicked: page.review.dismissHint() }
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 48
                        spacing: 14
                        Repeater {
                            model: [
                                { icon: "arrow_forward", color: page.gradeColors[1], key: "settingsFlashcardSwipeHintRight" },
                                { icon: "arrow_back", color: page.gradeColors[0], key: "settingsFlashcardSwipeHintLeft" },
                                { icon: "arrow_upward", color: page.gradeColors[2], key: "settingsFlashcardSwipeHintUp" },
                                { icon: "touch_app", color: AppColors.textSecondary, key: "settingsFlashcardSwipeHintTap" }
                            ]
                            delegate: Row {
                                required property var modelData
                                spacing: 12
                                AppIcon { name: modelData.icon; size: 22; color: modelData.color }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: AppLocalizations.of.tr(modelData.key)
                                    font: AppTheme.font(AppTheme.sansFamily, 14 * VocabTextScale.factor, 400)
                                    color: AppColors.text
                                }
                            }
                        }
                        Button {
                            font.capitalization: Font.MixedCase
                            font.pixelSize: 14 * VocabTextScale.factor
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: AppLocalizations.of.tr("commonOk")
                            highlighted: true
                            onClicked: page.review.dismissHint()
                        }
                    }
                }

                // Classic: show the answer, then grade.
                Row {
                    visible: !!page.review && !page.review.swipeMode
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 10
                    Button {
                        font.capitalization: Font.MixedCase
                        font.pixelSize: 14 * VocabTextScale.factor
                        visible: !!page.review && !page.review.revealed
                        text: AppLocalizations.of.tr("settingsFlashcardShowAnswer")
                        highlighted: true
                        onClicked: page.review.reveal()
                    }
                    Repeater {
                        model: page.review && page.review.revealed ? 3 : 0
                        delegate: Button {
                            font.capitalization: Font.MixedCase
                            font.pixelSize: 14 * VocabTextScale.factor
                            required property int index
                            text: page.labels[index]
                            onClicked: page.review.grade(index)
                        }
                    }
                }

                // Swipe: throw buttons and undo.
                Row {
                    visible: !!page.review && page.review.swipeMode
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 24
                    Repeater {
                        model: [{ grade: 0, icon: "close" }, { grade: -1, icon: "undo" }, { grade: 1, icon: "check" }, { grade: 2, icon: "star" }]
                        delegate: Rectangle {
                            required property var modelData
                            readonly property bool isUndo: modelData.grade < 0
                            readonly property color tint: isUndo ? AppColors.textSecondary : page.gradeColors[modelData.grade]
                            readonly property bool usable: !isUndo || (page.review && page.review.canUndo)
                            width: isUndo ? 42 : 56
                            height: width
                            radius: width / 2
                            color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                            border.width: 1.5
                            border.color: Qt.rgba(tint.r, tint.g, tint.b, usable ? 0.6 : 0.2)
                            opacity: usable ? 1 : 0.35
                            Accessible.role: Accessible.Button
                            Accessible.name: isUndo ? AppLocalizations.of.tr("settingsFlashcardUndo") : page.labels[modelData.grade]
                            AppIcon { anchors.centerIn: parent; name: parent.modelData.icon; size: parent.isUndo ? 18 : 24; color: parent.tint }
                            MouseArea {
                                anchors.fill: parent
                                enabled: parent.usable
                                onClicked: parent.isUndo ? page.review.undo() : deck.flyOut(parent.modelData.grade)
                            }
                        }
                    }
                }
            }
        }
    }
}
