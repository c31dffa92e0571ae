#pragma once

#include "features/tts/data/models/tts_catalog.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// One installed offline voice.
struct InstalledModel {
    QString id;
    TtsModelEngine engine = TtsModelEngine::piper;
    QString name;
    QString language;
    std::optional<QString> voiceId;
    QString localPath; // always resolved from the checksum, never read from the row
    qint64 sizeBytes = 0;
    qint64 catalogVersion = 0;
    QString checksumSha256;
    QDateTime installedAt;
    std::optional<QDateTime> lastUsedAt;
    std::optional<QStringList> storedLanguages;

    QStringList languages() const;
    bool speaks(const QString &tag) const;
    bool operator==(const InstalledModel &) const = default;
};

