/*
 * Runs each read and write of the installed voices' table as a job on the database object and
 * turns the rows into voices. One helper converts every row and rebuilds the voice's directory
 * from its checksum, so voices of one archive resolve to the same directory. Removing a voice
 * follows a fixed order: look it up, delete its row, list what remains, and clear the directory if
 * no remaining row has the same checksum. Nothing is cached, so a call sees what the table holds
 * when its job runs.
 */
#include "features/tts/data/installed_model_registry.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/installed_tts_models_table.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kOrdered = QStringLiteral("SELECT * FROM installed_tts_models ORDER BY last_used_at DESC, installed_at DESC");

// Missing, empty or malformed text, a value that is no array and an array without a single string
// all give nullopt, so callers need not tell an empty list from an absent one. For example, ["en",
// 5, "fr"] gives en and fr, while [5] gives nullopt.
std::optional<QStringList> decodeLanguages(const std::optional<QString> &json)
{
    if (!json || json->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &element : doc.array())
        if (element.isString())
            out.append(element.toString());
    return out.isEmpty() ? std::nullopt : std::optional<QStringList>(out);
}

// Throws TtsArgumentError when the row's engine name is not a known one, rather than settling on a
// default engine.
InstalledModel fromRow(const InstalledTtsModelLocal &row, const QString &modelsDir)
{
    InstalledModel m;
    m.id = row.modelId;
    m.engine = ttsModelEngineParse(row.engine);
    m.name = row.name;
    m.language = row.language;
    m.voiceId = row.voiceId;
    // Built anew on each read, so the path follows the documents folder even when the one written
    // at install is out of date.
    m.localPath = modelsDir + QLatin1Char('/') + sharedArchiveDirName(row.checksumSha256);
    m.sizeBytes = row.sizeBytes;
    m.catalogVersion = row.catalogVersion;
    m.checksumSha256 = row.checksumSha256;
    m.installedAt = row.installedAt;
    m.lastUsedAt = row.lastUsedAt;
    m.storedLanguages = decodeLanguages(row.languagesJson);
    return m;
}

} // namespace

// "ABCDEF0123456789" gives "archive-abcdef012345"; a checksum shorter than 12 characters is used
// whole.
QString sharedArchiveDirName(const QString &checksum)
{
    return QStringLiteral("archive-") + checksum.left(12).toLower();
}

QString ttsModelsDirPath()
{
    return AppPaths::documentsPath() + QStringLiteral("/tts_models");
}

QCoro::Task<std::optional<InstalledModel>> InstalledModelRegistry::get(QString id)
{
    const QString dir = ttsModelsDirPath();
    auto select = m_db.run([table = m_db.installedTtsModels(), id](SqlConnection &conn) {
        return conn.selectRows(table, QStringLiteral("SELECT * FROM installed_tts_models WHERE model_id = ?"), {id});
    });
    const QList<InstalledTtsModelLocal> rows = co_await select;
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return fromRow(rows.first(), dir);
}

QCoro::Task<QList<InstalledModel>> InstalledModelRegistry::listInstalled()
{
    const QString dir = ttsModelsDirPath();
    auto select = m_db.run([table = m_db.installedTtsModels()](SqlConnection &conn) { return conn.selectRows(table, kOrdered); });
    const QList<InstalledTtsModelLocal> rows = co_await select;
    QList<InstalledModel> out;
    for (const InstalledTtsModelLocal &row : rows)
        out.append(fromRow(row, dir));
    co_return out;
}

QCoro::Task<> InstalledModelRegistry::registerModel(InstalledModel model)
{
    InstalledTtsModelsCompanion row = InstalledTtsModelsCompanion::insert(
        model.id, ttsModelEngineName(model.engine), model.name, model.language, model.localPath, model.sizeBytes,
        model.catalogVersion, model.checksumSha256, model.installedAt);
    if (model.voiceId)
        row.voiceId = *model.voiceId;
    // Stores the resolved list, not storedLanguages, so a supertonic voice that lists none is
    // written with all of that engine's codes and reads back with them. An empty list is written
    // as [] and comes back as nullopt.
    row.languagesJson = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(model.languages())).toJson(QJsonDocument::Compact));
    if (model.lastUsedAt)
        row.lastUsedAt = *model.lastUsedAt;
    const SqlStatement statement = m_db.installedTtsModels().upsert(row);
    auto job = [statement](SqlConnection &conn) { return conn.execute(statement); };
    auto write = m_db.run(std::move(job));
    co_await write;
}

