/*
 * Holds the unsaved edits of one novel's customise sheet and writes them on save. Setting the key
 * loads the row, and setRow fills the edit fields from it; the differ and reset methods then
 * compare with or copy from that row's source columns. Cover work from the file picker or a link
 * ends in setPicked or setFetched, which keep the bytes in memory until save writes them to the
 * cover store. The asynchronous methods are coroutines that check an owner guard after waiting,
 * before they use members again.
 */
#include "features/novel/meta/presentation/novel_customize_model.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/storage/cover_storage.h"
#include "features/library/data/library_service.h"
#include "features/novel/meta/data/cover_image_file.h"
#include "features/novel/meta/domain/customize_rules.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/novel.h"
#include "shared/utils/cover_url_fetcher.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace NovelCustomizeRules;

namespace {
const QString kCustomizeTag = QStringLiteral("NovelCustomize");

QString dataUrlOf(const QByteArray &bytes, const QString &extension)
{
    // The MIME subtype is "jpeg", so "jpg" gives "data:image/jpeg;base64," while "png" is used
    // unchanged.
    const QString type = extension == QLatin1String("jpg") ? QStringLiteral("jpeg") : extension;
    return QStringLiteral("data:image/%1;base64,").arg(type) + QString::fromLatin1(bytes.toBase64());
}

QString linkErrorText(CoverUrlErrorKind kind)
{
    const AppLocalizations &l = AppLocalizations::of();
    switch (kind) {
    case CoverUrlErrorKind::badUrl: return l.text(L10n::novelCustomizeCoverUrlInvalid);
    case CoverUrlErrorKind::notAnImage: return l.text(L10n::novelCustomizeCoverUrlNotImage);
    case CoverUrlErrorKind::tooLarge: return l.text(L10n::novelCustomizeCoverUrlTooLarge);
    case CoverUrlErrorKind::unreachable: return l.text(L10n::novelCustomizeCoverUrlUnreachable);
    }
    // Reached only for a value outside the listed kinds, since every case above returns.
    return {};
}
} // namespace

NovelCustomizeModel::NovelCustomizeModel(QObject *parent) : QObject(parent) {}
NovelCustomizeModel::~NovelCustomizeModel() = default;

void NovelCustomizeModel::setNovelKey(const QString &key)
{
    if (key == novelKey())
        return;
    m_key = key;
    load(key);
}

// The key is taken by value so that the coroutine keeps its own copy for the comparison after the
// read.
QCoro::Task<> NovelCustomizeModel::load(QString key)
{
    const OwnerGuard owner(this);
    std::optional<NovelLocal> row;
    try {
        auto reading = DatabaseService::instance().db().novelByKey(key);
        row = co_await reading;
    } catch (const std::exception &e) {
        logLine(kCustomizeTag, QStringLiteral("could not read the novel: ") + QString::fromUtf8(e.what()));
    }
    // If the key changed from A to B while A was being read, A's row is dropped here so that it
    // cannot overwrite B. A failed read or an unknown novel also leaves the current state as it
    // was.
    if (!owner || m_key != key || !row)
        co_return;
    setRow(*row);
}

// Replaces all unsaved edits, including a chosen cover. The members are assigned directly and the
// signals sent last, so listeners never see a mix of the old and new novel.
void NovelCustomizeModel::setRow(const NovelLocal &row)
{
    m_row = row;
    m_key = row.novelKey;
    const Draft d = initialDraft(row);
    m_title = d.title;
    m_author = d.author;
    m_synopsis = d.synopsis;
    m_status = d.status;
    m_tags = d.tags;
    m_picked.reset();
    m_fetched.reset();
    m_resetCover = false;
    emit loadedChanged();
    emit editsChanged();
    emit coverChanged();
}

// Generates the text setters. The equality test stops a field that writes its own value back from
// causing an endless round of change signals.
#define VM_EDIT_SETTER(name, member)                                                                           \
    void NovelCustomizeModel::name(const QString &v)                                                           \
    {                                                                                                          \
        if (member == v)                                                                                       \
            return;                                                                                            \
        member = v;                                                                                            \
        emit editsChanged();                                                                                   \
    }
VM_EDIT_SETTER(setTitle, m_title)
VM_EDIT_SETTER(setAuthor, m_author)
VM_EDIT_SETTER(setSynopsis, m_synopsis)
VM_EDIT_SETTER(setStatus, m_status)
#undef VM_EDIT_SETTER

bool NovelCustomizeModel::titleDiffers() const { return m_row && textDiffers(m_title, m_row->title); }
bool NovelCustomizeModel::authorDiffers() const { return m_row && textDiffers(m_author, m_row->author); }
bool NovelCustomizeModel::synopsisDiffers() const { return m_row && textDiffers(m_synopsis, m_row->synopsis); }
// Compared without trimming, just as overridesFor does for the status.
bool NovelCustomizeModel::statusDiffers() const { return m_row && m_status != m_row->status; }
// Order counts: the same tags in another order are a difference and would be stored as an
// override.
bool NovelCustomizeModel::tagsDiffer() const { return m_row && m_tags != m_row->tags; }

