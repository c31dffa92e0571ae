/*
 * Unpacks a comic archive into numbered image files and describes them in a LocalComicResult; it
 * also offers quick tests of whether a file is such an archive. parseComicAtPath picks the branch
 * from the first bytes: parseZip reads entry by entry, while parseRar and parseTar share
 * parseStreamed and translate its exceptions. Each branch chooses and sorts the page entries
 * before it writes any, charges a PageBudget for each page and ends in comicResultOf, which
 * settles title, cover and chapters. Failures are thrown, and pages written before one stay in
 * pagesDir.
 */
#include "features/books/data/comic/local_comic_parser.h"

#include "features/books/data/comic/comic_pages.h"
#include "features/books/data/comic/unrar_extractor.h"
#include "features/books/data/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <sys/statvfs.h>

#include <algorithm>
#include <zlib.h>

namespace {
// Tells which non-page files say nothing against an archive being a comic, so isComicArchive
// leaves them out of its count. The "." segments go first, so "./__MACOSX/x" is recognised too.
bool isIgnorable(const QString &entryName)
{
    const QString name = comicEntryPath(entryName);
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
    // Whatever goes wrong while the archive is opened or listed means "not a comic" here, not an
    // error for the caller.
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray head = f.read(512);
        f.close();
        if (!head.startsWith("PK"))
            return false;
        BookParseLimits limits;
        // The cap on the number of entries is lifted for this test; the other limits keep their
        // defaults.
        limits.maxZipEntries = std::numeric_limits<qint64>::max();
        const ZipArchive zip = ZipArchive::fromFile(path, limits);
        qint64 pages = 0, others = 0;
        for (const ZipArchive::Entry &e : zip.entries()) {
            if (e.isDirectory)
                continue;
            // Either name marks an EPUB or a Word document, which one such entry settles however
            // many images lie beside it.
            if (e.name == QLatin1String("META-INF/container.xml") || e.name == QLatin1String("word/document.xml"))
                return false;
            if (isComicPageEntry(e.name))
                ++pages;
            else if (!isIgnorable(e.name))
                ++others;
        }
        // At least four fifths of the counted files must be pages, worked out in integers: 8 pages
        // and 2 others give 40 >= 40 and pass, 7 and 2 give 35 >= 36 and fail. Without the first
        // test an archive of ignorable files would pass as 0 >= 0.
        return pages > 0 && pages * 5 >= (pages + others) * 4;
    } catch (...) {
        return false;
    }
}

