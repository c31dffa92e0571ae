#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Page-entry and image-header tests shared by the comic readers and the EPUB reader's image filter.

struct ComicImageSize
{
    int width = 0;
    int height = 0;
    bool operator==(const ComicImageSize &) const = default;
};

// An archive path without its "." segments (the current folder, as an archive packed from "." names every
// entry "./..."): "./p1.jpg" is "p1.jpg". A segment that only starts with "." is a hidden name and stays.
QString comicEntryPath(const QString &path);
// True when an archive path can be a page: no "__MACOSX" or hidden segment, an image file ending.
bool isComicPageEntry(const QString &path);
// "jpg", "png", "webp", "gif" or "bmp" from the first bytes, or nullopt.
std::optional<QString> comicImageExtOf(QByteArrayView bytes);
// Pixel size from the image header, without decoding; nullopt when it cannot be read.
std::optional<ComicImageSize> comicImageSizeOf(QByteArrayView bytes);
// Reading order of archive paths: folder by folder, digit runs compared as numbers ("2" before "10"), case
// ignored until the last tie-break; "." segments do not count as folders; 0 only for identical texts.
int compareNatural(const QString &a, const QString &b);
