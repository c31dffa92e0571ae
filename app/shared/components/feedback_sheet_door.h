#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

// What a screen asks of the feedback sheet: its title, the feedback type ("feature_request", ...), a summary
// of where it was opened, a context map sent with the feedback and a prefilled message.
struct FeedbackSheetRequest {
    QString title;
    QString type;
    QString contextSummary;
    QVariantMap context;
    QString prefill;
};

// The one entry the feedback sheet's owner fills for every screen below it (the discover screen's source
// request, the add-novel sheet's reports); until it does, a request only logs.
std::function<void(const FeedbackSheetRequest &)> &feedbackSheetOpener();
