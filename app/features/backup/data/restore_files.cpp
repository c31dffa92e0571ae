#include "features/backup/data/restore_files.h"

#include "core/database/tables/generated/app_database_tables.h"
#include "core/logging/log.h"
#include "core/state/novel_key.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/chapter_storage.h"
#include "core/storage/custom_font.h"
#include "features/backup/data/backup_reader.h"
#include "features/backup/data/backup_restore_service.h"
#include "features/backup/data/restore_rows.h"
#include "features/backup/data/restore_journal.h"
#include "features/backup/domain/backup_error.h"
#include "features/backup/domain/backup_tables.h"
#include "features/books/data/audio/audio_info.h"
#include "features/books/data/audio/audiobook_probe.h"
#include "features/books/data/book_formats.h"
#include "features/books/domain/book_nav.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <vector>

namespace RestoreFiles {

namespace {

void logRestore(const QString &message)
{
    logLine(QStringLiteral("BackupRestore"), message);
}

bool isPresent(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

using RestoreRows::eachRow;
using RestoreRows::emptyText;

// One name below a folder: no separator, nothing a path could climb by.
bool isPlainName(const QString &name)
{
    return isSafeRelativePath(name) && !name.contains(QLatin1Char('/'));
}

// The reader settings' background value: "file:<name>" names a picture of the background folder.
std::optional<QString> backgroundFileOf(const QJsonValue &value)
{
    const QString text = value.toString();
    if (!text.startsWith(QStringLiteral("file:")) || !isPlainName(text.mid(5)))
        return std::nullopt;
    return text.mid(5);
}

// A set of entry names held as their digests, sorted once filled: a few bytes for each of tens of thousands of
// chapter texts.
class EntrySet
{
public:
    void add(const QString &name) { m_keys.push_back(BackupEntryKey::of(name.toUtf8())); }
    void seal() { std::sort(m_keys.begin(), m_keys.end()); }
    bool contains(const QString &name) const { return std::binary_search(m_keys.begin(), m_keys.end(), BackupEntryKey::of(name.toUtf8())); }

private:
    std::vector<BackupEntryKey> m_keys;
};

RestoreSkips &skipsOf(Outcome &outcome, RestoreFileKind kind)
{
    return outcome.skipped[size_t(kind)];
}

bool isFatal(const BackupException &error)
{
    return error.kind() == BackupErrorKind::diskFull || error.kind() == BackupErrorKind::cancelled
        || error.kind() == BackupErrorKind::notAnArchive;
}

// A one-file audiobook's sound on disk without a description beside it: described as the import describes it
// (its length and chapters as the sound holds them, each chapter titled as its section row is). A sound that
// cannot be read is left as it is, and logged.
void describeSound(const References::SoundToDescribe &sound, const QString &booksRoot, RestoreJournal &journal, const BackupCancelToken &token)
{
    const QString dir = booksRoot + QLatin1Char('/') + sound.bookKey;
    const QString audio = dir + QLatin1Char('/') + BookStorage::audioFileName(sound.format);
    const QString description = dir + QStringLiteral("/audio.json");
    const QFileInfo file(audio);
    if (!file.isFile() || file.isSymLink() || isPresent(description))
        return;
    AudiobookInfo info;
    try {
        info = probeAudiobook(audio, sound.format == u"mp3" ? AudioContainer::mp3 : AudioContainer::mp4, false,
                              [&token] { return token.isCancelled(); });
    } catch (const std::exception &error) {
        token.check();
        logRestore(QStringLiteral("no description made for %1: %2").arg(audio, QString::fromUtf8(error.what())));
        return;
    }
    token.check();
    QList<AudiobookChapter> chapters = info.chapters;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const QString title = sound.titles.value(i);
        if (!title.isEmpty())
            chapters[i].title = title;
    }
    const QString name = QStringLiteral("books/") + sound.bookKey + QStringLiteral("/audio.json");
    try {
        if (journal.writeBytes(name, booksRoot, description,
                               BookStorage::audioInfoBytes(singleFileAudioInfoJson(sound.format, info.totalMs, chapters))))
            logRestore(QStringLiteral("described %1 afresh from its sound").arg(audio));
    } catch (const BackupException &error) {
        if (error.kind() == BackupErrorKind::cancelled)
            throw;
        logRestore(QStringLiteral("no description made for %1: %2").arg(audio, error.toString()));
    }
}

} // namespace

void reportOnUi(const BackupProgressCallback &callback, const BackupProgress &progress)
{
    if (!callback)
        return;
    QObject *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        callback(progress);
        return;
    }
    QMetaObject::invokeMethod(app, [callback, progress] { callback(progress); }, Qt::QueuedConnection);
}

QString chapterKey(const QString &novelKey, qint64 idx)
{
    return novelKey + QChar(0) + QString::number(idx);
}

