#include "features/books/data/comic/local_comic_parser.h"

#include "features/books/data/comic/comic_pages.h"
#include "features/books/data/zip_archive.h"

#include <QFile>

namespace {
bool isIgnorable(const QString &name)
{
    if (name.startsWith(QLatin1String("__MACOSX/")))
        return true;
    const QString leaf = name.mid(name.lastIndexOf(u'/') + 1).toLower();
    return leaf.startsWith(u'.') || leaf == QLatin1String("thumbs.db") || leaf == QLatin1String("comicinfo.xml")
        || leaf.endsWith(QLatin1String(".txt")) || leaf.endsWith(QLatin1String(".nfo"))
        || leaf.endsWith(QLatin1String(".sfv"));
}
}  // namespace

bool isComicArchive(const QString &path)
{
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray head = f.read(512);
        f.close();
        if (!head.startsWith("PK"))
            return false;
        BookParseLimits limits;
        limits.maxZipEntries = std::numeric_limits<qint64>::max();
        const ZipArchive zip = ZipArchive::fromFile(path, limits);
        qint64 pages = 0, others = 0;
        for (const ZipArchive::Entry &e : zip.entries()) {
            if (e.isDirectory)
                continue;
            if (e.name == QLatin1String("META-INF/container.xml") || e.name == QLatin1String("word/document.xml"))
                return false;
            if (isComicPageEntry(e.name))
                ++pages;
            else if (!isIgnorable(e.name))
                ++others;
        }
        return pages > 0 && pages * 5 >= (pages + others) * 4;
    } catch (...) {
        return false;
    }
}

bool isTarHeader(QByteArrayView head)
{
    if (head.size() < 512)
        return false;
    if (head.sliced(257, 5) == "ustar")
        return true;
    QByteArray digits;
    for (qsizetype i = 148; i < 156; ++i)
        if (head[i] != '\0' && head[i] != ' ')
            digits += head[i];
    bool ok = false;
    const qint64 stored = digits.toLongLong(&ok, 8);
    if (!ok)
        return false;
    qint64 sum = 0;
    for (qsizetype i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? 0x20 : quint8(head[i]);
    return sum == stored && head[0] != '\0';
}
