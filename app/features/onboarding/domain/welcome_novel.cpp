/*
 * Copies a built-in guide from asset files into chapter storage and the database, and keeps that
 * copy in step with the interface language. Seeding, following and restoring take the same path:
 * choose a language, parse its manifest, read the chapter texts through the cache in m_texts,
 * write them with ChapterStorage, then write the rows. The language of a stored guide is found by
 * matching its title against the manifests. The helpers throw on bad assets, and the three public
 * coroutines catch, log and end. Seeding and following hold an OwnerGuard and stop after an await
 * that outlived the object.
 */
#include "features/onboarding/domain/welcome_novel.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/chapters_table.h"
#include "core/database/tables/generated/highlights_table.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/onboarding_state_table.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/router/app_locale.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/storage/chapter_storage.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("WelcomeNovelSeeder");

QDateTime localNow()
{
    return AppScope::instance().clock().nowUtc().toLocalTime();
}

std::runtime_error failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

// The log line of a swallowed error: the message, then a line break and where it was thrown.
void logFailure(const QString &what, std::exception_ptr error)
{
    logLine(kTag, what + describeException(error) + QLatin1Char('\n') + thrownStackTrace(error));
}

// A missing or mistyped list throws, since nothing can be seeded without it; an empty array passes
// and gives a guide of no chapters.
QJsonArray chaptersOf(const QJsonObject &manifest)
{
    const QJsonValue chapters = manifest.value(QStringLiteral("chapters"));
    if (!chapters.isArray())
        throw failure(QStringLiteral("manifest has no chapter list"));
    return chapters.toArray();
}

QJsonObject chapterAt(const QJsonArray &chapters, int index)
{
    // An index outside the array gives an undefined value, which fails the object test below, so
    // it throws like a malformed entry.
    const QJsonValue chapter = chapters.at(index);
    if (!chapter.isObject())
        throw failure(QStringLiteral("chapter %1 of the manifest is not an object").arg(index));
    return chapter.toObject();
}

// For fields with no fallback: a missing key, a null or a number throws, while an empty string
// passes.
QString requiredString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw failure(QStringLiteral("manifest lacks \"%1\"").arg(key));
    return value.toString();
}

QStringList tagsOf(const QJsonObject &manifest)
{
    QStringList tags;
    // Tags are optional: without an array under "tags" the loop runs over an empty one. An entry
    // that is not a string becomes an empty tag.
    for (const QJsonValue &tag : manifest.value(QStringLiteral("tags")).toArray())
        tags << tag.toString();
    return tags;
}

std::optional<NovelLocal> welcomeRow(SqlConnection &conn, const NovelsTable &table)
{
    const QList<NovelLocal> rows = conn.selectRows(table, QStringLiteral("SELECT * FROM novels WHERE novel_key = ?"),
                                                   {sqlText(WelcomeNovelSeeder::novelKey())});
    // No row means the guide was not seeded or has been removed, which callers treat as a normal
    // outcome and not as an error.
    return rows.isEmpty() ? std::nullopt : std::optional<NovelLocal>(rows.first());
}

// Records that the seeding question is settled. Only the one column of row 1 is set, and being an
// update it adds no row. The time comes by value because the coroutine outlives the caller's
// expression.
QCoro::Task<> stampSeeded(QDateTime now)
{
    AppDatabase &db = DatabaseService::instance().db();
    OnboardingStateCompanion change;
    change.welcomeNovelSeededAt = now;
    const SqlStatement statement =
        db.onboardingState().update(change, SqlFilter::equals(db.onboardingState().id(), sqlInt(1)));
    auto write = db.run([statement](SqlConnection &conn) { return conn.execute(statement); });
    co_await write;
}

} // namespace

const QString &WelcomeNovelSeeder::novelKey()
{
    static const QString key = QStringLiteral("local:welcome");
    return key;
}

const QStringList &WelcomeNovelSeeder::languages()
{
    // Each code is also a folder name under the asset root. languageOfTitle loads the manifests in
    // this order until one matches, so a code without its folder would make it throw before it
    // reached the codes after it.
    static const QStringList list{QStringLiteral("en"), QStringLiteral("vi"), QStringLiteral("id"), QStringLiteral("th"),
                                  QStringLiteral("es"), QStringLiteral("pt"), QStringLiteral("fr"), QStringLiteral("de"),
                                  QStringLiteral("ru"), QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("zh")};
    return list;
}

