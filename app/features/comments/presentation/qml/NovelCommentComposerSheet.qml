import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments

// A comment on one chapter of a novel, picked in the chapter field (the first at start). A posted comment goes
// to the top of the novel's and that chapter's open lists and the sheet closes.
Item {
    id: root
    objectName: "novelCommentComposer"
    property string novelKey
    property int chapterCount: 0
    implicitWidth: 560
    implicitHeight: column.implicitHeight + 24

    Component.onCompleted: {
        const p = CommentSheets.pending
        novelKey = p.novelKey || ""
        chapterCount = p.chapterCount || 0
        draft.chapterIndex = 0
        field.forceActiveFocus()
    }

    CommentComposerModel {
        id: draft
        kind: "novel"
        novelKey: root.novelKey
        chapterCount: root.chapterCount
        onPosted: Sheets.close(root)
    }

    function pickChapter() {
        if (root.chapterCount <= 0)
            return
        // The centred sheet dialog, as every sheet on the desktop: no handle, nothing dragged, 60 % of the window
        // high as the phone's sheet opens.
        const popup = Sheets.showAdaptiveSheet(root, picker, {
            isScrollControlled: true, backgroundColor: AppColors.background,
            dragSizes: { initial: 0.6, min: 0.4, max: 0.95 }
        })
        popup.finished.connect(index => { if (index !== null && index !== undefined) draft.chapterIndex = index })
    }

    Component {
        id: picker
        Item {
            id: pickerRoot
            objectName: "chapterPicker"
            implicitWidth: 420
            implicitHeight: 520
            Column {
                id: pickerHeader
                width: parent.width
                SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
                Text {
                    textFormat: Text.PlainText
                    x: 16
                    height: 44
                    verticalAlignment: Text.AlignVCenter
                    text: AppLocalizations.of.tr("communityPickChapterTitle")
                    font.family: AppTheme.serifFamily
                    font.pixelSize: 18
                    color: AppColors.text
                }
                Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
            }
            ListView {
                objectName: "chapterPickerList"
                anchors { left: parent.left; right: parent.right; top: pickerHeader.bottom; bottom: parent.bottom }
                clip: true
                model: root.chapterCount
                // Keys pick too: the list takes focus on the chosen chapter, the arrows move, Enter or Space picks.
                focus: true
                currentIndex: draft.chapterIndex
                Component.onCompleted: forceActiveFocus()
                Keys.onReturnPressed: Sheets.close(pickerRoot, currentIndex)
                Keys.onEnterPressed: Sheets.close(pickerRoot, currentIndex)
                Keys.onSpacePressed: Sheets.close(pickerRoot, currentIndex)
                delegate: ItemDelegate {
                    required property int index
                    objectName: "pickChapter" + (index + 1)
                    width: ListView.view.width
                    height: 44
                    readonly property bool selected: index === draft.chapterIndex
                    highlighted: ListView.isCurrentItem && ListView.view.activeFocus
                    contentItem: RowLayout {
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: AppLocalizations.of.tr("communityChapterNumber", parent.parent.index + 1)
                            color: parent.parent.selected ? AppColors.accentText : AppColors.text
                            font.weight: parent.parent.selected ? Font.DemiBold : Font.Normal
                            font.pixelSize: 14
                        }
                        AppIcon { visible: parent.parent.selected; name: "check"; size: 18; color: AppColors.accent }
                    }
                    onClicked: Sheets.close(pickerRoot, index)
                    Rectangle {
                        objectName: "pickChapterDivider"
                        visible: index < root.chapterCount - 1
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: 0.5
                        antialiasing: true
                        color: AppColors.hairline
                    }
                }
            }
        }
    }

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 16; topMargin: 10 }
        spacing: 10
        SheetHandleBox {
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            objectName: "novelCommentTitle"
            spacing: 8
            AppIcon { name: "add_comment"; size: 20; color: AppColors.accent }
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.of.tr("communityAddCommentTitle")
                font.family: AppTheme.serifFamily
                font.pixelSize: 18
                color: AppColors.text
            }
        }
        Rectangle {
            objectName: "chapterField"
            Layout.fillWidth: true
            height: 44
            radius: 10
            color: "transparent"
            // Reached by Tab between the title and the text field, and opened by Space or Enter as by a press;
            // the focused field shows the accent edge.
            readonly property bool canPick: root.chapterCount >= 1
            activeFocusOnTab: canPick
            border.width: activeFocus ? 2 : 1
            border.color: activeFocus ? AppColors.accent : AppColors.border
            Keys.onSpacePressed: root.pickChapter()
            Keys.onReturnPressed: root.pickChapter()
            Keys.onEnterPressed: root.pickChapter()
            Accessible.role: Accessible.Button
            Accessible.name: chapterFieldLabel.text
            Accessible.focusable: canPick
            Accessible.onPressAction: root.pickChapter()
            RowLayout {
                anchors { fill: parent; leftMargin: 12; rightMargin: 8 }
                spacing: 8
                AppIcon { name: "menu_book"; size: 18; color: AppColors.textSecondary }
                Text {
                    id: chapterFieldLabel
                    textFormat: Text.PlainText
                    objectName: "chapterFieldLabel"
                    Layout.fillWidth: true
                    text: root.chapterCount < 1 ? AppLocalizations.of.tr("communityNoChaptersAvailable")
                                                : AppLocalizations.of.tr("communityChapterOfCount", draft.chapterIndex + 1, root.chapterCount)
                    color: root.chapterCount >= 1 ? AppColors.text : AppColors.textMuted
                    font.pixelSize: 14
                }
                AppIcon { visible: root.chapterCount >= 1; name: "arrow_drop_down"; size: 22; color: AppColors.textSecondary }
            }
            MouseArea {
                anchors.fill: parent
                enabled: root.chapterCount >= 1
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: root.pickChapter()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            CommunityAvatar {
                Layout.alignment: Qt.AlignTop
                objectName: "ownAvatar"
                emoji: draft.avatarEmoji
                author: CommunityViews.ownLook
                size: 32
            }
            // Three lines at first, growing to six; a longer text scrolls inside the field.
            ScrollView {
                Layout.fillWidth: true
                Layout.minimumHeight: 3 * 20 + 16
                Layout.maximumHeight: 6 * 20 + 16
                Layout.preferredHeight: field.implicitHeight
                TextArea {
                    id: field
                    // Outlined: the hairline colour, the accent while focused.
                    background: Rectangle { radius: 8; color: "transparent"; border.color: field.activeFocus ? AppColors.accent : AppColors.hairline }
                    leftPadding: 10
                    rightPadding: 10
                    objectName: "novelCommentField"
                    placeholderText: AppLocalizations.of.tr("communityHintShareThought")
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 14
                    onTextChanged: {
                        // The field refuses what goes past the limit, as typed or pasted.
                        const kept = draft.keptLength(text)
                        if (kept < length)
                            remove(kept, length)
                        draft.text = text
                    }
                }
            }
        }
        RowLayout {
            objectName: "novelCommentActions"
            Layout.fillWidth: true
            spacing: 8
            CommentStarPicker {
                rating: draft.rating
                onTapped: n => draft.tapStar(n)
            }
            Text {
                objectName: "novelCommentError"
                Layout.fillWidth: true
                text: draft.error
                textFormat: Text.PlainText
                color: "#C97B6B"
                font.pixelSize: 12
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            AccentButton {
                objectName: "novelCommentPost"
                enabled: draft.canSubmit
                text: draft.sending ? "" : AppLocalizations.of.tr("communityPostAction")
                onClicked: draft.submit()
                StyledBusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: draft.sending; visible: running }
            }
        }
    }
}
