#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class AppDatabase;

// A book's reading place: its book_progresses row (section index, fraction, times now) and the book's last-read
// time, in one transaction. Shared by the text reader and the comic reader.
QCoro::Task<> writeBookProgressRow(AppDatabase &db, QString bookKey, int sectionIdx, double fraction, qint64 nowSecs);
