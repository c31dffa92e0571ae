#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>

// The phoneme data the offline voices read. The data shipped beside the application (listed in its asset
// manifest) is copied once per shipped set into `<support>/espeak-ng-data`, marked by `.ready` holding the set's
// signature; downloaded per-language dictionaries are added beside it and survive a new copy.
class EspeakDataResolver
{
public:
    // `bundleRoot` holds `assets/...` and `assets/tts/asset_manifest.txt`; `supportDir` the application's own
    // data folder.
    EspeakDataResolver(QString bundleRoot, QString supportDir,
                       QString bundleDir = QStringLiteral("assets/tts/espeak-ng-data"),
                       QString targetDirName = QStringLiteral("espeak-ng-data"));

    // The application's: the data beside the program, copied into the documents folder.
    static EspeakDataResolver forApplication();

    // The data folder, or the empty text when nothing is shipped. Throws when a copy fails (nothing is
    // remembered then, so the next call tries again).
    QCoro::Task<QString> resolve();
    QCoro::Task<bool> hasDict(QString code);
    // False for empty bytes or when writing fails (no part file is left).
    QCoro::Task<bool> installDict(QString code, QByteArray bytes);

    // The compact JSON of {"count": n, "dicts": [sorted last segments ending in "_dict"]}.
    static QString signatureOf(const QStringList &assetKeys);

private:
    QString m_bundleRoot, m_supportDir, m_bundleDir, m_targetDirName;
    std::optional<QString> m_resolved;
};
