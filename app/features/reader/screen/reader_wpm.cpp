/*
 * Adds up the words and seconds read over a window of local calendar days and lets resolveWpm turn
 * the two totals into one speed. A closed database, an empty result and a thrown std::exception
 * all end in totals of zero, so the caller always handles a plain number.
 */
#include "features/reader/screen/reader_wpm.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/day_key.h"
#include "core/logging/log.h"
#include "features/reader/screen/reader_screen_rules.h"

namespace ReaderWpm {

qint64 dayKeyOf(const QDateTime &moment)
{
    return DayKey::of(moment.toLocalTime());
}

QCoro::Task<int> load(QDateTime now)
{
    constexpr qint64 kWindowSeconds = 2'592'000; // 30 days
    // Both ends of the range count, so it spans 31 day keys: with now on 31 March it runs from 1
    // March to 31 March.
    const qint64 from = dayKeyOf(now.addSecs(-kWindowSeconds));
    const qint64 to = dayKeyOf(now);
    try {
        if (!DatabaseService::instance().isOpen())
            co_return ReaderScreenRules::resolveWpm(0, 0);
        const QString sql = QStringLiteral("SELECT COALESCE(SUM(seconds_read), 0) AS s, COALESCE(SUM(words_read), 0) "
                                           "AS w FROM daily_stats WHERE day_key >= ? AND day_key <= ?");
        const QList<SqlValue> args{from, to};
        auto select = DatabaseService::instance().db().select(sql, args);
        const QList<SqlRow> rows = co_await std::move(select);
        double seconds = 0;
        double words = 0;
        if (!rows.isEmpty()) {
            // SQLite returns a sum as an integer or a real depending on the stored values, so both
            // are accepted; anything else counts as 0.
            const auto number = [](const SqlValue &v) {
                if (std::holds_alternative<qint64>(v))
                    return double(std::get<qint64>(v));
                if (std::holds_alternative<double>(v))
                    return std::get<double>(v);
                return 0.0;
            };
            seconds = number(rows.first().value(u"s"));
            words = number(rows.first().value(u"w"));
        }
        co_return ReaderScreenRules::resolveWpm(seconds, words);
    } catch (const std::exception &e) {
        logLine(QStringLiteral("ReaderScreen"), QStringLiteral("reading speed unavailable: ") + QString::fromUtf8(e.what()));
    }
    co_return ReaderScreenRules::resolveWpm(0, 0);
}

} // namespace ReaderWpm
