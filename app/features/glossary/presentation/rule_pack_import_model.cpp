/*
 * Parses a pack from pasted text, a picked file or a link payload, previews it against the current
 * rules and writes it only when `apply` runs. Text and files go through `accept`, links through
 * `openLink` and `checkLink`; both routes end in `takePack`. The diff belongs to the pair of
 * `m_pack` and `m_existing`, so a change to either while a pack is held means recomputing it. Kind
 * and novel key choose what `m_existing` holds, and `accept` refuses a pack of the other kind, so
 * set them first. Coroutines check a QPointer after waiting, before they touch the model again.
 */
#include "features/glossary/presentation/rule_pack_import_model.h"

#include "core/database/app_database_jobs.h"
#include "core/database/sql_connection.h"
#include "core/database/database_service.h"
#include "core/desktop/file_dialogs.h"
#include "core/logging/log.h"
#include "shared/components/app_notices.h"
#include "l10n/gen/keys/library.h"
#include "features/glossary/data/term_rules_store.h"
#include "features/glossary/domain/rule_pack_link.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/gen/keys/rule.h"

#include <QPointer>
#include <QUrl>

namespace {

QString parseErrorText(RulePackError e)
{
    switch (e) {
    case RulePackError::notJson:
        return L10n::rulePackErrorNotJson();
    case RulePackError::notAPack:
        return L10n::rulePackErrorNotAPack();
    case RulePackError::unsupportedVersion:
        return L10n::rulePackErrorVersion();
    case RulePackError::empty:
        return L10n::rulePackErrorEmpty();
    }
    // Reached only by a value outside the cases above. With no default in the switch, compilers
    // can warn when an error is added without its text.
    return L10n::rulePackErrorNotJson();
}

// Gives notJson and notAPack one shared message, where `parseErrorText` keeps them apart.
QString linkErrorText(RulePackError e)
{
    switch (e) {
    case RulePackError::notJson:
    case RulePackError::notAPack:
        return L10n::rulePackLinkInvalid();
    case RulePackError::unsupportedVersion:
        return L10n::rulePackErrorVersion();
    case RulePackError::empty:
        return L10n::rulePackErrorEmpty();
    }
    return L10n::rulePackLinkInvalid();
}

QList<RulePackRule> fromFilterRules(const TtsFilterRuleList &rules)
{
    QList<RulePackRule> out;
    for (const TtsFilterRule &r : rules)
        out.append(RulePackRule{r.pattern, r.replacement, r.enabled, r.description});
    return out;
}

// Inverse of `fromFilterRules`: a list taken through both comes back with the same four fields in
// the same order, which the undo of a speech import relies on.
QList<TtsFilterRule> toFilterRules(const QList<RulePackRule> &rules)
{
    QList<TtsFilterRule> out;
    for (const RulePackRule &r : rules)
        out.append(TtsFilterRule{r.pattern, r.replacement, r.enabled, r.description});
    return out;
}

// Merging puts the pack's version of each pattern in place and keeps the other rules; replacing makes the
// pack the whole list.
QCoro::Task<> writeRules(RulePackKind kind, std::shared_ptr<TermRules> termRules, QList<RulePackRule> rules, bool replace)
{
    // The parameters are taken by value, so the coroutine owns its list and a share of `termRules`
    // while the write is suspended.
    if (kind == RulePackKind::pronunciation) {
        ReaderPrefsNotifier &prefs = ReaderPrefsNotifier::instance();
        auto writing = replace ? prefs.replaceTtsFilterRules(toFilterRules(rules)) : prefs.addTtsFilterRules(toFilterRules(rules));
        co_await writing;
    } else if (termRules) {
        auto writing = replace ? termRules->replaceRules(rules) : termRules->addRules(rules);
        co_await writing;
    }
}

} // namespace

RulePackImportModel::RulePackImportModel(QObject *parent) : QObject(parent) {}

RulePackImportModel::~RulePackImportModel() = default;