// Resets copy the source value into the edit field and store nothing; a later save finds the two
// equal and clears the override.
void NovelCustomizeModel::resetTitle() { if (m_row) setTitle(m_row->title); }
void NovelCustomizeModel::resetAuthor() { if (m_row) setAuthor(m_row->author); }
void NovelCustomizeModel::resetSynopsis() { if (m_row) setSynopsis(m_row->synopsis); }
void NovelCustomizeModel::resetStatus() { if (m_row) setStatus(m_row->status); }

void NovelCustomizeModel::resetTags()
{
    if (!m_row)
        return;
    m_tags = m_row->tags;
    emit editsChanged();
}

// False means only that the text was blank. A tag already in the list returns true but leaves the
// list alone and emits nothing.
bool NovelCustomizeModel::addTag(const QString &typed)
{
    if (typed.trimmed().isEmpty())
        return false;
    if (const auto next = withTag(m_tags, typed)) {
        m_tags = *next;
        emit editsChanged();
    }
    return true;
}

void NovelCustomizeModel::removeTag(const QString &tag)
{
    m_tags = withoutTag(m_tags, tag);
    emit editsChanged();
}

// At most one of m_picked, m_fetched and m_resetCover is in force, because each cover action
// clears the other two. The order of these tests therefore never hides a newer choice.
QString NovelCustomizeModel::previewKind() const
{
    if (m_picked)
        return QStringLiteral("picked");
    if (m_fetched)
        return QStringLiteral("fetched");
    return QStringLiteral("cover");
}

// The bytes are embedded in the address itself, so the preview needs no file on disk before the
// save.
QUrl NovelCustomizeModel::previewSource() const
{
    if (m_picked)
        return QUrl(dataUrlOf(m_picked->first, m_picked->second));
    if (m_fetched)
        return QUrl(dataUrlOf(m_fetched->first, m_fetched->second));
    return {};
}

// Gives the stored cover's path while it is still in effect. A pending reset hides it at once,
// although the row and the file are untouched until the save.
QString NovelCustomizeModel::customCoverPath() const
{
    if (m_resetCover || !m_row || !m_row->customCoverPath || m_row->customCoverPath->isEmpty()
        || !NovelCoverStorage::hasRoot())
        return {};
    try {
        const QString path = NovelCoverStorage::pathFor(*m_row->customCoverPath);
        return NovelCoverStorage::existsAt(path) ? path : QString();
    } catch (const std::exception &) {
        return {}; // a stored name that is not a plain file name inside the store
    }
}

bool NovelCustomizeModel::hasCustomCover() const
{
    if (m_resetCover)
        return false;
    // Unsaved bytes count as a custom cover without any check of the store.
    if (m_picked || m_fetched)
        return true;
    return !customCoverPath().isEmpty();
}

void NovelCustomizeModel::setLinkText(const QString &v)
{
    if (v == m_linkText)
        return;
    m_linkText = v;
    emit linkChanged();
}

void NovelCustomizeModel::setLinkError(const QString &text)
{
    m_linkError = text;
    emit linkChanged();
}

// Both opening and closing drop the last error, while the typed link is kept.
void NovelCustomizeModel::toggleLinkField()
{
    m_showLinkField = !m_showLinkField;
    m_linkError.clear();
    emit linkChanged();
}

// Also discards a picked or downloaded picture, so the save clears the cover instead of storing
// those bytes.
void NovelCustomizeModel::resetCover()
{
    m_picked.reset();
    m_fetched.reset();
    m_resetCover = true;
    emit coverChanged();
}

void NovelCustomizeModel::setPicked(QByteArray bytes, QString extension)
{
    m_picked = std::make_pair(std::move(bytes), std::move(extension));
    m_fetched.reset();
    m_resetCover = false;
    // A picture from a file makes an earlier link error pointless, which is why linkChanged
    // follows as well.
    m_linkError.clear();
    emit coverChanged();
    emit linkChanged();
}

void NovelCustomizeModel::setFetched(QByteArray bytes, QString extension)
{
    m_fetched = std::make_pair(std::move(bytes), std::move(extension));
    m_picked.reset();
    m_resetCover = false;
    emit coverChanged();
}

void NovelCustomizeModel::pickCover()
{
    pickCoverNow();
}

// A failed dialog is reported to the user, but a cancelled one ends silently and keeps the present
// cover.
QCoro::Task<> NovelCustomizeModel::pickCoverNow()
{
    const OwnerGuard owner(this);
    std::optional<QString> path;
    try {
        auto picking = CoverImagePicker::instance().pickImage();
        path = co_await picking;
    } catch (const std::exception &e) {
        logLine(kCustomizeTag, QStringLiteral("picker failed: ") + QString::fromUtf8(e.what()));
        if (owner)
            emit snack(AppLocalizations::of().text(L10n::novelCustomizeCoverPickFailed));
        co_return;
    }
    if (!owner || !path)
        co_return;
    auto using_ = useCoverFile(*path);
    co_await using_;
}

