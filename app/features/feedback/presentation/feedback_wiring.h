#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// The feedback sheet behind every report entry: the chapter actions' report, the reader's report action (its
// settings panel and its chapter error view) and the discover screen's source request.
void installFeedbackSheet();

// Opens the feedback sheet over `host` (a reader context with "controller", or empty for the application
// window). request: title, type, contextSummary, context, prefill.
bool openFeedbackSheet(const QVariantMap &host, const QVariantMap &request);

// The feedback screens by the names the route table gives them.
QList<QPair<QString, QUrl>> feedbackScreens();