namespace {

// A path as a row stores it, below the books folder: relative, or absolute from another installation (what
// follows its last "/books/").
QString belowBooks(const QString &stored)
{
    const qsizetype marker = stored.lastIndexOf(QStringLiteral("/books/"));
    return marker >= 0 ? stored.mid(marker + 7) : stored;
}

// A picture directly in the book's folder that a row's path names ("<dir>/<name>") under a name of the shape
// the book store gives that picture, or nothing: a cover path never stands for the book's other files.
std::optional<QString> pictureInFolder(const std::optional<QString> &stored, const QString &dir, const QRegularExpression &shape)
{
    if (emptyText(stored) || stored->startsWith(QStringLiteral("http:")) || stored->startsWith(QStringLiteral("https:")))
        return std::nullopt;
    const QString rel = belowBooks(*stored);
    const QString name = rel.mid(dir.size() + 1);
    if (!rel.startsWith(dir + QLatin1Char('/')) || !isPlainName(name) || !shape.match(name).hasMatch())
        return std::nullopt;
    return rel;
}

// A picture line of a section's text: U+FFFC, then the picture's path below the books folder.
class PictureLines
{
public:
    explicit PictureLines(std::function<void(const QString &)> found) : m_found(std::move(found)) {}

    void feed(const char *data, qint64 size)
    {
        for (qint64 i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\n') {
                finishLine();
                continue;
            }
            // Only the start of a line is kept, and only while it may still be a picture's: a path is short.
            if (m_skipping)
                continue;
            m_line.append(c);
            if ((m_line.size() <= 3 && !kMarker.startsWith(m_line)) || m_line.size() > kLongestLine) {
                m_skipping = true;
                m_line.clear();
            }
        }
    }
    void finish() { finishLine(); }

private:
    static constexpr qsizetype kLongestLine = 4096;
    inline static const QByteArray kMarker = QByteArrayLiteral("\xEF\xBF\xBC"); // U+FFFC in UTF-8

    void finishLine()
    {
        if (!m_skipping && m_line.startsWith(kMarker)) {
            const QString path = QString::fromUtf8(m_line.mid(kMarker.size())).trimmed();
            if (!path.isEmpty())
                m_found(path);
        }
        m_line.clear();
        m_skipping = false;
    }

    std::function<void(const QString &)> m_found;
    QByteArray m_line;
    bool m_skipping = false;
};

// Whether a navigation document speaks only of this book's sections.
bool navWithin(const BookNav &nav, const QSet<qint64> &sections)
{
    for (const BookTocEntry &entry : nav.toc) {
        if (!sections.contains(entry.section))
            return false;
    }
    for (auto it = nav.links.constBegin(); it != nav.links.constEnd(); ++it) {
        if (!sections.contains(it.key()))
            return false;
        for (const BookLink &link : it.value()) {
            if (link.section && !sections.contains(*link.section))
                return false;
        }
    }
    return true;
}