// Loads and checks the file before any state changes, so a refused file leaves the earlier choice
// in place.
QCoro::Task<> NovelCustomizeModel::useCoverFile(QString path)
{
    const OwnerGuard owner(this);
    CoverImageFile::Picked picked;
    bool failed = false;
    try {
        auto loading = CoverImageFile::load(path);
        picked = co_await loading;
    } catch (const std::exception &e) {
        logLine(kCustomizeTag, QStringLiteral("picked file refused: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (!owner)
        co_return;
    if (failed)
        emit snack(AppLocalizations::of().text(L10n::novelCustomizeCoverPickFailed));
    else
        setPicked(std::move(picked.bytes), std::move(picked.extension));
    emit coverWorkFinished();
}

QCoro::Task<> NovelCustomizeModel::fetchCoverFromUrl()
{
    const QString url = m_linkText.trimmed();
    // Allows one download at a time. The flag is set before the first wait, so a second call made
    // during the download returns here.
    if (url.isEmpty() || m_fetchingLink)
        co_return;
    const OwnerGuard owner(this);
    m_fetchingLink = true;
    m_linkError.clear();
    emit linkChanged();
    // Exactly one outcome is recorded: a result, a fetcher error kind, or neither, which means
    // some other exception. The branches after the guard check rely on that.
    std::optional<CoverUrlResult> result;
    std::optional<CoverUrlErrorKind> errorKind;
    QString otherError;
    try {
        // The fetcher lives in the coroutine frame, so it stays alive until the download has
        // finished.
        CoverUrlFetcher fetcher;
        auto fetching = fetcher.fetch(url);
        result = co_await fetching;
    } catch (const CoverUrlException &e) {
        errorKind = e.kind();
        logLine(kCustomizeTag, QStringLiteral("link refused: ") + e.toString());
    } catch (const std::exception &e) {
        otherError = QString::fromUtf8(e.what());
    }
    if (!owner)
        co_return;
    m_fetchingLink = false;
    // Success closes the link field; both failure branches leave it as it is, so the text can be
    // corrected and tried again.
    if (result) {
        m_showLinkField = false;
        emit linkChanged();
        setFetched(result->bytes, result->extension);
    } else if (errorKind) {
        setLinkError(linkErrorText(*errorKind));
    } else {
        // Not one of the fetcher's own failures: shown as an unreachable link, the closest text there is.
        logLine(kCustomizeTag, QStringLiteral("link download failed: ") + otherError);
        setLinkError(linkErrorText(CoverUrlErrorKind::unreachable));
    }
    emit coverWorkFinished();
}

void NovelCustomizeModel::pasteCoverUrl()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text().trimmed() : QString();
    // A clipboard without text leaves the typed link as it was.
    if (text.isEmpty())
        return;
    // Must come before the fetch, which reads the address from m_linkText.
    setLinkText(text);
    fetchCoverFromUrl();
}

QString NovelCustomizeModel::coverFileName(const QString &novelKey, const QString &extension, qint64 millis)
{
    return NovelCoverStorage::buildFilename(novelKey, extension, millis);
}

// Writes the cover file first and the row second, so a failed write never leaves the row naming a
// file that was not written. Any exception on the way ends in one message, with the edits kept for
// another try.
QCoro::Task<> NovelCustomizeModel::save()
{
    // Refuses a save before the row is loaded or while another one is running.
    if (m_saving || !m_row)
        co_return;
    const OwnerGuard owner(this);
    m_saving = true;
    emit savingChanged();
    // Everything the save needs is copied before the first wait, so edits made meanwhile cannot
    // mix into what is stored.
    const NovelLocal row = *m_row;
    const Overrides o = overridesFor(row, Draft{m_title, m_author, m_synopsis, m_status, m_tags});
    const auto picked = m_picked;
    const auto fetched = m_fetched;
    const bool resetCover = m_resetCover;
    bool failed = false;
    try {
        // The cover has three states: a file name for new bytes, null for a reset, and this
        // default value when the cover was not touched. Passing null in the last case would ask
        // for the reset the user never made.
        Value<QString> cover;
        const qint64 millis = AppScope::instance().clock().nowUtc().toMSecsSinceEpoch();
        if (picked || fetched) {
            // A chosen file's bytes are already in the format its extension names.
            const auto &[bytes, extension] = picked ? *picked : *fetched;
            const QString name = coverFileName(row.novelKey, extension, millis);
            auto writing = NovelCoverStorage::writeBytes(bytes, name);
            co_await writing;
            cover = Value<QString>(name);
        } else if (resetCover) {
            cover = Value<QString>::null();
        }
        auto storing = LibraryService::instance().setCustomMetadata(row.novelKey, o.title, cover, o.status,
                                                                    o.synopsis, o.tags, o.author);
        co_await storing;
    } catch (const std::exception &e) {
        logLine(kCustomizeTag, QStringLiteral("save failed: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (!owner)
        co_return;
    if (failed) {
        m_saving = false;
        emit savingChanged();
        emit snack(AppLocalizations::of().text(L10n::novelCustomizeSaveFailed));
        co_return;
    }
    // m_saving stays set after success, so another save call is ignored while the sheet closes.
    emit closeRequested();
}