void RulePackImportModel::setKind(const QString &kind)
{
    // Any string other than "pronunciation" selects term rules.
    const RulePackKind k = kind == QLatin1String("pronunciation") ? RulePackKind::pronunciation : RulePackKind::term;
    if (k == m_kind)
        return;
    m_kind = k;
    // Runs before the signal so that bindings re-read the counts of the new kind's list.
    loadExisting();
    emit changed();
}

void RulePackImportModel::setNovelKey(const QString &key)
{
    if (key == m_novelKey)
        return;
    m_novelKey = key;
    loadExisting();
    emit changed();
}

// Lets go of the previous novel's rules, then fills `m_existing` from the speech rules, from the
// novel's term rules, or with nothing while a term sheet has no novel key.
void RulePackImportModel::loadExisting()
{
    // The list as it stands when the sheet opens is what the preview compares with and what undo restores.
    if (m_termRules)
        disconnect(m_termRules.get(), nullptr, this, nullptr);
    // Dropping this share need not destroy the object, since others may hold it. Without the
    // disconnect above, its signals would still reach this model.
    m_termRules.reset();
    if (m_kind == RulePackKind::pronunciation) {
        m_existing = fromFilterRules(ReaderPrefsNotifier::instance().state().ttsFilterRules);
    } else if (!m_novelKey.isEmpty()) {
        m_termRules = TermRulesFamily::instance().acquire(m_novelKey);
        m_existing = m_termRules->rules();
        if (!m_termRules->loaded())
            connect(m_termRules.get(), &TermRules::changed, this, [this] {
                // A change signalled before loading has finished is passed over, and the
                // connection stays for the next one.
                if (!m_termRules || !m_termRules->loaded())
                    return;
                // Disconnecting makes this a one-time update: later edits to the novel's rules
                // don't move the list that undo restores.
                disconnect(m_termRules.get(), nullptr, this, nullptr);
                m_existing = m_termRules->rules();
                if (m_pack)
                    m_diff = m_pack->diffAgainst(m_existing);
                emit changed();
            });
    } else {
        m_existing.clear();
    }
    // A pack already accepted stays in place when the kind or novel changes; its diff is redone
    // against the new list.
    if (m_pack)
        m_diff = m_pack->diffAgainst(m_existing);
}

// Gives a title only when both novels are known, their keys differ and the pack names its novel. A
// pack for key "a" titled "T" gives "T" on a sheet for "b" and an empty string on a sheet for "a".
QString RulePackImportModel::mismatchTitle() const
{
    if (!m_pack || m_pack->kind != RulePackKind::term || !m_pack->novel || m_pack->novel->title.isEmpty()
        || m_novelKey.isEmpty() || m_pack->novel->key == m_novelKey)
        return QString();
    return m_pack->novel->title;
}

QVariantList RulePackImportModel::rules() const
{
    QVariantList out;
    if (!m_pack)
        return out;
    for (const RulePackRule &r : m_pack->rules)
        out.append(QVariantMap{{QStringLiteral("pattern"), r.pattern},
                               {QStringLiteral("replacement"), r.replacement},
                               {QStringLiteral("description"), r.description},
                               {QStringLiteral("enabled"), r.enabled}});
    return out;
}

// Sets every preview field before the single signal, so bindings never see a new pack with an old
// diff. From here on `previewing` is true.
void RulePackImportModel::takePack(RulePack pack, int dropped)
{
    // Has to come before the move below, which takes the contents out of `pack`.
    m_diff = pack.diffAgainst(m_existing);
    m_pack = std::move(pack);
    m_dropped = dropped;
    m_error.clear();
    emit changed();
}

