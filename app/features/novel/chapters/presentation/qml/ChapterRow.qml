import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Downloads

// One chapter: number, title, reading time, and either the NOW pill of the current chapter or the read check
// and the download button. A tap opens the chapter; a long press or a right click asks for its actions.
Item {
    id: row
    property string novelKey
    property int chapterIdx: 0
    property string number
    property string title
    property bool read: false
    property bool current: false
    property bool downloaded: false
    property int readMinutes: 0
    signal opened()
    signal actionsRequested(var anchor)
    implicitHeight: 44
    height: 44

    Accessible.role: Accessible.Button
    Accessible.name: number + " " + title

    Rectangle {
        anchors.fill: parent
        color: row.current ? AppColors.accentDim : hover.hovered ? AppColors.surfaceRaised : "transparent"
    }
    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: row.opened()
        onLongPressed: row.actionsRequested(null)
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => {
            const p = row.mapToItem(null, point.position.x, point.position.y)
            row.actionsRequested(Qt.rect(p.x, p.y, 0, 0))
        }
    }

    Item {
        width: Math.min(760, row.width - 40)
        height: parent.height
        anchors.horizontalCenter: parent.horizontalCenter

        Text {
            textFormat: Text.PlainText
            id: numberText
            objectName: "chapterNumber"
            width: 44
            horizontalAlignment: Text.AlignRight
            text: row.number
            font.family: AppTheme.monoFamily
            font.pixelSize: 13
            color: row.current ? AppColors.accentText : row.read ? AppColors.textMuted
                               : Qt.rgba(AppColors.textSecondary.r, AppColors.textSecondary.g, AppColors.textSecondary.b, 0.6)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            textFormat: Text.PlainText
            id: titleText
            objectName: "chapterTitle"
            anchors.left: numberText.right
            anchors.leftMargin: 14
            anchors.right: trailing.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: AppTheme.sansFamily
            font.pixelSize: 14
            color: row.read ? AppColors.textMuted : AppColors.text
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                textFormat: Text.PlainText
                objectName: "readTime"
                visible: row.readMinutes > 0
                text: AppLocalizations.of.tr("libraryChapterReadTime", row.readMinutes)
                Accessible.name: AppLocalizations.of.tr("libraryChapterReadTimeSemantics", row.readMinutes)
                font.family: AppTheme.monoFamily
                font.pixelSize: 10
                color: AppColors.textMuted
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                objectName: "nowBadge"
                visible: row.current
                radius: 9
                height: 18
                width: nowText.implicitWidth + 12
                color: AppColors.accent
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    id: nowText
                    anchors.centerIn: parent
                    text: AppLocalizations.of.tr("libraryChapterNowBadge")
                    font.family: AppTheme.monoFamily
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: AppColors.onAccent
                }
            }
            AppIcon {
                objectName: "readMark"
                visible: !row.current && row.read
                name: "check"
                size: 16
                color: AppColors.textMuted
                anchors.verticalCenter: parent.verticalCenter
            }
            Loader {
                active: !row.current
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: ChapterDownloadButton {
                    novelKey: row.novelKey
                    chapterIndex: row.chapterIdx
                    downloaded: row.downloaded
                    iconSize: 16
                }
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppColors.hairline; opacity: 0.6 }
    }
}
