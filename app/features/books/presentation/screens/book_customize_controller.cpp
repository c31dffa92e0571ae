/*
 * Holds the editable copy of a book's title, author, synopsis, tags and cover, and writes it back
 * on save(). load() fills the fields from the book's row and sets m_loaded, without which save()
 * does nothing. A new cover comes from a picked file or a web address and waits in m_picked or
 * m_fetched, never both, while m_resetCover marks a pending removal. File reading, fetching and
 * saving run as coroutines that hold the controller through a QPointer, so it may be destroyed
 * while they wait.
 */
#include "features/books/presentation/screens/book_customize_controller.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/user_books_table.h"
#include "core/logging/log.h"
#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/desktop/file_dialogs.h"
#include "features/books/data/book_repository.h"
#include "features/books/domain/book.h"
#include "features/books/domain/book_view_rules.h"
#include "l10n/app_localizations_qml.h"
#include "shared/utils/cover_url_fetcher.h"
#include "shared/utils/picture_encoding.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace {

// A picture that would need more than this to decode is refused (the header's size is checked first).
constexpr int kDecodeLimitMb = 256;
// A picked file larger than this is no cover.
constexpr qint64 kMaxPickedBytes = 64 * 1024 * 1024;
// Wider covers are scaled to this width for the preview only; the bytes to be stored are not
// touched.
constexpr int kPreviewWidth = 280;

QString l10nText(const char *key) { return AppLocalizationsQml::text(QString::fromLatin1(key), {}); }

QString clean(const QString &text) { return text.trimmed(); }

// A failed path lookup becomes an empty root, so the cover getters that call this do not throw.
QString documentsRoot()
{
    try {
        return AppPaths::documentsPath();
    } catch (...) {
        return QString();
    }
}

// Whether a picture of this size fits the decode limit (four bytes a pixel), checked from the header before
// any decoder runs, so a small file claiming a huge picture takes no memory.
bool fitsDecodeLimit(const QSize &size)
{
    // Widening to qint64 before multiplying keeps large sizes from overflowing int. 8192 by 8192
    // needs exactly 256 MB and passes; 8193 by 8192 does not. An invalid or empty size is refused
    // as well.
    return size.isValid() && !size.isEmpty()
        && qint64(size.width()) * size.height() * 4 <= qint64(kDecodeLimitMb) * 1024 * 1024;
}

} // namespace

// Returns the bytes to store and the extension to store them under, or throws when the file cannot
// be opened, is too large, is no picture or cannot be encoded. It touches no controller state,
// which lets pickFile() run it on a worker thread.
PickedCoverImage readPickedCoverImage(const QString &path, int maxWidth, int quality)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open the picked file");
    // Checked before readAll(), so an oversized file is never loaded into memory.
    if (file.size() > kMaxPickedBytes)
        throw std::runtime_error("the picked file is too large");
    const QByteArray original = file.readAll();
    QBuffer buffer;
    buffer.setData(original);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt counts this limit in megabytes and applies it while decoding, as a second guard behind
    // the header check below.
    reader.setAllocationLimit(kDecodeLimitMb);
    // Applies the orientation stored in the picture, so a decoded photo comes out upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        throw std::runtime_error("the picked file is no picture");
    if (!fitsDecodeLimit(size))
        throw std::runtime_error("the picked picture is too large to decode");
    PickedCoverImage out;
    out.extension = BookViewRules::pickedImageExtension(QFileInfo(path).fileName());
    // The format the file's name calls for, compared below with the format found in its content. A
    // JPEG named cover.png gives png here and jpeg there, and so is encoded again.
    const QByteArray wanted = pictureFormatOf(out.extension);
    const QByteArray found = reader.format() == "jpg" ? QByteArray("jpeg") : reader.format();
    if (size.width() <= maxWidth && found == wanted) {
        // Decoded once to be sure it is a picture within the limit; already what its name says, stored as it is.
        const QImage image = reader.read();
        if (image.isNull())
            throw std::runtime_error("the picked file does not decode");
        out.bytes = original;
        // A filled source path tells save() that the file can be copied as it is. The branches
        // that encode again leave it empty, because their bytes differ from the file.
        out.sourceFile = path;
        return out;
    }
    // Too wide, or not the format its stored name will say (a GIF stored as jpg, a JPEG named .png): scaled
    // down where needed and encoded in that format, so the name never lies about the bytes.
    if (size.width() > maxWidth)
        reader.setScaledSize(QSize(maxWidth, std::max(1, int(qint64(size.height()) * maxWidth / size.width()))));
    // The scaled size set above takes effect in this read. With a maximum width of 1000, a picture
    // of 3000 by 1500 comes out as 1000 by 500, and one of 5000 by 3 would round to height 0 but
    // is held at 1.
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("the picked file does not decode");
    out.bytes = encodePicture(image, wanted, quality);
    if (out.bytes.isEmpty() && wanted != "jpeg") {
        // A format this build cannot write (webp without its plug-in) is stored as JPEG, and named so.
        out.bytes = encodePicture(image, "jpeg", quality);
        // Must change together with the bytes, since the extension names the stored file.
        out.extension = QStringLiteral("jpg");
    }
    if (out.bytes.isEmpty())
        throw std::runtime_error("the picked picture cannot be encoded");
    return out;
}

