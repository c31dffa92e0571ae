/*
 * Reads the stored text behind highlights, saves edits to them and turns them into share cards,
 * with coroutines that report by signal. Passages of the same chapter share one read through a
 * table of weak pointers, and each cuts its own range from the text. Sharing takes two steps: a
 * highlight map becomes the card's data, then the drawn card goes to the card sharing service. The
 * coroutines started by the edit and share objects hold them through a QPointer and stop quietly
 * if the object was deleted during the wait.
 */
#include "features/marks/presentation/highlight_views.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/desktop/exported_file_delivery.h"
#include "core/logging/log.h"
#include "core/theme/app_theme.h"
#include "features/marks/data/marks_store.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/highlight_share.h"
#include "features/reader/presentation/providers/highlight_providers.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/stats/presentation/stats_card_share.h"
#include "l10n/gen/keys/export.h"
#include "shared/components/app_notices.h"
#include "shared/components/link_segments.h"
#include "shared/utils/text_utils.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QHash>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace {

using ReadKey = QPair<QString, int>;

// Reads by owner key and chapter index. The weak pointers let a chapter's text go as soon as no
// passage shows it and its read has ended, so this is a way to share reads, not a cache that keeps
// them.
QHash<ReadKey, std::weak_ptr<ChapterTextRead>> &liveReads()
{
    static QHash<ReadKey, std::weak_ptr<ChapterTextRead>> reads;
    return reads;
}

// Empty until setReader() installs one; readChapterText() takes the database while it is empty.
HighlightPassage::Reader &chapterReader()
{
    static HighlightPassage::Reader reader;
    return reader;
}

// The arguments are taken by value because the coroutine outlives the call. Its own shared pointer
// keeps the read alive until the end, even when each passage that wanted it has gone.
QCoro::Task<> fill(std::shared_ptr<ChapterTextRead> read, QString key, int idx)
{
    try {
        auto text = HighlightPassage::readChapterText(key, idx);
        read->text = co_await std::move(text);
    } catch (const std::exception &e) {
        // The failure is stored, not thrown on: the caller drops the task, so nobody would catch
        // it. Passages pick it up through error().
        read->error = QString::fromUtf8(e.what());
    }
    // Set before the signal, since listeners answer it by asking for the text, which stays empty
    // until `done` is true.
    read->done = true;
    emit read->finished();
}

// The passage of a highlight map ("novelKey", "chapterIdx", "startOffset", "endOffset") read once from its
// chapter's stored text.
QCoro::Task<std::optional<QString>> passageOf(QVariantMap item)
{
    // Unlike a HighlightPassage this goes past the shared reads: each call reads the chapter
    // again. An exception from the read passes to the caller.
    auto read = HighlightPassage::readChapterText(item.value(QStringLiteral("novelKey")).toString(),
                                                  item.value(QStringLiteral("chapterIdx")).toInt());
    const std::optional<QString> text = co_await std::move(read);
    co_return cutHighlightPassage(text, item.value(QStringLiteral("startOffset")).toInt(),
                                  item.value(QStringLiteral("endOffset")).toInt());
}

// A size in pixels as a point size at the screen's logical resolution: the card's half sizes survive, and the
// view sets the same point size as was measured.
qreal pointSizeOf(qreal pixels)
{
    return pointsFromPixels(pixels);
}

// Keeps a missing value apart from an empty string, which still counts as a value.
std::optional<QString> optionalText(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

// ---- HighlightPassage ----

HighlightPassage::HighlightPassage(QObject *parent) : QObject(parent)
{
    // The setters announce a change through inputsChanged and leave the restart to this
    // connection. The call below schedules the first one, so a passage reports loading from its
    // creation.
    connect(this, &HighlightPassage::inputsChanged, this, &HighlightPassage::restartSoon);
    restartSoon();
}

HighlightPassage::~HighlightPassage() = default;

void HighlightPassage::setOwnerKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit inputsChanged();
}

void HighlightPassage::setChapterIdx(int idx)
{
    if (idx == m_chapterIdx)
        return;
    m_chapterIdx = idx;
    emit inputsChanged();
}

