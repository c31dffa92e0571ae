/*
 * Builds the table list from the generated schema once, on first use, and answers name lookups
 * from that list.
 */
#include "core/database/schema.h"

#include "core/database/tables/generated/app_database_schema.h"
#include "core/database/tables/table_support.h"

const QList<SchemaTable> &schemaTables()
{
    static const QList<SchemaTable> tables = [] {
        const AppDatabaseSchema schema;
        QList<SchemaTable> list;
        for (const GeneratedTable *table : schema.allTables())
            list << SchemaTable{table->tableName(), table->createTableSql()};
        return list;
    }();
    return tables;
}

bool schemaHasTable(const QString &name)
{
    // The comparison is exact and case-sensitive, although SQLite itself ignores case in table
    // names.
    for (const SchemaTable &table : schemaTables()) {
        if (table.name == name)
            return true;
    }
    return false;
}