QString WelcomeNovelSeeder::languageCode(const QString &locale)
{
    // Cuts at the first hyphen, then at the first underscore, so both spellings work: "pt_BR"
    // gives "pt", "zh-Hant_TW" gives "zh" and "in-ID" gives "in", which the next line turns into
    // "id".
    const QString code = locale.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    return code == QLatin1String("in") ? QStringLiteral("id") : code;
}

QString WelcomeNovelSeeder::languageFor(const QString &locale)
{
    const QString code = languageCode(locale);
    return languages().contains(code) ? code : QStringLiteral("en");
}

WelcomeNovelSeeder::WelcomeNovelSeeder() : m_root(QStringLiteral(":/assets/welcome_novel")) {}
WelcomeNovelSeeder::~WelcomeNovelSeeder() = default;

WelcomeNovelSeeder &WelcomeNovelSeeder::instance()
{
    return AppScope::instance().get<WelcomeNovelSeeder>();
}

std::unique_ptr<WelcomeNovelSeeder> WelcomeNovelSeeder::create(AppScope &)
{
    return std::make_unique<WelcomeNovelSeeder>();
}

void WelcomeNovelSeeder::setAssetRoot(const QString &root)
{
    // Cache keys are full paths, so another root would not hit the old entries. Clearing matters
    // when the same root is set again after its files changed, and it frees texts that are no
    // longer reachable.
    m_root = root;
    m_texts.clear();
}

QString WelcomeNovelSeeder::uiLanguage() const
{
    // The test locale passes through the same mapping as the real one, so "pt_BR" set by a test
    // also ends as "pt", and an unsupported one as "en".
    return languageFor(m_localeForTests ? *m_localeForTests : effectiveAppLocale());
}

QString WelcomeNovelSeeder::loadText(const QString &lang, const QString &file)
{
    // A file name from the manifest names one file of the language's folder, nothing else.
    if (file.isEmpty() || file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) || file.startsWith(QLatin1Char('.')))
        throw failure(QStringLiteral("bad asset name: ") + file);
    // The full path is both the file to open and the cache key, for instance
    // ":/assets/welcome_novel/fr/manifest.json", so the same file name in two languages stays
    // apart.
    const QString path = m_root + QLatin1Char('/') + lang + QLatin1Char('/') + file;
    const auto cached = m_texts.constFind(path);
    if (cached != m_texts.constEnd())
        return *cached;
    QFile asset(path);
    if (!asset.open(QIODevice::ReadOnly))
        throw failure(QStringLiteral("missing asset ") + path);
    const QString text = QString::fromUtf8(asset.readAll());
    // Only a successful read is cached. A missing file throws above and is looked for again on the
    // next call; an empty file is a valid, empty text.
    m_texts.insert(path, text);
    return text;
}

QJsonObject WelcomeNovelSeeder::loadManifest(const QString &lang)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(loadText(lang, QStringLiteral("manifest.json")).toUtf8(), &error);
    // Catches both text that does not parse and valid JSON of another shape, such as an array at
    // the top. Only the text is cached, so each call parses again.
    if (!document.isObject())
        throw failure(QStringLiteral("manifest of ") + lang + QStringLiteral(" is not a JSON object: ") + error.errorString());
    return document.object();
}

