/*
 * Copies the phoneme data shipped beside the program into a support folder and keeps later
 * dictionaries next to it. resolve() is the gate: it reads the asset manifest, compares a
 * signature of its keys with the stored marker, copies on a worker thread when they differ, and
 * remembers the folder. hasDict() and installDict() await it first, so they work only on a folder
 * that is known to be filled. An empty folder text means that nothing is shipped, and both then
 * answer false.
 */
#include "features/tts/data/offline/espeak_data_resolver.h"

#include "core/storage/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>
#include <stdexcept>

namespace {

bool isRealAsset(const QString &key)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) tests the whole key.
    const QString last = key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
    return last != QLatin1String(".DS_Store") && last.compare(QLatin1String("thumbs.db"), Qt::CaseInsensitive) != 0;
}

// A dictionary code names one file in the data folder, nothing else.
bool isPlainCode(const QString &code)
{
    // The code becomes part of a file name, so "en" passes while "../en" is refused.
    return !code.isEmpty() && !code.contains(QLatin1Char('/')) && !code.contains(QLatin1Char('\\')) &&
           !code.contains(QLatin1String(".."));
}

// Runs on a worker thread: copies every asset and writes the marker last. An empty text on success.
QString copyAssets(QString bundleRoot, QString bundleDir, QStringList keys, QString target, QString signature)
{
    if (!QDir().mkpath(target))
        return QStringLiteral("cannot create ") + target;
    for (const QString &key : keys) {
        // resolve() passes only keys that begin with the bundle folder and a slash; the + 1 drops
        // that slash, so "assets/tts/espeak-ng-data/lang/en" becomes "lang/en".
        const QString relative = key.mid(bundleDir.size() + 1);
        const QString destination = target + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(destination).path());
        QFile source(bundleRoot + QLatin1Char('/') + key);
        if (!source.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the shipped asset ") + key;
        // The destination is replaced only by commit(), so a failed write leaves no half-written
        // asset under the final name.
        QSaveFile out(destination);
        if (!out.open(QIODevice::WriteOnly) || out.write(source.readAll()) < 0 || !out.commit())
            return QStringLiteral("cannot write ") + destination;
    }
    // An early return above leaves no marker, which makes the next resolve() copy again.
    QSaveFile marker(target + QStringLiteral("/.ready"));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(signature.toUtf8()) < 0 || !marker.commit())
        return QStringLiteral("cannot write the data marker");
    return {};
}

} // namespace

EspeakDataResolver::EspeakDataResolver(QString bundleRoot, QString supportDir, QString bundleDir, QString targetDirName)
    : m_bundleRoot(std::move(bundleRoot)), m_supportDir(std::move(supportDir)), m_bundleDir(std::move(bundleDir)),
      m_targetDirName(std::move(targetDirName))
{
}

EspeakDataResolver EspeakDataResolver::forApplication()
{
    return EspeakDataResolver(QCoreApplication::applicationDirPath() + QStringLiteral("/data"), AppPaths::documentsPath());
}

QString EspeakDataResolver::signatureOf(const QStringList &keys)
{
    QStringList dicts;
    for (const QString &key : keys) {
        const QString last = key.mid(key.lastIndexOf(QLatin1Char('/')) + 1);
        if (last.endsWith(QLatin1String("_dict")))
            dicts << last;
    }
    // Sorted so that the order of the manifest lines does not change the signature: phontab,
    // ru_dict and en_dict give count 3 and dicts ["en_dict","ru_dict"].
    std::sort(dicts.begin(), dicts.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    QJsonObject o;
    o.insert(QStringLiteral("count"), int(keys.size()));
    o.insert(QStringLiteral("dicts"), QJsonArray::fromStringList(dicts));
    // Qt writes keys in order; "count" comes before "dicts" either way.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QCoro::Task<QString> EspeakDataResolver::resolve()
{
    // The remembered text may be empty, so "nothing shipped" is not looked up again either.
    if (m_resolved) {
        const QString known = *m_resolved; // returned as a copy: the member stays
        co_return known;
    }
    const QString target = m_supportDir + QLatin1Char('/') + m_targetDirName;
    QStringList keys;
    QFile manifest(m_bundleRoot + QStringLiteral("/assets/tts/asset_manifest.txt"));
    if (manifest.open(QIODevice::ReadOnly)) {
        const QString prefix = m_bundleDir + QLatin1Char('/');
        for (const QByteArray &line : manifest.readAll().split('\n')) {
            // Trimming also drops the carriage return of a CRLF manifest.
            const QString key = QString::fromUtf8(line.trimmed());
            // The size test refuses the bare folder, and the ".." test keeps each destination
            // inside the target.
            if (key.startsWith(prefix) && key.size() > prefix.size() && isRealAsset(key) &&
                !key.contains(QLatin1String("..")))
                keys << key;
        }
    }
    if (keys.isEmpty()) {
        m_resolved = QString();
        co_return QString();
    }
    const QString signature = signatureOf(keys);
    const QString markerPath = target + QStringLiteral("/.ready");
    if (QFileInfo::exists(markerPath)) {
        QFile marker(markerPath);
        // A marker that cannot be read gives nullopt, which equals no signature and so leads to a
        // copy.
        const std::optional<QString> stored = marker.open(QIODevice::ReadOnly)
                                                  ? std::optional<QString>(QString::fromUtf8(marker.readAll()).trimmed())
                                                  : std::nullopt;
        if (stored == signature) {
            m_resolved = target;
            co_return target;
        }
        // Removed before the copy starts, so an interrupted copy cannot leave the old marker
        // beside a mixture of files.
        QFile::remove(markerPath);
    }
    // The worker thread gets its own copies of the texts and touches no member.
    const QString error = co_await QtConcurrent::run(copyAssets, m_bundleRoot, m_bundleDir, keys, target, signature);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    m_resolved = target;
    co_return target;
}

QCoro::Task<bool> EspeakDataResolver::hasDict(QString code)
{
    const QString dir = co_await resolve();
    if (dir.isEmpty() || !isPlainCode(code))
        co_return false;
    co_return QFileInfo::exists(dir + QLatin1Char('/') + code + QStringLiteral("_dict"));
}

QCoro::Task<bool> EspeakDataResolver::installDict(QString code, QByteArray bytes)
{
    const QString dir = co_await resolve();
    if (dir.isEmpty() || bytes.isEmpty() || !isPlainCode(code))
        co_return false;
    // The bytes go to a part file in the same folder, so the final name does not show a partly
    // written dictionary.
    const QString part = dir + QStringLiteral("/.") + code + QStringLiteral("_dict.part");
    const QString final = dir + QLatin1Char('/') + code + QStringLiteral("_dict");
    QFile out(part);
    // The size comparison catches a short write, and flush() brings out errors still held back by
    // the buffer.
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size() && out.flush();
    out.close();
    if (ok) {
        // QFile::rename() does not overwrite, so an older dictionary has to go first.
        QFile::remove(final);
        ok = QFile::rename(part, final);
    }
    if (!ok)
        QFile::remove(part);
    co_return ok;
}
