import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import Velmora.L10n
import Velmora.BookIntake

// Free public-domain sites: a caption, a title, one row per site and an instruction. A row opens the in-app
// catalogue when there is one, else the in-app browser at the site in book-download mode.
Rectangle {
    id: sheet
    // 0 ebooks, 1 audiobooks, 2 comics
    property int variant: 0
    signal closeRequested()

    readonly property var sources: BookIntake.sources(variant)
    width: parent ? parent.width : 460
    implicitHeight: body.implicitHeight + 28
    color: AppColors.surface
    radius: 24
    border.width: 1
    border.color: AppColors.hairline

    Column {
        id: body
        x: 22
        width: sheet.width - 44
        topPadding: 12
        spacing: 0

        SheetHandleBox { anchors.horizontalCenter: parent.horizontalCenter }
        Item { width: 1; height: 10 }
        Text {
            textFormat: Text.PlainText
            text: AppLocalizations.of.tr("booksFreeToDowloadHeading")
            font.family: AppTheme.monoFamily
            font.pixelSize: 11
            font.letterSpacing: AppTheme.tracking(1.2, text)
            color: AppColors.textMuted
        }
        Item { width: 1; height: 6 }
        Text {
            width: parent.width
            // Styled text keeps the height it was first laid out at (before the sheet had its width, one word
            // a line), so only the fixed two-line title uses it; the other titles are plain text.
            textFormat: sheet.variant === 0 ? Text.StyledText : Text.PlainText
            wrapMode: Text.Wrap
            font.family: AppTheme.serifFamily
            font.pixelSize: 30
            color: AppColors.text
            text: sheet.variant === 1 ? AppLocalizations.of.tr("audiobookSourcesTitle")
                : sheet.variant === 2 ? AppLocalizations.of.tr("comicSourcesTitle")
                : "Public-domain<br/><i><font color=\"" + AppColors.accent + "\">libraries</font></i>"
        }
        Item { width: 1; height: 14 }
        Repeater {
            model: sheet.sources
            delegate: ItemDelegate {
                required property var modelData
                width: body.width
                height: 64
                padding: 0
                onClicked: {
                    sheet.closeRequested()
                    BookIntake.openLocation(modelData.location)
                }
                contentItem: Row {
                    spacing: 12
                    Rectangle {
                        width: 40
                        height: 40
                        radius: 10
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: modelData.badge
                            font.family: AppTheme.serifFamily
                            font.italic: true
                            font.pixelSize: 18
                            color: AppColors.accentInk
                        }
                    }
                    Column {
                        width: body.width - 40 - 24 - 24
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            textFormat: Text.PlainText
                            text: modelData.name
                            font.pixelSize: 15
                            font.weight: Font.Medium
                            color: AppColors.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: modelData.subtitle
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: AppColors.textSecondary
                        }
                    }
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron_right"
                        size: 20
                        color: AppColors.textMuted
                    }
                }
            }
        }
        Item { width: 1; height: 12 }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            font.family: AppTheme.monoFamily
            font.pixelSize: 11
            color: AppColors.textMuted
            text: sheet.variant === 1 ? AppLocalizations.of.tr("audiobookSourcesInstruction")
                : sheet.variant === 2 ? AppLocalizations.of.tr("comicSourcesInstruction")
                : AppLocalizations.of.tr("booksDownloadImportInstruction")
        }
    }
}