// A restored book's folder as its rows make it, as paths below the books folder with the most each may take:
// its description (meta.json), its cover and custom cover when the row names them, and what its format keeps.
// A text has its sections, the pictures they show (added once the texts are read) and, for a format whose
// reader finds contents or links, its navigation; a comic its description of pages and the pages it lists;
// an audiobook its description of the sound and, as its rows tell, its one file or the part of each of its
// section rows. A format's own description (nav.json, comic.json, audio.json) comes only when it describes the
// book as its rows do; otherwise it goes to `mismatched`, with the pages or parts only it could name. Nothing
// else found in the folder is written.
void addBookFiles(BackupReader &reader, const UserBookLocal &book, const QSet<qint64> &sections, QHash<QString, qint64> &files,
                  QSet<QString> &mismatched, QList<References::SoundToDescribe> &sounds)
{
    // The text files live under the key made into a directory name; a comic's and an audiobook's own files
    // under the key as it is, which is a plain name for them.
    const QString dir = AppPaths::dirName(book.bookKey);
    const std::optional<QString> ownDir = isPlainName(book.bookKey) ? std::optional<QString>(book.bookKey) : std::nullopt;
    const auto add = [&](const QString &rel, qint64 limit) {
        if (isSafeRelativePath(rel) && !files.contains(rel))
            files.insert(rel, limit);
    };
    // The archive's description at `rel` when `agrees` finds that it describes the book as the rows do. One
    // too large to read is named at its limit (and left out as too large).
    const auto described = [&](const QString &rel, const std::function<bool(const QJsonObject &)> &agrees) -> std::optional<QJsonObject> {
        const QString entry = QStringLiteral("books/") + rel;
        if (!reader.hasEntry(entry) || !isSafeRelativePath(rel))
            return std::nullopt;
        if (reader.entrySize(entry) > RestoreLimits::kMaxBookDescriptionBytes) {
            add(rel, RestoreLimits::kMaxBookDescriptionBytes);
            return std::nullopt;
        }
        QString why;
        try {
            const std::optional<QJsonObject> doc = reader.readJsonObject(entry);
            if (doc && agrees(*doc)) {
                add(rel, RestoreLimits::kMaxBookDescriptionBytes);
                return doc;
            }
            why = QStringLiteral("it does not describe the book its rows make");
        } catch (const BackupException &error) {
            if (error.kind() == BackupErrorKind::cancelled)
                throw;
            why = error.toString();
        }
        logRestore(QStringLiteral("book file ") + entry + QStringLiteral(" skipped: ") + why);
        mismatched.insert(rel);
        return std::nullopt;
    };

    add(dir + QStringLiteral("/meta.json"), RestoreLimits::kMaxBookDescriptionBytes);
    // "cover.<type>" and "custom_cover_<time>.<type>", as the book store names them.
    static const QRegularExpression coverName(QStringLiteral("^cover\\.[A-Za-z0-9]{1,10}$"));
    static const QRegularExpression customCoverName(QStringLiteral("^custom_cover_\\d+\\.[A-Za-z0-9]{1,10}$"));
    for (const std::optional<QString> &cover : {pictureInFolder(book.coverUrl, dir, coverName), pictureInFolder(book.customCoverPath, dir, customCoverName)}) {
        if (cover)
            add(*cover, RestoreLimits::kMaxImageBytes);
    }
    // A format this program does not read keeps nothing it would know.
    const std::optional<BookFormat> format = bookFormatFromName(book.format);
    if (!format)
        return;
    const BookFormatSpec &spec = bookFormatSpec(*format);
    switch (spec.kind) {
    case BookFormatKind::text:
        for (const qint64 idx : sections)
            add(dir + QStringLiteral("/sections/") + QString::number(idx) + QStringLiteral(".txt"), RestoreLimits::kMaxBookFileBytes);
        if (spec.keepsNavigation) {
            described(dir + QStringLiteral("/nav.json"), [&](const QJsonObject &doc) {
                const std::optional<BookNav> nav = BookNav::fromJson(doc);
                return nav && navWithin(*nav, sections);
            });
        }
        break;
    case BookFormatKind::comic: {
        if (!ownDir)
            break;
        // The pages are "<key>/pages/<n>.<type>" in order, as many as the row counts.
        static const QRegularExpression pageName(QStringLiteral("^(\\d+)\\.[A-Za-z0-9]{1,8}$"));
        const QString prefix = *ownDir + QStringLiteral("/pages/");
        const std::optional<QJsonObject> comic = described(*ownDir + QStringLiteral("/comic.json"), [&](const QJsonObject &doc) {
            const QJsonValue pages = doc.value(QStringLiteral("pages"));
            if (!pages.isArray() || pages.toArray().size() != book.sectionCount)
                return false;
            qsizetype i = 0;
            for (const QJsonValue &value : pages.toArray()) {
                const QString page = value.toString();
                const QRegularExpressionMatch match = pageName.match(page.mid(prefix.size()));
                if (!page.startsWith(prefix) || !match.hasMatch() || match.captured(1) != QString::number(i++))
                    return false;
            }
            return true;
        });
        if (comic) {
            for (const QJsonValue &page : comic->value(QStringLiteral("pages")).toArray())
                add(page.toString(), RestoreLimits::kMaxBookFileBytes);
        }
        break;
    }
    case BookFormatKind::audio: {
        if (!ownDir)
            break;
        const QString description = *ownDir + QStringLiteral("/audio.json");
        if (!isAudioPartsBookRow(book.bookKey, book.format, book.sourceUrl)) {
            // One file, named by the format; its description names no parts.
            add(*ownDir + QLatin1Char('/') + BookStorage::audioFileName(book.format), RestoreLimits::kMaxBookFileBytes);
            const bool taken = described(description, [](const QJsonObject &doc) {
                return !doc.contains(QStringLiteral("parts")) && parseAudioInfo(doc).has_value();
            }).has_value();
            if (!taken)
                sounds.append({book.bookKey, book.format, {}});
            break;
        }
        // Parts, part i for section i ("parts/001.mp3" or ".m4a" for the first), as the description lists them:
        // exactly one for each part the row counts.
        std::optional<AudioInfo> info;
        const bool agrees = described(description, [&](const QJsonObject &doc) {
            info = parseAudioInfo(doc);
            if (!info || info->parts.size() != book.sectionCount)
                return false;
            for (qsizetype i = 0; i < info->parts.size(); ++i) {
                const QString &file = info->parts[i].file;
                if (file != audioPartFileName(int(i), QStringLiteral("mp3")) && file != audioPartFileName(int(i), QStringLiteral("m4a")))
                    return false;
            }
            return true;
        }).has_value();
        if (!agrees)
            break;
        for (const qint64 idx : sections) {
            if (idx >= 0 && idx < info->parts.size())
                add(*ownDir + QLatin1Char('/') + info->parts[idx].file, RestoreLimits::kMaxBookFileBytes);
        }
        break;
    }
    }
}

