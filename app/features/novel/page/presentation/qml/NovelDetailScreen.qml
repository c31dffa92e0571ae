import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.L10n
import Velmora.Components
import Velmora.Library
import Velmora.Novel.Page

// The routed novel page ("/novel/<key>"): the page for the novel's row, or its loading, error or missing state;
// from a 1,280 px window the library pane stands to its left.
Item {
    id: screen
    objectName: "novelDetailScreen"
    property var args
    readonly property string novelKey: args && args.novelKey ? args.novelKey : ""
    readonly property bool scrollToFirstNew: !!(args && args.scrollToFirstNew === true)
    readonly property alias pageState: detailState

    NovelDetailState {
        id: detailState
        novelKey: screen.novelKey
    }

    DesktopLibraryMasterDetail {
        anchors.fill: parent
        novelKey: screen.novelKey

        Rectangle {
            anchors.fill: parent
            color: AppColors.background

            Loader {
                anchors.fill: parent
                active: detailState.phase === "shown"
                sourceComponent: NovelDetailPage {
                    pageState: detailState
                    scrollToFirstNew: screen.scrollToFirstNew
                }
            }

            // Loading, failed and missing: a bare bar over a centred ring or text.
            Item {
                anchors.fill: parent
                visible: detailState.phase !== "shown"
                GlassIconButton {
                    x: 16
                    y: 8
                    icon: "arrow_back_ios_new"
                    tooltip: AppLocalizations.of.tr("readerBack")
                    onTapped: screen.StackView.view ? screen.StackView.view.pop() : Navigation.back()
                }
                StyledBusyIndicator {
                    anchors.centerIn: parent
                    visible: detailState.phase === "loading"
                    running: visible
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 520)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    visible: detailState.phase === "error" || detailState.phase === "missing"
                    text: detailState.phase === "error"
                          ? AppLocalizations.of.tr("commonErrorWithDetail", detailState.errorText)
                          : AppLocalizations.of.tr("libraryNovelNotFound")
                    color: AppColors.textSecondary
                    font: AppTheme.font(AppTheme.sansFamily, 15)
                }
            }
        }
    }
}