QCoro::Task<> InstalledModelRegistry::unregister(QString id)
{
    // The voice is read before its row goes, because the checksum and path needed for the files
    // come from that row.
    auto reading = get(id);
    const std::optional<InstalledModel> model = co_await reading;
    auto job = [id](SqlConnection &conn) {
        return conn.execute(QStringLiteral("DELETE FROM installed_tts_models WHERE model_id = ?"), {id});
    };
    auto remove = m_db.run(std::move(job));
    co_await remove;
    // An id without a row ends here, as there is no checksum to find a directory by.
    if (!model)
        co_return;
    // Listed after the delete, so the removed voice cannot count as one that still uses the
    // archive.
    auto listing = listInstalled();
    const QList<InstalledModel> remaining = co_await listing;
    for (const InstalledModel &other : remaining)
        if (other.checksumSha256 == model->checksumSha256)
            co_return; // another voice of the same archive still needs the files
    // Only a directory inside the models directory is ever deleted (rows may come from a restored backup).
    const QString prefix = model->checksumSha256.left(12);
    // These characters become part of the directory name, where a separator or ".." would change
    // which directory the path means: "a/../../b" would lead to a "b" beside the models directory.
    if (prefix.contains(QLatin1Char('/')) || prefix.contains(QLatin1Char('\\')) || prefix.contains(QLatin1String("..")))
        co_return;
    if (!AppPaths::isStrictlyInside(ttsModelsDirPath(), model->localPath) || !QDir(model->localPath).exists())
        co_return;
    try {
        AppPaths::removeTree(model->localPath);
    } catch (const std::exception &) {
        // The row is gone; a leftover directory is cleared by the start-up check.
    }
}

QCoro::Task<> InstalledModelRegistry::touchLastUsed(QString id)
{
    // The change carries the stamp alone, so the voice's other columns stay as they are; the new
    // time moves it up in listInstalled.
    InstalledTtsModelsCompanion change;
    change.lastUsedAt = QDateTime::currentDateTime();
    const InstalledTtsModelsTable &table = m_db.installedTtsModels();
    const SqlStatement statement = table.update(change, SqlFilter::equals(table.modelId(), SqlValue(id)));
    auto job = [statement](SqlConnection &conn) { return conn.execute(statement); };
    auto write = m_db.run(std::move(job));
    co_await write;
}

QCoro::Task<int> InstalledModelRegistry::syncDisplayMetadata(QList<DisplayRecord> records)
{
    // Indexed by id so that each row needs one lookup. When an id occurs twice in the records, the
    // later one wins.
    QHash<QString, DisplayRecord> byId;
    for (const DisplayRecord &record : records)
        byId.insert(record.id, record);
    if (byId.isEmpty())
        co_return 0;
    auto job = [table = m_db.installedTtsModels(), byId](SqlConnection &conn) {
        int changed = 0;
        const QList<InstalledTtsModelLocal> rows = conn.selectRows(table, QStringLiteral("SELECT * FROM installed_tts_models"));
        for (const InstalledTtsModelLocal &row : rows) {
            const auto it = byId.constFind(row.modelId);
            // Rows without a record are left alone, and rows that already match are neither
            // written nor counted. If three rows have records and one of them differs in name, the
            // result is 1.
            if (it == byId.constEnd() || (it->name == row.name && it->language == row.language))
                continue;
            conn.execute(QStringLiteral("UPDATE installed_tts_models SET name = ?, language = ? WHERE model_id = ?"),
                         {it->name, it->language, row.modelId});
            ++changed;
        }
        return changed;
    };
    // The read and the updates share one transaction, so the names change together or not at all.
    auto run = m_db.runInTransaction(std::move(job));
    co_return co_await run;
}
