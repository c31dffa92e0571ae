import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.Comments
import Velmora.Cosmetics

// One chapter's comments, live while the sheet is open, with the composer at the bottom. Inside the side strip
// it fills the panel and has no handle. Over the reader's page authors' names are plain and their avatars wear
// neither frames nor art.
NameEffectsSuppressed {
    id: root
    objectName: "chapterCommentsSheet"
    property string novelKey
    property int chapterIndex: 0
    readonly property bool inStrip: Sheets.inStripPanel(root)
    implicitWidth: 560
    implicitHeight: 640

    Component.onCompleted: {
        // The chapter first: the list is made once the key is set.
        const p = CommentSheets.pending
        chapterIndex = p.chapterIndex || 0
        novelKey = p.novelKey || ""
    }

    CommentsFeedModel {
        id: chapterComments
        objectName: "chapterComments"
        novelKey: root.novelKey
        chapterIndex: root.chapterIndex
        live: true
    }

    Column {
        id: header
        width: parent.width
        SheetHandleBox { shown: !root.inStrip; anchors.horizontalCenter: parent.horizontalCenter }
        Row {
            x: 16
            height: 48
            spacing: 8
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: "chat_bubble_outline"; size: 20; color: AppColors.accent }
            Text {
                textFormat: Text.PlainText
                objectName: "chapterCommentsTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.of.tr("communityChapterHeader", root.chapterIndex + 1)
                font.family: AppTheme.serifFamily
                font.pixelSize: 18
                color: AppColors.text
            }
        }
        Rectangle { width: parent.width; height: 0.5; antialiasing: true; color: AppColors.hairline }
    }

    CommentList {
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: composer.top }
        comments: chapterComments
        tappable: false
    }

    CommentComposer {
        id: composer
        width: parent.width
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        novelKey: root.novelKey
        chapterIndex: root.chapterIndex
    }
}
