#pragma once

#include "features/glossary/domain/rule_pack.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Exporting some or all of one kind's rules as a pack: the text or a link on the clipboard, a file handed to
// the user, or a post in the community's rules channel. The rules are those of the moment the sheet
// opened, all selected at first.
class RulePackExportModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "term" (with the novel) or "pronunciation".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QString novelKey READ novelKey WRITE setNovelKey NOTIFY changed)
    Q_PROPERTY(QString novelTitle READ novelTitle WRITE setNovelTitle NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    // [{pattern, replacement, selected}] in list order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int ruleCount READ ruleCount NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Shown under the list ("" for none), a catalogue text.
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    explicit RulePackExportModel(QObject *parent = nullptr);

    QString kind() const { return m_kind == RulePackKind::term ? QStringLiteral("term") : QStringLiteral("pronunciation"); }
    void setKind(const QString &kind);
    QString novelKey() const { return m_novelKey; }
    void setNovelKey(const QString &key);
    QString novelTitle() const { return m_novelTitle; }
    void setNovelTitle(const QString &title);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QVariantList rows() const;
    int ruleCount() const { return int(m_rules.size()); }
    int selectedCount() const;
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    // Reads the rules of the kind (a novel's term rules once loaded, or the speech rules), all selected;
    // `loaded(any)` then, after the "nothing to export" notice when there are none.
    Q_INVOKABLE void load();
    void setRules(QList<RulePackRule> rules);
    Q_INVOKABLE void setSelected(int index, bool on);
    // Selects every rule while fewer than all are selected, else none.
    Q_INVOKABLE void toggleAll();

    // The selected rules in list order, the name trimmed, the novel for a term pack.
    RulePack buildPack() const;
    // Each answers whether the sheet can close; a refusal leaves `error` set.
    Q_INVOKABLE bool copyText();
    Q_INVOKABLE bool copyLink();
    Q_INVOKABLE bool shareToCommunity();
    // Opens the community's composer for the rules channel with a pack's link, over the window of the object
    // given (the export's own host); unset: the channel is unavailable.
    static std::function<void(const QString &, QObject *)> &communityShare();
    // Writes the pack in a private temporary folder and hands it to the user's save dialog; `shared()` once
    // delivered, `shareFailed()` (logged) when it could not be.
    Q_INVOKABLE void shareFile();

signals:
    void changed();
    void shared();
    void shareFailed();
    void loaded(bool any);
    // The sheet over this model closed: "copied", "linkCopied", "shared", "community", or null.
    void sheetClosed(const QVariant &outcome);

private:
    RulePackKind m_kind = RulePackKind::term;
    QString m_novelKey;
    QString m_novelTitle;
    QString m_name;
    QList<RulePackRule> m_rules;
    QList<bool> m_selected;
    bool m_busy = false;
    QString m_error;
};