void RulePackImportModel::accept(const QString &text)
{
    const RulePackParseResult parsed = RulePack::parse(text);
    if (const auto *e = std::get_if<RulePackError>(&parsed)) {
        // A failed read changes only the message; a pack accepted earlier and its diff stay as
        // they were.
        m_error = parseErrorText(*e);
        emit changed();
        return;
    }
    const RulePackParsed &ok = std::get<RulePackParsed>(parsed);
    // The sheet's kind wins here: a pronunciation pack pasted into a term sheet is refused with
    // the term message and never reaches `takePack`.
    if (ok.pack.kind != m_kind) {
        m_error = m_kind == RulePackKind::term ? L10n::rulePackErrorWrongKindTerm()
                                               : L10n::rulePackErrorWrongKindPronunciation();
        emit changed();
        return;
    }
    takePack(ok.pack, ok.dropped);
}

void RulePackImportModel::setPicking(bool on)
{
    if (on == m_picking)
        return;
    m_picking = on;
    // A new pick clears the last message, while ending a pick leaves the message alone.
    if (on)
        m_error.clear();
    emit changed();
}

void RulePackImportModel::pickFile()
{
    if (m_picking)
        return;
    setPicking(true);
    // The lambda captures nothing because the closure is a temporary that is gone once the
    // coroutine first suspends. Parameters are copied into the coroutine frame and survive.
    [](QPointer<RulePackImportModel> self) -> QCoro::Task<> {
        QStringList paths;
        try {
            auto picking = FileDialogs::pickFiles(L10n::rulePackChooseFile(), {}, false);
            paths = co_await picking;
        } catch (const std::exception &e) {
            logRaw(QStringLiteral("[RulePackImport] picker failed: ") + QString::fromUtf8(e.what()));
            if (self) {
                // Set directly instead of through `setPicking`, so the flag and the message go out
                // in one signal.
                self->m_picking = false;
                self->m_error = L10n::rulePackErrorFileRead();
                emit self->changed();
            }
            co_return;
        }
        if (!self)
            co_return;
        // An empty list means nothing was chosen: picking ends without an error.
        if (paths.isEmpty())
            self->setPicking(false);
        else
            self->acceptFile(QUrl::fromLocalFile(paths.first()));
    }(QPointer<RulePackImportModel>(this));
}

void RulePackImportModel::acceptFile(const QUrl &file)
{
    // Needs no signal of its own, since the failure branch below and every path through `accept`
    // emit `changed`.
    m_picking = false;
    // An address that is not a local file is not read at all and ends in the same error as an
    // unreadable one.
    const std::optional<QString> text = file.isLocalFile() ? RulePackFiles::readFile(file.toLocalFile()) : std::nullopt;
    if (!text) {
        m_error = L10n::rulePackErrorFileRead();
        emit changed();
        return;
    }
    accept(*text);
}

void RulePackImportModel::openLink(const QString &payload)
{
    const RulePackParseResult parsed = RulePackLink::decodePayload(payload);
    if (const auto *e = std::get_if<RulePackError>(&parsed)) {
        emit linkFailed(linkErrorText(*e));
        return;
    }
    const RulePackParsed &ok = std::get<RulePackParsed>(parsed);
    // QCoro tasks start at once, so a pronunciation pack emits `linkReady` before `openLink`
    // returns, while a term pack's answer can come later. Connect to the signals before calling.
    checkLink(ok.pack, ok.dropped);
}

