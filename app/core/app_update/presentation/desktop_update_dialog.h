#pragma once

#include "core/app_update/desktop/desktop_updater.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The update dialog's view of a `DesktopUpdater`: the release line, its notes as a list, the phase and what
// the status area shows.
class DesktopUpdateDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasManifest READ hasManifest NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QStringList notes READ notes NOTIFY changed)
    Q_PROPERTY(bool inPlace READ inPlace NOTIFY changed)
    // "available", "downloading", "verifying", "installing", "handedOff", "failed", ...
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // "network", "checksum", "install" or "".
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    // Received over expected, 0 to 1; unknown (the bar moves without a value) while nothing is expected.
    Q_PROPERTY(bool progressKnown READ progressKnown NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // A download, or an install whose password prompt may still be up, that "Cancel" stops.
    Q_PROPERTY(bool canCancel READ canCancel NOTIFY changed)
public:
    explicit DesktopUpdateDialogModel(QObject *parent = nullptr);

    void setUpdater(DesktopUpdater *updater, DesktopInstallKind kind);

    // The notes split at line breaks, each trimmed and without one leading "-" or "•", empty lines dropped.
    static QStringList noteLines(const QString &notes);

    bool hasManifest() const;
    QString version() const;
    QStringList notes() const;
    bool inPlace() const;
    QString phase() const;
    QString error() const;
    int percent() const;
    bool progressKnown() const { return m_updater && m_updater->state().total >= 1; }
    double progress() const;
    bool busy() const;
    bool canCancel() const { return m_updater && m_updater->cancellable(); }

    Q_INVOKABLE void install();
    Q_INVOKABLE void openInBrowser();
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    QPointer<DesktopUpdater> m_updater;
    DesktopInstallKind m_kind = DesktopInstallKind::none;
};