// Makes a small picture the interface can show without a file. Returns an empty string, without
// throwing, when the bytes cannot be decoded or are too large.
QString coverPreviewDataUrl(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kDecodeLimitMb);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!fitsDecodeLimit(size))
        return QString();
    // 1400 by 2100 becomes 280 by 420; narrower pictures keep their size.
    if (size.width() > kPreviewWidth)
        reader.setScaledSize(QSize(kPreviewWidth, std::max(1, int(qint64(size.height()) * kPreviewWidth / size.width()))));
    const QImage image = reader.read();
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    // Always written as PNG, whatever the source format, so it matches the type named in the data
    // URL.
    image.save(&out, "png");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

BookCustomizeController::BookCustomizeController(QObject *parent) : QObject(parent) {}

BookCustomizeController::~BookCustomizeController() = default;

// Both pointers are borrowed, not owned. A null one means the application's shared service is
// used, as the two getters below show.
void BookCustomizeController::setServices(AppDatabase *db, BookRepository *repository)
{
    m_db = db;
    m_repository = repository;
}

// Null when no database was given and the shared one is not open; load() then leaves the fields
// untouched.
AppDatabase *BookCustomizeController::database() const
{
    if (m_db)
        return m_db;
    return DatabaseService::instance().isOpen() ? &DatabaseService::instance().db() : nullptr;
}

BookRepository &BookCustomizeController::repository() const
{
    return m_repository ? *m_repository : BookRepository::instance();
}

// Only stores the key; the fields stay as they are until load() is called.
void BookCustomizeController::setBookKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit changed();
}

void BookCustomizeController::setFallbackTitle(const QString &title)
{
    if (title == m_fallbackTitle)
        return;
    m_fallbackTitle = title;
    emit changed();
}

// Every edit redraws: the reset links and the link field's button follow the text as it is typed.
void BookCustomizeController::setTitleText(const QString &text)
{
    if (text == m_title)
        return;
    m_title = text;
    emit changed();
}

void BookCustomizeController::setAuthorText(const QString &text)
{
    if (text == m_author)
        return;
    m_author = text;
    emit changed();
}

void BookCustomizeController::setSynopsisText(const QString &text)
{
    if (text == m_synopsis)
        return;
    m_synopsis = text;
    emit changed();
}

void BookCustomizeController::setNewTag(const QString &text)
{
    if (text == m_newTag)
        return;
    m_newTag = text;
    emit changed();
}

void BookCustomizeController::setUrlText(const QString &text)
{
    if (text == m_url)
        return;
    m_url = text;
    emit changed();
}

// The title a reset returns to and against which save() judges an edit: the row's own title, or
// the fallback when that is missing or blank.
QString BookCustomizeController::originalTitle() const
{
    if (m_rowTitle && !m_rowTitle->trimmed().isEmpty())
        return *m_rowTitle;
    return m_fallbackTitle;
}

bool BookCustomizeController::showResetCover() const
{
    // Offered while there is a custom cover to give up, be it picked, fetched or stored. A pending
    // reset hides it, and choosing a new picture clears that flag and brings it back.
    return !m_resetCover && (m_picked || m_fetched || (m_customCoverPath && !m_customCoverPath->isEmpty()));
}

// Compared after trimming, so added spaces at the ends do not count as an edit. Before loading,
// the empty field would look like one, hence m_loaded.
bool BookCustomizeController::showResetTitle() const { return m_loaded && clean(m_title) != originalTitle(); }

