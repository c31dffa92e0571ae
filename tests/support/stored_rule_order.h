#pragma once

#include "core/database/database_service.h"
#include "core/database/sql_connection.h"
#include "core/database/tables/sql_reads.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// The patterns of a stored rule list in their stored order: `sql` reads one JSON array of rules.
inline QStringList storedRulePatterns(const QString &sql)
{
    const QString json = sqlTextOf(runTask(DatabaseService::instance().db().run([sql](SqlConnection &c) {
        return c.selectValue(sql);
    })));
    QStringList patterns;
    for (const QJsonValue &rule : QJsonDocument::fromJson(json.toUtf8()).array())
        patterns << rule.toObject().value(QStringLiteral("pattern")).toString();
    return patterns;
}

// The speech rules in the stored settings.
inline QStringList storedSpeechRulePatterns()
{
    return storedRulePatterns(QStringLiteral("SELECT tts_filter_rules_json FROM reader_prefs"));
}

// Replaces the speech rules with `count` of them: `prefix`0 → W0, `prefix`1 → W1 …
inline void storeNumberedSpeechRules(int count, const QString &prefix)
{
    ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
    runTask(prefs.whenLoaded());
    runTask(prefs.updatePrefs([count, prefix](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.ttsFilterRules.clear();
        for (int i = 0; i < count; ++i)
            next.ttsFilterRules.append({prefix + QString::number(i), QStringLiteral("W%1").arg(i)});
        return next;
    }));
}
