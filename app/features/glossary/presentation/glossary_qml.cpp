/*
 * Connects the glossary's QML sheets to the places that offer them: two reader actions, a novel
 * page door, the rule-pack actions and the AI sheet's glossary row. The install functions only
 * store callbacks and a door URL in shared registries, so no sheet opens until one of those is
 * used. A callback then reaches the sheet through a small inline QML object whose functions call
 * TermRuleSheets or GlossarySheets. The reader's two actions keep that object on the sheet host
 * and reuse it, while the others go through callQmlOpener.
 */
#include "features/glossary/presentation/glossary_qml.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/logging/log.h"
#include "core/state/started_task.h"
#include "features/ai/presentation/ai_sheet_model.h"
#include "features/glossary/data/glossary_repository.h"
#include "features/glossary/presentation/glossary_sheet_model.h"
#include "features/novel/page/presentation/novel_page_doors.h"
#include "features/reader/presentation/sheets/rule_pack_actions.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "shared/components/qml_opener.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QUrl>

// Qt's build generates this function for the QML module. It must be declared at global scope:
// inside the unnamed namespace below, the name would mean a different function and the link would
// fail.
void qml_register_types_Velmora_Glossary();

namespace {

// `argument`: the novel's stored title for the list, the selected text for the editor.
void openFromReader(const char *function, const QVariantMap &context, const QString &argument)
{
    const QString key = context.value(QStringLiteral("familyKey")).toString();
    if (key.isEmpty())
        return;
    // Both are needed: the engine compiles the opener, and the host owns it and is what the sheet
    // opens over.
    auto [host, engine] = qmlSheetHost({});
    if (!host || !engine)
        return;
    const char *openerKey = "velmoraTermRulesOpener";
    // The opener is cached as a dynamic property of the host, so the QML is compiled once per
    // host. An unset property yields null here and leads to the creation below.
    QObject *opener = host->property(openerKey).value<QObject *>();
    if (!opener) {
        QQmlComponent component(engine);
        component.setData(QByteArrayLiteral(
                              "import QtQml\nimport Velmora.Glossary\nQtObject {\n"
                              "  function list(host, key, title) { TermRuleSheets.showTermRulesListSheet(host, key, title) }\n"
                              "  function selection(host, key, text) { TermRuleSheets.editForSelection(host, key, text) }\n}\n"),
                          QUrl(QStringLiteral("qrc:/velmora/glossary/TermRulesOpener.qml")));
        opener = component.create(engine->rootContext());
        if (!opener) {
            // Nothing has been stored at this point, so the next request tries to create the
            // opener again.
            logLine(QStringLiteral("TermRules"), QStringLiteral("opener: ") + component.errorString());
            return;
        }
        // create() leaves ownership with the caller. As a child of the host the opener is
        // destroyed with it, so the pointer in the property doesn't outlive its object.
        opener->setParent(host);
        host->setProperty(openerKey, QVariant::fromValue(opener));
    }
    // Untyped QML function parameters are QVariant, so each argument is wrapped as one. `function`
    // must name a function of the inline object, "list" or "selection", and both take these three
    // arguments.
    QMetaObject::invokeMethod(opener, function, Q_ARG(QVariant, QVariant::fromValue<QObject *>(host)), Q_ARG(QVariant, key),
                              Q_ARG(QVariant, argument));
}

// The list is titled with the novel's stored title as it is when asked for (a book's list has none, nor has a
// novel without a stored row); the export names its pack after it.
QCoro::Task<> openListFromReader(QVariantMap context)
{
    // `context` is taken by value because it is used again after the co_await, when the handler's
    // own map may be gone. A key such as "book:12" skips the database and opens the list with an
    // empty title.
    const QString key = context.value(QStringLiteral("familyKey")).toString();
    QString title;
    if (!key.isEmpty() && !key.startsWith(QLatin1String("book:"))) {
        auto read = DatabaseService::instance().db().novelByKey(key);
        const std::optional<NovelLocal> row = co_await read;
        if (row)
            title = row->title;
    }
    // The host is looked up in here, after the read, so the list opens over the host of that
    // moment. An empty key also gets this far and is dropped by the callee.
    openFromReader("list", context, title);
}

} // namespace

