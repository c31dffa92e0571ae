#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The update status page: how each novel learns of new chapters and when it was last checked, the manual
// novels to check (the stale ones chosen at first), and the bulk run with its progress and summary.
class LibraryUpdateStatusModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Maps: key, title, host, lastCheck, stale, selected, status ("" | "running" | "updated" | "noChange" |
    // "needsAttention" | "failed").
    Q_PROPERTY(QVariantList manualRows READ manualRows NOTIFY changed)
    // Maps: key, title, host, detail, completed.
    Q_PROPERTY(QVariantList autoRows READ autoRows NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool showsPanel READ showsPanel NOTIFY changed)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    // Catalogue key of the phase text.
    Q_PROPERTY(QString phaseKey READ phaseKey NOTIFY changed)
    // done / total, or -1 while the total is 0.
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(QString tallyText READ tallyText NOTIFY changed)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(int needsAttentionCount READ needsAttentionCount NOTIFY changed)
    Q_PROPERTY(int estimateMinutes READ selectedEstimate NOTIFY changed)
public:
    explicit LibraryUpdateStatusModel(QObject *parent = nullptr);

    bool loading() const;
    QString error() const;
    QVariantList manualRows() const;
    QVariantList autoRows() const;
    int selectedCount() const { return int(m_selected.size()); }
    bool allSelected() const;
    bool running() const;
    bool showsPanel() const;
    QString currentTitle() const;
    QString progressText() const;
    QString phaseKey() const;
    double progressValue() const;
    QString tallyText() const;
    QString summaryText() const;
    int needsAttentionCount() const;
    int selectedEstimate() const { return estimateMinutes(selectedCount()); }

    Q_INVOKABLE void toggle(const QString &key, bool selected);
    // Select all, or clear when all are selected.
    Q_INVOKABLE void toggleAll();
    Q_INVOKABLE void start();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void runNeedsAttention();

    // Eight seconds a novel, in whole minutes kept within 1..999 (0 for none).
    static int estimateMinutes(int novels);

signals:
    void changed();

private:
    void seedOnce();
    void runKeys(QStringList keys, bool allowVisible);
    QStringList manualKeys() const;

    QStringList m_selected; // insertion order
    bool m_seeded = false;
};
