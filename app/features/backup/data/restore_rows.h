#pragma once

#include "features/backup/data/backup_reader.h"
#include "features/backup/domain/backup_tables.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// Reading a restored table's rows: each line of its archive entry decoded by the table's own row class.
namespace RestoreRows {

template <class Row>
void eachRow(BackupReader &reader, const QString &tableName, const std::function<void(const Row &)> &apply)
{
    const BackupTableSpec &spec = backupTableSpec(tableName);
    reader.readNdjson(spec.entryName, [&](const QJsonObject &line) { apply(Row::fromJson(spec.prepare(line))); });
}

inline bool emptyText(const std::optional<QString> &v)
{
    return !v || v->isEmpty();
}

} // namespace RestoreRows
