/*
 * Supplies the glossary sheets with a novel's terms, the editor for one term and the count of new
 * ones. GlossaryLanguage works out the language from the reader's preferences and the novel's
 * settings; the count follows it as it moves, while the sheet takes it once. Terms come from a
 * repository watcher, are filtered again at each read and reach QML as maps.
 * GlossaryTermSheetModel writes nothing itself: its saveResult() is a map meant for
 * GlossarySheetModel::apply(), which writes through the repository. No edit touches the shown list
 * directly; it changes when the watcher reports.
 */
#include "features/glossary/presentation/glossary_sheet_model.h"

#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/state/started_task.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/ai/domain/target_language.h"
#include "features/glossary/data/glossary_repository.h"
#include "features/glossary/domain/glossary_terms.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

namespace {

const QString kTag = QStringLiteral("Glossary");

QVariantList kindList()
{
    QVariantList out;
    // Relies on the kinds being numbered from 0 without gaps and on `other` being the last one. A
    // kind added after `other` would be missing from the editor.
    for (int k = 0; k <= int(GlossaryKind::other); ++k)
        out.append(QVariantMap{{QStringLiteral("kind"), glossaryKindName(GlossaryKind(k))},
                               {QStringLiteral("key"), glossaryKindKey(GlossaryKind(k))}});
    return out;
}

} // namespace

QString glossaryKindKey(GlossaryKind kind)
{
    switch (kind) {
    case GlossaryKind::character: return QStringLiteral("glossaryKindCharacter");
    case GlossaryKind::place: return QStringLiteral("glossaryKindPlace");
    case GlossaryKind::org: return QStringLiteral("glossaryKindOrg");
    case GlossaryKind::skill: return QStringLiteral("glossaryKindSkill");
    case GlossaryKind::rank: return QStringLiteral("glossaryKindRank");
    case GlossaryKind::item: return QStringLiteral("glossaryKindItem");
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    // Without a default label, a compiler can warn about a new kind that has no key.
    case GlossaryKind::other: break;
    }
    return QStringLiteral("glossaryKindOther");
}

// ---- GlossaryLanguage ----

GlossaryLanguage::GlossaryLanguage(const QString &novelKey, QObject *parent)
    : QObject(parent), m_settings(NovelAiSettingsFamily::instance().acquire(novelKey))
{
    connect(m_settings.get(), &NovelAiSettingsNotifier::changed, this, &GlossaryLanguage::follow);
    connect(&ReaderPrefsNotifier::instance(), &ReaderPrefsNotifier::prefsChanged, this, &GlossaryLanguage::follow);
    // Set directly, without a signal, since nobody can be connected yet. Until the settings are
    // loaded this may be a provisional value, which follow() corrects when they arrive.
    m_lang = aiBodyLang(ReaderPrefsNotifier::instance().state().translateTargetLang, m_settings->value());
}

GlossaryLanguage::~GlossaryLanguage() = default;

bool GlossaryLanguage::settled() const
{
    return m_settings->loaded();
}

void GlossaryLanguage::follow()
{
    const QString lang = aiBodyLang(ReaderPrefsNotifier::instance().state().translateTargetLang, m_settings->value());
    // Either source can report a change that leaves the language as it was. Stopping here spares
    // GlossaryNewTerms from replacing its watcher for nothing.
    if (lang == m_lang)
        return;
    m_lang = lang;
    emit changed();
}

// ---- GlossaryNewTerms ----

GlossaryNewTerms::GlossaryNewTerms(const QString &novelKey, QObject *parent)
    : QObject(parent), m_key(novelKey), m_language(novelKey)
{
    connect(&m_language, &GlossaryLanguage::changed, this, &GlossaryNewTerms::watchLanguage);
    // The language member was built before the connection above, so the first watcher has to be
    // started by hand.
    watchLanguage();
}

GlossaryNewTerms::~GlossaryNewTerms() = default;

void GlossaryNewTerms::watchLanguage()
{
    GlossaryRepository repository(DatabaseService::instance().db());
    // The assignment destroys the watcher of the previous language and its connection with it, so
    // late results for that language can't reach recount().
    m_terms = repository.watch(m_key, m_language.lang(), this);
    connect(m_terms.get(), &QueryWatcherBase::updated, this, &GlossaryNewTerms::recount);
    // Counts at once instead of waiting for the first update. After a switch from a language with
    // 4 new terms, a watcher that has no rows yet brings the count to 0, and listeners hear of it.
    recount();
}

