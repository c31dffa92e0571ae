#pragma once

#include <QString>
#include <optional>

// What the novel page's cover shows and when it offers a repair. The view keeps only its failure flags; every
// decision comes from here.
namespace NovelCoverRules {

// The novel has a source cover on some site but no copy on our CDN yet: the one case the cover is repaired by
// fetching the source picture and uploading it. An application asset never needs that.
bool needsByoUpload(const std::optional<QString> &cdnCoverUrl, const QString &coverUrl);

struct Addresses {
    QString primary;                 // the CDN copy when there is one, else the source cover
    std::optional<QString> fallback; // the source cover backing up the CDN copy
    bool hasNetworkCover() const { return !primary.isEmpty(); }
};
Addresses addressesOf(const QString &coverUrl, const std::optional<QString> &cdnCoverUrl);

// The small refresh button: never over a custom cover; shown when nothing can be loaded at all.
bool showsRefreshButton(bool hasCustomCover, bool hasNetworkCover, bool allFailed);

// What a tap on the cover opens in the image viewer (nothing while the refresh button shows).
struct ViewerImages {
    QString image;  // "file:", "qrc:" or web address
    QString second; // shown when the first fails; may be empty
};
std::optional<ViewerImages> viewerImagesFor(const QString &customCoverPath, const Addresses &addresses,
                                            bool refreshButtonShown);

// The address an image element loads for an address ("asset://x" becomes the bundled resource).
QString imageSourceFor(const QString &address);
// A cover address that the hidden browser may load: http or https with a host.
bool isWebImageAddress(const QString &address);

} // namespace NovelCoverRules
