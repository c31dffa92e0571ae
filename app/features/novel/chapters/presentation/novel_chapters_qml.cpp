#include "features/novel/chapters/presentation/novel_chapters_qml.h"

#include "features/library/domain/shelf_facts.h"
#include "features/novel/chapters/data/chapter_reads_controller.h"
#include "features/novel/chapters/data/chapter_sync_service.h"
#include "features/novel/chapters/presentation/chapter_actions.h"
#include "features/novel/chapters/presentation/novel_chapter_list_model.h"
#include "features/reader/presentation/providers/reader_chapter_list.h"

#include <QQmlEngine>

void qml_register_types_Velmora_Novel_Chapters();

ChapterReadCountWatch::ChapterReadCountWatch(QObject *parent) : QObject(parent) {}

ChapterReadCountWatch::~ChapterReadCountWatch() = default;

void ChapterReadCountWatch::setNovelKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    m_progress.reset();
    m_overrides.reset();
    if (!m_key.isEmpty()) {
        m_progress = std::make_unique<ReadingProgressWatch>(m_key);
        connect(m_progress.get(), &ReadingProgressWatch::changed, this, &ChapterReadCountWatch::update);
        m_overrides = std::make_unique<ChapterReadOverrides>(m_key);
        connect(m_overrides.get(), &ChapterReadOverrides::changed, this, &ChapterReadCountWatch::update);
    }
    emit novelKeyChanged();
    update();
}

void ChapterReadCountWatch::setChapterCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    emit chapterCountChanged();
    update();
}

void ChapterReadCountWatch::update()
{
    const std::optional<int> index = m_progress ? m_progress->chapterIdx() : std::nullopt;
    const QMap<int, bool> overrides = m_overrides ? m_overrides->value() : QMap<int, bool>{};
    const int count = readChapterCount(m_count, index, overrides);
    if (count == m_readCount)
        return;
    m_readCount = count;
    emit readCountChanged();
}

void registerNovelChaptersQml()
{
    qml_register_types_Velmora_Novel_Chapters();
    const char *uri = "Velmora.Novel.Chapters";
    qmlRegisterType<NovelChapterListModel>(uri, 1, 0, "NovelChapterListModel");
    qmlRegisterType<ChapterRenameRequest>(uri, 1, 0, "ChapterRenameRequest");
    qmlRegisterType<ChapterReadCountWatch>(uri, 1, 0, "ChapterReadCountWatch");
    qmlRegisterSingletonType<ChapterActions>(uri, 1, 0, "ChapterActions",
                                             [](QQmlEngine *, QJSEngine *) -> QObject * { return new ChapterActions(); });
    qmlRegisterSingletonType<ChapterSyncService>(uri, 1, 0, "ChapterSync", [](QQmlEngine *, QJSEngine *) -> QObject * {
        ChapterSyncService *sync = &ChapterSyncService::instance();
        QQmlEngine::setObjectOwnership(sync, QQmlEngine::CppOwnership);
        return sync;
    });
}