void GlossaryNewTerms::recount()
{
    const QList<GlossaryTerm> &terms = m_terms->value();
    // Of five terms, three unseen and one of those ignored, the count is 2.
    const int count = int(std::count_if(terms.begin(), terms.end(), [](const GlossaryTerm &t) { return t.unseen && !t.ignored; }));
    if (count == m_count)
        return;
    m_count = count;
    emit countChanged(count);
}

// ---- GlossarySheetModel ----

GlossarySheetModel::GlossarySheetModel(QObject *parent) : QObject(parent) {}

GlossarySheetModel::~GlossarySheetModel() = default;

void GlossarySheetModel::setNovelKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    // Dropped before the new language is set up: a null m_terms is the sign that the language
    // hasn't been taken yet, and it keeps the old novel's terms from showing under the new key.
    // Search, kind filter and the expanded flag are kept.
    m_terms.reset();
    m_lang.clear();
    m_language = key.isEmpty() ? nullptr : std::make_unique<GlossaryLanguage>(key);
    if (m_language) {
        // The language is taken once, from the novel's settings as stored: it stays while the sheet is open.
        connect(&m_language->settings(), &NovelAiSettingsNotifier::changed, this, [this] {
            // Only the first settled state opens the terms. Later changes of the settings, such as
            // the glossary switch, still emit changed() but leave language and watcher alone.
            if (m_terms == nullptr)
                openLanguage();
            emit changed();
        });
        // The settings may already be loaded, in which case there is no loading left to wait for.
        // Otherwise this returns at once and the handler above tries again.
        openLanguage();
    }
    emit novelKeyChanged();
    emit changed();
}

void GlossarySheetModel::openLanguage()
{
    // Before the settings are read the language is only that of the defaults. Going on would
    // create m_terms and so fix the sheet to that language.
    if (!m_language->settled())
        return;
    // The edits write with this copy, so they go to the language on show even if the reader's
    // target language changes while the sheet is open.
    m_lang = m_language->lang();
    GlossaryRepository repository(DatabaseService::instance().db());
    m_terms = repository.watch(m_key, m_lang, this);
    connect(m_terms.get(), &QueryWatcherBase::updated, this, &GlossarySheetModel::changed);
}

const QList<GlossaryTerm> &GlossarySheetModel::terms() const
{
    // The function returns a reference, so the empty case needs a list that outlives the call.
    static const QList<GlossaryTerm> none;
    return m_terms ? m_terms->value() : none;
}

QString GlossarySheetModel::languageLabel() const
{
    return m_lang.isEmpty() ? QString() : translationLabelForCode(m_lang);
}

bool GlossarySheetModel::glossaryOn() const
{
    // Without a novel the switch reads as on.
    return m_language ? m_language->settings().value().glossary : true;
}

bool GlossarySheetModel::loaded() const
{
    // Tells a glossary that is really empty from one whose first result is still to come; terms()
    // is an empty list in both cases.
    return m_terms && m_terms->hasValue();
}

void GlossarySheetModel::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    emit changed();
}

void GlossarySheetModel::setIgnoredExpanded(bool on)
{
    if (on == m_ignoredExpanded)
        return;
    m_ignoredExpanded = on;
    emit changed();
}

void GlossarySheetModel::selectKind(const QString &kind)
{
    // The empty name of the "all" chip clears the filter instead of being parsed as a kind.
    const std::optional<GlossaryKind> chosen = kind.isEmpty() ? std::nullopt : std::optional(glossaryKindFromName(kind));
    if (chosen == m_kind)
        return;
    m_kind = chosen;
    emit changed();
}

QVariantList GlossarySheetModel::kindChips() const
{
    // The search is left out on purpose of the view's arguments: the chips cover the whole
    // glossary and don't come and go while the user types.
    const GlossarySheetView view = glossarySheetView(terms(), QString(), m_kind);
    QVariantList chips;
    // With fewer than two kinds there is nothing to filter, so there are no chips at all.
    // Characters and places together give three: all, character and place.
    if (view.kinds.size() < 2)
        return chips;
    chips.append(QVariantMap{{QStringLiteral("kind"), QString()},
                             {QStringLiteral("key"), QStringLiteral("glossaryKindAll")},
                             {QStringLiteral("selected"), !view.kind.has_value()}});
    for (GlossaryKind kind : view.kinds)
        chips.append(QVariantMap{{QStringLiteral("kind"), glossaryKindName(kind)},
                                 {QStringLiteral("key"), glossaryKindKey(kind)},
                                 {QStringLiteral("selected"), view.kind == kind}});
    return chips;
}

