#pragma once

#include "features/story/notes/character_notes.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

class AppDatabase;
template <class T>
class QueryWatcher;

// A novel's character notes over `character_notes` (one row per family key and name key). Saves and deletes
// are one transaction each, so a rename never shows both rows to a watcher.
class CharacterNotesRepository
{
public:
    // `db` null: the application's database.
    explicit CharacterNotesRepository(AppDatabase *db = nullptr);

    // By name, in the database's text order.
    QCoro::Task<QList<CharacterNote>> all(QString familyKey);
    QCoro::Task<std::optional<CharacterNote>> find(QString familyKey, QString name);
    std::unique_ptr<QueryWatcher<QList<CharacterNote>>> watch(QString familyKey, QObject *parent = nullptr);
    // Stores the note under its name's key; a previous key that differs is a rename: that row goes and its
    // first chapter and creation time carry over. The note as stored.
    QCoro::Task<CharacterNote> save(QString familyKey, CharacterNote note, std::optional<QString> previousKey);
    QCoro::Task<> remove(QString familyKey, QString nameKey);

private:
    AppDatabase &m_db;
};