QCoro::Task<> RulePackImportModel::checkLink(RulePack pack, int dropped)
{
    QPointer<RulePackImportModel> self(this);
    if (pack.kind == RulePackKind::pronunciation) {
        // Here the pack decides the kind, unlike in `accept`. Switching first loads the speech
        // rules that `takePack` compares with.
        setKind(QStringLiteral("pronunciation"));
        takePack(std::move(pack), dropped);
        emit linkReady();
        co_return;
    }
    const QString key = pack.novel ? pack.novel->key : QString();
    bool exists = false;
    // A term pack with no novel, or with an empty key, skips the lookup and is reported as a
    // missing novel.
    if (!key.isEmpty()) {
        auto asking = novelExists(key);
        exists = co_await asking;
    }
    if (!self)
        co_return;
    if (!exists) {
        emit linkFailed(L10n::rulePackLinkNovelMissing());
        co_return;
    }
    m_kind = RulePackKind::term;
    setNovelKey(key);
    if (!m_termRules)
        co_return;
    // The preview compares with that novel's rules, so wait for them to load (briefly).
    auto loading = m_termRules->loadedRules(std::chrono::seconds(3));
    const QList<TermRule> loaded = co_await loading;
    if (!self)
        co_return;
    // Replaces the list `setNovelKey` took, which may have been read before loading finished. It
    // must precede `takePack`, which builds the diff from it, and it is also what undo restores.
    m_existing = loaded;
    takePack(std::move(pack), dropped);
    emit linkReady();
}

QCoro::Task<bool> RulePackImportModel::novelExists(QString key)
{
    try {
        auto asking = DatabaseService::instance().db().run([key](SqlConnection &conn) {
            if (!conn.select(QStringLiteral("SELECT 1 FROM novels WHERE novel_key = ? LIMIT 1"), {key}).isEmpty())
                return true;
            // User books are stored without the five-character prefix: "book:abc" is looked up as
            // "abc".
            if (key.startsWith(QLatin1String("book:")))
                return !conn.select(QStringLiteral("SELECT 1 FROM user_books WHERE book_key = ? LIMIT 1"), {key.mid(5)})
                            .isEmpty();
            return false;
        });
        co_return co_await asking;
    } catch (const std::exception &e) {
        // A failed lookup counts as not found, so the link ends with the missing-novel message.
        logRaw(QStringLiteral("[RulePackLink] novel lookup failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

void RulePackImportModel::apply(const QString &mode)
{
    if (!m_pack)
        return;
    const bool replace = mode == QLatin1String("replaceAll");
    // Only a merge can be skipped as having no effect. With rules A and B stored and a pack
    // holding the same A, merging changes nothing, but replacing still removes B.
    if (!replace && m_diff.isNoOp())
        return;
    [](QPointer<RulePackImportModel> self, RulePackKind kind, std::shared_ptr<TermRules> termRules,
       QList<RulePackRule> rules, QList<RulePackRule> before, bool replace) -> QCoro::Task<> {
        // Taken before the list is moved away. It counts the whole pack, not the changes: ten
        // rules of which seven are duplicates still report 10.
        const int count = int(rules.size());
        co_await writeRules(kind, termRules, std::move(rules), replace);
        // The undo outlives the sheet: it restores the list as it was before the sheet opened.
        AppNotices::instance().hideCurrent();
        AppNotices::instance().show(replace ? L10n::rulePackImportedReplace(count) : L10n::rulePackImportedMerge(count),
                                    L10n::libraryRemoveUndo(), std::chrono::seconds(6), [kind, termRules, before] {
                                        [](RulePackKind kind, std::shared_ptr<TermRules> termRules,
                                           QList<RulePackRule> before) -> QCoro::Task<> {
                                            try {
                                                // Undo replaces even after a merge, because adding
                                                // the old list back would leave the pack's new rules
                                                // in place.
                                                co_await writeRules(kind, termRules, before, true);
                                                AppNotices::instance().showText(L10n::rulePackUndone());
                                            } catch (const std::exception &e) {
                                                // A failed undo is only logged; no confirmation is
                                                // shown.
                                                logLine(QStringLiteral("RulePackImport"),
                                                        QStringLiteral("undo failed: ") + QString::fromUtf8(e.what()));
                                            }
                                        }(kind, termRules, before);
                                    });
        // The write and its notice complete even if the sheet is gone; only this signal needs the
        // model.
        if (self)
            emit self->applied(count, replace ? QStringLiteral("replaceAll") : QStringLiteral("merge"));
    }(QPointer<RulePackImportModel>(this), m_kind, m_termRules, m_pack->rules, m_existing, replace);
}