bool BookCustomizeController::showResetAuthor() const
{
    // A book without an author in its row has nothing to go back to, so no reset is offered.
    return m_loaded && !m_originalAuthor.isEmpty() && clean(m_author) != m_originalAuthor;
}

QString BookCustomizeController::coverPath() const
{
    // A pending reset leaves out the custom cover, so the result is the cover the book would have
    // after saving. Only the first source counts, and coverUrl() asks with the same inputs, so at
    // most one of the two is filled.
    const auto sources = BookViewRules::coverSources(m_rowCoverUrl, m_isLocal ? std::optional<QString>(m_key) : std::nullopt,
                                                     m_resetCover ? std::nullopt : m_customCoverPath, documentsRoot());
    return !sources.isEmpty() && sources.first().kind == BookViewRules::CoverSource::File ? sources.first().location
                                                                                           : QString();
}

QString BookCustomizeController::coverUrl() const
{
    const auto sources = BookViewRules::coverSources(m_rowCoverUrl, m_isLocal ? std::optional<QString>(m_key) : std::nullopt,
                                                     m_resetCover ? std::nullopt : m_customCoverPath, documentsRoot());
    return !sources.isEmpty() && sources.first().kind == BookViewRules::CoverSource::Network ? sources.first().location
                                                                                              : QString();
}

// Both conditions must hold: 800 by 600 is wide, but 800 by 900 is not, nor is 700 by 500.
bool BookCustomizeController::isWide(double width, double height) { return width >= 760 && width > height; }

void BookCustomizeController::load()
{
    AppDatabase *db = database();
    if (!db || m_key.isEmpty())
        return;
    // The key is copied into the job, so a later setBookKey() does not change which row is read.
    auto job = [key = m_key](SqlConnection &conn) -> std::optional<UserBookLocal> {
        const QList<UserBookLocal> rows = conn.selectRows(
            UserBooksTable(), QStringLiteral("SELECT * FROM user_books WHERE book_key = ?"), {SqlValue{key}});
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    };
    auto reading = db->run(std::move(job));
    // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in
    // the coroutine's frame, while captures would be gone with the temporary lambda after the
    // first suspension.
    [](QPointer<BookCustomizeController> self, QCoro::Task<std::optional<UserBookLocal>> reading) -> QCoro::Task<> {
        std::optional<UserBookLocal> row;
        try {
            row = co_await reading;
        } catch (...) {
            // The fields stay empty and disabled.
            logLine(QStringLiteral("BookCustomize"), QStringLiteral("could not read the book: ")
                                                         + describeException(std::current_exception()));
            // m_loaded stays false here, so save() cannot overwrite the book with empty fields.
            co_return;
        }
        if (!self)
            co_return;  // closed before the row arrived
        if (row) {
            self->m_customCoverPath = row->customCoverPath;
            self->m_rowCoverUrl = row->coverUrl;
            self->m_isLocal = row->source == QLatin1String("local");
            self->m_rowTitle = row->title;
            const QString customTitle = row->customTitle.value_or(QString()).trimmed();
            // The first that is not empty wins: the custom title, the row's title, then the
            // fallback. With a custom title "B" over a row title "A" the field shows B, and a
            // reset gives A.
            self->m_title = !customTitle.isEmpty() ? customTitle
                          : !row->title.isEmpty()  ? row->title
                                                   : self->m_fallbackTitle;
            self->m_originalAuthor = row->author.value_or(QString()).trimmed();
            self->m_author = BookRowDisplay::displayAuthor(*row);
            self->m_synopsis = row->customSynopsis.value_or(QString()).trimmed();
            self->m_tags = row->customTags.value_or(QStringList());
        } else {
            // A book without a row still becomes editable, starting from the fallback title.
            self->m_title = self->m_fallbackTitle;
        }
        self->m_loaded = true;
        emit self->changed();
    }(this, std::move(reading));
}

// Tags are compared without regard to case: with "Fantasy" present, " fantasy " is trimmed and not
// added again. The input field is cleared in that case too, but a blank entry leaves everything as
// it is.
void BookCustomizeController::addTag()
{
    const QString tag = m_newTag.trimmed();
    if (tag.isEmpty())
        return;
    bool present = false;
    for (const QString &existing : std::as_const(m_tags))
        present = present || existing.compare(tag, Qt::CaseInsensitive) == 0;
    if (!present)
        m_tags.append(tag);
    m_newTag.clear();
    emit changed();
}

