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
    readonly property var gradeColors: ["#E57373", "#D4A574", "#81C784"]
    readonly property FlashcardReviewModel review: FlashcardReviewModel { objectName: "flashcardModel" }
    VocabTextSizeSheet { id: textSize }

    // A rounded button at least 50 high with its label bold: filled with its colour (black label) when primary,
    // else the colour at 12 % inside a border of it at 50 %.
    component GradeButton: Rectangle {
        id: gradeButton
        property string label
        property color tint: AppColors.accent
        property bool primary: false
        signal activated()
        Layout.fillWidth: true
        implicitHeight: Math.max(50, labelText.implicitHeight + 24)
        Layout.preferredHeight: implicitHeight
        radius: 14
        color: primary ? tint : Qt.rgba(tint.r, tint.g, tint.b, 0.12)
        border.width: primary ? 0 : 1
        border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.5)
        Accessible.role: Accessible.Button
        Accessible.name: label
        Text {
            id: labelText
            anchors.centerIn: parent
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: gradeButton.label
            font: AppTheme.font(AppTheme.sansFamily, 15 * VocabTextScale.factor, 700)
            color: gradeButton.primary ? "#000000" : gradeButton.tint
        }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: gradeButton.activated() }
    }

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
            // The mode toggle first, then the text size.
            HeaderIconButton {
                objectName: "modeToggle"
                visible: !!page.review
                icon: page.review && page.review.swipeMode ? "style" : "swipe"
                tooltip: AppLocalizations.of.tr(page.review && page.review.swipeMode ? "settingsFlashcardModeClassic" : "settingsFlashcardModeSwipe")
                onTapped: page.review.setSwipeMode(!page.review.swipeMode)
            }
            HeaderIconButton {
                objectName: "textSizeAction"
                icon: "format_size"
                tooltip: AppLocalizations.of.tr("settingsVocabTextSize")
                onTapped: textSize.open()
            }
        }
        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: AppColors.hairline }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property var r: page.review

            StyledBusyIndicator { anchors.centerIn: parent; visible: !parent.r || !parent.r.loaded; running: visible }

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
                GradeButton {
                    objectName: "summaryDone"
                    width: Math.min(parent.width, 280)
                    anchors.horizontalCenter: parent.horizontalCenter
                    primary: true
                    label: AppLocalizations.of.tr("commonDone")
                    tint: AppColors.accent
                    onActivated: Navigation.back()
                }
                // A text button with the undo mark, for the swipe mode only.
                Item {
                    objectName: "summaryUndo"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !!page.review && page.review.swipeMode && page.review.canUndo
                    width: undoRow.implicitWidth + 24
                    height: 44
                    Accessible.role: Accessible.Button
                    Accessible.name: AppLocalizations.of.tr("settingsFlashcardUndo")
                    Row {
                        id: undoRow
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon { name: "undo"; size: 18; color: AppColors.accent; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: AppLocalizations.of.tr("settingsFlashcardUndo")
                            font: AppTheme.font(AppTheme.sansFamily, 14 * VocabTextScale.factor, 600)
                            color: AppColors.accentInk
                        }
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.review.undo() }
                }
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 20
                visible: !!parent.r && parent.r.loaded && !parent.r.finished
                spacing: 14

                // Progress header: the bar, and under it at the right the count.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.maximumWidth: 560
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 4
                    AppProgressBar {
                        objectName: "progressBar"
                        Layout.fillWidth: true
                        value: page.review && page.review.total > 0 ? Math.min(1, page.review.reviewed / page.review.total) : 0
                    }
                    Text {
                        objectName: "progressCount"
                        Layout.alignment: Qt.AlignRight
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
                        const target = page.review.throwTarget(grade, offsetX, offsetY, width, cardHeight)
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
                    // The swipe deck shows at most two cards beneath the top one in the strip under it; as the top
                    // card is dragged towards a decision they move up by the same fraction.
                    readonly property bool swipe: !!page.review && page.review.swipeMode
                    readonly property real cardHeight: Math.max(0, height - (swipe ? 28 : 0))
                    Repeater {
                        model: deck.swipe ? page.review.beneath : []
                        delegate: FlashcardFace {
                            required property var modelData
                            required property int index
                            readonly property real depth: Math.max(0, Math.min(2, index + 1 - (page.review ? page.review.dragProgress : 0)))
                            objectName: "stackedCard" + index
                            z: -index
                            width: deck.width
                            height: deck.cardHeight
                            y: 14 * depth
                            transformOrigin: Item.Bottom
                            scale: 1 - 0.05 * depth
                            card: modelData
                            elevated: true
                            Accessible.ignored: true
                        }
                    }
                    FlashcardFace {
                        id: top
                        objectName: "topCard"
                        width: deck.width
                        height: deck.cardHeight
                        x: deck.moving ? deck.offsetX : deck.swipe ? page.review.dragX : 0
                        y: deck.moving ? deck.offsetY : deck.swipe ? page.review.dragY : 0
                        // Tilted by the sideways move, at most 0.35 rad either way.
                        rotation: deck.reduceMotion || width <= 0 ? 0 : Math.max(-0.35, Math.min(0.35, x / width * 0.26)) * 180 / Math.PI
                        elevated: deck.swipe
                        offersContext: deck.swipe
                        card: page.review ? page.review.card : ({})
                        canPronounce: !!page.review && page.review.canPronounce
                        onPronounce: page.review.pronounce()
                        revealed: !!page.review && page.review.revealed
                        contextShown: !!page.review && page.review.contextShown
                        onShowContext: page.review.showContext()
                        // The stamp of the grade the drag leans to.
                        // Good in the top-left corner, again in the top-right, both leaning; easy above the foot.
                        Rectangle {
                            objectName: "swipeStamp"
                            readonly property int grade: page.review ? page.review.dragGrade : -1
                            visible: deck.swipe && grade >= 0 && page.review.dragProgress > 0.05
                            x: grade === 1 ? 22 : grade === 0 ? parent.width - width - 22 : (parent.width - width) / 2
                            y: grade === 2 ? parent.height - height - 36 : 28
                            rotation: grade === 1 ? -0.22 * 180 / Math.PI : grade === 0 ? 0.22 * 180 / Math.PI : 0
                            width: stamp.implicitWidth + 24
                            height: stamp.implicitHeight + 12
                            radius: 8
                            color: "transparent"
                            border.width: 3
                            border.color: page.review && page.review.dragGrade >= 0 ? page.gradeColors[page.review.dragGrade] : "transparent"
                            opacity: page.review ? page.review.dragProgress : 0
                            Text {
                                textFormat: Text.PlainText
                                id: stamp
                                anchors.centerIn: parent
                                text: page.review && page.review.dragGrade >= 0 ? page.labels[page.review.dragGrade].toUpperCase() : ""
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 20 * VocabTextScale.factor
                                font.weight: Font.Black
                                font.letterSpacing: AppTheme.tracking(1.5, text)
                                color: parent.border.color
                            }
                        }
                        DragHandler {
                            id: dragger
                            enabled: !!page.review && page.review.swipeMode && !deck.busy
                            target: null
                            onTranslationChanged: if (active) page.review.drag(translation.x, translation.y, deck.width, deck.cardHeight)
                            onActiveChanged: {
                                if (active) {
                                    // A card snapping back is caught where it is.
                                    snapping.stop()
                                    deck.moving = false
                                    return
                                }
                                const fromX = top.x, fromY = top.y
                                const grade = page.review.decide(centroid.velocity.x, centroid.velocity.y, deck.width, deck.cardHeight)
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
                        // Swipe: a tap shows the answer and hides it again; classic: it shows it, then does nothing.
                        TapHandler {
                            onTapped: {
                                if (page.review.swipeMode)
                                    page.review.toggleReveal()
                                else if (!page.review.revealed)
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
                        GradeButton {
                            objectName: "hintOk"
                            width: 160
                            anchors.horizontalCenter: parent.horizontalCenter
                            primary: true
                            label: AppLocalizations.of.tr("commonOk")
                            tint: AppColors.accent
                            onActivated: page.review.dismissHint()
                        }
                    }
                }

                // Classic: the context and the answer asked for under the card, then three grades of equal width.
                RowLayout {
                    objectName: "classicActions"
                    visible: !!page.review && !page.review.swipeMode
                    Layout.fillWidth: true
                    Layout.maximumWidth: 560
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 10
                    GradeButton {
                        objectName: "showContextButton"
                        visible: !!page.review && !page.review.revealed && !page.review.contextShown && (page.review.card.context || "") !== ""
                        label: AppLocalizations.of.tr("settingsFlashcardShowContext")
                        tint: AppColors.accent
                        onActivated: page.review.showContext()
                    }
                    GradeButton {
                        objectName: "showAnswerButton"
                        visible: !!page.review && !page.review.revealed
                        primary: true
                        label: AppLocalizations.of.tr("settingsFlashcardShowAnswer")
                        tint: AppColors.accent
                        onActivated: page.review.reveal()
                    }
                    Repeater {
                        model: page.review && page.review.revealed ? 3 : 0
                        delegate: GradeButton {
                            required property int index
                            objectName: "gradeButton" + index
                            label: page.labels[index]
                            tint: index === 1 ? AppColors.accent : page.gradeColors[index]
                            onActivated: page.review.grade(index)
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