// Recognises a tar by its first 512-byte header block, either by the "ustar" mark or, for older
// archives without it, by the header checksum.
bool isTarHeader(QByteArrayView head)
{
    if (head.size() < 512)
        return false;
    if (head.sliced(257, 5) == "ustar")
        return true;
    // The checksum field is octal text padded with spaces or zero bytes, which are left out. A
    // field with no digits fails the conversion and so the test.
    QByteArray digits;
    for (qsizetype i = 148; i < 156; ++i)
        if (head[i] != '\0' && head[i] != ' ')
            digits += head[i];
    bool ok = false;
    const qint64 stored = digits.toLongLong(&ok, 8);
    if (!ok)
        return false;
    qint64 sum = 0;
    // The checksum is taken with its own eight bytes counted as spaces and the other bytes as
    // unsigned values; a signed sum would differ for names with bytes above 0x7F.
    for (qsizetype i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? 0x20 : quint8(head[i]);
    // A name starting with a zero byte is empty, so such a block is refused even when the sum
    // fits.
    return sum == stored && head[0] != '\0';
}

// ---- Parsing ----

namespace {

enum class Container { zip, tar, rar, sevenZip, unknown };

Container sniffContainer(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw BookFileError(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()).toStdString());
    // Tar comes last because its mark does not lie at the start of the file. A file shorter than
    // 512 bytes can still match the other signatures, but never tar.
    const QByteArray head = f.read(512);
    f.close();
    if (head.startsWith("PK"))
        return Container::zip;
    if (head.startsWith(QByteArrayView("Rar!\x1A\x07", 6)))
        return Container::rar;
    if (head.startsWith(QByteArrayView("7z\xBC\xAF\x27\x1C", 6)))
        return Container::sevenZip;
    if (isTarHeader(head))
        return Container::tar;
    return Container::unknown;
}

// Writes one page file; file-system failures pass on as BookFileError. Entry names never reach the path.
void writePageFile(const QString &path, const QByteArray &bytes)
{
    QFile out(path);
    // A short write or a failed flush counts as a failure, so a disk that fills up is reported
    // here and does not leave a truncated page unnoticed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
        throw BookFileError((QStringLiteral("cannot write ") + path + QStringLiteral(": ") + out.errorString())
                                .toStdString());
}

// The caps that hold on the bytes actually read, whatever an archive's directory claims: the total of one comic
// and the free space the pages leave on their disk.
class PageBudget
{
public:
    PageBudget(const BookParseLimits &limits, const QString &pagesDir)
        : m_limits(limits), m_dir(QFile::encodeName(pagesDir))
    {
    }
    // Must be called before the page is written, because it subtracts the page from the space free
    // at that moment. With 500 MB free and a 20 MB page, the remaining 480 MB are compared with
    // the minimum.
    void take(qint64 bytes)
    {
        m_total += bytes;
        if (m_total > m_limits.maxComicTotalBytes)
            throw ComicMalformedError(QStringLiteral("archive expands past the total limit"));
        // Asked of the folder itself before every page: one call, where a storage lookup would read the mount
        // table and resolve the path again for each page.
        struct statvfs disk {};
        // When the file system cannot be asked, the free-space test is left out and the total
        // limit still holds.
        if (::statvfs(m_dir.constData(), &disk) != 0)
            return;
        // f_bavail counts the blocks open to ordinary users, without those reserved for root. Both
        // factors are widened before the multiplication.
        const qint64 available = qint64(disk.f_bavail) * qint64(disk.f_frsize);
        if (available - bytes < m_limits.minFreeDiskBytes)
            throw ComicMalformedError(QStringLiteral("not enough free disk space"));
    }

private:
    // Held by reference, so the limits must outlive the budget.
    const BookParseLimits &m_limits;
    QByteArray m_dir;
    qint64 m_total = 0;
};

ComicPageFile pageFileOf(int n, const QString &ext, const QString &entryName, const QByteArray &bytes)
{
    ComicPageFile page;
    page.file = QString::number(n) + u'.' + ext;
    page.ext = ext;
    page.entryName = comicEntryPath(entryName);
    // A page whose header gives no size is kept, with width and height unset.
    if (const std::optional<ComicImageSize> size = comicImageSizeOf(bytes)) {
        page.width = size->width;
        page.height = size->height;
    }
    return page;
}

// Works on the size the archive declares. An empty or oversized entry is left out of the choice
// and does not fail the whole comic.
bool isPageCandidate(const QString &name, qint64 size)
{
    return size >= 1 && size <= kComicMaxPageBytes && isComicPageEntry(name);
}

template <class T>
void sortNatural(QList<T> &list, const std::function<const QString &(const T &)> &nameOf)
{
    // compareNatural gives 0 only for identical names, and a stable sort keeps such duplicates in
    // archive order.
    std::stable_sort(list.begin(), list.end(),
                     [&](const T &a, const T &b) { return compareNatural(nameOf(a), nameOf(b)) < 0; });
}

// Any exception while parsing means no metadata, so a damaged ComicInfo.xml does not cost the
// reader the comic.
std::optional<ComicInfo> comicInfoOfBytes(const QByteArray &bytes)
{
    try {
        return parseComicInfo(QString::fromUtf8(bytes));
    } catch (...) {
        return std::nullopt;
    }
}

LocalComicResult parseZip(const QString &path, const QString &fallbackTitle, const std::optional<QString> &password,
                          const QString &pagesDir, const BookParseLimits &limits, const BookParseCancelled &cancelled)
{
    // The general ZIP limits give way to the comic ones, as a comic may be judged by other sizes
    // than a text book.
    BookParseLimits zipLimits = limits;
    zipLimits.maxZipEntryBytes = kComicMaxPageBytes;
    zipLimits.maxZipTotalBytes = limits.maxComicTotalBytes;
    zipLimits.maxZipRatio = limits.maxComicRatio;
    std::optional<ZipArchive> zip;
    try {
        zip.emplace(ZipArchive::fromFile(path, zipLimits));
    } catch (const ZipError &e) {
        throw ComicMalformedError(e.message);
    }
    if (password)
        zip->setPassword(password->toUtf8());
    const QList<ZipArchive::Entry> &entries = zip->entries();
    if (entries.isEmpty())
        throw ComicMalformedError(QStringLiteral("no entries"));

    // The candidates point into the entry list owned by zip, so that list must stay unchanged
    // until the last page has been read.
    QList<const ZipArchive::Entry *> candidates;
    for (const ZipArchive::Entry &e : entries)
        if (!e.isDirectory && isPageCandidate(e.name, e.size))
            candidates.append(&e);
    sortNatural<const ZipArchive::Entry *>(candidates, [](const ZipArchive::Entry *const &e) -> const QString & {
        return e->name;
    });
    if (candidates.size() > kComicMaxPages)
        throw ComicTooManyPagesError(candidates.size());
    // One encrypted page is enough to stop before anything is written. The flag tells whether a
    // password had been given.
    if (!password && std::any_of(candidates.begin(), candidates.end(), [](auto *e) { return e->encrypted; }))
        throw ComicEncryptedError(false);

    // Metadata: the shallowest ComicInfo.xml among the files that can be read (encrypted ones need a password).
    std::optional<ComicInfo> info;
    {
        QStringList names;
        for (const ZipArchive::Entry &e : entries)
            if (!e.isDirectory && (password || !e.encrypted))
                names.append(e.name);
        if (const std::optional<QString> name = shallowestComicInfo(names)) {
            const ZipArchive::Entry *e = zip->find(*name);
            if (e && e->size <= kComicMaxInfoBytes) {
                // A failure to read the metadata entry leaves info unset, and the pages are still
                // parsed.
                try {
                    if (const std::optional<QByteArray> bytes = zip->read(*e))
                        info = comicInfoOfBytes(*bytes);
                } catch (...) {
                }
            }
        }
    }

    // Created only after the checks above, so an archive they refuse leaves no new folder behind.
    if (!QDir().mkpath(pagesDir))
        throw BookFileError(("cannot create " + pagesDir).toStdString());
    PageBudget budget(limits, pagesDir);
    QList<ComicPageFile> pages;
    for (const ZipArchive::Entry *e : candidates) {
        throwIfParseCancelled(cancelled);
        std::optional<QByteArray> bytes;
        try {
            bytes = zip->read(*e);
        } catch (const ZipError &error) {
            // A wrong password passes the traditional scheme's one check byte once in 256 tries; what it decrypts
            // is noise that may inflate past the entry's size before any CRC can be compared.
            if (e->encrypted && error.kind == ZipError::Overrun)
                throw ComicEncryptedError(true);
            throw ComicMalformedError(error.message);
        }
        // Without a password, encrypted pages were refused above, so a failed read of one here is
        // taken as a wrong password; for a plain entry it means damage.
        if (!bytes) {
            if (e->encrypted)
                throw ComicEncryptedError(true);
            throw ComicMalformedError(e->name + QStringLiteral(": ") + zip->lastError());
        }
        if (bytes->isEmpty())
            continue;
        // Noise from a wrong password can come through the read without an error, so the bytes are
        // also compared with the CRC the archive stores for the entry.
        if (e->encrypted && quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes->constData()), uInt(bytes->size())))
                                != e->crc)
            throw ComicEncryptedError(true);
        // The bytes decide the format, not the name: a PNG called "1.jpg" is stored as a png, and
        // a file that is no known image is skipped.
        const std::optional<QString> ext = comicImageExtOf(*bytes);
        if (!ext)
            continue;
        budget.take(bytes->size());
        // Counts the pages kept so far, so a skipped candidate leaves no gap: if the third one is
        // no image, the fourth becomes page 2.
        const int n = int(pages.size());
        const QString file = QString::number(n) + u'.' + *ext;
        writePageFile(pagesDir + u'/' + file, *bytes);
        pages.append(pageFileOf(n, *ext, e->name, *bytes));
    }
    return comicResultOf(info, std::move(pages), fallbackTitle);
}

