/*
 * Backs the view shown while a chapter's translation is awaited: it reports whether the wait is on
 * and supplies the tips to pass the time. The model holds the novel's shared translation
 * controller, swapped whenever the novel key changes, and passes every source it watches into one
 * changed signal. The tips are built afresh on request, while the place in their rotation is kept
 * outside the model, so that all instances go on from the same point. A view begins a wait with
 * startTips and reports each further tip through tipShown.
 */
#include "features/ai/presentation/ai_wait.h"

#include "core/router/app_tab.h"
#include "core/state/app_scope.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/presentation/ai_translation.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/gen/keys.h"
#include "l10n/localizations.h"

#include <QRandomGenerator>
#include <optional>

QSet<SelectionQuickAction> selectionActionsUnderMore(const QList<SelectionQuickAction> &hidden,
                                                    const QList<SelectionQuickAction> &main)
{
    QSet<SelectionQuickAction> out;
    // Walks the toolbar's own list rather than the preferences, so an action that neither list
    // names still turns up under More.
    for (SelectionQuickAction a : selectionToolbarActions())
        if (a != SelectionQuickAction::highlight && !hidden.contains(a) && !main.contains(a))
            out.insert(a);
    return out;
}

QStringList aiWaitTips(const AppLocalizations &l, const QSet<SelectionQuickAction> &underMore)
{
    // Puts the More prefix before a label only when the action is reached that way.
    const auto more = [&underMore](SelectionQuickAction a, const QString &label) {
        return underMore.contains(a) ? QStringLiteral("⋯ › ") + label : label;
    };
    using namespace L10n;
    // The list has the same length and order whatever underMore holds; only two labels change. An
    // index therefore means the same tip from one call to the next, and moving an entry changes
    // the rotation.
    return {
        l.text(aiWaitTipGlossary, l.text(glossaryTitle)),
        l.text(aiWaitTipViewOriginal, l.text(aiViewOriginal)),
        l.text(aiWaitTipCharacterVoices, l.text(ttsMultiVoiceTitle)),
        l.text(aiWaitTipAutoTranslate, l.text(aiAutoTranslate)),
        l.text(aiWaitTipDictionary, more(SelectionQuickAction::dictionary, l.text(readerSelectionDictionary))),
        l.text(aiWaitTipBilingual, l.text(aiLayoutBilingual)),
        l.text(aiWaitTipPolish, l.text(aiModePolish)),
        l.text(aiWaitTipTapParagraph),
        l.text(aiWaitTipOffline),
        l.text(aiWaitTipCurl, l.text(readerPageFxCurl)),
        l.text(aiWaitTipBulkTranslate, l.text(aiBulkTranslate)),
        l.text(aiWaitTipHighlight, l.text(readerShareHighlightTitle)),
        l.text(aiWaitTipSummarize, l.text(aiSummarizeChapter)),
        l.text(aiWaitTipFonts, l.text(readerLocalFontTitle)),
        l.text(aiWaitTipMetadata, l.text(aiTranslateMetadata)),
        l.text(aiWaitTipSleepTimer),
        l.text(aiWaitTipSelectionSearch, more(SelectionQuickAction::search, l.text(readerActionSearch))),
        l.text(aiWaitTipImport, AppTabs::label(AppTab::books, l)),
        l.text(aiWaitTipReplacements),
        l.text(aiWaitTipAmbience, l.text(ambienceAmbientSection)),
        l.text(aiWaitTipGutenberg, l.text(catalogEntrySubtitle)),
        l.text(aiWaitTipSearch, l.text(searchInBookHint)),
        l.text(aiWaitTipChapterNote, l.text(readerChapterNoteAdd)),
        l.text(aiWaitTipCinematic, l.text(ttsCinematicTitle)),
        l.text(aiWaitTipFolder, l.text(booksFolderEntry)),
        l.text(aiWaitTipListen),
        l.text(aiWaitTipEink, l.text(settingsEinkTitle)),
        l.text(aiWaitTipFootnotes),
        l.text(aiWaitTipRecap, l.text(settingsStatsShareTitle)),
        l.text(aiWaitTipBackup, l.text(backupTitle)),
    };
}

namespace {
// Empty until the first wait, which lets startTips tell a fresh run from index 0. It returns a
// reference, so callers write through it.
std::optional<int> &nextTip()
{
    static std::optional<int> next;
    return next;
}
} // namespace

AiWaitModel::AiWaitModel(QObject *parent) : QObject(parent)
{
    // Either source may be absent from the scope; the model then works without its signal.
    if (AiServices *ai = AppScope::instance().find<AiServices>())
        connect(ai, &AiServices::readyChanged, this, &AiWaitModel::changed);
    if (auto *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
        connect(prefs, &ReaderPrefsNotifier::prefsChanged, this, &AiWaitModel::changed);
    // Writing chapterIdx has no setter of its own, so this link is what makes waiting be read
    // again for the new chapter.
    connect(this, &AiWaitModel::inputsChanged, this, &AiWaitModel::changed);
}

AiWaitModel::~AiWaitModel() = default;

void AiWaitModel::setNovelKey(const QString &key)
{
    if (key == m_novelKey)
        return;
    m_novelKey = key;
    // The controller is shared and may live on elsewhere. Without the disconnect the previous
    // novel would go on triggering changed here.
    if (m_controller)
        disconnect(m_controller.get(), nullptr, this, nullptr);
    m_controller.reset();
    auto *family = dynamic_cast<AiTranslationFamily *>(AppScope::instance().find<AiTranslations>());
    if (family && !key.isEmpty()) {
        m_controller = family->acquire(key);
        connect(m_controller.get(), &AiTranslation::stateChanged, this, &AiWaitModel::changed);
    }
    // Emitted last, so that whoever reads waiting in response already meets the new controller, or
    // none for an empty key.
    emit inputsChanged();
}

bool AiWaitModel::waiting() const
{
    return m_controller && m_controller->state().awaitingText(m_chapterIdx);
}

bool AiWaitModel::hosted() const
{
    AiServices *ai = AppScope::instance().find<AiServices>();
    return ai && ai->preset().kind == AiProviderKind::hosted;
}

bool AiWaitModel::uprightTips()
{
    // Only the part before the first underscore counts: "zh_Hant_TW" gives "zh", and a plain "ja"
    // stays "ja".
    const QString language = CurrentLocalizations::instance().catalogue().localeName().section(u'_', 0, 0);
    return QStringList{QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("zh"), QStringLiteral("th")}.contains(language);
}

QStringList AiWaitModel::tips() const
{
    // Stays empty without reader preferences, and then no label gets the More prefix.
    QSet<SelectionQuickAction> underMore;
    if (auto *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
        underMore = selectionActionsUnderMore(prefs->state().hiddenSelectionActions, prefs->state().mainSelectionActions);
    return aiWaitTips(CurrentLocalizations::instance().catalogue(), underMore);
}

int AiWaitModel::startTips()
{
    // The index is not yet a position in the list. A first draw of 41237 is returned as it is and
    // 41238 is remembered; for thirty tips the caller has to reduce it, here to 17.
    const int index = nextTip().value_or(int(QRandomGenerator::global()->bounded(65536)));
    nextTip() = index + 1;
    return index;
}

void AiWaitModel::tipShown(int index)
{
    // After tip 17 is reported, the next wait starts at 18. Reporting the index startTips has just
    // returned changes nothing.
    nextTip() = index + 1;
}

bool AiWaitModel::lightPaper(const QColor &paper)
{
    return ReaderTheme::luminance(paper) > 0.5;
}