QVariantList GlossarySheetModel::rows() const
{
    QVariantList out;
    // Looping over a member of the returned view keeps the whole temporary view alive until the
    // loop ends. Search and kind filter both apply here.
    for (const GlossaryTerm &t : glossarySheetView(terms(), m_search, m_kind).shown)
        out.append(termMap(t));
    return out;
}

QVariantList GlossarySheetModel::ignoredRows() const
{
    QVariantList out;
    // The same search and kind apply to the ignored terms. ignoredExpanded plays no part, so the
    // rows are supplied even while the section is collapsed.
    for (const GlossaryTerm &t : glossarySheetView(terms(), m_search, m_kind).ignored)
        out.append(termMap(t));
    return out;
}

void GlossarySheetModel::run(const char *what, std::function<QCoro::Task<>()> write)
{
    // Without a watcher there is no settled language to write under. `write` is a function and not
    // a started task, so an edit refused here never begins.
    if (!m_terms || m_key.isEmpty())
        return;
    startLoggedTask(write(), kTag, QString::fromLatin1(what) + QStringLiteral(" failed for ") + m_key + QStringLiteral(": "));
}

void GlossarySheetModel::setGlossaryOn(bool on)
{
    // Doesn't go through run(), as the switch belongs to the novel's settings and needs no terms.
    // The new state shows once the settings report their change.
    if (m_language)
        startLoggedTask(m_language->settings().setGlossary(on), kTag, QStringLiteral("switch failed: "));
}

void GlossarySheetModel::apply(const QString &source, const QVariantMap &edit)
{
    const QString action = edit.value(QStringLiteral("action")).toString();
    // Key and language are copied so that the lambdas here capture values and not the model.
    const QString key = m_key;
    const QString lang = m_lang;
    if (action == QLatin1String("save")) {
        const GlossaryTerm term = termFromMap(edit.value(QStringLiteral("term")).toMap());
        const QString original = edit.value(QStringLiteral("originalSource")).toString();
        // Set only for a renamed term. Changing "Lin" to "Lin Fan" saves the new term with
        // `before` holding "Lin"; an edit that keeps the source passes no value. `source` itself
        // isn't used when saving.
        const std::optional<QString> before = original.isEmpty() ? std::nullopt : std::optional(original);
        run("save", [key, lang, term, before] { return GlossaryRepository(DatabaseService::instance().db()).save(key, lang, term, before); });
    } else if (action == QLatin1String("ignore") && !source.isEmpty()) {
        // Ignoring and deleting find the term by its source, so both need one that isn't empty.
        // For a new term, or an unknown action, apply() does nothing.
        run("ignore", [key, lang, source] {
            return GlossaryRepository(DatabaseService::instance().db()).setIgnored(key, lang, source, true);
        });
    } else if (action == QLatin1String("delete") && !source.isEmpty()) {
        run("delete", [key, lang, source] { return GlossaryRepository(DatabaseService::instance().db()).remove(key, lang, source); });
    }
}

void GlossarySheetModel::restore(const QString &source)
{
    const QString key = m_key;
    const QString lang = m_lang;
    // The reverse of "ignore" in apply(): the same write with the flag off.
    run("restore", [key, lang, source] {
        return GlossaryRepository(DatabaseService::instance().db()).setIgnored(key, lang, source, false);
    });
}

void GlossarySheetModel::markAllSeen()
{
    const QString key = m_key;
    const QString lang = m_lang;
    run("mark seen", [key, lang] { return GlossaryRepository(DatabaseService::instance().db()).markAllSeen(key, lang); });
}

QVariantMap GlossarySheetModel::termMap(const GlossaryTerm &t)
{
    // The stored chapter index counts from 0 and the map's chapter number from 1, which leaves 0
    // free for "none": index 11 becomes 12. termFromMap() reverses this, so the two must change
    // together. kindKey is for display and isn't read back.
    return {{QStringLiteral("source"), t.source},
            {QStringLiteral("target"), t.target},
            {QStringLiteral("kind"), glossaryKindName(t.kind)},
            {QStringLiteral("kindKey"), glossaryKindKey(t.kind)},
            {QStringLiteral("note"), t.note},
            {QStringLiteral("origin"), t.origin == GlossaryOrigin::user ? QStringLiteral("user") : QStringLiteral("ai")},
            {QStringLiteral("firstChapter"), t.firstChapterIdx ? *t.firstChapterIdx + 1 : 0},
            {QStringLiteral("hits"), t.hits},
            {QStringLiteral("unseen"), t.unseen},
            {QStringLiteral("locked"), t.locked},
            {QStringLiteral("ignored"), t.ignored},
            {QStringLiteral("fixPrevious"), t.fixPrevious},
            {QStringLiteral("previous"), t.previous}};
}

