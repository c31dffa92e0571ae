/*
 * Shuffles the library's novels, takes the first three at most, and for each raises the stored
 * chapter counts before recording a matching new-chapter notice. The writes are awaited one by
 * one, so an error leaves the novels before it already changed.
 */
#include "features/notifications/domain/notification_simulator.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/notifications/notification_center.h"

#include <QRandomGenerator>

NotificationSimulator::NotificationSimulator(AppDatabase &db, std::function<int(int)> draw)
    : m_db(db), m_draw(std::move(draw))
{
    if (!m_draw) {
        // Held by shared pointer so that copies of the function draw from one sequence.
        auto generator = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
        m_draw = [generator](int n) { return int(generator->bounded(n)); };
    }
}

QCoro::Task<int> NotificationSimulator::simulateNewChapters()
{
    auto reading = m_db.run([table = &m_db.novels()](SqlConnection &c) {
        return c.selectRows(*table, QStringLiteral("SELECT * FROM \"novels\""));
    });
    QList<NovelLocal> novels = co_await reading;
    if (novels.isEmpty())
        co_return 0;
    // Fisher-Yates shuffle: position i swaps with one of 0 to i, itself included.
    for (qsizetype i = novels.size() - 1; i > 0; --i)
        novels.swapItemsAt(i, m_draw(int(i + 1)));
    const qsizetype kept = std::min<qsizetype>(3, novels.size());
    NotificationCenter center(m_db);
    for (qsizetype i = 0; i < kept; ++i) {
        const NovelLocal &novel = novels[i];
        // A draw of 0 to 4 becomes 1 to 5; with n = 3 a novel at 12 chapters is stored and
        // announced as 15.
        const qint64 n = m_draw(5) + 1;
        auto updating = m_db.execute(
            QStringLiteral("UPDATE \"novels\" SET \"chapter_count\" = ?, \"new_chapter_count\" = ? WHERE \"novel_key\" = ?"),
            {SqlValue(novel.chapterCount + n), SqlValue(novel.newChapterCount + n), SqlValue(novel.novelKey)});
        co_await updating;
        auto recording = center.recordNewChapter(n, novel.novelKey, novel.title, novel.chapterCount + n);
        co_await recording;
    }
    co_return int(kept);
}