// The streamed branches (RAR, TAR): one walk writes every chosen page under a temporary "r<position>" name, then
// the pages are renamed into reading order. A RAR keys its pages by name (the later of two equal names wins); a
// TAR, read like a ZIP, keeps every entry.
LocalComicResult parseStreamed(UnrarExtractor::Kind kind, const QString &path, const QString &fallbackTitle,
                               const std::optional<QString> &password, const QString &pagesDir,
                               const BookParseLimits &limits, const BookParseCancelled &cancelled,
                               const QStringList &following = {})
{
    const bool rar = kind == UnrarExtractor::Kind::rar;
    const QList<ArchiveEntry> entries = UnrarExtractor::listFiles(path, password, kind, following);
    if (entries.isEmpty())
        throw ComicMalformedError(QStringLiteral("no entries"));
    // ordinal is the entry's place in the full listing, directories included. It has to match the
    // ordinal forEachFile hands over, which is how a TAR page finds its position.
    struct Candidate
    {
        int ordinal;
        const ArchiveEntry *entry;
    };
    QList<Candidate> candidates;
    for (int i = 0; i < entries.size(); ++i) {
        const ArchiveEntry &e = entries[i];
        if (!e.isDirectory && e.isRegular && isPageCandidate(e.name, e.size))
            candidates.append({i, &e});
    }
    sortNatural<Candidate>(candidates, [](const Candidate &c) -> const QString & { return c.entry->name; });
    if (candidates.size() > kComicMaxPages)
        throw ComicTooManyPagesError(candidates.size());
    if (!password
        && std::any_of(candidates.begin(), candidates.end(), [](const Candidate &c) { return c.entry->isEncrypted; }))
        throw ComicEncryptedError(false);

    QHash<QString, int> positionByName;
    QHash<int, int> positionByOrdinal;
    for (int p = 0; p < candidates.size(); ++p) {
        // insert replaces an earlier value. With "p1.jpg" twice, at positions 0 and 1, the name
        // ends up at 1: in a RAR both copies go to "r1", the later image overwriting the earlier,
        // and position 0 is never received.
        positionByName.insert(candidates[p].entry->name, p);
        positionByOrdinal.insert(candidates[p].ordinal, p);
    }
    // A RAR leaves files too large to read out of the choice; a TAR, like a ZIP, chooses first and then reads
    // the first entry of that name only when it is small enough, so an oversized top-level file means no metadata.
    QStringList infoNames;
    for (const ArchiveEntry &e : entries)
        if (!e.isDirectory && e.isRegular && (password || !e.isEncrypted) && (!rar || e.size <= kComicMaxInfoBytes))
            infoNames.append(e.name);
    std::optional<QString> infoName = shallowestComicInfo(infoNames);
    if (infoName && !rar) {
        const auto first = std::find_if(entries.cbegin(), entries.cend(), [&](const ArchiveEntry &e) {
            return !e.isDirectory && e.isRegular && e.name == *infoName;
        });
        if (first == entries.cend() || first->size > kComicMaxInfoBytes)
            infoName.reset();
    }

    if (!QDir().mkpath(pagesDir))
        throw BookFileError(("cannot create " + pagesDir).toStdString());
    PageBudget budget(limits, pagesDir);
    std::optional<ComicInfo> info;
    bool infoRead = false;
    struct Received
    {
        QString ext, entryName;
        std::optional<ComicImageSize> size;
    };
    QHash<int, Received> received;
    // Gives the entry's place in the sorted candidates, by name for a RAR and by ordinal for a
    // TAR, or nothing when it was not chosen.
    const auto positionOf = [&](const ArchiveEntry &e, int ordinal) -> std::optional<int> {
        if (rar) {
            auto it = positionByName.constFind(e.name);
            return it == positionByName.constEnd() ? std::nullopt : std::optional<int>(*it);
        }
        auto it = positionByOrdinal.constFind(ordinal);
        return it == positionByOrdinal.constEnd() ? std::nullopt : std::optional<int>(*it);
    };
    UnrarExtractor::forEachFile(
        path, kComicMaxPageBytes,
        [&](const ArchiveEntry &e) {
            // Asked once an entry comes up, which makes it the place to notice a cancelled parse
            // during the walk.
            throwIfParseCancelled(cancelled);
            // This choice goes by name alone, so a TAR can deliver an entry that shares a page's
            // name but was not itself a candidate; positionOf turns it away by its ordinal.
            return (infoName && e.name == *infoName) || positionByName.contains(e.name);
        },
        password,
        [&](const ArchiveEntry &e, int ordinal, QByteArray bytes) {
            if (infoName && e.name == *infoName && (rar || !infoRead)) {
                // A TAR takes the first entry of the name, as a ZIP does; a RAR the last.
                infoRead = true;
                info = comicInfoOfBytes(bytes);
            }
            const std::optional<int> position = positionOf(e, ordinal);
            if (!position)
                return;
            const std::optional<QString> ext = comicImageExtOf(bytes);
            if (!ext)
                return;
            budget.take(bytes.size());
            // Entries arrive in archive order, so the final number is not known yet. The temporary
            // name has no ending and cannot clash with a final one such as "0.jpg".
            writePageFile(pagesDir + QStringLiteral("/r") + QString::number(*position), bytes);
            received.insert(*position, {*ext, e.name, comicImageSizeOf(bytes)});
        },
        kind, following);

    QList<ComicPageFile> pages;
    QDir dir(pagesDir);
    // Walks the positions in reading order and closes the gaps: when only "r0" and "r2" were
    // written, they become pages 0 and 1.
    for (int p = 0; p < candidates.size(); ++p) {
        throwIfParseCancelled(cancelled);
        auto it = received.constFind(p);
        if (it == received.constEnd())
            continue;
        const int n = int(pages.size());
        ComicPageFile page;
        page.file = QString::number(n) + u'.' + it->ext;
        page.ext = it->ext;
        page.entryName = comicEntryPath(it->entryName);
        if (it->size) {
            page.width = it->size->width;
            page.height = it->size->height;
        }
        const QString from = QStringLiteral("r") + QString::number(p);
        // QDir::rename does not overwrite, so a file of that name left in the folder would make it
        // fail.
        dir.remove(page.file);
        if (!dir.rename(from, page.file))
            throw BookFileError(("cannot rename a page in " + pagesDir).toStdString());
        pages.append(page);
    }
    return comicResultOf(info, std::move(pages), fallbackTitle);
}

