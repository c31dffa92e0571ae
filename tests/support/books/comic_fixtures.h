#pragma once

// Builders of small comic archives from generated pages: ZIP (plain or encrypted), TAR (with links and other
// special entries) and stored RAR 4 and RAR 5 archives, written here byte by byte (nothing in the distribution
// makes RAR).

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// A page image of the given size, encoded as "PNG", "JPEG", "BMP", "GIF" or "WEBP" (what the image plugins write).
QByteArray comicPage(int width, int height, const char *format = "PNG", QColor colour = QColor(200, 80, 40));

struct ComicEntry
{
    enum Type { file, directory, symlink, hardlink };
    QString name;
    QByteArray data;
    Type type = file;
    QString target;          // links
    bool encrypted = false;  // ZIP with a password, RAR (flag only)
    // TAR only: a sparse file's data regions (offset, length); the rest of `data` is left out as holes.
    QList<std::pair<qint64, qint64>> dataRegions = {};
};

// A ZIP: entries marked `encrypted` are written with the password (traditional PKWARE, or AES-256 with `aes`).
QByteArray buildCbz(const QList<ComicEntry> &entries, const QByteArray &password = QByteArray(), bool aes = false);
// A POSIX TAR without compression.
QByteArray buildCbt(const QList<ComicEntry> &entries);
// A RAR of stored (uncompressed) entries, format 4 or 5; `encrypted` sets the entry's encryption flag only (no
// encryption is done: readers must refuse the data).
QByteArray buildCbr(const QList<ComicEntry> &entries, int version = 5);
// A RAR 4 volume set of stored entries ("partN" numbering): each entry whose index is in `splitEntries` ends one
// volume and goes on in the next.
QList<QByteArray> buildCbrVolumes(const QList<ComicEntry> &entries, const QList<int> &splitEntries);

inline ComicEntry pageEntry(const QString &name, const QByteArray &data) { return {name, data}; }
