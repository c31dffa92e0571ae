// What the translation controller's source files (ai_translation.cpp, ai_translation_*.cpp) share: their log
// tag and how a failure reads in the log. No other file includes it.
#pragma once

#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "features/ai/domain/ai_error.h"

#include <QString>

#include <exception>

namespace {

const QString kTag = QStringLiteral("AiTranslation");

inline QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AiException &e) {
        return e.toString();
    } catch (...) {
        return describeException(error);
    }
}

// A job's failure line: the failure, then a line break and the stack where it was thrown.
inline QString describeWithStack(std::exception_ptr error)
{
    return describe(error) + QLatin1Char('\n') + thrownStackTrace(error);
}

} // namespace