// The folders of these books, each as its rows make it, the pictures their texts show included: one walk
// over the books' names finds the folders that hold pictures at all, and only their texts are read for the
// pictures they show.
void addBooksFiles(BackupReader &reader, const QList<UserBookLocal> &books, const QHash<QString, QSet<qint64>> &sections,
                   QHash<QString, qint64> &files, QSet<QString> &mismatched, QList<References::SoundToDescribe> &sounds,
                   const BackupCancelToken *token)
{
    QSet<QString> withPictures;
    reader.forEachEntry({BackupFolder::books}, [&](BackupReader::Entry &entry) {
        const QStringList parts = entry.name().split(QLatin1Char('/'));
        if (parts.size() >= 4 && parts[2] == QStringLiteral("images"))
            withPictures.insert(parts[1]);
    }, token);
    QHash<QString, QString> texts; // a section text below the books folder → its book's folder
    for (const UserBookLocal &book : books) {
        const QSet<qint64> own = sections.value(book.bookKey);
        addBookFiles(reader, book, own, files, mismatched, sounds);
        const QString dir = AppPaths::dirName(book.bookKey);
        const std::optional<BookFormat> format = bookFormatFromName(book.format);
        if (format && bookFormatSpec(*format).kind == BookFormatKind::text && withPictures.contains(dir)) {
            for (const qint64 idx : own)
                texts.insert(dir + QStringLiteral("/sections/") + QString::number(idx) + QStringLiteral(".txt"), dir);
        }
    }
    if (texts.isEmpty())
        return;
    // A text's pictures are the ones its lines show, each a file of its own book's "images" folder.
    reader.forEachEntry({BackupFolder::books}, [&](BackupReader::Entry &entry) {
        const auto text = texts.constFind(entry.name().mid(6));
        if (text == texts.constEnd() || entry.size() > RestoreLimits::kMaxBookFileBytes)
            return;
        const QString pictures = *text + QStringLiteral("/images/");
        PictureLines lines([&](const QString &path) {
            if (path.startsWith(pictures) && isPlainName(path.mid(pictures.size())) && !files.contains(path))
                files.insert(path, RestoreLimits::kMaxBookPictureBytes);
        });
        entry.read([&](const char *data, qint64 size) { lines.feed(data, size); });
        lines.finish();
    }, token);
}

} // namespace

