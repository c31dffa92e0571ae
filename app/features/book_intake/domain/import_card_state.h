#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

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

ImportCardState localImportCardState(const AppLocalizations &catalogue, const LocalImportTask &task, bool cancelling);
// A server job's card; `errorText` is the job's error message.
ImportCardState serverImportCardState(const AppLocalizations &catalogue, ImportJobStatus status, const QString &errorText,
                                      bool hasBook);

// The cards of the "in progress" block for the queue's tasks, in queue order. A desktop shows a batch as one
// summary, not a card each: two or more books added make one "added" card (its OK and its close put them all
// away), and two or more waiting their turn make one "waiting" card (its cancel stops them all), where the first
// of them stood. Running, failed and cancelled tasks keep a card each.
struct ImportCardGroup {
    enum class Kind { single, added, waiting };
    Kind kind = Kind::single;
    QList<int> tasks; // indexes into the task list; one for a single card
    bool operator==(const ImportCardGroup &other) const = default;
};
QList<ImportCardGroup> groupImportCards(const QList<LocalImportTask> &tasks, const std::function<bool(const QString &id)> &cancelling);
