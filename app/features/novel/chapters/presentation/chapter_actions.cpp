/*
 * Carries out the actions of a chapter's menu and the renaming of a chapter. ChapterActions lists
 * the entries from a context map and runs the chosen one by its id, through the reads controller,
 * the chapter service or the installed hooks. Renaming has its own object and order: setInputs,
 * load, wait for loaded, then finish, which ends with done. Both classes start coroutines that may
 * outlive them, so they hold a QPointer to themselves and test it after a wait before using their
 * members.
 */
#include "features/novel/chapters/presentation/chapter_actions.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/router/app_router.h"
#include "features/novel/chapters/data/chapter_action_hooks.h"
#include "features/novel/chapters/data/chapter_reads_controller.h"
#include "features/novel/chapters/domain/chapter_action_rules.h"
#include "features/novel/chapters/domain/chapter_list_rules.h"
#include "features/reader/data/chapter_service.h"
#include "l10n/gen/keys/reader.h"

#include <optional>

namespace {

const QString kActionsTag = QStringLiteral("chapterActions");

// Keeps "no value" apart from 0, which is the index of the first chapter. Text that is not a
// number also gives none, while "12" gives 12.
std::optional<int> optionalInt(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const int v = value.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

ChapterActions::ChapterActions(ChapterReadsController *reads, ChapterService *chapters, QObject *parent)
    : QObject(parent), m_reads(reads), m_chapters(chapters)
{
}

ChapterReadsController &ChapterActions::reads()
{
    // An object passed to the constructor takes precedence; otherwise the shared instance is
    // looked up at each call.
    return m_reads ? *m_reads : ChapterReadsController::instance();
}

ChapterService &ChapterActions::chapters()
{
    return m_chapters ? *m_chapters : ChapterService::instance();
}

QVariantList ChapterActions::entries(const QVariantMap &context) const
{
    QVariantList out;
    // Keys absent from the map read as "", 0 or false. Without chapterCount, for example, the
    // "rest" entry is not offered.
    const QList<ChapterActionEntry> list = chapterActionEntries(
        context.value(QStringLiteral("novelKey")).toString(), context.value(QStringLiteral("chapterIdx")).toInt(),
        context.value(QStringLiteral("chapterCount")).toInt(), context.value(QStringLiteral("read")).toBool());
    for (const ChapterActionEntry &e : list)
        out << QVariantMap{{QStringLiteral("id"), e.id},         {QStringLiteral("labelKey"), e.labelKey},
                           {QStringLiteral("icon"), e.icon},     {QStringLiteral("hintKey"), e.hintKey},
                           {QStringLiteral("marks"), e.marks}};
    return out;
}

QString ChapterActions::paddedNumber(int chapterIdx)
{
    // Index 6 is shown as "007".
    return paddedChapterNumber(chapterIdx + 1);
}

void ChapterActions::openReader(const QString &location)
{
    AppRouter::instance().push(location);
}

void ChapterActions::run(const QString &id, const QVariantMap &context, QObject *asker)
{
    // The lambda captures nothing and takes everything as parameters: those are copied into the
    // coroutine, whereas captures would vanish with the temporary lambda at the first wait.
    [](QPointer<ChapterActions> self, QString action, QVariantMap ctx, QObject *from) -> QCoro::Task<> {
        try {
            auto task = self->runAsync(action, ctx, from);
            co_await task;
        } catch (const std::exception &e) {
            // A failed mark write is not shown; the list keeps its former marks.
            logLine(kActionsTag, QStringLiteral("%1 failed: %2").arg(action, QString::fromUtf8(e.what())));
        }
    }(QPointer<ChapterActions>(this), id, context, asker);
}

// Runs one action to its end and lets exceptions through to the caller. An id without a branch
// here does nothing; that includes "rename", which ChapterRenameRequest handles.
QCoro::Task<> ChapterActions::runAsync(QString id, QVariantMap context, QObject *asker)
{
    const QPointer<ChapterActions> self(this);
    // Remembered separately, because a null askedFrom alone could mean either that nobody asked or
    // that the asker has since been destroyed.
    const bool asked = asker != nullptr;
    const QPointer<QObject> askedFrom(asker);
    const QString key = context.value(QStringLiteral("novelKey")).toString();
    const int idx = context.value(QStringLiteral("chapterIdx")).toInt();
    const int count = context.value(QStringLiteral("chapterCount")).toInt();
    if (key.isEmpty() || idx < 0)
        co_return;
    if (id == QLatin1String("toggle") && !context.contains(QStringLiteral("overrides"))) {
        // A caller without the marks (the reader's drawer) passes the read flag it shows.
        const bool read = context.value(QStringLiteral("read")).toBool();
        // A range of one chapter, set to the opposite of the flag shown.
        auto task = reads().setRange(key, idx, idx, !read);
        co_await task;
    } else if (id == QLatin1String("toggle")) {
        // Taken whenever the context has an "overrides" key, even with an empty map. The reading
        // index may be absent and is then passed on as none.
        const std::optional<int> readingIndex = optionalInt(context.value(QStringLiteral("readingIndex")));
        const QMap<int, bool> overrides = overridesFromVariant(context.value(QStringLiteral("overrides")).toMap());
        auto task = reads().toggle(key, idx, readingIndex, overrides);
        co_await task;
    } else if (id == QLatin1String("previous")) {
        // Index 3 marks 0 to 2 as read and leaves chapter 3 itself alone.
        auto task = reads().setRange(key, 0, idx - 1, true);
        co_await task;
    } else if (id == QLatin1String("rest")) {
        // Includes the current chapter: index 3 of 10 marks 3 to 9 as unread.
        auto task = reads().setRange(key, idx, count - 1, false);
        co_await task;
    } else if (id == QLatin1String("reload")) {
        if (!isWebNovelChapterKey(key))
            co_return;
        ChapterActionHooks &hooks = ChapterActionHooks::instance();
        bool ok = false;
        // Without an installed hook ok stays false, so the listener still gets an answer, the
        // "later" message.
        if (hooks.reload) {
            auto task = hooks.reload(key, idx);
            ok = co_await task;
        }
        if (self)
            emit self->reloadFinished(ok, ok ? L10n::readerChapterReloaded() : L10n::readerChapterReloadLater());
    } else if (id == QLatin1String("report")) {
        if (!isWebNovelChapterKey(key))
            co_return;
        auto reading = chapters().reportContext(key, idx);
        const QList<QPair<QString, QVariant>> pairs = co_await reading;
        // Reading the context takes time; no report opens once this object, or the screen that
        // asked, is gone.
        if (!self || (asked && !askedFrom))
            co_return;
        ChapterReport report;
        report.title = L10n::readerReportChapter();
        report.type = QStringLiteral("chapterError");
        // The summary and the prefilled message both use the one-based number, so index 4 is
        // reported as chapter 5.
        report.summary = key + QStringLiteral(" · chapter ") + QString::number(idx + 1);
        report.message = L10n::readerReportChapterLoadedPrefill(qint64(idx) + 1);
        for (const auto &pair : pairs)
            report.context.insert(pair.first, pair.second);
        ChapterActionHooks &hooks = ChapterActionHooks::instance();
        if (hooks.openReport)
            hooks.openReport(report);
        else
            logLine(kActionsTag, QStringLiteral("no feedback sheet installed; report of %1 not sent").arg(report.summary));
    }
}

ChapterRenameRequest::ChapterRenameRequest(QObject *parent) : QObject(parent) {}

ChapterRenameRequest::ChapterRenameRequest(ChapterService *chapters, AppDatabase *db, QObject *parent)
    : QObject(parent), m_chapters(chapters), m_db(db)
{
}

ChapterService &ChapterRenameRequest::chapters()
{
    return m_chapters ? *m_chapters : ChapterService::instance();
}

AppDatabase &ChapterRenameRequest::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

// The signal comes after all three fields are stored, so a listener never sees a mix of old and
// new inputs.
void ChapterRenameRequest::setInputs(const QString &novelKey, int idx, const QString &titleShown)
{
    m_novelKey = novelKey;
    m_idx = idx;
    m_titleShown = titleShown;
    emit inputsChanged();
}

void ChapterRenameRequest::load()
{
    [](QPointer<ChapterRenameRequest> self) -> QCoro::Task<> {
        try {
            auto task = self->loadAsync();
            co_await task;
        } catch (const std::exception &e) {
            logLine(kActionsTag, QStringLiteral("rename: reading the chapter failed: ") + QString::fromUtf8(e.what()));
        }
    }(QPointer<ChapterRenameRequest>(this));
}

// Finds out whether the chapter has a custom title, which finishAsync needs to interpret the
// dialog's text.
QCoro::Task<> ChapterRenameRequest::loadAsync()
{
    const QPointer<ChapterRenameRequest> self(this);
    // Copies for the database job, which therefore reads no member of this object and keeps to the
    // chapter set when loading began.
    const QString key = m_novelKey;
    const int idx = m_idx;
    auto reading = db().run([key, idx](SqlConnection &conn) {
        const SqlValue value = conn.selectValue(
            QStringLiteral("SELECT custom_title FROM chapters WHERE novel_key = ? AND idx = ?"), {key, qint64(idx)});
        // A NULL column or a missing row holds no string and counts as no custom title. Blank text
        // counts as none too, matching how renameOutcome treats blank input.
        const QString *custom = std::get_if<QString>(&value);
        return custom && !custom->trimmed().isEmpty();
    });
    const bool hasCustom = co_await reading;
    // A page closed meanwhile shows no dialog.
    if (!self)
        co_return;
    // Both fields are set before the signal, since a handler may open the dialog at once.
    m_hasCustom = hasCustom;
    m_ready = true;
    emit loaded();
}

void ChapterRenameRequest::finish(const QVariant &result)
{
    [](QPointer<ChapterRenameRequest> self, QVariant value) -> QCoro::Task<> {
        try {
            auto task = self->finishAsync(value);
            co_await task;
        } catch (const std::exception &e) {
            logLine(kActionsTag, QStringLiteral("rename failed: ") + QString::fromUtf8(e.what()));
        }
        // Sent after a stored title, a cancelled dialog and a logged failure alike, so whoever
        // waits for the rename to end is not left waiting.
        if (self)
            emit self->done();
    }(QPointer<ChapterRenameRequest>(this), result);
}

// Relies on m_hasCustom from a completed load: while it is still false, emptied text counts as
// "nothing" and an existing custom title stays.
QCoro::Task<> ChapterRenameRequest::finishAsync(QVariant result)
{
    std::optional<QString> text;
    // An invalid or null value means the dialog was cancelled. An empty string is a real answer
    // and may clear the title.
    if (result.isValid() && !result.isNull())
        text = result.toString();
    const RenameOutcome outcome = renameOutcome(text, m_hasCustom, m_titleShown);
    if (outcome.kind == RenameOutcome::Kind::nothing)
        co_return;
    // None stands for clearing here; the "nothing" case has already returned, so the two cannot be
    // confused.
    const std::optional<QString> title =
        outcome.kind == RenameOutcome::Kind::store ? std::optional<QString>(outcome.title) : std::nullopt;
    auto task = chapters().setCustomTitle(m_novelKey, m_idx, title);
    co_await task;
}