void HighlightPassage::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit inputsChanged();
}

// Gathers changes made in one go: setting key, chapter and active in turn emits three signals but
// queues one restart, which then sees the final values. As the call is queued on this object, it
// is dropped if the object is deleted first.
void HighlightPassage::restartSoon()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, [this] { restart(); }, Qt::QueuedConnection);
}

void HighlightPassage::restart()
{
    // Cleared first, so that a change made in answer to the signal below can queue another
    // restart.
    m_pending = false;
    // Without this a read for the former chapter would still report its end to this passage.
    disconnect(m_readDone);
    // Letting go before acquiring means that a finished read held by nobody else is made anew,
    // even for the same chapter. One still running is found again, as its coroutine holds it.
    m_read.reset();
    if (m_active && !m_key.isEmpty() && m_chapterIdx >= 0) {
        m_read = acquire(m_key, m_chapterIdx);
        // A read shared with another passage may be done already, and then its signal will not
        // come again; the changed() below covers that case.
        if (!m_read->done)
            m_readDone = connect(m_read.get(), &ChapterTextRead::finished, this, &HighlightPassage::changed);
    }
    emit changed();
}

bool HighlightPassage::loading() const
{
    // A queued restart counts as loading, because until it runs `m_read` still belongs to the
    // former inputs.
    return m_pending || (m_read && !m_read->done);
}

QString HighlightPassage::error() const
{
    return m_read && m_read->done ? m_read->error : QString();
}

QString HighlightPassage::passage() const
{
    if (!m_read || !m_read->done)
        return {};
    // Cut at each call from the whole chapter's text, which is why passages with different offsets
    // can share a read. A range that gives no passage becomes an empty string here.
    return cutHighlightPassage(m_read->text, m_start, m_end).value_or(QString());
}

QString HighlightPassage::oneLinePassage() const
{
    return collapse(passage());
}

QString HighlightPassage::collapse(const QString &text)
{
    return text.simplified();
}

// Returns the live read of this chapter, or starts one. The caller must keep the pointer, as the
// table does not own the read.
std::shared_ptr<ChapterTextRead> HighlightPassage::acquire(const QString &ownerKey, int chapterIdx)
{
    auto &reads = liveReads();
    const ReadKey key{ownerKey, chapterIdx};
    if (std::shared_ptr<ChapterTextRead> live = reads.value(key).lock())
        return live;
    // Entries of reads nobody holds any more go as new ones are made.
    reads.removeIf([](const auto &it) { return it.value().expired(); });
    auto read = std::make_shared<ChapterTextRead>();
    // Entered before the read starts, so a request that arrives while it runs joins it. The task
    // returned by fill() can be dropped: a QCoro coroutine starts at once and runs on without it.
    reads.insert(key, read);
    fill(read, ownerKey, chapterIdx);
    return read;
}

void HighlightPassage::setReader(Reader reader)
{
    chapterReader() = std::move(reader);
    // Emptying the table makes the next acquire() use the new reader. Passages that already hold a
    // read keep it until they restart.
    liveReads().clear();
}

QCoro::Task<std::optional<QString>> HighlightPassage::readChapterText(QString ownerKey, int chapterIdx)
{
    if (const Reader &reader = chapterReader()) {
        auto read = reader(ownerKey, chapterIdx);
        co_return co_await std::move(read);
    }
    auto read = chapterContentForHighlights(DatabaseService::instance().db(), ownerKey, chapterIdx);
    co_return co_await std::move(read);
}

// ---- HighlightEdits ----

HighlightEdits::HighlightEdits(QObject *parent) : QObject(parent) {}

