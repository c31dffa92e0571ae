#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>


class AppLocalizations;
struct LocalImportTask;
enum class ImportJobStatus;

// How a card of the "in progress" block looks for one import: its label, the label's tone ("accent",
// "added", "failed", "muted"), the spinner, the bar, and the actions that fit.
struct ImportCardState {
    QString label;
    QString tone;
    bool spinning = false;
    bool showBar = false;
    bool determinate = false; // a progress bar instead of the moving one
    double progress = 0;
    bool canCancel = false;
    QString primaryAction; // "ok", "unlock", "retry" or ""
    QString primaryLabel;
    bool canDismiss = false;
    bool operator==(const ImportCardState &other) const = default;
    QVariantMap toMap() const;
};

// `waitingBehind`: the name of the import a live task waits for, when it waits for one; `downloadsFull`: the
// downloads running, when it waits for a place among them.
ImportCardState localImportCardState(const AppLocalizations &catalogue, const LocalImportTask &task, bool cancelling,
                                     const QString &waitingBehind = QString(), int downloadsFull = 0);
// A server job's card; `errorText` is the job's error message.
ImportCardState serverImportCardState(const AppLocalizations &catalogue, ImportJobStatus status, const QString &errorText,
                                      bool hasBook);
