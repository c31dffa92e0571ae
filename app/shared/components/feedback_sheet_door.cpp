#include "shared/components/feedback_sheet_door.h"

#include "core/logging/log.h"

std::function<void(const FeedbackSheetRequest &)> &feedbackSheetOpener()
{
    static std::function<void(const FeedbackSheetRequest &)> opener = [](const FeedbackSheetRequest &request) {
        logLine("Feedback", QStringLiteral("feedback sheet not available (") + request.contextSummary + u')');
    };
    return opener;
}