// Runs a write, then calls `after` on success or emits failed() with the reason. `m_busy` is a
// count and not a flag, as several edits may overlap; it falls back to 0 when the last one ends.
void HighlightEdits::run(QCoro::Task<> write, std::function<void(HighlightEdits *)> after)
{
    ++m_busy;
    emit busyChanged();
    // The lambda captures nothing and gets what it needs as parameters. Those are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    [](QPointer<HighlightEdits> self, QCoro::Task<> write, std::function<void(HighlightEdits *)> after) -> QCoro::Task<> {
        QString error;
        try {
            co_await std::move(write);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            logLine(QStringLiteral("Marks"), QStringLiteral("highlight edit failed: ") + error);
        }
        // The write has been carried out or has failed by now; with the object gone there is no
        // one left to tell.
        if (!self)
            co_return;
        // Lowered before the outcome is reported, so a listener to the success or failure signal
        // sees this edit as ended.
        --self->m_busy;
        emit self->busyChanged();
        if (error.isEmpty())
            after(self);
        else
            emit self->failed(error);
    }(this, std::move(write), std::move(after));
}

void HighlightEdits::updateNote(qint64 id, const QString &note)
{
    HighlightActions actions(DatabaseService::instance().db());
    // The note is copied into the callback, so noteSaved carries the text that was written even if
    // the caller's string has changed since.
    run(actions.updateNote(id, note), [note](HighlightEdits *self) { emit self->noteSaved(note); });
}

void HighlightEdits::updateColor(qint64 id, const QString &colorKey)
{
    HighlightActions actions(DatabaseService::instance().db());
    run(actions.updateColor(id, colorKey), [colorKey](HighlightEdits *self) { emit self->colorChanged(colorKey); });
}

void HighlightEdits::remove(qint64 id)
{
    HighlightActions actions(DatabaseService::instance().db());
    run(actions.deleteHighlight(id), [](HighlightEdits *self) { emit self->removed(); });
}

