/*
 * Gathers a set of replacement rules, lets the user choose among them and sends the chosen ones
 * out as text, a link, a community post or a file. Kind and novel key have to be set before
 * load(), which reads them once when called and fills the rules with everything selected. The ways
 * out share buildPack(), and each refuses to run when nothing is selected or a file is still being
 * delivered. The work in load() and shareFile() runs in coroutines that hold the model by
 * QPointer, since it may be destroyed while they wait.
 */
#include "features/glossary/presentation/rule_pack_export_model.h"

#include "core/desktop/exported_file_delivery.h"
#include "core/logging/log.h"
#include "features/glossary/data/term_rules_store.h"
#include "features/glossary/domain/rule_pack_link.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/gen/keys/rule.h"
#include "shared/components/app_notices.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

RulePackExportModel::RulePackExportModel(QObject *parent) : QObject(parent) {}

void RulePackExportModel::setKind(const QString &kind)
{
    // Any name other than "pronunciation" means term rules. Rules already loaded stay until load()
    // is called again.
    m_kind = kind == QLatin1String("pronunciation") ? RulePackKind::pronunciation : RulePackKind::term;
    emit changed();
}

void RulePackExportModel::setNovelKey(const QString &key)
{
    m_novelKey = key;
    emit changed();
}

void RulePackExportModel::setNovelTitle(const QString &title)
{
    m_novelTitle = title;
    emit changed();
}

void RulePackExportModel::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

QVariantList RulePackExportModel::rows() const
{
    QVariantList out;
    for (int i = 0; i < m_rules.size(); ++i)
        out.append(QVariantMap{{QStringLiteral("pattern"), m_rules[i].pattern},
                               {QStringLiteral("replacement"), m_rules[i].replacement},
                               {QStringLiteral("selected"), m_selected.value(i)}});
    return out;
}

int RulePackExportModel::selectedCount() const
{
    return int(std::count(m_selected.begin(), m_selected.end(), true));
}

void RulePackExportModel::setRules(QList<RulePackRule> rules)
{
    m_rules = std::move(rules);
    // m_selected runs parallel to m_rules, one flag for each index, so the two are replaced
    // together. This is the one place that sets their length.
    m_selected = QList<bool>(m_rules.size(), true);
    m_error.clear();
    emit changed();
}

void RulePackExportModel::load()
{
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine. Captures would live in the lambda object, which is gone once this statement ends.
    [](QPointer<RulePackExportModel> self, RulePackKind kind, QString key) -> QCoro::Task<> {
        QList<RulePackRule> rules;
        // Pronunciation rules come from the reader's preferences, whatever the novel key is. This
        // path never suspends, so loaded() is emitted before load() returns.
        if (kind == RulePackKind::pronunciation) {
            for (const TtsFilterRule &r : ReaderPrefsNotifier::instance().state().ttsFilterRules)
                rules.append(RulePackRule{r.pattern, r.replacement, r.enabled, r.description});
        } else if (!key.isEmpty()) {
            // The local shared pointer keeps the novel's rules alive while the coroutine waits for
            // them. With an empty key this branch is skipped and the result is an empty list.
            const std::shared_ptr<TermRules> termRules = TermRulesFamily::instance().acquire(key);
            auto loading = termRules->loadedRules(std::chrono::seconds(3));
            rules = co_await loading;
        }
        // The model may have been destroyed during the wait; nothing of it may be touched before
        // this check.
        if (!self)
            co_return;
        if (rules.isEmpty())
            AppNotices::instance().showText(L10n::rulePackExportEmpty());
        // The rules are set before loaded() is emitted, so a listener already finds the rows in
        // place. An empty result also replaces earlier rules.
        self->setRules(rules);
        emit self->loaded(!rules.isEmpty());
    }(QPointer<RulePackExportModel>(this), m_kind, m_novelKey);
}

void RulePackExportModel::setSelected(int index, bool on)
{
    if (index < 0 || index >= m_selected.size())
        return;
    m_selected[index] = on;
    m_error.clear();
    emit changed();
}

void RulePackExportModel::toggleAll()
{
    // A partial selection is first completed: with 3 of 5 selected all 5 become selected, and only
    // the next call clears them.
    const bool all = selectedCount() == m_selected.size();
    m_selected.fill(!all);
    m_error.clear();
    emit changed();
}

