/*
 * Looks up a book's stored format without blocking and settles once which reader shows it; a
 * failed lookup is logged and settled as an unknown format.
 */
#include "book_reader_route.h"

#include "core/logging/log.h"
#include "features/books/data/comic/comic_repository.h"
#include "features/books/domain/book.h"

#include <QCoro/QCoroTask>

void BookReaderChoice::load(const QString &bookKey)
{
    if (m_decided || bookKey.isEmpty())
        return;
    // Everything comes in as a parameter, since captures would die with the lambda at the first
    // suspension; `alive` is checked before `self` is touched.
    [](BookReaderChoice *self, std::shared_ptr<bool> alive, QString key) -> QCoro::Task<> {
        std::optional<QString> format;
        try {
            auto asking = ComicRepository::instance().formatOf(key);
            format = co_await asking;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("BookReaderRoute"), QStringLiteral("format unknown: ") + QString::fromUtf8(e.what()));
        }
        if (*alive)
            self->decide(format);
    }(this, m_alive, bookKey);
}

void BookReaderChoice::decide(const std::optional<QString> &format)
{
    if (m_decided)
        return;
    m_decided = true;
    m_comic = format && isComicFormat(*format);
    emit decidedChanged();
}