GlossaryTerm GlossarySheetModel::termFromMap(const QVariantMap &m)
{
    GlossaryTerm t;
    t.source = m.value(QStringLiteral("source")).toString();
    t.target = m.value(QStringLiteral("target")).toString();
    t.kind = glossaryKindFromName(m.value(QStringLiteral("kind")).toString());
    t.note = m.value(QStringLiteral("note")).toString();
    // Anything but "user", a missing entry included, is read as an AI term.
    t.origin = m.value(QStringLiteral("origin")).toString() == QLatin1String("user") ? GlossaryOrigin::user : GlossaryOrigin::ai;
    const int chapter = m.value(QStringLiteral("firstChapter")).toInt();
    // A missing entry converts to 0 and so means no chapter; 12 goes back to index 11.
    t.firstChapterIdx = chapter > 0 ? std::optional(chapter - 1) : std::nullopt;
    t.hits = m.value(QStringLiteral("hits")).toInt();
    t.unseen = m.value(QStringLiteral("unseen")).toBool();
    t.locked = m.value(QStringLiteral("locked")).toBool();
    t.ignored = m.value(QStringLiteral("ignored")).toBool();
    // The one flag that defaults to true when absent, matching what start() sets for a new term.
    t.fixPrevious = m.value(QStringLiteral("fixPrevious"), true).toBool();
    t.previous = m.value(QStringLiteral("previous")).toStringList();
    return t;
}

// ---- GlossaryTermSheetModel ----

GlossaryTermSheetModel::GlossaryTermSheetModel(QObject *parent) : QObject(parent) {}

void GlossaryTermSheetModel::start(const QVariantMap &term)
{
    // An empty source, and so an empty map, means a new term. m_term must then be reset, because
    // its presence is what editMode() and the rename check in saveResult() go by.
    if (term.value(QStringLiteral("source")).toString().isEmpty()) {
        m_term.reset();
        m_source = m_target = m_note = QString();
        m_kind = GlossaryKind::character;
        m_fixPrevious = true;
    } else {
        // The term is kept as it was while the fields below take the edits, so that saveResult()
        // can compare the two.
        m_term = GlossarySheetModel::termFromMap(term);
        m_source = m_term->source;
        m_target = m_term->target;
        m_note = m_term->note;
        m_kind = m_term->kind;
        m_fixPrevious = m_term->fixPrevious;
    }
    emit changed();
}

void GlossaryTermSheetModel::setSource(const QString &v)
{
    // The comparison ends the echo of a two-way binding: a text field that writes back the value
    // it was just given causes no further signal. The other setters do the same.
    if (v != m_source) {
        m_source = v;
        emit changed();
    }
}

void GlossaryTermSheetModel::setTarget(const QString &v)
{
    if (v != m_target) {
        m_target = v;
        emit changed();
    }
}

void GlossaryTermSheetModel::setNote(const QString &v)
{
    if (v != m_note) {
        m_note = v;
        emit changed();
    }
}

QString GlossaryTermSheetModel::kind() const
{
    return glossaryKindName(m_kind);
}

void GlossaryTermSheetModel::setKind(const QString &name)
{
    const GlossaryKind kind = glossaryKindFromName(name);
    if (kind != m_kind) {
        m_kind = kind;
        emit changed();
    }
}

void GlossaryTermSheetModel::setFixPrevious(bool on)
{
    if (on != m_fixPrevious) {
        m_fixPrevious = on;
        emit changed();
    }
}

QString GlossaryTermSheetModel::previousNames() const
{
    return m_term ? m_term->previous.join(QStringLiteral(", ")) : QString();
}

QVariantList GlossaryTermSheetModel::kinds() const
{
    return kindList();
}

QVariantMap GlossaryTermSheetModel::saveResult() const
{
    // The original term goes in along with the edited fields. If no term comes back, the empty map
    // has no action, and apply() ignores it.
    const std::optional<GlossaryTerm> term = glossaryEditedTerm(m_term, m_source, m_target, m_kind, m_note, m_fixPrevious);
    if (!term)
        return {};
    // Compared with the source of the finished term and not with the raw field. For "Lin" changed
    // to "Lin Fan", originalSource is "Lin"; if only the target changed it is empty, which apply()
    // takes as no rename.
    const bool renamed = m_term && m_term->source != term->source;
    return {{QStringLiteral("action"), QStringLiteral("save")},
            {QStringLiteral("term"), GlossarySheetModel::termMap(*term)},
            {QStringLiteral("originalSource"), renamed ? m_term->source : QString()}};
}