// Stores every chapter text and then the guide's index, and returns the path of each file by
// chapter position for the rows. The arguments are taken by value because the coroutine uses them
// after it has been suspended.
QCoro::Task<QMap<int, QString>> WelcomeNovelSeeder::writeContent(QString lang, QJsonObject manifest, QDateTime now)
{
    // The seeder goes with its scope (at exit) while a chapter is being written: nothing of it is touched then,
    // and the callers stop without recording a seed.
    const OwnerGuard owner(this);
    const QJsonArray chapters = chaptersOf(manifest);
    QMap<int, QString> paths;
    QJsonArray list;
    for (int i = 0; i < chapters.size(); ++i) {
        const QJsonObject chapter = chapterAt(chapters, i);
        // A chapter without a "file" entry yields an empty name, which loadText rejects, so the
        // whole run ends there and the caller writes no rows.
        const QString text = loadText(lang, chapter.value(QStringLiteral("file")).toString());
        const QString key = novelKey();
        auto write = ChapterStorage::write(key, i, text);
        paths.insert(i, co_await std::move(write));
        if (!owner)
            co_return QMap<int, QString>();
        QJsonObject entry;
        // The stored file and the returned map go by the position i; the entry in the index
        // carries the manifest's own idx as it stands.
        entry.insert(QStringLiteral("idx"), chapter.value(QStringLiteral("idx")));
        entry.insert(QStringLiteral("title"), chapter.value(QStringLiteral("title")).toString());
        list.append(entry);
    }
    QJsonObject meta;
    meta.insert(QStringLiteral("novel_key"), novelKey());
    meta.insert(QStringLiteral("total_chapters"), chapters.size());
    meta.insert(QStringLiteral("chapters"), list);
    meta.insert(QStringLiteral("last_updated"), now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    const QString key = novelKey();
    auto writeMeta = ChapterStorage::writeMeta(key, meta);
    // The index is written last, so its total and titles describe chapters whose files have been
    // stored by then.
    co_await writeMeta;
    co_return paths;
}

QCoro::Task<> WelcomeNovelSeeder::seedIfNeeded()
{
    const OwnerGuard owner(this);
    try {
        AppDatabase &db = DatabaseService::instance().db();
        auto readState = db.run([state = db.onboardingState()](SqlConnection &conn) {
            const QList<OnboardingStateLocal> rows =
                conn.selectRows(state, QStringLiteral("SELECT * FROM onboarding_state WHERE id = 1"));
            const bool stamped = !rows.isEmpty() && rows.first().welcomeNovelSeededAt.has_value();
            // Asks only whether any novel exists: the query yields 1 for a library with rows and
            // no value for an empty one. Both answers are read in one job.
            const bool hasNovels = !isSqlNull(conn.selectValue(QStringLiteral("SELECT 1 FROM novels LIMIT 1")));
            return std::pair<bool, bool>(stamped, hasNovels);
        });
        const auto [stamped, hasNovels] = co_await readState;
        if (stamped || !owner)
            co_return;
        const QDateTime now = localNow();
        // A library that already holds novels is stamped without getting the guide, so emptying it
        // later does not make the guide appear.
        if (hasNovels) {
            auto stamp = stampSeeded(now);
            co_await stamp;
            co_return;
        }
        const QString lang = uiLanguage();
        const QJsonObject manifest = loadManifest(lang);
        const QJsonArray chapters = chaptersOf(manifest);
        // Title and author are demanded before any chapter is written, so a manifest lacking
        // either leaves no files behind. Status, tags and synopsis have fallbacks.
        NovelsCompanion novel = NovelsCompanion::insert(novelKey(), requiredString(manifest, QStringLiteral("title")),
                                                        requiredString(manifest, QStringLiteral("author")), now,
                                                        QDateTime::fromMSecsSinceEpoch(0).toLocalTime());
        novel.coverUrl = QStringLiteral("asset://assets/welcome_novel/cover.png");
        novel.sourceUrl = QString();
        novel.chapterCount = qint64(chapters.size());
        novel.newChapterCount = qint64(0);
        novel.status = manifest.value(QStringLiteral("status")).toString(QStringLiteral("completed"));
        novel.tags = tagsOf(manifest);
        novel.synopsis = manifest.value(QStringLiteral("synopsis")).toString();

        auto write = writeContent(lang, manifest, now);
        const QMap<int, QString> paths = co_await write;
        if (!owner)
            co_return;
        // The novel and its chapters go into one transaction: a failed statement must not leave a
        // guide with part of its chapters, which the next start would take for a library with
        // novels.
        QList<SqlStatement> statements{db.novels().insert(novel)};
        for (int i = 0; i < chapters.size(); ++i) {
            const QString title = chapterAt(chapters, i).value(QStringLiteral("title")).toString();
            ChaptersCompanion row = ChaptersCompanion::insert(novelKey(), i, title, now);
            const QString path = paths.value(i);
            row.contentPath = path;
            // A position without a path in the map gives an empty string, and the row then says
            // the chapter is not downloaded.
            row.isDownloaded = !path.isEmpty();
            // A chapter of the guide opened before it was seeded (a link, a quit mid-way) was restored on its
            // own: the seed takes its row over rather than failing on it at every start.
            ChaptersCompanion onConflict;
            onConflict.title = title;
            onConflict.contentPath = path;
            onConflict.isDownloaded = !path.isEmpty();
            onConflict.cachedAt = now;
            statements << db.chapters().upsert(row, {QStringLiteral("novel_key"), QStringLiteral("idx")}, onConflict);
        }
        auto insert = db.runInTransaction([statements](SqlConnection &conn) {
            for (const SqlStatement &statement : statements)
                conn.execute(statement);
        });
        co_await insert;
        // The stamp is a separate write after the rows. If the program ends between the two, the
        // next call finds the guide itself as a novel and only adds the stamp. Stamping first
        // could lose the guide for good.
        auto stamp = stampSeeded(now);
        co_await stamp;
        logLine(kTag, QStringLiteral("seeded %1 chapters (%2)").arg(chapters.size()).arg(lang));
    } catch (...) {
        // A failure before the rows are stored leaves neither stamp nor novel, so the next call
        // tries again.
        logFailure(QStringLiteral("seed failed (continuing): "), std::current_exception());
    }
}

QCoro::Task<> WelcomeNovelSeeder::followUiLanguage()
{
    const OwnerGuard owner(this);
    // The flag is tested again after every wake-up, because one followIdle wakes all waiting
    // calls: the first sets the flag and the others go back to waiting.
    while (m_following) {
        auto idle = nextSignalOrGone(this, &WelcomeNovelSeeder::followIdle);
        if (!co_await idle)
            co_return;
    }
    // No suspension lies between the test above and this line, so two calls on the object's thread
    // cannot both get past the loop.
    m_following = true;
    auto run = follow();
    co_await run;
    if (!owner)
        co_return;
    // follow catches its own errors, so this is reached after a failed run too. The flag must be
    // cleared before the signal, since woken calls test it at once and would otherwise wait again.
    m_following = false;
    emit followIdle();
}

// One run of the switch. It leaves the guide untouched when there is no row, when the title is
// already right, when the title belongs to no language, or when the chapter counts differ.
QCoro::Task<> WelcomeNovelSeeder::follow()
{
    const OwnerGuard owner(this);
    try {
        AppDatabase &db = DatabaseService::instance().db();
        auto read = db.run([table = db.novels()](SqlConnection &conn) { return welcomeRow(conn, table); });
        const std::optional<NovelLocal> row = co_await read;
        if (!row || !owner)
            co_return;
        const QString lang = uiLanguage();
        const QJsonObject manifest = loadManifest(lang);
        // The usual case, settled with one manifest. Only a differing title pays for
        // languageOfTitle, which may load all twelve.
        if (row->title == manifest.value(QStringLiteral("title")).toString())
            co_return;
        // With a stored English title and a French interface this gives "en" and the switch goes
        // on. A title found in no manifest gives none, and the row is left alone.
        const std::optional<QString> seeded = languageOfTitle(row->title);
        if (!seeded)
            co_return;
        const QString from = *seeded;
        const QJsonArray chapters = chaptersOf(manifest);
        // The rows are updated by position, with none added or removed, so both languages must
        // have the same number of chapters.
        if (row->chapterCount != chapters.size())
            co_return;

        const QDateTime now = localNow();
        auto write = writeContent(lang, manifest, now);
        const QMap<int, QString> paths = co_await write;
        if (!owner)
            co_return;
        const NovelsTable &novels = db.novels();
        const ChaptersTable &chapterTable = db.chapters();
        NovelsCompanion novelChange;
        novelChange.title = requiredString(manifest, QStringLiteral("title"));
        novelChange.synopsis = manifest.value(QStringLiteral("synopsis")).toString();
        QList<SqlStatement> statements{
            novels.update(novelChange, SqlFilter::equals(novels.novelKey(), sqlText(novelKey())))};
        for (int i = 0; i < chapters.size(); ++i) {
            ChaptersCompanion change;
            change.title = chapterAt(chapters, i).value(QStringLiteral("title")).toString();
            change.contentPath = paths.value(i);
            change.isDownloaded = true;
            change.cachedAt = now;
            statements << chapterTable.update(change, SqlFilter::equals(chapterTable.novelKey(), sqlText(novelKey()))
                                                          && SqlFilter::equals(chapterTable.idx(), sqlInt(i)));
        }
        // Highlights were made on the text that is being replaced, so they go in the same
        // transaction as the switch.
        statements << db.highlights().deleteWhere(SqlFilter::equals(db.highlights().novelKey(), sqlText(novelKey())));
        auto apply = db.runInTransaction([statements](SqlConnection &conn) {
            for (const SqlStatement &statement : statements)
                conn.execute(statement);
        });
        co_await apply;
        logLine(kTag, QStringLiteral("guide switched ") + from + QStringLiteral(" → ") + lang);
    } catch (...) {
        logFailure(QStringLiteral("followUiLanguage failed: "), std::current_exception());
    }
}

// The stored title decides before the interface language, so a restored chapter matches the rest
// of the guide even when the switch has not run yet. Without a row or a known title, the interface
// language is used.
QCoro::Task<QString> WelcomeNovelSeeder::seededLanguage()
{
    AppDatabase &db = DatabaseService::instance().db();
    auto read = db.run([table = db.novels()](SqlConnection &conn) { return welcomeRow(conn, table); });
    const std::optional<NovelLocal> row = co_await read;
    if (row) {
        if (std::optional<QString> lang = languageOfTitle(row->title))
            co_return *lang;
    }
    co_return uiLanguage();
}

std::optional<QString> WelcomeNovelSeeder::languageOfTitle(const QString &title)
{
    for (const QString &lang : languages()) {
        if (loadManifest(lang).value(QStringLiteral("title")).toString() == title)
            return lang;
    }
    return std::nullopt;
}

// Finds the guide's language, stores the chapter file again, and then inserts its row or repairs
// the one there. The text is returned directly, so the caller need not read the file back.
QCoro::Task<std::optional<WelcomeNovelSeeder::Chapter>> WelcomeNovelSeeder::restoreChapter(QString key, int index)
{
    if (key != novelKey())
        co_return std::nullopt;
    try {
        auto detect = seededLanguage();
        const QString lang = co_await detect;
        const QJsonArray chapters = chaptersOf(loadManifest(lang));
        if (index < 0 || index >= chapters.size())
            co_return std::nullopt;
        const QJsonObject chapter = chapterAt(chapters, index);
        const QString title = chapter.value(QStringLiteral("title")).toString();
        const QString text = loadText(lang, chapter.value(QStringLiteral("file")).toString());
        auto write = ChapterStorage::write(key, index, text);
        const QString path = co_await write;
        const QDateTime now = localNow();
        AppDatabase &db = DatabaseService::instance().db();
        ChaptersCompanion row = ChaptersCompanion::insert(key, index, title, now);
        row.contentPath = path;
        row.isDownloaded = true;
        // A row already there keeps its title: only where the text lives, and when, change.
        ChaptersCompanion onConflict;
        onConflict.contentPath = path;
        onConflict.isDownloaded = true;
        onConflict.cachedAt = now;
        const SqlStatement statement = db.chapters().upsert(
            row, {QStringLiteral("novel_key"), QStringLiteral("idx")}, onConflict);
        auto upsert = db.run([statement](SqlConnection &conn) { return conn.execute(statement); });
        co_await upsert;
        logLine(kTag, QStringLiteral("restored chapter idx=%1 from asset").arg(index));
        co_return Chapter{text, title};
    } catch (...) {
        // An asset, file or database error ends as none, the same answer as for a foreign key or a
        // bad index; only the log tells them apart.
        logFailure(QStringLiteral("restoreChapter failed: "), std::current_exception());
        co_return std::nullopt;
    }
}
