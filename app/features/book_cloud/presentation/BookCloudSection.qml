import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Backup
import Velmora.BookCloud

// The cloud copies of imported books: what they are, the account's book storage in use (which opens the cloud
// files sheet) and the upload under way. Shown only to a signed-in account whose book cloud is on or holds copies.
BackupCard {
    id: section
    objectName: "bookCloudSection"
    // Read by the backup screen's slot, which shows or hides itself with it (its own visibility would follow
    // the slot's and never come back once hidden).
    readonly property bool wanted: BookCloudState.sectionVisible
    visible: wanted
    icon: "menu_book"
    title: AppLocalizations.of.tr("bookCloudCardTitle")
    subtitle: AppLocalizations.of.tr("bookCloudCardBody")

    Component.onCompleted: BookCloudState.refresh()

    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: AppLocalizations.of.tr("bookCloudAutoNote")
        color: AppColors.textSecondary
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    ItemDelegate {
        objectName: "bookCloudUsageRow"
        visible: BookCloudState.showUsage
        Layout.fillWidth: true
        leftPadding: 0
        rightPadding: 0
        contentItem: RowLayout {
            spacing: 10
            AppIcon { name: "cloud"; size: 18; color: AppColors.accent }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: BookCloudState.usageText
                color: AppColors.text
                font.family: AppTheme.sansFamily
                font.pixelSize: 14
                elide: Text.ElideRight
            }
            AppIcon { name: "chevron_right"; size: 18; color: AppColors.textMuted }
        }
        onClicked: filesSheet.openSheet()
    }
    Text {
        textFormat: Text.PlainText
        objectName: "bookCloudUploading"
        visible: text.length > 0
        Layout.fillWidth: true
        // 6 below the line above: the card's rows are spaced further apart than that.
        Layout.topMargin: 6 - (parent && parent.spacing !== undefined ? parent.spacing : 0)
        text: BookCloudState.uploadingText
        color: AppColors.textMuted
        font.family: AppTheme.sansFamily
        font.pixelSize: 12
    }

    BookCloudFilesSheet { id: filesSheet }
}
