#pragma once

#include <QList>
#include <QString>

// One table of the schema: its SQL name and its "CREATE TABLE IF NOT EXISTS ..." text.
struct SchemaTable {
    QString name;
    QString createSql;
};

// Every table of the database in declaration order; a new file gets them created in this order.
const QList<SchemaTable> &schemaTables();
bool schemaHasTable(const QString &name);