RulePack RulePackExportModel::buildPack() const
{
    RulePack pack;
    pack.kind = m_kind;
    for (int i = 0; i < m_rules.size(); ++i)
        if (m_selected.value(i))
            pack.rules.append(m_rules[i]);
    pack.name = m_name.trimmed();
    // Only term rules belong to a novel. A pronunciation pack carries none, even if a novel key
    // was set.
    if (m_kind == RulePackKind::term && !m_novelKey.isEmpty())
        pack.novel = RulePackNovel{m_novelKey, m_novelTitle};
    return pack;
}

bool RulePackExportModel::copyText()
{
    if (selectedCount() == 0 || m_busy)
        return false;
    QGuiApplication::clipboard()->setText(buildPack().encode());
    AppNotices::instance().showText(L10n::rulePackCopied());
    return true;
}

bool RulePackExportModel::copyLink()
{
    if (selectedCount() == 0 || m_busy)
        return false;
    const std::optional<QString> link = RulePackLink::encode(buildPack());
    // The error stays on the model until the selection changes or new rules are set, and the
    // clipboard keeps what it had.
    if (!link) {
        m_error = L10n::rulePackLinkTooLarge();
        emit changed();
        return false;
    }
    QGuiApplication::clipboard()->setText(*link);
    AppNotices::instance().showText(L10n::rulePackLinkCopied());
    return true;
}

bool RulePackExportModel::shareToCommunity()
{
    if (selectedCount() == 0 || m_busy)
        return false;
    // Checked before looking for a handler, so a pack without a link reports its error even when
    // the community isn't available.
    if (!RulePackLink::encode(buildPack())) {
        m_error = L10n::rulePackLinkTooLarge();
        emit changed();
        return false;
    }
    // The community's rules channel, when its area is installed, takes the link into a new post.
    if (const auto &share = communityShare())
        share(*RulePackLink::encode(buildPack()), parent());
    else
        AppNotices::instance().showText(L10n::rulePackCommunityUnavailable());
    // True means that the request was dealt with, which includes the notice that there is no
    // community to share to.
    return true;
}

void RulePackExportModel::shareFile()
{
    if (selectedCount() == 0 || m_busy)
        return;
    // Set before the coroutine starts, so that a second send is refused while the delivery is
    // awaited. The pack is built in the call below and isn't affected by later changes to the
    // selection.
    m_busy = true;
    emit changed();
    [](QPointer<RulePackExportModel> self, RulePack pack) -> QCoro::Task<> {
        bool delivered = false;
        try {
            // A folder of its own (mode 0700), never a fixed name in the shared temporary folder.
            auto folder = std::make_shared<QTemporaryDir>();
            if (!folder->isValid())
                throw std::runtime_error("no private temporary folder");
            // The folder is held until the delivery has been awaited. Leaving the try block
            // destroys it and removes the file as well, on success and on failure.
            const QString path = QDir(folder->path()).filePath(RulePackFiles::fileName(pack, QDate::currentDate()));
            QFile file(path);
            // The flush belongs to the check: write() may only fill a buffer, so a full disk can
            // first show up there.
            if (!file.open(QIODevice::WriteOnly) || file.write(pack.encode().toUtf8()) < 0 || !file.flush())
                throw std::runtime_error(file.errorString().toStdString());
            file.close();
            auto delivering = ExportedFiles::deliverExportedFile(QStringLiteral("application/json"), path);
            delivered = (co_await delivering).has_value();
        } catch (const std::exception &e) {
            // A failure is logged and goes no further; `delivered` is still false, so it ends in
            // shareFailed() below.
            logRaw(QStringLiteral("[RulePackExport] share failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        // Cleared before the closing signals, so a listener to shared() or shareFailed() can start
        // another send right away.
        self->m_busy = false;
        emit self->changed();
        if (delivered)
            emit self->shared();
        else
            emit self->shareFailed();
    }(QPointer<RulePackExportModel>(this), buildPack());
}

std::function<void(const QString &, QObject *)> &RulePackExportModel::communityShare()
{
    // Returned by reference so that the handler can be installed by assigning to it. Until then it
    // is empty, which shareToCommunity() tests for.
    static std::function<void(const QString &, QObject *)> share;
    return share;
}