void HighlightEdits::copyPassage(const QVariantMap &item)
{
    // A read that fails and a passage that is not found end alike: the clipboard keeps its content
    // and copied(false) is emitted.
    [](QPointer<HighlightEdits> self, QVariantMap item) -> QCoro::Task<> {
        std::optional<QString> passage;
        try {
            auto read = passageOf(item);
            passage = co_await std::move(read);
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
        if (passage)
            QGuiApplication::clipboard()->setText(*passage);
        emit self->copied(passage.has_value());
    }(this, item);
}

// A blank passage counts as none: "  " with the snippet "abc" gives "abc". The result is empty
// when neither has text, which callers take as nothing to share.
QString HighlightEdits::shareQuote(const std::optional<QString> &passage, const QString &snippet)
{
    QString quote = passage.value_or(QString());
    if (quote.trimmed().isEmpty() && !snippet.isEmpty())
        quote = snippet;
    return quote.trimmed();
}

void HighlightEdits::prepareShare(const QVariantMap &item)
{
    [](QPointer<HighlightEdits> self, QVariantMap item) -> QCoro::Task<> {
        std::optional<QVariantMap> data;
        QString error;
        try {
            auto build = highlightShareDataFor(item);
            data = co_await std::move(build);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        // One of the three signals goes out for each call: failed, shareReady, or nothingToShare
        // when the highlight has no text at all.
        if (!error.isEmpty())
            emit self->failed(error);
        else if (data)
            emit self->shareReady(*data);
        else
            emit self->nothingToShare();
    }(this, item);
}

QCoro::Task<std::optional<QVariantMap>> highlightShareDataFor(QVariantMap item, std::optional<QString> shown)
{
    QString quote;
    // `shown` is the text on the reader's screen. With text it wins; given but blank, the snippet
    // is tried next; left out, as prepareShare() does, the stored chapter goes before the snippet.
    if (shown && !shown->trimmed().isEmpty()) {
        quote = shown->trimmed();
    } else if (shown && !item.value(QStringLiteral("snippet")).toString().trimmed().isEmpty()) {
        // From the reader, off the shown chapter: the stored snippet comes before the stored chapter text.
        quote = item.value(QStringLiteral("snippet")).toString().trimmed();
    } else {
        std::optional<QString> passage;
        try {
            auto read = passageOf(item);
            passage = co_await std::move(read);
        } catch (const std::exception &) {
            // An unreadable chapter file leaves the snippet.
        }
        quote = HighlightEdits::shareQuote(passage, item.value(QStringLiteral("snippet")).toString());
    }
    // Checked before the owner and cover are looked up, as a card without a quote is not made.
    if (quote.isEmpty())
        co_return std::nullopt;
    const QString note = item.value(QStringLiteral("note")).toString();
    auto build = buildHighlightShareData(
        DatabaseService::instance().db(), item.value(QStringLiteral("chapterIdx")).toInt(),
        optionalText(item.value(QStringLiteral("chapterTitle"))), item.value(QStringLiteral("color")).toString(), quote,
        note.isEmpty() ? std::nullopt : std::optional<QString>(note), item.value(QStringLiteral("novelKey")).toString());
    co_return highlightShareMap(co_await std::move(build));
}

QVariantList HighlightEdits::palette()
{
    // Built from the current preferences at each call, so a list obtained earlier does not follow
    // later changes to the custom or hidden colours.
    const ReaderPrefs &prefs = ReaderPrefsNotifier::instance().state();
    QVariantList out;
    for (const HighlightSwatch &s : mergedHighlightPalette(prefs.customHighlightColors, prefs.hiddenBuiltInHighlightKeys))
        out << QVariantMap{{QStringLiteral("key"), s.key},
                           {QStringLiteral("color"), QColor::fromRgba(s.color)},
                           {QStringLiteral("custom"), s.custom}};
    return out;
}

// ---- Share card ----

QCoro::Task<HighlightShareData> buildHighlightShareData(AppDatabase &db, int chapterIdx,
                                                        std::optional<QString> chapterTitle, QString colorKey,
                                                        QString quote, std::optional<QString> note, QString ownerKey)
{
    auto read = db.run([ownerKey](SqlConnection &c) { return MarksQueries::shareOwnerOf(c, ownerKey); });
    const MarksQueries::ShareOwner owner = co_await std::move(read);
    // A book's key carries the prefix "book:", five characters that mid(5) takes off for the cover
    // lookup: "book:12" becomes "12". The owner query gets the full key.
    const bool book = ownerKey.startsWith(QLatin1String("book:"));
    const QString coverKey = book ? ownerKey.mid(5) : ownerKey;
    HighlightShareData data{std::move(quote), owner.title, owner.author, chapterIdx, highlightShareColor(colorKey),
                            std::move(chapterTitle), std::move(note), QString()};
    // For a book the second cover address is left empty. A cover found on disk goes before the
    // network one, and as a file URL, so that `coverSource` is a URL in both cases; with no cover
    // it stays empty.
    if (const std::optional<HighlightShareCover> cover =
            resolveHighlightShareCover(coverKey, owner.coverUrl, book ? QString() : owner.cdnCoverUrl))
        data.coverSource = cover->localFile.isEmpty() ? cover->networkUrl : QUrl::fromLocalFile(cover->localFile).toString();
    co_return data;
}

QVariantMap highlightShareMap(const HighlightShareData &d)
{
    // An absent note and a blank one both become an empty string, so the card has one case to
    // test.
    const QString note = d.note ? d.note->trimmed() : QString();
    return {{QStringLiteral("quote"), d.quote},
            {QStringLiteral("title"), d.title},
            {QStringLiteral("author"), d.author},
            {QStringLiteral("chapterIdx"), d.chapterIdx},
            {QStringLiteral("color"), QColor::fromRgba(d.color)},
            {QStringLiteral("chapterLabel"), highlightShareChapterLabel(d.chapterIdx, d.chapterTitle)},
            {QStringLiteral("note"), note},
            {QStringLiteral("cover"), d.coverSource}};
}

HighlightShareModel::HighlightShareModel(QObject *parent) : QObject(parent) {}

qreal HighlightShareModel::pointSize(qreal pixels)
{
    return pointSizeOf(pixels);
}

// Finds the largest size at which the text fits the box, going from 21 pixels down to 12 in half
// steps. If it is still too tall at 12, the middle is elided until it fits; failing that, the
// number of lines is capped.
QVariantMap HighlightShareModel::fitPassage(const QString &text, const QString &family, qreal width, qreal height) const
{
    constexpr qreal lineHeight = 1.45;
    const auto measure = [&](const QString &t, qreal size) {
        QFont font(family);
        font.setPointSizeF(pointSizeOf(size));
        // Laid out as the card's text shows it: a passage over several paragraphs breaks its lines where they
        // end (a bare line feed is no break to a text layout), and the blank line between them counts.
        QString shown = t;
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        const int lines = wrappedLineCount(shown, font, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Height is lines × size × 1.45: five lines at 20 pixels take 145.
        return std::pair<qreal, int>(lines * size * lineHeight, lines);
    };
    const auto result = [](const QString &t, qreal size, int lines) {
        return QVariantMap{{QStringLiteral("text"), t},
                           {QStringLiteral("size"), size},
                           {QStringLiteral("pointSize"), pointSizeOf(size)},
                           {QStringLiteral("maxLines"), lines}};
    };
    // Before the card has a usable size nothing can be measured, so the text comes back whole at
    // the largest size, with a line count of 0.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return result(text, 21, 0);
    // 0.5 is exact in binary, so the steps reach 12 itself and the smallest size is tried too.
    for (qreal size = 21; size >= 12; size -= 0.5) {
        const auto [h, lines] = measure(text, size);
        if (h <= height)
            return result(text, size, lines);
    }
    // The test measures at 12, the size the shortened text is returned with; another size here
    // would make the fit meaningless.
    const QString shortened = elideExcerptMiddle(text, [&](const QString &t) { return measure(t, 12).first <= height; });
    const auto [h, lines] = measure(shortened, 12);
    if (h <= height)
        return result(shortened, 12, lines);
    // A line at 12 pixels is 17.4 high, so a box of 60 holds 3. The result is at least 1 even in a
    // lower box, and max(1, lines) keeps the clamp's upper bound from falling below its lower one.
    const qreal perLine = lines > 0 ? h / lines : 12 * lineHeight;
    return result(shortened, 12, std::clamp(int(std::floor(height / perLine)), 1, std::max(1, lines)));
}

void HighlightShareModel::share(QQuickItem *card)
{
    // One share at a time: a second call while one runs is ignored. The flag is cleared after the
    // wait whether sharing worked or threw, since the exception is caught first.
    if (m_busy)
        return;
    m_busy = true;
    emit busyChanged();
    // The card is held by a QPointer as well, because the item belongs to the scene and may be
    // destroyed independently of this object.
    [](QPointer<HighlightShareModel> self, QPointer<QQuickItem> card) -> QCoro::Task<> {
        QString error;
        std::optional<QString> notSaved;
        std::optional<QString> saved;
        try {
            // The card goes out the way every shared card does: drawn at three times its size, written privately
            // as PNG and handed to the file delivery, with the cards' caption on the clipboard.
            auto sharing = StatsCardShareService::instance().shareCard(card);
            saved = co_await std::move(sharing);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            // Has a value when the exception is one that ExportedFiles has a text for; just then a
            // notice is shown below, while failed() is emitted for each error with a message.
            notSaved = ExportedFiles::notSavedText(e);
            logLine(QStringLiteral("Marks"), QStringLiteral("card share failed: ") + error);
        }
        if (!self)
            co_return;
        self->m_busy = false;
        emit self->busyChanged();
        if (!error.isEmpty()) {
            if (notSaved) {
                AppNotices::instance().hideCurrent();
                AppNotices::instance().showText(*notSaved);
            }
            emit self->failed(error);
            co_return;
        }
        // No path and no error: the share ends without a notice or a signal other than
        // busyChanged.
        if (!saved)
            co_return;
        AppNotices &notices = AppNotices::instance();
        // The notice on screen is removed first, so the new one need not wait behind it.
        notices.hideCurrent();
        // The path is copied into the action, which may be used long after this coroutine and its
        // `saved` have gone.
        notices.show(L10n::exportSavedTo(savedFileLocationLabel(*saved)), L10n::exportShowInFolder(),
                     std::chrono::seconds(6), [path = *saved] { ExportedFiles::revealFileInFolder(path); });
        emit self->shared(*saved);
    }(this, card);
}
