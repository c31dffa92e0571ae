#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class AppDatabase;

// Whether a place may be written for a book whose user_books row is gone (a player that outlived a deleted book
// must not leave a place behind).
enum class BookProgressWrite { always, bookMustExist };

// A book's reading place: its book_progresses row (section index, fraction, times now) and the book's last-read
// time, in one transaction. Shared by the text reader, the comic reader and the audiobook player.
QCoro::Task<> writeBookProgressRow(AppDatabase &db, QString bookKey, int sectionIdx, double fraction, qint64 nowSecs,
                                   BookProgressWrite mode = BookProgressWrite::always);
