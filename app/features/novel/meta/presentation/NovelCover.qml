import QtQuick
import QtQuick.Controls
import Velmora.Theme
import Velmora.Components
import VelmoraComponentsImpl
import Velmora.Novel.Meta

// The cover in the novel page's hero (110 x 158): the custom file, the CDN copy, the source cover, else the
// cloth cover drawn from the title. When nothing can be loaded a small refresh button repairs it; otherwise a
// tap opens the full-screen viewer.
Item {
    id: root
    objectName: "novelCover"
    property string novelKey
    property string coverUrl
    property string cdnCoverUrl
    property string customCoverPath   // absolute path, only when the file exists
    property string customCoverFile   // or the row's stored file name, resolved inside the cover store
    property string sourceUrl
    property string title
    property string author
    property bool isByoHtml: false
    readonly property alias controller: cover

    implicitWidth: 110
    implicitHeight: 158

    NovelCoverController {
        id: cover
        novelKey: root.novelKey
        coverUrl: root.coverUrl
        cdnCoverUrl: root.cdnCoverUrl
        customCoverPath: root.customCoverPath
        customCoverFile: root.customCoverFile
        sourceUrl: root.sourceUrl
        title: root.title
        isByoHtml: root.isByoHtml
        onNotify: text => snack.show(text, 2000)
    }

    readonly property bool showsImage: cover.shown === NovelCoverController.CustomFile
                                       || cover.shown === NovelCoverController.Picture
    readonly property real radius: 6

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: AppColors.surface
        visible: cover.shown === NovelCoverController.BookIcon || (root.showsImage && picture.status !== Image.Ready)
    }
    // Loads the picture; its copy cut to the cover's corners is what shows.
    Image {
        id: picture
        objectName: "novelCoverPicture"
        anchors.fill: parent
        visible: false
        source: root.showsImage ? cover.source : ""
        sourceSize.width: 480
        fillMode: cover.shown === NovelCoverController.CustomFile ? Image.PreserveAspectFit : Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        onStatusChanged: if (status === Image.Error) cover.imageFailed()
    }
    RoundedPicture {
        objectName: "novelCoverRounded"
        anchors.fill: parent
        visible: root.showsImage && picture.status === Image.Ready
        imageItem: picture
        radius: root.radius
        crop: picture.fillMode === Image.PreserveAspectCrop
    }
    // While a picture loads, and after all failed, the drawn cover stands in.
    GeneratedBookCover {
        anchors.fill: parent
        visible: cover.shown === NovelCoverController.DrawnCover
                 || (root.showsImage && picture.status !== Image.Ready && root.title.trim() !== "")
        title: root.title
        author: root.author
        bottomInset: 0
        radius: root.radius
        eink: AppColors.eink
        Accessible.ignored: true
    }
    AppIcon {
        anchors.centerIn: parent
        visible: cover.shown === NovelCoverController.BookIcon
        name: "menu_book"
        size: 36
        color: AppColors.textMuted
    }
    MouseArea {
        anchors.fill: parent
        enabled: cover.tappable
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            const images = cover.viewerImages()
            if (images.image)
                Sheets.showImageViewer(root, images.image, images.second, "")
        }
    }
    Rectangle {
        id: refreshButton
        objectName: "novelCoverRefresh"
        visible: cover.showsRefreshButton
        anchors.top: parent.top; anchors.right: parent.right
        anchors.topMargin: 4; anchors.rightMargin: 4
        width: 28; height: 28; radius: 14
        color: Qt.rgba(0, 0, 0, 0.55)
        AppIcon {
            objectName: "novelCoverRefreshIcon"
            anchors.centerIn: parent
            visible: !cover.refreshing
            name: "refresh"
            size: 16
            color: "white"
        }
        StyledBusyIndicator {
            objectName: "novelCoverRefreshRing"
            anchors.centerIn: parent
            visible: cover.refreshing
            running: cover.refreshing
            width: 16; height: 16
            padding: 0
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: cover.refreshTapped()
        }
    }
    MetaSnackBar { id: snack }
}