LocalComicResult parseRar(const QString &path, const QString &fallbackTitle, const std::optional<QString> &password,
                          const QString &pagesDir, const BookParseLimits &limits, const BookParseCancelled &cancelled,
                          const RarVolumeSet &volumes)
{
    try {
        return parseStreamed(UnrarExtractor::Kind::rar, path, fallbackTitle, password, pagesDir, limits, cancelled,
                             volumes.following);
    } catch (const UnrarException &e) {
        // The flag is true when a password was given and the archive still reports one missing.
        if (e.code == unrar::kMissingPassword)
            throw ComicEncryptedError(password.has_value());
        // Data that breaks off at the end of the input while a further volume is named means that
        // volume is absent. This has to come before the next test, which would report the same
        // failure as a wrong password whenever one was given.
        if (e.code == unrar::kBadData && e.inputEnded && !volumes.next.isEmpty())
            throw ComicMissingVolumeError(volumes.next);
        // A wrong password can show up merely as bad data, so with a password given both codes are
        // read that way; without one, bad data is a damaged archive.
        if (e.code == unrar::kBadPassword || (e.code == unrar::kBadData && password))
            throw ComicEncryptedError(true);
        throw ComicMalformedError(e.toString());
    }
}

LocalComicResult parseTar(const QString &path, const QString &fallbackTitle, const QString &pagesDir,
                          const BookParseLimits &limits, const BookParseCancelled &cancelled)
{
    try {
        // Passes no password, so one given to parseComicAtPath has no effect on a TAR.
        return parseStreamed(UnrarExtractor::Kind::tar, path, fallbackTitle, std::nullopt, pagesDir, limits, cancelled);
    } catch (const UnrarException &e) {
        throw ComicMalformedError(e.toString());
    }
}

}  // namespace

