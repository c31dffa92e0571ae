import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Desktop
import Velmora.Ai
import Velmora.Story.Ask

// The story sheet's Ask pane: the novel's questions and answers with their chapter buttons, the suggestions,
// the attached passage and the input line. Give it a new instance for a new quote.
Item {
    id: root
    objectName: "askOndrelView"
    property string familyKey: ""
    property var colors: ({})
    property color accent: colors.accent || "#a0703c"
    property string quote: ""
    // The sheet closes itself and takes the reader to the chapter (zero-based).
    signal jump(int chapterIdx)

    readonly property var c: colors
    function tr(key, ...args) { return AppLocalizations.of.tr(key, ...args) }
    function over(color, alpha) { return Qt.tint(c.bg, Qt.rgba(color.r, color.g, color.b, alpha)) }
    function send(text) {
        if (m.send(text) === "settings")
            AiSheets.openAiSettings(root, false)
        else if (m.pending)
            input.text = ""
    }

    AskOndrelModel { id: m }
    Component.onCompleted: m.start(familyKey, quote)

    component AnswerBubble: RowLayout {
        id: answer
        property string text: ""
        property var cited: []
        property bool thinking: false
        spacing: 8
        OndrelMascot {
            Layout.alignment: Qt.AlignTop
            size: 30
            mood: answer.thinking ? OndrelMascotItem.Thinking : OndrelMascotItem.Idle
            animate: answer.thinking
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.rightMargin: 36
            implicitHeight: body.implicitHeight + 24
            color: root.c.bg
            border.color: root.c.border
            radius: 18
            // The top start corner is the small one.
            Rectangle { width: 18; height: 18; color: root.c.bg; border.color: root.c.border; radius: 4
                        anchors.left: parent.left; anchors.top: parent.top; z: -1 }
            ColumnLayout {
                id: body
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: answer.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: AppTheme.lineStep(font, 1.5)
                    color: answer.thinking ? root.c.textSecondary : root.c.text
                    font.italic: answer.thinking
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 15
                }
                Flow {
                    Layout.fillWidth: true
                    visible: answer.cited.length > 0
                    spacing: 6
                    Repeater {
                        model: answer.cited
                        delegate: Rectangle {
                            id: chapterChip
                            required property var modelData
                            objectName: "askCite_" + modelData
                            height: 28
                            width: citeText.implicitWidth + 20
                            radius: 14
                            color: root.over(root.accent, 0.12)
                            border.color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.4)
                            Text {
                                textFormat: Text.PlainText
                                id: citeText
                                anchors.centerIn: parent
                                text: root.tr("storyGoToChapter", chapterChip.modelData + 1)
                                color: root.accent
                                font.family: AppTheme.sansFamily
                                font.pixelSize: 12
                                font.weight: 600
                            }
                            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.jump(chapterChip.modelData) }
                        }
                    }
                }
            }
        }
    }

    component QuestionBubble: Item {
        id: question
        property string text: ""
        property string quote: ""
        implicitHeight: bubble.height
        Rectangle {
            id: bubble
            anchors.right: parent.right
            width: Math.min(parent.width - 56, inner.implicitWidth + 28)
            height: inner.implicitHeight + 22
            radius: 18
            color: root.over(root.accent, 0.16)
            Rectangle { width: 18; height: 18; radius: 4; color: parent.color
                        anchors.right: parent.right; anchors.bottom: parent.bottom }
            ColumnLayout {
                id: inner
                anchors.fill: parent
                anchors.margins: 11
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    visible: question.quote !== ""
                    text: "\u201c" + question.quote + "\u201d"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.italic: true
                    color: root.c.textSecondary
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 13
                }
                Text {
                    Layout.fillWidth: true
                    text: question.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.c.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 15
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        ListView {
            id: conversation
            objectName: "askConversation"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            // Anchored at the bottom: the newest message sits above the input and the list grows upwards.
            verticalLayoutDirection: ListView.BottomToTop
            model: m.messages.slice().reverse()
            boundsBehavior: Flickable.StopAtBounds
            onCountChanged: Qt.callLater(() => { if (conversation) conversation.positionViewAtBeginning() })
            footer: Item { width: 1; height: 12 }
            delegate: ColumnLayout {
                id: pair
                required property var modelData
                width: ListView.view.width
                spacing: 10
                QuestionBubble { Layout.fillWidth: true; text: pair.modelData.question; quote: pair.modelData.quote }
                AnswerBubble {
                    Layout.fillWidth: true
                    objectName: pair.modelData.thinking ? "askThinking" : "askAnswer"
                    text: pair.modelData.thinking ? root.tr("storyAskThinking") : pair.modelData.answer
                    cited: pair.modelData.cited
                    thinking: pair.modelData.thinking
                }
            }
            header: ColumnLayout {
                width: ListView.view.width
                spacing: 4
                AnswerBubble {
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    objectName: "askEmpty"
                    visible: conversation.count === 0 && m.errorText === ""
                    text: m.prepared ? root.tr("storyAskEmpty", m.horizonChapter) : ""
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    visible: m.errorText !== ""
                    Text {
                        objectName: "askError"
                        Layout.fillWidth: true
                        text: m.errorText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.c.textSecondary
                        font.family: AppTheme.sansFamily
                        font.pointSize: 12.5 * 0.75 // 12.5 logical pixels at 96 dpi
                    }
                    Button {
                        objectName: "askRetry"
                        visible: m.canRetry
                        flat: true
                        font.capitalization: Font.MixedCase
                        Material.foreground: root.accent
                        text: root.tr("storyAskRetry")
                        onClicked: if (m.retry() === "settings") AiSheets.openAiSettings(root, false)
                    }
                }
                Item { width: 1; height: 8 }
            }
        }

        Button {
            objectName: "askClear"
            Layout.alignment: Qt.AlignRight
            visible: m.hasHistory && !m.pending
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: root.c.textSecondary
            text: root.tr("storyAskClear")
            onClicked: m.clearHistory()
        }

        RowLayout {
            objectName: "askQuote"
            Layout.fillWidth: true
            visible: m.quote !== ""
            spacing: 8
            AppIcon { name: "format_quote"; size: 18; color: root.accent }
            Text {
                Layout.fillWidth: true
                text: m.quote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.italic: true
                color: root.c.textSecondary
                font.family: AppTheme.serifFamily
                font.pixelSize: 13
            }
            ToolButton {
                objectName: "askQuoteClose"
                contentItem: AppIcon { name: "close"; size: 18; color: root.c.textSecondary }
                ToolTip.visible: hovered
                ToolTip.text: root.tr("commonDelete")
                onClicked: m.quote = ""
            }
        }

        ListView {
            id: chips
            objectName: "askSuggestions"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            visible: !m.pending
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: m.suggestions
            DesktopWheelScroll { flickable: chips }
            delegate: Rectangle {
                id: chip
                required property var modelData
                required property int index
                readonly property string label: chip.modelData.arg === "" ? root.tr(chip.modelData.key)
                                                                          : root.tr(chip.modelData.key, chip.modelData.arg)
                objectName: "askSuggestion_" + index
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                height: 34
                width: chipLabel.implicitWidth + 26
                radius: 17
                color: root.c.surface
                border.color: root.c.border
                Text {
                    id: chipLabel
                    anchors.centerIn: parent
                    text: chip.label
                    textFormat: Text.PlainText
                    color: root.c.text
                    font.family: AppTheme.sansFamily
                    font.pixelSize: 13
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: root.send(chip.label) }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            implicitHeight: Math.max(48, input.implicitHeight + 12)
            radius: 24
            color: root.c.surface
            border.color: root.c.border
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 6
                spacing: 6
                ScrollView {
                    Layout.fillWidth: true
                    Layout.maximumHeight: 3 * 22 + 16
                    TextArea {
                        textFormat: TextEdit.PlainText
                        id: input
                        objectName: "askInput"
                        enabled: !m.pending
                        wrapMode: TextArea.Wrap
                        color: root.c.text
                        placeholderText: root.tr("storyAskHint")
                        placeholderTextColor: root.c.textTertiary
                        font.family: AppTheme.sansFamily
                        font.pixelSize: 15
                        background: Item {}
                        Keys.onReturnPressed: event => {
                            if (event.modifiers & Qt.ShiftModifier) { event.accepted = false; return }
                            root.send(input.text)
                        }
                        Keys.onEnterPressed: root.send(input.text)
                    }
                }
                RoundButton {
                    objectName: "askSend"
                    enabled: !m.pending
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    highlighted: true
                    Material.accent: root.accent
                    contentItem: AppIcon { name: "arrow_upward"; size: 20; color: "white" }
                    ToolTip.visible: hovered
                    ToolTip.text: root.tr("storyAskSend")
                    onClicked: root.send(input.text)
                }
            }
        }
    }
}
