#pragma once

#include <QtGlobal>

#include <algorithm>

// Safety caps of the book readers. A file or archive past one of them is refused with the reader's
// malformed error before the work that it would blow up is done. Kept together so the importer can pass
// other values (tests use small ones).
struct BookParseLimits
{
    // Whole files, checked before anything is read.
    qint64 maxTextFileBytes = 64ll << 20;
    qint64 maxEpubFileBytes = 1ll << 30;
    qint64 maxDocxFileBytes = 512ll << 20;
    qint64 maxMobiFileBytes = 256ll << 20;
    qint64 maxPdfFileBytes = 2ll << 30;

    // ZIP containers (EPUB, DOCX).
    qint64 maxZipEntries = 50000;
    qint64 maxZipEntryBytes = 256ll << 20;      // one entry, uncompressed
    qint64 maxZipTotalBytes = 1ll << 30;        // all entries read during one parse, uncompressed
    qint64 maxZipRatio = 200;                   // uncompressed ÷ compressed, for entries above 1 MiB
    qint64 ratioFloorBytes = 1ll << 20;

    // Comic archives (CBZ, CBT, CBR): every page of one comic read, uncompressed; one entry's uncompressed ÷
    // compressed size (above the ratio floor; deflate cannot pass about 1,030); the free space a parse must leave
    // on the disk of the pages folder.
    qint64 maxComicTotalBytes = 16ll << 30;
    qint64 maxComicRatio = 500;
    qint64 minFreeDiskBytes = 256ll << 20;
    // A comic page whose header reports more pixels is never decoded (shown as a broken page); every decode is
    // also held to the image reader's allocation limit.
    qint64 maxComicPagePixels = 100000000;

    // Pictures cited in one book (EPUB, MOBI): each reference is a block held until the book is stored, however
    // small the picture.
    qint64 maxPictureReferences = 100000;

    // Sections of one book (EPUB, MOBI, DOCX): every one is held, with its blocks, until the book is stored.
    qint64 maxSections = 50000;

    // The largest file any reader takes: a picked, dropped or opened file past it is not even copied. The
    // largest of the formats' own caps (book_formats.cpp).
    qint64 maxAnyFileBytes() const;

    static const BookParseLimits &defaults()
    {
        static const BookParseLimits limits;
        return limits;
    }
};
