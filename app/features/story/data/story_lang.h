#pragma once

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QString>
#include <optional>

class AppDatabase;

// The story language: digests, recaps, answers and profiles are written and stored in the translation target
// when the novel is read translated, else in the interface language.

// The interface language of a locale (the application's when none) among the twelve the application speaks,
// "zh" as "zh-cn"; "en" for any other.
QString storyUiLangCode(std::optional<QLocale> locale = std::nullopt);
// Whether the novel is read translated into `targetLang`: its AI settings say so (never in polish mode), or,
// without settings, it has a stored translation in that language (AI or free translator).
QCoro::Task<bool> novelReadsTranslated(AppDatabase &db, QString novelKey, QString targetLang);
// `targetLang` when the novel reads translated, else `uiLang`; a failed look-up is logged and answers the target.
QCoro::Task<QString> resolveStoryLang(AppDatabase &db, QString novelKey, QString targetLang, QString uiLang);
