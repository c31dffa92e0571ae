#pragma once

#include "features/ai/domain/ai_config.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

class AiService;

using AiCancelled = std::function<bool()>;

// Chapter titles translated in batches of 40, one request a batch, each title cached with the fingerprint of
// its source. An AI failure never escapes: a failed batch is logged and its titles stay untranslated.
namespace TitleTranslator {
inline constexpr int kBatch = 40;
// Chapter index → translated title, cached ones included; blank source titles are never sent.
QCoro::Task<QHash<int, QString>> ensureTitles(AiConfig config, AiCancelled isCancelled, QString lang,
                                              QString novelKey, AiService *service, QHash<int, QString> titles);
} // namespace TitleTranslator

struct TranslatedNovelText {
    std::optional<QString> synopsis;
    std::optional<QString> title;
};

// A novel's title and synopsis translated together in one request and cached with their fingerprints.
namespace NovelMetadataTranslator {
QCoro::Task<TranslatedNovelText> cached(QString lang, QString novelKey, QString synopsis, QString title);
// The cached parts plus the missing ones asked for; a failed request is logged and answers the cached parts.
QCoro::Task<TranslatedNovelText> ensureNovelText(AiConfig config, AiCancelled isCancelled, QString lang,
                                                 QString novelKey, AiService *service, QString synopsis,
                                                 QString title);
} // namespace NovelMetadataTranslator