LocalComicResult parseComicAtPath(const QString &path, const QString &fallbackTitle,
                                  const std::optional<QString> &password, const QString &pagesDir,
                                  const BookParseLimits &limits, const BookParseCancelled &cancelled,
                                  const RarVolumeSet &volumes)
{
    // A ZIP leaves the switch for the call below it. The volume set matters to the RAR branch
    // alone.
    switch (sniffContainer(path)) {
    case Container::unknown: throw ComicMalformedError(QStringLiteral("not an archive"));
    case Container::sevenZip: throw ComicUnsupportedContainerError(QStringLiteral("7z"));
    case Container::rar: return parseRar(path, fallbackTitle, password, pagesDir, limits, cancelled, volumes);
    case Container::tar: return parseTar(path, fallbackTitle, pagesDir, limits, cancelled);
    case Container::zip: break;
    }
    return parseZip(path, fallbackTitle, password, pagesDir, limits, cancelled);
}

std::optional<ComicUnsupportedContainerError> comicContainerRefusal(const QString &path)
{
    // A file that cannot be opened gives no refusal here; parseComicAtPath throws that error
    // itself.
    try {
        if (sniffContainer(path) == Container::sevenZip)
            return ComicUnsupportedContainerError(QStringLiteral("7z"));
    } catch (const BookFileError &) {
    }
    return std::nullopt;
}

