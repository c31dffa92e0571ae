#pragma once

#include "features/glossary/domain/rule_pack.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class TermRules;

// Importing a rule pack into the rules of its kind: one novel's term rules, or the speech pronunciation rules.
// The input step takes pasted text or a picked file; once a pack is accepted the preview step shows what it
// would change, and nothing is written before `apply` (merge or replace all). The list as it was before the
// import is kept for the undo. A link's pack comes in through `openLink`, which also checks that a term pack's
// novel is in the library.
class RulePackImportModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "term" or "pronunciation".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY changed)
    Q_PROPERTY(bool previewing READ previewing NOTIFY changed)
    // The input step's message ("" for none), a catalogue text.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    Q_PROPERTY(QString packName READ packName NOTIFY changed)
    Q_PROPERTY(QString author READ author NOTIFY changed)
    Q_PROPERTY(QString packLang READ packLang NOTIFY changed)
    Q_PROPERTY(QString engine READ engine NOTIFY changed)
    Q_PROPERTY(int ruleCount READ ruleCount NOTIFY changed)
    Q_PROPERTY(int newCount READ newCount NOTIFY changed)
    Q_PROPERTY(int conflictCount READ conflictCount NOTIFY changed)
    Q_PROPERTY(int duplicateCount READ duplicateCount NOTIFY changed)
    Q_PROPERTY(int droppedCount READ droppedCount NOTIFY changed)
    // The title of the novel a term pack was made for, when that is another novel than this one ("" otherwise).
    Q_PROPERTY(QString mismatchTitle READ mismatchTitle NOTIFY changed)
    Q_PROPERTY(bool nothingNew READ nothingNew NOTIFY changed)
    // [{pattern, replacement, description, enabled}] in pack order.
    Q_PROPERTY(QVariantList rules READ rules NOTIFY changed)
    Q_PROPERTY(int existingCount READ existingCount NOTIFY changed)
public:
    explicit RulePackImportModel(QObject *parent = nullptr);
    ~RulePackImportModel() override;

    QString kind() const { return m_kind == RulePackKind::term ? QStringLiteral("term") : QStringLiteral("pronunciation"); }
    void setKind(const QString &kind);
    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    bool previewing() const { return m_pack.has_value(); }
    QString error() const { return m_error; }
    bool picking() const { return m_picking; }
    QString packName() const { return m_pack ? m_pack->name : QString(); }
    QString author() const { return m_pack ? m_pack->author : QString(); }
    QString packLang() const { return m_pack ? m_pack->lang : QString(); }
    QString engine() const { return m_pack ? m_pack->engine : QString(); }
    int ruleCount() const { return m_pack ? int(m_pack->rules.size()) : 0; }
    int newCount() const { return int(m_diff.newRules.size()); }
    int conflictCount() const { return m_diff.conflicts; }
    int duplicateCount() const { return int(m_diff.duplicates.size()); }
    int droppedCount() const { return m_dropped; }
    QString mismatchTitle() const;
    bool nothingNew() const { return m_pack && m_diff.isNoOp(); }
    QVariantList rules() const;
    int existingCount() const { return int(m_existing.size()); }

    // Reads the pack from pasted text (as typed); a failure or a pack of the other kind stays as `error`.
    Q_INVOKABLE void accept(const QString &text);
    Q_INVOKABLE void setPicking(bool on);
    // Asks for one file of any type and reads it (one pick at a time).
    Q_INVOKABLE void pickFile();
    // A picked file (a local file address); unreadable, not UTF-8 or over 1 MiB gives the file error.
    Q_INVOKABLE void acceptFile(const QUrl &file);
    // Decodes a shared link's payload and readies the preview: `linkReady()` then, or `linkFailed(message)`
    // (a catalogue text) for a bad payload or a term pack whose novel is not in the library. Nothing is written.
    Q_INVOKABLE void openLink(const QString &payload);
    // Writes the accepted pack: "merge" or "replaceAll". `applied(count, mode)` once stored; the notice then
    // offers to undo it (the list as it was before the sheet opened comes back).
    Q_INVOKABLE void apply(const QString &mode);

    // Whether a pack's novel is in the library: a novel row, or for "book:" keys a user book.
    static QCoro::Task<bool> novelExists(QString key);

signals:
    void changed();
    void linkReady();
    void linkFailed(const QString &message);
    void applied(int count, const QString &mode);

private:
    void loadExisting();
    void takePack(RulePack pack, int dropped);
    QCoro::Task<> checkLink(RulePack pack, int dropped);

    RulePackKind m_kind = RulePackKind::term;
    QString m_novelKey;
    QList<RulePackRule> m_existing; // also the undo state
    std::shared_ptr<TermRules> m_termRules;
    std::optional<RulePack> m_pack;
    RulePackDiff m_diff;
    int m_dropped = 0;
    QString m_error;
    bool m_picking = false;
};
