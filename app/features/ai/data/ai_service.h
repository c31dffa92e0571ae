#pragma once

#include "features/ai/domain/ai_config.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// What every provider client does: one prompt as one user message, the whole reply back (never empty), or an
// AiException. A malformed answer of a provider fails with a plain error (shown as the generic message).
class AiService
{
public:
    virtual ~AiService() = default;
    virtual QCoro::Task<QString> generate(AiConfig config, QString prompt, double temperature = 0.3) = 0;
    virtual QCoro::Task<QStringList> listModels(AiConfig config) = 0;
};
