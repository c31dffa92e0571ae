/*
 * Brings the voice registry, the active-voice preference and the download directory back in line
 * with the disk at start-up. run() passes one report by reference through three steps in a fixed
 * order: the registry check may unregister voices, and the next step looks the active voice up in
 * that same registry, so the reverse order would leave a pointer to a voice just removed. An
 * exception in one step skips the ones after it.
 */
#include "features/tts/data/tts_startup_reconciler.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/tables/generated/reader_prefs_table.h"
#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "core/platform/clock.h"
#include "core/storage/app_paths.h"
#include "features/tts/data/installed_model_registry.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kReconcileTag = QStringLiteral("TtsStartupReconciler");
constexpr qint64 kOrphanAgeSeconds = 604800;

// The id becomes the last part of a path that is renamed. An empty id would name the models
// directory itself, and a separator or ".." could lead outside it, so "../x" is refused.
bool plainName(const QString &id)
{
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) && !id.contains(QLatin1String(".."));
}
} // namespace

QString TtsReconcileReport::toString() const
{
    // The three lists appear as counts, the cleared voice as its id, or "-" when nothing was
    // cleared.
    return QStringLiteral("TtsReconcileReport(corrupt=%1, migrated=%2, sweptOrphans=%3, clearedActive=%4, errors=%5)")
        .arg(corrupt.size())
        .arg(migrated.size())
        .arg(sweptOrphans.size())
        .arg(clearedActive.value_or(QStringLiteral("-")))
        .arg(errors);
}

QString TtsStartupReconciler::downloadsDirPath()
{
    return AppPaths::documentsPath() + QStringLiteral("/tts_downloads");
}

bool TtsStartupReconciler::verifyFiles(const InstalledModel &model)
{
    const QDir dir(model.localPath);
    if (!dir.exists())
        return false;
    // Lower case lets the tests below match "Tokens.txt" too. Only this level is listed, so files
    // in subdirectories do not count.
    QStringList names;
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        names << entry.fileName().toLower();
    const auto has = [&](const char *name) { return names.contains(QString::fromLatin1(name)); };
    const qsizetype onnx = std::count_if(names.begin(), names.end(), [](const QString &n) { return n.endsWith(QLatin1String(".onnx")); });
    switch (model.engine) {
    case TtsModelEngine::piper:
    case TtsModelEngine::vits:
        return has("tokens.txt") && onnx >= 1;
    case TtsModelEngine::kokoro:
        return has("tokens.txt") && onnx >= 1 && has("voices.bin");
    // Two models are needed and one name must mark a vocoder: tokens.txt, model.onnx and
    // hifigan.onnx pass; tokens.txt, a.onnx and b.onnx do not.
    case TtsModelEngine::matcha:
        return has("tokens.txt") && onnx >= 2
            && std::any_of(names.begin(), names.end(), [](const QString &n) {
                   return n.contains(QLatin1String("hifigan")) || n.contains(QLatin1String("vocoder"));
               });
    case TtsModelEngine::supertonic:
        return onnx >= 4 && has("tts.json") && has("unicode_indexer.bin") && has("voice.bin");
    }
    return false;
}

QCoro::Task<TtsReconcileReport> TtsStartupReconciler::run()
{
    TtsReconcileReport report;
    try {
        auto verify = verifyInstalledModels(report);
        co_await verify;
        auto clear = clearDanglingActivePointer(report);
        co_await clear;
        sweepOrphanDownloads(report);
    } catch (const std::exception &e) {
        logLine(kReconcileTag, QStringLiteral("unexpected error: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n')
                                   + thrownStackTrace(std::current_exception()));
        // Reaches 1 at most, since the first exception ends the sequence; entries made before it
        // are still returned.
        ++report.errors;
    }
    co_return report;
}

QCoro::Task<> TtsStartupReconciler::verifyInstalledModels(TtsReconcileReport &report)
{
    auto listing = m_registry.listInstalled();
    const QList<InstalledModel> models = co_await listing;
    const QString modelsDir = ttsModelsDirPath();
    for (const InstalledModel &model : models) {
        if (verifyFiles(model))
            continue;
        const QString earlier = modelsDir + QLatin1Char('/') + model.id;
        // The move is tried only when the target path is free, so the earlier directory never
        // replaces an existing but incomplete installation.
        if (plainName(model.id) && QFileInfo(earlier).isDir() && !QFileInfo::exists(model.localPath)) {
            if (QDir().rename(earlier, model.localPath)) {
                report.migrated << model.id;
                // The moved files still have to pass: a voice that was moved but is incomplete
                // ends up in both migrated and corrupt.
                if (verifyFiles(model))
                    continue;
            } else {
                logLine(kReconcileTag, QStringLiteral("migration failed for ") + model.id + QStringLiteral(": the rename was refused"));
            }
        }
        auto remove = m_registry.unregister(model.id);
        co_await remove;
        report.corrupt << model.id;
    }
}

QCoro::Task<> TtsStartupReconciler::clearDanglingActivePointer(TtsReconcileReport &report)
{
    auto select = m_db.run([table = m_db.readerPrefs()](SqlConnection &conn) {
        return conn.selectRows(table, QStringLiteral("SELECT * FROM reader_prefs WHERE id = 1"));
    });
    const QList<ReaderPrefsLocal> rows = co_await select;
    // An empty id and a missing row both mean that no voice is active.
    const QString active = rows.isEmpty() ? QString() : rows.first().ttsOfflineActiveModelId;
    if (active.isEmpty())
        co_return;
    auto lookup = m_registry.get(active);
    const std::optional<InstalledModel> installed = co_await lookup;
    if (installed)
        co_return;
    ReaderPrefsCompanion change;
    change.ttsOfflineActiveModelId = QString();
    const ReaderPrefsTable &table = m_db.readerPrefs();
    const SqlStatement statement = table.update(change, SqlFilter::equals(table.id(), SqlValue(qint64(1))));
    auto job = [statement](SqlConnection &conn) { return conn.execute(statement); };
    auto write = m_db.run(std::move(job));
    co_await write;
    // Recorded only after the write has finished, so a write that throws is not reported as a
    // cleared pointer.
    report.clearedActive = active;
}

void TtsStartupReconciler::sweepOrphanDownloads(TtsReconcileReport &report)
{
    const QDir dir(downloadsDirPath());
    if (!dir.exists())
        return;
    const QDateTime cutOff = m_clock.nowUtc().addSecs(-kOrphanAgeSeconds);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        const QString name = entry.fileName();
        if (!name.endsWith(QLatin1String(".part")) && !name.endsWith(QLatin1String(".tar.bz2")))
            continue;
        // A file changed exactly seven days ago stays, as the comparison is strict. One that
        // cannot be removed is left out of the report and met again by the next run.
        if (entry.lastModified().toUTC() < cutOff && QFile::remove(entry.filePath()))
            report.sweptOrphans << name;
    }
}
