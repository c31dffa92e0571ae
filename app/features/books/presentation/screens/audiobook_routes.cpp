/*
 * Decides whether a followed book route should open the audio player instead, by looking up the
 * book's stored format and carrying the chapter index over from the address. The router calls it
 * through the redirect installed here.
 */
#include "features/books/presentation/screens/audiobook_routes.h"

#include "core/database/app_database.h"
#include "core/router/app_router.h"
#include "core/router/route_table.h"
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
    // A format that is not text, such as NULL, counts as no audio format, and the route stays.
    const SqlValue format = rows.first().value(u"format");
    if (!std::holds_alternative<QString>(format) || !bookFormatIsAudioName(std::get<QString>(format)))
        co_return std::nullopt;
    // The index is read as the book route reads it: a plain decimal integer, or none.
    const QUrlQuery query(QUrl(location).query());
    const std::optional<QString> idx = query.hasQueryItem(QStringLiteral("idx"))
                                           ? std::optional<QString>(query.queryItemValue(QStringLiteral("idx"), QUrl::FullyDecoded))
                                           : std::nullopt;
    co_return audiobookLocation(bookKey, parseDecimalInt(idx), false);
}

void installAudiobookRedirect(std::function<AppDatabase &()> db)
{
    // The database getter is kept and called for each redirect, so nothing is opened at
    // installation.
    AppRouter::instance().setBookRedirect(
        [db](QString bookKey, QString location) { return audiobookRedirect(db(), bookKey, location); });
}
