/*
 * Follows one novel's row in the database and derives from it whether the reader is offered to
 * mark that novel finished. Setting the key drops the old facts and watch, then starts a new watch
 * whose results are copied into the facts and announced through `changed`. The dismissed keys are
 * one set shared through the app scope, so a dismissal made in one model makes the others announce
 * a change too. Marking as finished only writes through the service; the new state comes back
 * through the watch.
 */
#include "features/library/presentation/screens/finished_prompt.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_error.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/library/data/distinct_watch.h"
#include "features/library/data/library_service.h"
#include "features/library/domain/reading_status.h"
#include "shared/utils/novel_utils.h"

FinishedPromptDismissals &FinishedPromptDismissals::instance()
{
    return AppScope::instance().get<FinishedPromptDismissals>();
}

std::unique_ptr<FinishedPromptDismissals> FinishedPromptDismissals::create(AppScope &)
{
    return std::make_unique<FinishedPromptDismissals>();
}

void FinishedPromptDismissals::add(const QString &key)
{
    // A key that is already held emits nothing, so the models listening here are not made to read
    // again without a change.
    if (m_keys.contains(key))
        return;
    m_keys.insert(key);
    emit changed();
}

FinishedPromptModel::FinishedPromptModel(QObject *parent) : QObject(parent)
{
    // shown() reads the shared set as well as this model's facts, so a change of the set has to
    // count as a change of the model.
    connect(&FinishedPromptDismissals::instance(), &FinishedPromptDismissals::changed, this, &FinishedPromptModel::changed);
}

FinishedPromptModel::FinishedPromptModel(AppDatabase &db, LibraryService &service, QObject *parent)
    : FinishedPromptModel(parent)
{
    m_db = &db;
    m_service = &service;
}

FinishedPromptModel::~FinishedPromptModel() = default;

void FinishedPromptModel::setNovelKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    // The facts are emptied before the signals go out. A binding that reads during them finds an
    // unknown novel and hides the card, instead of showing the previous title under the new key.
    m_facts = {};
    // Destroying the old watch also ends its connection, so a late result for the previous key
    // cannot overwrite the new facts.
    m_watch.reset();
    emit novelKeyChanged();
    emit changed();
    if (key.isEmpty())
        return;
    AppDatabase *db = m_db;
    try {
        // A DatabaseError here leaves the key set and the facts empty, so shown() stays false.
        if (!db)
            db = &DatabaseService::instance().db();
    } catch (const DatabaseError &) {
        return;
    }
    // The query can run again after this method has returned, which is why the key is captured by
    // value. A key without a row gives default facts, with `known` false.
    auto watcher = db->watch<FinishedPromptFacts>({QStringLiteral("novels")}, [key](SqlConnection &conn) {
        const QList<NovelLocal> rows =
            conn.selectRows(NovelsTable(), QStringLiteral("SELECT * FROM novels WHERE novel_key = ?"), {key});
        FinishedPromptFacts facts;
        if (rows.isEmpty())
            return facts;
        const NovelLocal &novel = rows.first();
        facts.known = true;
        facts.title = NovelDisplay::displayTitle(novel);
        facts.completed = NovelDisplay::isFinished(novel);
        facts.finished = ReadingStatuses::fromId(novel.readingStatus) == ReadingStatus::finished;
        return facts;
    });
    auto *watch = new DistinctWatch<FinishedPromptFacts>(std::move(watcher));
    m_watch.reset(watch);
    connect(watch, &DistinctWatchBase::changed, this, [this, watch] {
        m_facts = watch->value();
        emit changed();
    });
}

bool FinishedPromptModel::shown() const
{
    return m_facts.known && m_facts.completed && !m_facts.finished && !FinishedPromptDismissals::instance().contains(m_key);
}

void FinishedPromptModel::markFinished()
{
    if (m_key.isEmpty())
        return;
    // The service and the key are passed as parameters, not captured: a coroutine keeps its
    // parameters in its own frame, while captures would go with the temporary lambda at the end of
    // this statement. The write therefore needs nothing from the model once it has started.
    [](LibraryService *service, QString key) -> QCoro::Task<> {
        try {
            auto set = service->setReadingStatus({key}, ReadingStatus::finished);
            co_await set;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("FinishedPrompt"), QStringLiteral("marking finished failed: ") + QString::fromUtf8(e.what()));
        }
    }(m_service ? m_service : &LibraryService::instance(), m_key);
}

void FinishedPromptModel::dismiss()
{
    if (!m_key.isEmpty())
        FinishedPromptDismissals::instance().add(m_key);
}