void installTermRuleSheets()
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.setActionHandler(QStringLiteral("termRules"), [](const QVariantMap &c) {
        startLoggedTask(openListFromReader(c), QStringLiteral("TermRules"), QStringLiteral("list: "));
    });
    hooks.setActionHandler(QStringLiteral("selectionTermRule"), [](const QVariantMap &c) {
        // The selected text is already in the context, so this action opens its sheet without a
        // task.
        openFromReader("selection", c, c.value(QStringLiteral("text")).toString());
    });
    NovelPageDoors::setDoor(QStringLiteral("termRules"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Glossary/TermRulesDoor.qml")));
    // The speech filter rules' rule-pack menu: the pronunciation pack import and export.
    const auto packAction = [](const char *function) {
        // `function` is captured as a pointer, which is fine for the string literals passed below
        // since they live as long as the program. It must match a function name in the inline QML.
        return [function](QQuickItem *host, bool popHost) {
            const QVariantMap context{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(host)},
                                      {QStringLiteral("popHost"), popHost}};
            // With popHost set, the host sheet closes too, but only after an import that ended
            // with a mode or an export that closed with an outcome. A dismissed sheet leaves the
            // host open.
            callQmlOpener(context, "velmoraPronunciationPackOpener",
                          QByteArrayLiteral(
                              "import QtQml\nimport Velmora.Components\nimport Velmora.Glossary\nQtObject {\n"
                              "  function importRules(host, c) {\n"
                              "    const p = TermRuleSheets.showRulePackImport(host, 'pronunciation', '', null)\n"
                              "    if (c.popHost) p.finished.connect(mode => { if (mode) Sheets.close(host) })\n  }\n"
                              "  function exportRules(host, c) {\n"
                              "    const m = TermRuleSheets.showRulePackExport(host, 'pronunciation', '', '')\n"
                              "    if (c.popHost) m.sheetClosed.connect(outcome => { if (outcome) Sheets.close(host) })\n  }\n}\n"),
                          function, QStringLiteral("RulePacks"));
        };
    };
    RulePackActionsQml::install(packAction("importRules"), packAction("exportRules"));
}

void installGlossarySheets()
{
    AiSheetGlossaryRow &row = AiSheetGlossaryRow::instance();
    // Asked at each call instead of being captured once, so the answer follows the current value.
    row.offered = [] { return glossaryRemoteEnabled(); };
    row.followNewTerms = [](const QString &novelKey, std::function<void(int)> count) -> std::unique_ptr<QObject> {
        auto terms = std::make_unique<GlossaryNewTerms>(novelKey);
        QObject::connect(terms.get(), &GlossaryNewTerms::countChanged, terms.get(), count);
        // The first count is made in the constructor, before the connection above exists, so it is
        // handed over directly. Later counts come by signal for as long as the caller keeps the
        // returned object.
        count(terms->count());
        return terms;
    };
    row.open = [](QQuickItem *host, const QString &novelKey) {
        // The AI sheet's host may be made in C++ (the reader's surface): the opener finds the view above it.
        const QVariantMap context{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(host)},
                                  {QStringLiteral("novelKey"), novelKey}};
        if (!callQmlOpener(context, "velmoraGlossaryOpener",
                           QByteArrayLiteral("import QtQml\nimport Velmora.Glossary\nQtObject {\n"
                                             "  function open(host, c) { GlossarySheets.showGlossarySheet(host, c.novelKey) }\n}\n"),
                           "open", QStringLiteral("Glossary")))
            logLine(QStringLiteral("Glossary"), QStringLiteral("no window to open the glossary sheet over"));
    };
}

void registerGlossaryQml()
{
    qml_register_types_Velmora_Glossary();
}