References references(BackupReader &reader, bool restorePrefs, const SettingsInUse &local, const BackupCancelToken *token)
{
    References refs;
    eachRow<NovelLocal>(reader, QStringLiteral("novels"), [&](const NovelLocal &b) {
        refs.novels.insert(b.novelKey);
        // A device-local novel never comes back, nor what it names.
        if (b.novelKey.startsWith(QStringLiteral("local:")))
            return;
        if (!emptyText(b.customCoverPath))
            refs.covers.insert(*b.customCoverPath);
    });
    eachRow<NovelCastMemberLocal>(reader, QStringLiteral("novel_cast_members"), [&](const NovelCastMemberLocal &b) {
        if (!emptyText(b.portraitPath))
            refs.portraits.insert(*b.portraitPath);
    });
    QList<UserBookLocal> books;
    eachRow<UserBookLocal>(reader, QStringLiteral("user_books"), [&](const UserBookLocal &b) {
        if (!b.bookKey.isEmpty())
            books << b;
    });
    if (!books.isEmpty()) {
        // An audiobook's sections are kept with their titles, which a description made afresh takes.
        QSet<QString> audiobooks;
        for (const UserBookLocal &book : std::as_const(books)) {
            if (bookFormatIsAudioName(book.format))
                audiobooks.insert(book.bookKey);
        }
        QHash<QString, QSet<qint64>> sections;
        QHash<QString, QHash<qint64, QString>> titles;
        eachRow<BookSectionLocal>(reader, QStringLiteral("book_sections"), [&](const BookSectionLocal &b) {
            sections[b.bookKey].insert(b.sectionIdx);
            if (audiobooks.contains(b.bookKey))
                titles[b.bookKey].insert(b.sectionIdx, b.title);
        });
        addBooksFiles(reader, books, sections, refs.bookFiles, refs.mismatchedBookFiles, refs.soundsToDescribe, token);
        for (References::SoundToDescribe &sound : refs.soundsToDescribe)
            sound.titles = titles.value(sound.bookKey);
    }

    SettingsInUse settings = local;
    if (restorePrefs) {
        if (const std::optional<QJsonObject> prefs = reader.readJsonObject(BackupEntry::readerPrefs)) {
            const QJsonValue font = prefs->value(QStringLiteral("fontFamily"));
            const QJsonValue bg = prefs->value(QStringLiteral("bgImage"));
            if (font.isString())
                settings.fontFamily = font.toString();
            if (bg.isString())
                settings.bgImage = bg.toString();
        }
    }
    if (const std::optional<QString> name = backgroundFileOf(settings.bgImage))
        refs.backgrounds.insert(*name);

    // A font family is its description ("<id>/meta.json") and the faces it lists; the family in use comes back
    // whole or not at all, each face no larger than the description says (nor than any font the import takes),
    // all of it no more than fonts may take together.
    const QString familyInUse = settings.fontFamily.startsWith(QStringLiteral("lf:")) ? settings.fontFamily.mid(3) : QString();
    if (!isPlainName(familyInUse))
        return refs;
    const QString metaRel = familyInUse + QStringLiteral("/meta.json");
    const QString metaEntry = QStringLiteral("fonts/") + metaRel;
    if (!reader.hasEntry(metaEntry))
        return refs;
    if (reader.entrySize(metaEntry) > RestoreLimits::kMaxMetaBytes) {
        refs.brokenFonts.insert(metaRel, RestoreLimits::kMaxMetaBytes);
        return refs;
    }
    CustomFont font;
    try {
        const std::optional<QJsonObject> doc = reader.readJsonObject(metaEntry);
        font = CustomFont::fromJson(doc.value_or(QJsonObject()));
    } catch (const std::invalid_argument &error) {
        logRestore(QStringLiteral("font ") + metaEntry + QStringLiteral(" skipped: ") + QString::fromUtf8(error.what()));
        return refs;
    } catch (const BackupException &error) {
        if (error.kind() == BackupErrorKind::cancelled)
            throw;
        logRestore(QStringLiteral("font ") + metaEntry + QStringLiteral(" skipped: ") + error.toString());
        return refs;
    }
    if (font.id != familyInUse || font.faces.isEmpty())
        return refs;
    QHash<QString, qint64> files{{metaRel, RestoreLimits::kMaxMetaBytes}};
    bool whole = true;
    // The most the family could write, each face at its own limit.
    qint64 total = reader.entrySize(metaEntry);
    for (const CustomFontFace &face : std::as_const(font.faces)) {
        if (!isPlainName(face.file)) {
            whole = false;
            continue;
        }
        const QString faceRel = familyInUse + QLatin1Char('/') + face.file;
        const qint64 limit = face.bytes > 0 ? std::min(face.bytes, RestoreLimits::kMaxFontBytes) : RestoreLimits::kMaxFontBytes;
        files.insert(faceRel, limit);
        const QString faceEntry = QStringLiteral("fonts/") + faceRel;
        total += limit;
        if (!reader.hasEntry(faceEntry) || reader.entrySize(faceEntry) > limit)
            whole = false;
    }
    if (total > RestoreLimits::kMaxFontTotalBytes) {
        // Each file of it is left out as too large (a limit below any size).
        for (auto it = files.begin(); it != files.end(); ++it)
            it.value() = -1;
        whole = false;
    }
    (whole ? refs.fonts : refs.brokenFonts).insert(files);
    return refs;
}

QHash<QString, qint64> bookFolderFiles(BackupReader &reader, const UserBookLocal &book, const QSet<qint64> &sections,
                                      const BackupCancelToken *token)
{
    QHash<QString, qint64> files;
    QSet<QString> mismatched;
    QList<References::SoundToDescribe> sounds;
    if (!book.bookKey.isEmpty())
        addBooksFiles(reader, {book}, {{book.bookKey, sections}}, files, mismatched, sounds, token);
    return files;
}

struct Plan::Data
{
    EntrySet write;    // chapter texts to write
    EntrySet keep;     // chapter texts a row names whose local text stays
    EntrySet metas;    // meta files to write
    qint64 chapterTotal = 0;
    qint64 bookTotal = 0;
};

