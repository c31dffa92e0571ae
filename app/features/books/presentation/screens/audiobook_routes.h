#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class AppDatabase;

// The book route's redirect: a book of an audio format opens on its player ("/audiobook/<key>", at the chapter
// "idx" names, without starting playback); every other book, and a key without a book, stays.
QCoro::Task<std::optional<QString>> audiobookRedirect(AppDatabase &db, QString bookKey, QString location);
// Installs it as the router's book redirect, over the database `db` gives when a book route is followed.
void installAudiobookRedirect(std::function<AppDatabase &()> db);