void BookCustomizeController::removeTag(const QString &tag)
{
    // Unlike adding, removal needs the exact spelling, case included.
    if (m_tags.removeAll(tag) > 0)
        emit changed();
}

void BookCustomizeController::resetTitle()
{
    m_title = originalTitle();
    emit changed();
}

void BookCustomizeController::resetAuthor()
{
    m_author = m_originalAuthor;
    emit changed();
}

void BookCustomizeController::resetCover()
{
    // The waiting pictures must go, because save() prefers them to a reset. Nothing stored is
    // changed until then.
    m_picked.reset();
    m_fetched.reset();
    m_preview.clear();
    m_resetCover = true;
    emit changed();
}

void BookCustomizeController::toggleLink()
{
    m_linkOpen = !m_linkOpen;
    m_addressError.clear();
    emit changed();
}

void BookCustomizeController::pickFromGallery()
{
    if (m_saving)
        return;
    auto picking = FileDialogs::pickFiles(l10nText("novelCustomizeChooseCover"),
                                         {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                          QStringLiteral("webp"), QStringLiteral("gif")},
                                         false);
    [](QPointer<BookCustomizeController> self, QCoro::Task<QStringList> picking) -> QCoro::Task<> {
        QStringList paths;
        try {
            paths = co_await picking;
        } catch (...) {
            if (self)
                emit self->notice(l10nText("novelCustomizeCoverPickFailed"));
            co_return;
        }
        // An empty list means nothing was chosen, and the current cover stays.
        if (self && !paths.isEmpty())
            self->pickFile(QUrl::fromLocalFile(paths.first()));
    }(this, std::move(picking));
}

void BookCustomizeController::pickFile(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty() || m_saving)
        return;  // the picker was cancelled
    // Reading and decoding run on a worker thread, so a large picture does not block the
    // interface. The lambda captures only the path, not the controller.
    QFuture<PickedCoverImage> reading = QtConcurrent::run(
        [path] { return readPickedCoverImage(path, BookViewRules::kPickedImageMaxWidth, BookViewRules::kPickedImageQuality); });
    [](QPointer<BookCustomizeController> self, QFuture<PickedCoverImage> reading) -> QCoro::Task<> {
        PickedCoverImage picked;
        try {
            // What readPickedCoverImage() throws surfaces at this await; the current cover is then
            // kept and the user gets a notice.
            picked = co_await reading;
        } catch (...) {
            logLine(QStringLiteral("BookCustomize"), QStringLiteral("picked image refused: ")
                                                         + describeException(std::current_exception()));
            if (self)
                emit self->notice(l10nText("novelCustomizeCoverPickFailed"));
            co_return;
        }
        if (!self)
            co_return;
        // The preview must be made before the next line moves the bytes away.
        self->m_preview = coverPreviewDataUrl(picked.bytes);
        self->m_picked = std::move(picked);
        // The latest choice replaces a fetched picture and cancels a pending reset, so save()
        // finds one cover to store.
        self->m_fetched.reset();
        self->m_resetCover = false;
        self->m_addressError.clear();
        emit self->changed();
    }(this, std::move(reading));
}

void BookCustomizeController::fetchFromUrl()
{
    const QString url = m_url.trimmed();
    // A second call while one is running is ignored, so two answers cannot compete for the cover.
    if (url.isEmpty() || m_fetching)
        return;
    m_fetching = true;
    m_addressError.clear();
    emit changed();
    // Made on first use and kept for later fetches.
    if (!m_fetcher)
        m_fetcher = std::make_unique<CoverUrlFetcher>();
    auto fetching = m_fetcher->fetch(url);
    [](QPointer<BookCustomizeController> self, QCoro::Task<CoverUrlResult> fetching) -> QCoro::Task<> {
        CoverUrlResult result;
        std::optional<CoverUrlErrorKind> failed;
        try {
            result = co_await fetching;
        } catch (const CoverUrlException &error) {
            failed = error.kind();
        } catch (...) {
            // A failure without a kind of its own is shown as unreachable.
            failed = CoverUrlErrorKind::unreachable;
        }
        if (!self)
            co_return;  // the sheet closed meanwhile
        // Cleared before success and failure part ways; otherwise no further address could be
        // fetched.
        self->m_fetching = false;
        if (failed) {
            switch (*failed) {
            case CoverUrlErrorKind::badUrl: self->m_addressError = l10nText("novelCustomizeCoverUrlInvalid"); break;
            case CoverUrlErrorKind::notAnImage: self->m_addressError = l10nText("novelCustomizeCoverUrlNotImage"); break;
            case CoverUrlErrorKind::tooLarge: self->m_addressError = l10nText("novelCustomizeCoverUrlTooLarge"); break;
            case CoverUrlErrorKind::unreachable: self->m_addressError = l10nText("novelCustomizeCoverUrlUnreachable"); break;
            }
            emit self->changed();
            co_return;
        }
        self->m_preview = coverPreviewDataUrl(result.bytes);
        // The empty source path makes save() write these bytes, since there is no local file to
        // copy.
        self->m_fetched = PickedCoverImage{result.bytes, result.extension, QString()};
        self->m_picked.reset();
        self->m_resetCover = false;
        self->m_linkOpen = false;
        emit self->changed();
    }(this, std::move(fetching));
}