Plan::Plan(BackupReader &reader, const References &refs, const Request &request)
    : d(std::make_unique<Data>()), m_refs(refs), m_request(request)
{
    const BackupRoots &roots = request.roots;
    // A chapter's novel must be one that the restore brings or the library keeps (a replace keeps the device-local
    // novels, which never come back from an archive).
    QSet<QString> novelsKept = refs.novels;
    // What is on disk once the run has begun: a replace moves the texts of every other novel here aside first.
    QSet<QString> cleared;
    for (const QString &key : request.existingNovels) {
        if (request.mode == BackupRestoreMode::merge || isLocalNovel(key))
            novelsKept.insert(key);
        else
            cleared.insert(key);
    }
    QSet<QString> novelsWithTexts;
    const auto presentInRun = [&](const QString &key, const QString &path) { return !cleared.contains(key) && isPresent(path); };
    if (!roots.chapters.isEmpty()) {
        reader.readNdjson(backupTableSpec(QStringLiteral("chapters")).entryName, [&](const QJsonObject &row) {
            request.token.check();
            const QJsonValue keyValue = row.value(QStringLiteral("novelKey"));
            const QJsonValue idxValue = row.value(QStringLiteral("idx"));
            if (!keyValue.isString() || !idxValue.isDouble())
                return;
            const QString key = keyValue.toString();
            const qint64 idx = idxValue.toInteger();
            const QString entry = BackupEntry::chapterText(key, idx);
            if (!reader.hasEntry(entry) || !novelsKept.contains(key))
                return;
            const QString rel = AppPaths::dirName(key) + QLatin1Char('/') + QString::number(idx) + QStringLiteral(".txt");
            // A merge keeps a text already downloaded here, and a device-local novel's texts are only filled in
            // where they are missing (its rows never come back).
            if (request.keepChapters.contains(chapterKey(key, idx)) || !isSafeRelativePath(rel)
                || (key.startsWith(QStringLiteral("local:")) && presentInRun(key, roots.chapters + QLatin1Char('/') + rel))) {
                d->keep.add(entry);
                return;
            }
            d->write.add(entry);
            ++d->chapterTotal;
            novelsWithTexts.insert(key);
            const qint64 size = reader.entrySize(entry);
            if (size <= RestoreLimits::kMaxChapterBytes)
                m_needed += size;
        }, &request.token);
        for (const QString &key : std::as_const(novelsWithTexts)) {
            const QString meta = BackupEntry::chapterMeta(key);
            const qint64 size = reader.entrySize(meta);
            if (reader.hasEntry(meta) && size <= RestoreLimits::kMaxMetaBytes
                && !presentInRun(key, roots.chapters + QLatin1Char('/') + AppPaths::dirName(key) + QStringLiteral("/meta.json"))) {
                d->metas.add(meta);
                m_needed += size;
            }
        }
    }
    d->write.seal();
    d->keep.seal();
    d->metas.seal();
    if (!roots.books.isEmpty()) {
        for (auto it = refs.bookFiles.constBegin(); it != refs.bookFiles.constEnd(); ++it) {
            const QString entry = QStringLiteral("books/") + it.key();
            if (!reader.hasEntry(entry))
                continue;
            ++d->bookTotal;
            if (reader.entrySize(entry) <= it.value())
                m_needed += reader.entrySize(entry);
        }
    }
    const auto named = [&](const QString &prefix, const QString &root, const QSet<QString> &paths, qint64 limit) {
        if (root.isEmpty())
            return;
        for (const QString &path : paths) {
            const qint64 size = reader.entrySize(prefix + path);
            if (size <= limit)
                m_needed += size;
        }
    };
    named(QStringLiteral("covers/"), roots.covers, refs.covers, RestoreLimits::kMaxImageBytes);
    named(QStringLiteral("portraits/"), roots.portraits, refs.portraits, RestoreLimits::kMaxImageBytes);
    named(QStringLiteral("backgrounds/"), roots.backgrounds, refs.backgrounds, RestoreLimits::kMaxImageBytes);
    if (!roots.fonts.isEmpty()) {
        for (auto it = refs.fonts.constBegin(); it != refs.fonts.constEnd(); ++it)
            m_needed += reader.entrySize(QStringLiteral("fonts/") + it.key());
    }
}

Plan::~Plan() = default;