std::optional<QString> shallowestComicInfo(const QStringList &names)
{
    std::optional<QString> best;
    qsizetype bestDepth = 0;
    for (const QString &name : names) {
        if (name.mid(name.lastIndexOf(u'/') + 1).toLower() != QLatin1String("comicinfo.xml"))
            continue;
        // "." segments do not add depth, so "./ComicInfo.xml" counts as 1 and "x/ComicInfo.xml" as
        // 2.
        const qsizetype depth = comicEntryPath(name).count(u'/') + 1;
        // The strict comparison keeps the first of several at the same depth. The name is returned
        // as the archive spells it, so callers can find the entry again.
        if (!best || depth < bestDepth) {
            best = name;
            bestDepth = depth;
        }
    }
    return best;
}

// Makes a chapter of each folder run below the folders all pages share. "Book/Ch1/1.jpg" and
// "Book/Ch2/1.jpg" share "Book", which gives chapters "Ch1" at page 0 and "Ch2" at page 1. Pages
// must already be in reading order, since only neighbours are compared.
QList<ComicChapter> comicChaptersOf(const QList<ComicPageFile> &pages)
{
    if (pages.isEmpty())
        return {};
    const auto folderOf = [](const ComicPageFile &p) {
        QStringList segments = p.entryName.split(u'/');
        segments.removeLast();
        return segments;
    };
    const QStringList first = folderOf(pages.first());
    qsizetype common = first.size();
    for (const ComicPageFile &p : pages) {
        const QStringList folder = folderOf(p);
        qsizetype shared = 0;
        // common can only shrink from page to page, so it ends as the prefix shared by all of them
        // and stays within the bounds of first.
        while (shared < common && shared < folder.size() && folder[shared] == first[shared])
            ++shared;
        common = shared;
    }
    QList<ComicChapter> chapters;
    std::optional<QString> previous;
    for (int i = 0; i < pages.size(); ++i) {
        const QStringList relative = folderOf(pages[i]).mid(common);
        const QString key = relative.join(u'/');
        if (previous && key == *previous)
            continue;
        // Pages lying directly in the shared folder open no chapter of their own.
        if (!relative.isEmpty())
            chapters.append({relative.last(), i});
        previous = key;
    }
    // A single chapter divides nothing, so fewer than two are returned as none.
    return chapters.size() >= 2 ? chapters : QList<ComicChapter>{};
}

LocalComicResult comicResultOf(const std::optional<ComicInfo> &info, QList<ComicPageFile> pages,
                               const QString &fallbackTitle)
{
    if (pages.isEmpty())
        throw ComicEmptyError();
    LocalComicResult r;
    const std::optional<QString> display = info ? info->displayTitle() : std::nullopt;
    r.title = display.value_or(fallbackTitle);
    if (info) {
        r.author = info->writer;
        r.summary = info->summary;
        r.manga = info->manga;
    }
    // The index comes from the metadata unchecked, so one outside the kept pages falls through to
    // the search below.
    if (info && info->frontCover && *info->frontCover >= 0 && *info->frontCover < pages.size()) {
        r.coverIndex = *info->frontCover;
    } else {
        r.coverIndex = 0;
        for (int i = 0; i < std::min<qsizetype>(5, pages.size()); ++i) {
            const ComicPageFile &p = pages[i];
            // Takes the first of up to five pages that is not more than twice as wide as high; one
            // of unknown size passes. A 3000 by 1400 page is skipped (3000 > 2800), a 1400 by 2000
            // page taken. If all are too wide, page 0 stays the cover. The 64-bit product keeps a
            // large height from overflowing.
            if (!p.width || !p.height || qint64(*p.width) <= 2 * qint64(*p.height)) {
                r.coverIndex = i;
                break;
            }
        }
    }
    // Must run before the next line, which moves the pages away.
    r.chapters = comicChaptersOf(pages);
    r.pages = std::move(pages);
    return r;
}
