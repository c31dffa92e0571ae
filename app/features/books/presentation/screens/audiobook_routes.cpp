#include "features/books/presentation/screens/audiobook_routes.h"

#include "core/database/app_database.h"
#include "core/router/app_router.h"
#include "features/books/data/book_formats.h"
#include "shared/components/now_playing.h"

#include <QUrl>
#include <QUrlQuery>

QCoro::Task<std::optional<QString>> audiobookRedirect(AppDatabase &db, QString bookKey, QString location)
{
    auto lookup = db.select(QStringLiteral("SELECT format FROM user_books WHERE book_key = ?"), {SqlValue{bookKey}});
    const QList<SqlRow> rows = co_await lookup;
    if (rows.isEmpty())
        co_return std::nullopt;
    const SqlValue format = rows.first().value(u"format");
    if (!std::holds_alternative<QString>(format) || !bookFormatIsAudioName(std::get<QString>(format)))
        co_return std::nullopt;
    bool ok = false;
    const int idx = QUrlQuery(QUrl(location).query()).queryItemValue(QStringLiteral("idx")).toInt(&ok);
    co_return audiobookLocation(bookKey, ok ? std::optional<int>(idx) : std::nullopt, false);
}

void installAudiobookRedirect(std::function<AppDatabase &()> db)
{
    AppRouter::instance().setBookRedirect(
        [db](QString bookKey, QString location) { return audiobookRedirect(db(), bookKey, location); });
}
