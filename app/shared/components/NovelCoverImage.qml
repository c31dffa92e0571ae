import QtQuick
import VelmoraComponentsImpl
import Velmora.Theme

// A novel's or book's cover: a file on disk, an asset, the service's copy, the source's cover, then the painted
// cloth cover or a plain placeholder. Every picture is decoded at `cacheWidth`; load failures never surface.
// `radius` is the corner radius of the frame the cover sits in: a picture is cut to it (an item's clip is square
// and would leave the picture's corners standing out of a rounded frame); the painted covers are drawn inside it.
Item {
    id: root
    property string coverUrl
    property string title
    property string author
    property real bottomInset: 0
    property string cdnCoverUrl
    property string localPath
    property int cacheWidth: 300
    property real iconSize: 28
    property real errorIconSize: 20
    property real radius: 0

    CoverSourceChain {
        id: chain
        coverUrl: root.coverUrl
        cdnCoverUrl: root.cdnCoverUrl
        localPath: root.localPath
        title: root.title
    }

    readonly property bool showsPicture: chain.kind === CoverSourceChain.LocalFile
                                         || chain.kind === CoverSourceChain.Asset
                                         || chain.kind === CoverSourceChain.Network
    // A picture (of whichever source) is on screen, not a placeholder or a painted cover.
    readonly property bool pictureShown: showsPicture && picture.status === Image.Ready

    Rectangle {
        anchors.fill: parent
        visible: root.showsPicture && picture.status !== Image.Ready
                 || chain.kind === CoverSourceChain.Placeholder
        radius: root.radius
        color: AppColors.surfaceRaised
    }
    // Loads the picture; with a radius it stays hidden and its rounded copy shows.
    Image {
        id: picture
        anchors.fill: parent
        visible: root.showsPicture && root.radius <= 0
        source: root.showsPicture ? chain.source : ""
        sourceSize.width: root.cacheWidth
        fillMode: chain.coverFit ? Image.PreserveAspectCrop : Image.PreserveAspectFit
        asynchronous: true
        cache: true
        onStatusChanged: if (status === Image.Error) chain.reportFailure()
    }
    RoundedPicture {
        anchors.fill: parent
        visible: root.showsPicture && root.radius > 0
        imageItem: visible ? picture : null
        radius: root.radius
        crop: chain.coverFit
    }
    GeneratedBookCover {
        anchors.fill: parent
        visible: chain.kind === CoverSourceChain.Generated
        title: root.title
        author: root.author
        bottomInset: root.bottomInset
        radius: root.radius
        eink: AppColors.eink
        Accessible.ignored: true
    }
    AppIcon {
        anchors.centerIn: parent
        visible: chain.kind === CoverSourceChain.Placeholder
        name: chain.brokenIcon ? "broken_image" : "auto_stories"
        size: chain.brokenIcon ? root.errorIconSize : root.iconSize
        color: AppColors.textMuted
    }
}