Outcome Plan::run(BackupReader &reader, RestoreJournal &journal)
{
    Outcome outcome;
    const BackupRoots &roots = m_request.roots;
    const BackupCancelToken &token = m_request.token;
    token.check();
    if (m_request.mode == BackupRestoreMode::replace && !roots.chapters.isEmpty()) {
        for (const QString &key : m_request.existingNovels) {
            if (isLocalNovel(key))
                continue;
            journal.moveAside(roots.chapters + QLatin1Char('/') + AppPaths::dirName(key));
            journal.moveAside(roots.chapters + QLatin1Char('/') + ChapterStorage::aiDirName(key));
        }
    }
    if (roots.books.isEmpty())
        logRestore(QStringLiteral("book storage not ready; skipping book files"));

    qint64 chaptersDone = 0;
    qint64 booksDone = 0;
    QSet<QString> soundsWritten; // below the books folder
    // What each kind has written so far, against what the kind may take together.
    std::array<qint64, kRestoreFileKinds> spent{};
    static constexpr std::array<qint64, kRestoreFileKinds> kTotals{RestoreLimits::kMaxChapterTotalBytes, RestoreLimits::kMaxBookFileTotalBytes,
                                                                   RestoreLimits::kMaxImageTotalBytes, RestoreLimits::kMaxFontTotalBytes};
    // Writes one entry; false when something already there is kept. Failures other than the fatal ones are
    // logged and counted for the entry's kind.
    const auto write = [&](BackupReader::Entry &entry, const QString &root, const QString &target, RestoreFileKind kind,
                           RestoreJournal::Existing existing = RestoreJournal::Existing::keep) {
        try {
            return journal.writeEntry(entry, root, target, existing);
        } catch (const BackupException &error) {
            // A full disk ends the restore while chapters and books are written; a picture or a font that
            // does not fit is left out like any other that cannot be written.
            const bool pictureOrFont = kind == RestoreFileKind::picture || kind == RestoreFileKind::font;
            if (isFatal(error) && !(pictureOrFont && error.kind() == BackupErrorKind::diskFull))
                throw;
            // Chapter texts: "skipped <entry>: <error>"; book files have their own line, pictures and fonts share
            // the image line.
            if (kind == RestoreFileKind::chapter)
                logRestore(QStringLiteral("skipped ") + entry.name() + QStringLiteral(": ") + error.toString());
            else
                logRestore((kind == RestoreFileKind::bookFile ? QStringLiteral("book file ") : QStringLiteral("image ")) + entry.name()
                           + QStringLiteral(" skipped: ") + error.toString());
            ++skipsOf(outcome, kind).notCopied;
            if (kind == RestoreFileKind::chapter || kind == RestoreFileKind::bookFile)
                ++outcome.skippedFiles;
            return false;
        }
    };
    // Over the file's own limit, or over what its kind may still take: left out (and nothing else of the kind
    // is held back by it).
    const auto tooLarge = [&](BackupReader::Entry &entry, qint64 limit, RestoreFileKind kind) {
        qint64 &used = spent[size_t(kind)];
        const qint64 total = kTotals[size_t(kind)];
        if (entry.size() <= limit && entry.size() <= total - used) {
            used += entry.size();
            return false;
        }
        if (limit < 0)
            logRestore(QStringLiteral("skipped %1: its font family could take more than the %2 bytes fonts may take together")
                           .arg(entry.name(), QString::number(RestoreLimits::kMaxFontTotalBytes)));
        else if (entry.size() > limit)
            logRestore(QStringLiteral("skipped %1: %2 bytes, over the limit of %3").arg(entry.name(), QString::number(entry.size()), QString::number(limit)));
        else
            logRestore(QStringLiteral("skipped %1: %2 bytes, over the %3 bytes this kind of file may take together")
                           .arg(entry.name(), QString::number(entry.size()), QString::number(total)));
        ++skipsOf(outcome, kind).tooLarge;
        return true;
    };

    // Links, pipes, devices and other entries that are not files are never written, not even as the text they
    // hold, whatever a row names: their type is looked at before their name.
    for (const QString &name : reader.irregularEntries()) {
        const BackupFolder folder = BackupReader::folderOf(name.toUtf8());
        RestoreFileKind kind;
        switch (folder) {
        case BackupFolder::chapters: kind = RestoreFileKind::chapter; break;
        case BackupFolder::books: kind = RestoreFileKind::bookFile; break;
        case BackupFolder::covers: case BackupFolder::portraits: case BackupFolder::backgrounds: kind = RestoreFileKind::picture; break;
        case BackupFolder::fonts: kind = RestoreFileKind::font; break;
        default: continue;
        }
        logRestore((kind == RestoreFileKind::chapter ? QStringLiteral("skipped ") + name + QStringLiteral(": ")
                    : (kind == RestoreFileKind::bookFile ? QStringLiteral("book file ") : QStringLiteral("image ")) + name + QStringLiteral(" skipped: "))
                   + QStringLiteral("not a regular file"));
        ++skipsOf(outcome, kind).notAFile;
    }

    reader.forEachEntry({BackupFolder::chapters, BackupFolder::books, BackupFolder::covers, BackupFolder::portraits,
                         BackupFolder::backgrounds, BackupFolder::fonts},
                        [&](BackupReader::Entry &entry) {
        token.check();
        const QString &name = entry.name();
        const BackupFolder folder = BackupReader::folderOf(name.toUtf8());
        if (folder == BackupFolder::chapters) {
            if (roots.chapters.isEmpty())
                return;
            if (d->write.contains(name)) {
                // "chapters/<key>/<idx>.txt", the key as stored (it may hold anything but its last part).
                const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
                const QString key = name.mid(9, slash - 9);
                const QString file = name.mid(slash + 1);
                const QString target = roots.chapters + QLatin1Char('/') + AppPaths::dirName(key) + QLatin1Char('/') + file;
                if (!tooLarge(entry, RestoreLimits::kMaxChapterBytes, RestoreFileKind::chapter)
                    && write(entry, roots.chapters, target, RestoreFileKind::chapter, RestoreJournal::Existing::moveAside))
                    ++outcome.chapterFiles;
                ++chaptersDone;
                if (chaptersDone % 25 == 0 || chaptersDone == d->chapterTotal)
                    reportOnUi(m_request.report, BackupProgress{BackupStage::copyingFiles, chaptersDone, d->chapterTotal, key});
            } else if (d->metas.contains(name)) {
                const QString key = name.mid(9, name.size() - 9 - 10);
                const QString target = roots.chapters + QLatin1Char('/') + AppPaths::dirName(key) + QStringLiteral("/meta.json");
                try {
                    journal.writeEntry(entry, roots.chapters, target);
                } catch (const BackupException &error) {
                    if (error.kind() == BackupErrorKind::cancelled || error.kind() == BackupErrorKind::notAnArchive)
                        throw;
                    logRestore(QStringLiteral("meta for ") + key + QStringLiteral(" skipped: ") + error.toString());
                }
            } else if (!d->keep.contains(name) && !name.endsWith(QStringLiteral("/meta.json"))) {
                ++skipsOf(outcome, RestoreFileKind::chapter).unused;
            }
            return;
        }
        if (folder == BackupFolder::books) {
            const QString rel = name.mid(6);
            if (roots.books.isEmpty() || !isSafeRelativePath(rel))
                return;
            const auto named = m_refs.bookFiles.constFind(rel);
            if (named == m_refs.bookFiles.constEnd()) {
                RestoreSkips &skips = skipsOf(outcome, RestoreFileKind::bookFile);
                ++(m_refs.mismatchedBookFiles.contains(rel) ? skips.mismatched : skips.unused);
                return;
            }
            const QString target = roots.books + QLatin1Char('/') + rel;
            if (!isPresent(target) && !tooLarge(entry, *named, RestoreFileKind::bookFile)
                && write(entry, roots.books, target, RestoreFileKind::bookFile) && rel.section(QLatin1Char('/'), 1).startsWith(QStringLiteral("audio.")))
                soundsWritten.insert(rel);
            ++booksDone;
            if (booksDone % 25 == 0 || booksDone == d->bookTotal)
                reportOnUi(m_request.report, BackupProgress{BackupStage::copyingFiles, booksDone, d->bookTotal, {}});
            return;
        }
        if (folder == BackupFolder::fonts) {
            const QString rel = name.mid(6);
            if (roots.fonts.isEmpty() || !isSafeRelativePath(rel))
                return;
            const auto named = m_refs.fonts.constFind(rel);
            if (named == m_refs.fonts.constEnd()) {
                const auto broken = m_refs.brokenFonts.constFind(rel);
                if (broken == m_refs.brokenFonts.constEnd() || !tooLarge(entry, *broken, RestoreFileKind::font))
                    ++skipsOf(outcome, RestoreFileKind::font).unused;
                return;
            }
            const QString target = roots.fonts + QLatin1Char('/') + rel;
            if (!isPresent(target) && !tooLarge(entry, *named, RestoreFileKind::font))
                write(entry, roots.fonts, target, RestoreFileKind::font);
            return;
        }
        // Covers, portraits and backgrounds: the pictures rows name.
        const QString prefix = name.section(QLatin1Char('/'), 0, 0) + QLatin1Char('/');
        const QString rel = name.mid(prefix.size());
        const QString &root = folder == BackupFolder::covers ? roots.covers : folder == BackupFolder::portraits ? roots.portraits : roots.backgrounds;
        const QSet<QString> &paths = folder == BackupFolder::covers ? m_refs.covers : folder == BackupFolder::portraits ? m_refs.portraits : m_refs.backgrounds;
        if (root.isEmpty() || !isSafeRelativePath(rel))
            return;
        if (!paths.contains(rel)) {
            ++skipsOf(outcome, RestoreFileKind::picture).unused;
            return;
        }
        const QString target = root + QLatin1Char('/') + rel;
        if (!isPresent(target) && !tooLarge(entry, RestoreLimits::kMaxImageBytes, RestoreFileKind::picture))
            write(entry, root, target, RestoreFileKind::picture);
    }, &token);
    // Only a sound this run brought: a book already here keeps its folder as it is.
    for (const References::SoundToDescribe &sound : m_refs.soundsToDescribe) {
        if (soundsWritten.contains(sound.bookKey + QLatin1Char('/') + BookStorage::audioFileName(sound.format)))
            describeSound(sound, roots.books, journal, token);
    }
    return outcome;
}

} // namespace RestoreFiles