void BookCustomizeController::pasteUrl()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text().trimmed() : QString();
    if (text.isEmpty())
        return;
    m_url = text;
    emit changed();
    // The pasted address is fetched at once. If a fetch is already running, only the field
    // changes.
    fetchFromUrl();
}

void BookCustomizeController::save()
{
    // Refuses a second save during the first, and any save before the fields were loaded.
    if (m_saving || !m_loaded)
        return;
    m_saving = true;
    emit changed();
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    // Text and tags are collected now, as are cover and key below, so edits made while the save is
    // waiting do not get into it.
    const BookViewRules::MetadataToSave metadata = BookViewRules::metadataToSave(
        m_title, m_author, m_synopsis, m_tags, originalTitle(), m_originalAuthor);

    // The cover to store: the picked file, else the fetched picture, else nothing (reset) or no change.
    enum class Cover { unchanged, picked, fetched, reset };
    // A new picture wins over a reset. With none of the three present, the stored cover is not
    // touched at all.
    const Cover cover = m_picked ? Cover::picked : m_fetched ? Cover::fetched : m_resetCover ? Cover::reset : Cover::unchanged;
    const PickedCoverImage image = m_picked ? *m_picked : m_fetched ? *m_fetched : PickedCoverImage{};

    // The repository is passed along separately, so the writes go on to the end even if the
    // controller is destroyed meanwhile; it must itself outlive them.
    [](QPointer<BookCustomizeController> self, BookRepository *repository, QString key,
       BookViewRules::MetadataToSave metadata, Cover cover, PickedCoverImage image, qint64 stamp) -> QCoro::Task<> {
        try {
            // Text and tags are written first, so a failure while storing the cover leaves them
            // saved. Saving again writes them once more.
            auto writingMeta = repository->setCustomMetadata(key, metadata.title, metadata.author, metadata.synopsis,
                                                             metadata.tags);
            co_await writingMeta;
            if (cover != Cover::unchanged) {
                // Stays empty for a reset, and storing an empty path is what removes the custom
                // cover from the book.
                std::optional<QString> path;
                if (cover == Cover::picked && !image.sourceFile.isEmpty()) {
                    auto copying = BookStorage::importCustomCover(key, image.sourceFile, image.extension, stamp);
                    path = co_await copying;
                } else if (cover != Cover::reset) {
                    auto writing = BookStorage::writeCustomCover(key, image.bytes, image.extension, stamp);
                    path = co_await writing;
                }
                // The picture is on disk before the book refers to it, so a failed copy leaves the
                // old reference in place.
                auto storing = repository->setCustomCover(key, path);
                co_await storing;
            }
        } catch (...) {
            logLine(QStringLiteral("BookCustomize"),
                    QStringLiteral("save failed: ") + describeException(std::current_exception()));
            // After a failure the fields and the waiting cover are kept, and clearing m_saving
            // lets the user try again.
            if (self) {
                self->m_saving = false;
                emit self->changed();
                emit self->notice(l10nText("novelCustomizeSaveFailed"));
            }
            co_return;
        }
        if (!self)
            co_return;
        self->m_saving = false;
        emit self->changed();
        // Requested only after every write has succeeded; a failed save leaves the editor open.
        emit self->closeRequested();
    }(this, &repository(), m_key, metadata, cover, image, stamp);
}
