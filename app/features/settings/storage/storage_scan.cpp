#include "features/settings/storage/storage_scan.h"
#include "l10n/l10n_format.h"

#include "core/storage/app_paths.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/dir_listing.h"
#include "core/storage/speech_clips.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <optional>

namespace {

const QRegularExpression &aiSideFile()
{
    static const QRegularExpression re(QStringLiteral("^(\\d+)\\.ai\\.(.+)\\.txt$"));
    return re;
}

struct Totals {
    qint64 bytes = 0;
    int count = 0;
    // A size below zero is a file that could not be read: it counts for nothing.
    void add(qint64 size)
    {
        if (size < 0)
            return;
        bytes += size;
        count += 1;
    }
};

// A row of its own for a kind of loose files, only when they take any room.
void appendLoose(QList<StorageItem> &items, StorageItem::Kind kind, const QString &title, const Totals &totals)
{
    if (totals.bytes == 0)
        return;
    StorageItem item;
    item.kind = kind;
    item.title = title;
    item.bytes = totals.bytes;
    item.count = totals.count;
    items << item;
}

// Calls visit(path, name, size) for every regular file below `dir`, links neither followed nor counted. A folder
// on the way that cannot be listed fails the walk (listDirEntries).
template <class Visit>
void walkFiles(const QString &dir, Visit visit)
{
    listDirEntries(dir, [&](const DirEntry &entry) {
        if (entry.type == DirEntry::Type::dir)
            walkFiles(dir + QLatin1Char('/') + QFile::decodeName(entry.name), visit);
        else if (entry.type == DirEntry::Type::file)
            visit(dir, entry.name, entry.size);
    });
}

// Calls visit(name, size) for every regular file directly in `dir` (no links), each sized relative to the open
// folder as du(1) does: no path is resolved again for each file, and no file information object is made for it.
template <class Visit>
void forEachFileIn(const QString &dir, Visit visit)
{
    listDirEntries(dir, [&](const DirEntry &entry) {
        if (entry.type == DirEntry::Type::file)
            visit(entry.name, entry.size);
    });
}

// "<n>.ai.<kind>.txt" (an AI side file beside the chapters): its kind, or nothing for any other name. Plain ASCII
// names without a line break are read in place; others go through the pattern (its digits are any script's).
std::optional<QString> aiSideKind(const char *name)
{
    const char *p = name;
    bool ascii = true;
    for (const char *c = name; *c; ++c)
        ascii = ascii && static_cast<unsigned char>(*c) < 0x80 && *c != '\n';
    if (!ascii) {
        const QRegularExpressionMatch side = aiSideFile().match(QFile::decodeName(name));
        return side.hasMatch() ? std::optional<QString>(side.captured(2)) : std::nullopt;
    }
    while (*p >= '0' && *p <= '9')
        ++p;
    if (p == name || std::strncmp(p, ".ai.", 4) != 0)
        return std::nullopt;
    p += 4;
    const size_t rest = std::strlen(p);
    if (rest < 5 || std::strcmp(p + rest - 4, ".txt") != 0)
        return std::nullopt;
    return QString::fromLatin1(p, qsizetype(rest - 4));
}

bool endsWithTxt(const char *name)
{
    const size_t n = std::strlen(name);
    return n >= 4 && std::strcmp(name + n - 4, ".txt") == 0;
}

bool isRealDir(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

QMap<QString, StorageAiTotals> aiTotals(const QString &chaptersRoot, const QString &familyKey)
{
    return ChapterStorage::scanAiFilesIn(chaptersRoot, familyKey);
}

qint64 sumAi(const QMap<QString, StorageAiTotals> &ai)
{
    qint64 sum = 0;
    for (const StorageAiTotals &t : ai)
        sum += t.bytes;
    return sum;
}

} // namespace

qint64 StorageItem::aiBytes() const
{
    return sumAi(aiByLang);
}

QString formatStorageBytes(qint64 bytes)
{
    if (bytes < 1024)
        return l10nDataSize(QString::number(bytes), L10nDataUnit::bytes);
    if (bytes < 1048576)
        return l10nDataSize(QString::number(double(bytes) / 1024.0, 'f', 1), L10nDataUnit::kilobytes);
    return l10nDataSize(QString::number(double(bytes) / 1048576.0, 'f', 1), L10nDataUnit::megabytes);
}

QString storageFamilyKey(const StorageItem &item)
{
    switch (item.kind) {
    case StorageItem::Kind::novel: return item.key;
    case StorageItem::Kind::book: return QStringLiteral("book:") + item.key;
    default: return {};
    }
}

bool isKeptLocalNovel(const QString &novelKey)
{
    return novelKey.startsWith(QLatin1String("local:")) && novelKey != QLatin1String("local:welcome");
}

QStringList storageTempTargets(const QString &tempDir, const QString &supportDir, const QString &booksRoot)
{
    // Speech clips of runs that ended; a running program's own are still being played.
    QStringList files = leftoverSpeechClips(speechClipRoot(tempDir));
    const QString downloads = supportDir + QStringLiteral("/tts_downloads");
    if (isRealDir(downloads))
        walkFiles(downloads, [&](const QString &folder, const char *name, qint64) {
            files << folder + QLatin1Char('/') + QFile::decodeName(name);
        });
    if (isRealDir(booksRoot)) {
        QStringList leftovers;
        forEachFileIn(booksRoot, [&](const char *raw, qint64) {
            const QString name = QFile::decodeName(raw);
            if (name.startsWith(QLatin1String(".tmp-import-")) && name.endsWith(QLatin1String(".epub")))
                leftovers << booksRoot + QLatin1Char('/') + name;
        });
        leftovers.sort();
        files << leftovers;
    }
    const QFileInfo recap(tempDir + QStringLiteral("/velmora_reading_recap.png"));
    if (recap.isFile() && !recap.isSymLink())
        files << recap.filePath();
    return files;
}

qint64 storageTreeBytes(const QString &dir)
{
    if (!isRealDir(dir))
        return 0;
    qint64 bytes = 0;
    walkFiles(dir, [&](const QString &, const char *, qint64 size) { bytes += std::max<qint64>(0, size); });
    return bytes;
}

QList<StorageItem> scanStorage(const StorageScanInput &input)
{
    QList<StorageItem> items;
    for (const StorageNovelRow &row : input.novels) {
        if (row.key.isEmpty())
            continue;
        Totals chapters;
        const QString folder = AppPaths::dirName(row.key);
        const QString dir = input.chaptersRoot + QLatin1Char('/') + folder;
        // The AI side files live in the chapters' folder whenever the two names agree (every key whose only
        // reserved character is ":"): one listing then counts both, instead of reading the folder again.
        const bool realDir = isRealDir(dir);
        const bool aiBeside = realDir && ChapterStorage::aiDirName(row.key) == folder;
        QMap<QString, StorageAiTotals> ai;
        if (realDir) {
            forEachFileIn(dir, [&](const char *name, qint64 size) {
                if (!endsWithTxt(name))
                    return;
                const std::optional<QString> side = aiSideKind(name);
                if (!side) {
                    chapters.add(size);
                } else if (aiBeside) {
                    StorageAiTotals &kind = ai[*side];
                    kind.bytes += size;
                    kind.chapters += 1;
                }
            });
        }
        StorageItem item;
        item.aiByLang = aiBeside ? ai : aiTotals(input.chaptersRoot, row.key);
        item.bytes = chapters.bytes + item.aiBytes();
        if (item.bytes < 1)
            continue;
        item.kind = StorageItem::Kind::novel;
        item.count = chapters.count;
        item.title = row.title;
        item.key = row.key;
        item.coverUrl = row.coverUrl;
        item.cdnCoverUrl = row.cdnCoverUrl;
        items << item;
    }
    for (const StorageBookRow &row : input.books) {
        if (row.key.isEmpty())
            continue;
        Totals files;
        const QString dir = input.booksRoot + QLatin1Char('/') + AppPaths::dirName(row.key);
        if (isRealDir(dir)) {
            walkFiles(dir, [&](const QString &, const char *name, qint64 size) {
                if (size < 0)
                    return;
                files.bytes += size;
                if (endsWithTxt(name))
                    files.count += 1;
            });
        }
        StorageItem item;
        item.aiByLang = aiTotals(input.chaptersRoot, QStringLiteral("book:") + row.key);
        item.bytes = files.bytes + item.aiBytes();
        if (item.bytes < 1)
            continue;
        item.kind = StorageItem::Kind::book;
        item.count = files.count;
        item.title = row.customTitle.trimmed().isEmpty() ? row.title : row.customTitle.trimmed();
        item.key = row.key;
        item.format = row.format;
        item.source = row.source;
        item.coverUrl = row.coverUrl;
        item.customCoverPath = row.customCoverPath;
        items << item;
    }
    if (!input.imageCacheDir.isEmpty() && isRealDir(input.imageCacheDir)) {
        Totals images;
        walkFiles(input.imageCacheDir, [&](const QString &, const char *, qint64 size) { images.add(size); });
        appendLoose(items, StorageItem::Kind::imageCache, QStringLiteral("Image cache"), images);
    }
    Totals temp;
    for (const QString &path : storageTempTargets(input.tempDir, input.supportDir, input.booksRoot))
        temp.add(QFileInfo(path).size());
    appendLoose(items, StorageItem::Kind::tempFiles, QStringLiteral("Temporary files"), temp);
    std::sort(items.begin(), items.end(), [](const StorageItem &a, const StorageItem &b) { return a.bytes > b.bytes; });
    return items;
}
