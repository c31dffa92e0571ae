#pragma once

#include "core/storage/app_paths.h"

#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>

// Portraits the user picks for the characters of a novel's cast ("<base>/character_portraits"), directly in
// the root, named by buildFilename so every new portrait gets a new name. A name is one name in the root
// (StorageError InvalidName otherwise). File work runs off the UI thread (StorageIo) and never follows a link
// that leads outside the root. No instances.
class CharacterPortraitStorage
{
public:
    // A file that no row names is kept this long after its last change: it may have been copied in a moment
    // ago by a portrait change whose row is not written yet.
    static constexpr qint64 kGraceSeconds = 600;

    // Stores and creates the root.
    static QCoro::Task<> init();
    static bool hasRoot();
    static QString root();

    // "<novel key>_<character id>_<timestamp>.<extension>", both keys as file keys
    // (site:12, Ann Lee, png, 42 -> site_12_Ann_Lee_42.png).
    static QString buildFilename(const QString &novelKey, const QString &characterId, const QString &extension,
                                 qint64 timestamp);
    static QString pathFor(const QString &fileName);
    // Copies a picked image in under the name, replacing a file of that name; the absolute path.
    static QCoro::Task<QString> importFrom(const QString &sourceFile, const QString &fileName);
    // Nothing when the root is unset or the name is empty.
    static QCoro::Task<> remove(const QString &fileName);
    // Deletes the files directly in the root that `referenced` does not name and that were last modified more
    // than the grace period ago (links and directories are left alone); the number deleted. Never fails: a
    // broken walk logs "[CharacterPortraitStorage] sweep failed: <error>" and gives the count so far.
    static QCoro::Task<int> sweep(QSet<QString> referenced);

    static void setRootForTests(const QString &root);
};
