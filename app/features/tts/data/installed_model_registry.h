#pragma once

#include "features/tts/data/models/installed_model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>

class AppDatabase;

// "archive-" and the first 12 characters of the checksum, lower-cased: voices of one archive share it.
QString sharedArchiveDirName(const QString &checksum);
// The installed voices' directory below the application-support folder.
QString ttsModelsDirPath();

// The only reader and writer of installed_tts_models: rows as voices, ordered for the pickers (last used
// first, then newest install), installs, removals (the directory goes once no voice needs it, and only when
// it lies inside the models directory), last-use stamps and names copied from the catalogue.
class InstalledModelRegistry
{
public:
    explicit InstalledModelRegistry(AppDatabase &db) : m_db(db) {}

    QCoro::Task<std::optional<InstalledModel>> get(QString id);
    QCoro::Task<QList<InstalledModel>> listInstalled();
    QCoro::Task<> registerModel(InstalledModel model);
    QCoro::Task<> unregister(QString id);
    QCoro::Task<> touchLastUsed(QString id);
    struct DisplayRecord {
        QString language;
        QString id;
        QString name;
    };
    // Copies name and language onto rows that differ; the number of rows changed.
    QCoro::Task<int> syncDisplayMetadata(QList<DisplayRecord> records);

private:
    AppDatabase &m_db;
};
