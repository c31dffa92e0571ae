import QtQuick
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components

// The titles of the window; a tap limits the page to that title.
Column {
    id: list
    property var books: []
    signal picked(string key)
    visible: books.length > 0
    spacing: 10
    StatsSectionLabel { width: parent.width; text: AppLocalizations.of.tr("settingsStatsBooksInPeriod") }
    Repeater {
        model: list.books
        delegate: Item {
            id: row
            required property var modelData
            width: list.width
            height: 68
            RowLayout {
                anchors.fill: parent
                spacing: 12
                Rectangle {
                    objectName: "bookRowCover_" + row.modelData.key
                    Layout.preferredWidth: 42
                    Layout.preferredHeight: 60
                    radius: 6
                    clip: true
                    color: AppColors.surfaceRaised
                    // No cover: the book. A cover on its way: the plain raised box. A failed address: the broken
                    // image (a failed local file falls back to the book).
                    AppIcon {
                        objectName: "bookRowMark"
                        anchors.centerIn: parent
                        visible: cover.status === Image.Null || cover.status === Image.Error
                        name: cover.status === Image.Error && !row.modelData.coverPath ? "broken_image" : "menu_book"
                        size: 20
                        color: AppColors.textMuted
                    }
                    Image {
                        id: cover
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectCrop
                        sourceSize.width: 120
                        asynchronous: true
                        source: row.modelData.coverPath ? "file://" + row.modelData.coverPath : (row.modelData.coverUrl || "")
                    }
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        width: parent.width
                        spacing: 6
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: AppTheme.font(AppTheme.serifFamily, 15, 500)
                            color: AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            visible: text !== ""
                            text: row.modelData.tag
                            font: AppTheme.font(AppTheme.monoFamily, 10, 600)
                            color: row.modelData.finished ? "#7FB77E" : AppColors.accentInk
                        }
                    }
                    Text { width: parent.width; text: row.modelData.author; textFormat: Text.PlainText; elide: Text.ElideRight; font: AppTheme.font(AppTheme.sansFamily, 12, 400); color: AppColors.textSecondary }
                    Text { textFormat: Text.PlainText; width: parent.width; text: row.modelData.detail; elide: Text.ElideRight; font: AppTheme.font(AppTheme.monoFamily, 11, 400); color: AppColors.textMuted }
                    Rectangle {
                        visible: row.modelData.progress >= 0
                        width: parent.width
                        height: 3
                        radius: 1.5
                        color: AppColors.surfaceRaised
                        Rectangle {
                            width: parent.width * Math.max(0, row.modelData.progress)
                            height: 3
                            radius: 1.5
                            color: row.modelData.finished ? "#7FB77E" : AppColors.accent
                        }
                    }
                }
            }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: list.picked(row.modelData.key) }
        }
    }
}
