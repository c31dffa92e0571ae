/*
 * Stands between the speech notifier and the QML player: it keeps a copy of the notifier's state,
 * relays its signals and hands the player's commands back to it. A command does not change the
 * copy itself; that happens when the notifier reports its new state, after which changed makes QML
 * read again. Without a notifier the commands do nothing. The remaining methods answer questions
 * about labels, layout, covers and languages, for the most part by passing them to shared rules.
 */
#include "features/tts/views/tts_playback.h"

#include "core/shortcuts/app_shortcuts_host.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "core/storage/app_paths.h"
#include "features/tts/presentation/providers/tts_notifier.h"
#include "features/tts/presentation/speech_service.h"
#include "features/tts/domain/tts_language.h"
#include "features/tts/domain/voice_filters.h"
#include "features/tts/views/system_voice_rules.h"
#include "features/tts/views/tts_player_rules.h"
#include "features/reader/presentation/sheets/reader_settings_sheet_model.h"
#include "l10n/gen/keys/tts.h"
#include "l10n/localizations.h"
#include "shared/utils/novel_utils.h"

#include <QRegularExpression>
#include <cmath>

TtsPlayback::TtsPlayback(TtsNotifier *notifier) : m_notifier(notifier)
{
    // The player's labels and the failure's words are made when read: the bar and sheets re-read them.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &TtsPlayback::changed);
    // Both language connections come before the check for a notifier, so labels follow the
    // language even in a player that has none.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &TtsPlayback::failureChanged);
    if (!notifier)
        return;
    // The signal tells of later changes only, so the present state is copied by hand.
    m_state = notifier->state();
    connect(notifier, &TtsNotifier::stateChanged, this, [this](const TtsState &, const TtsState &next) {
        // The copy is replaced before changed goes out, because whoever reads a property during
        // the signal must get the new state.
        m_state = next;
        emit changed();
    });
    connect(notifier, &TtsNotifier::wordPositionChanged, this, &TtsPlayback::wordChanged);
    connect(notifier, &TtsNotifier::speechFailureChanged, this, &TtsPlayback::failureChanged);
    connect(notifier, &TtsNotifier::stopped, this, &TtsPlayback::stopped);
}

TtsPlayback::~TtsPlayback() = default;

TtsPlayback &TtsPlayback::instance()
{
    return AppScope::instance().get<TtsPlayback>();
}

std::unique_ptr<TtsPlayback> TtsPlayback::create(AppScope &)
{
    auto playback = std::make_unique<TtsPlayback>(&SpeechService::instance().notifier());
    // The application-wide prompt: each failed attempt to speak without any voice raises a new one, shown by
    // the root view's listener of `noVoicePromptRequested`.
    AppShortcutsHooks::instance().showTtsNoVoicePrompt = [p = QPointer<TtsPlayback>(playback.get())] {
        // The hook lives in an application-wide object and can be called after this playback is
        // gone; the guarded pointer is then null and the prompt is skipped.
        if (p)
            p->raiseNoVoicePrompt();
    };
    return playback;
}

TtsPlayback *TtsPlayback::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

void TtsPlayback::raiseNoVoicePrompt()
{
    // Counted before the signal, so a listener that reads the number finds the new one.
    ++m_noVoicePrompts;
    emit noVoicePromptRequested();
}

QString TtsPlayback::status() const
{
    // Without a default label the compiler can point out a status added later. The return after
    // the switch serves values outside the enumeration.
    switch (m_state.status) {
    case TtsStatus::idle:
        return QStringLiteral("idle");
    case TtsStatus::preparing:
        return QStringLiteral("preparing");
    case TtsStatus::playing:
        return QStringLiteral("playing");
    case TtsStatus::paused:
        return QStringLiteral("paused");
    }
    return QStringLiteral("idle");
}

std::optional<TtsWordPosition> TtsPlayback::wordPosition() const
{
    // A word set in m_shownWord goes before the notifier's. Without a notifier it is returned as
    // it is, possibly none.
    if (m_shownWord || !m_notifier)
        return m_shownWord;
    return m_notifier->wordPosition();
}

double TtsPlayback::sleepRemainingMs() const
{
    // Minus one marks the absence of a timer, as zero is a real remaining time. remainingLabel
    // treats negative values in the same spirit and gives no text.
    return m_state.sleepTimerRemaining ? double(m_state.sleepTimerRemaining->count()) : -1.0;
}

void TtsPlayback::pause()
{
    if (m_notifier)
        m_notifier->pause();
}

void TtsPlayback::resume()
{
    if (m_notifier)
        m_notifier->resume();
}

void TtsPlayback::togglePlay()
{
    // Goes through pause and resume, whose check for a notifier then covers this call too.
    if (playing())
        pause();
    else
        resume();
}

void TtsPlayback::stop()
{
    if (m_notifier)
        m_notifier->stop();
}

void TtsPlayback::skipParagraphs(int delta)
{
    if (m_notifier)
        m_notifier->skipParagraphs(delta);
}

void TtsPlayback::jumpToParagraph(int index)
{
    if (m_notifier)
        m_notifier->jumpToParagraph(index);
}

void TtsPlayback::nextChapter()
{
    if (m_notifier)
        m_notifier->nextChapter();
}

void TtsPlayback::prevChapter()
{
    if (m_notifier)
        m_notifier->prevChapter();
}

void TtsPlayback::setSpeed(double speed)
{
    if (m_notifier)
        m_notifier->setSpeed(speed);
}

void TtsPlayback::setPitch(double pitch)
{
    if (m_notifier)
        m_notifier->setPitch(pitch);
}

void TtsPlayback::setAutoLanguage(bool on)
{
    if (m_notifier)
        m_notifier->setAutoLanguage(on);
}

void TtsPlayback::setLanguage(const QString &tag)
{
    if (m_notifier)
        m_notifier->setLanguage(tag);
}

void TtsPlayback::setSleepMinutes(double minutes)
{
    if (!m_notifier)
        return;
    // Rounds to the nearest whole minute: 14.6 sets 15 and 0.5 sets 1, while 0.4 becomes 0 and,
    // like a negative value, clears the timer.
    const long n = std::lround(minutes);
    if (n > 0)
        m_notifier->setSleepTimer(std::chrono::minutes(n));
    else
        m_notifier->setSleepTimer(std::nullopt);
}

void TtsPlayback::setSleepAfterChapters(int count)
{
    if (m_notifier)
        m_notifier->setSleepAfterChapters(count);
}

void TtsPlayback::cancelSleep()
{
    // An empty optional clears the timer, the same call that setSleepMinutes makes for zero.
    if (m_notifier)
        m_notifier->setSleepTimer(std::nullopt);
}

void TtsPlayback::setWordFollower(bool on)
{
    if (m_notifier)
        m_notifier->setWordFollower(on);
}

void TtsPlayback::reloadEngine()
{
    if (m_notifier)
        m_notifier->reloadEngine();
}

QString TtsPlayback::speedLabel(double rate) const
{
    return TtsPlayerRules::speedLabel(rate);
}

QString TtsPlayback::clockLabel(double ms) const
{
    // The conversion drops the fraction of a millisecond: 1999.9 becomes 1999.
    return TtsPlayerRules::clockLabel(qint64(ms));
}

QString TtsPlayback::countdownLabel(double ms) const
{
    return TtsPlayerRules::countdownLabel(qint64(ms));
}

QString TtsPlayback::remainingLabel(double ms) const
{
    return ms < 0 ? QString() : TtsPlayerRules::remainingLabel(qint64(ms));
}

QString TtsPlayback::sleepChaptersChoice(int n) const
{
    return TtsPlayerRules::sleepChaptersChoice(n);
}

QString TtsPlayback::sleepChaptersStatus(int n) const
{
    return TtsPlayerRules::sleepChaptersStatus(n);
}

// Not const, because it fills the table on demand. The paragraph list the table was made from is
// kept beside it, and a difference from the current list is what triggers a new one; the two must
// be replaced together. The speed is no part of the table but is passed at each call, so changing
// it needs no rebuilding.
int TtsPlayback::minutesLeft(int index)
{
    // The weights are worked out once per paragraph list.
    if (m_wordsLeft.isEmpty() || m_weightsParagraphs != m_state.paragraphs) {
        m_weightsParagraphs = m_state.paragraphs;
        m_wordsLeft = TtsPlayerRules::wordsLeftTable(m_weightsParagraphs);
    }
    if (m_state.paragraphs.isEmpty())
        return 0;
    return TtsPlayerRules::minutesLeft(m_wordsLeft, index, m_state.speed);
}

QVariantMap TtsPlayback::playerLayout(double width, double height) const
{
    const TtsPlayerRules::PlayerLayout l = TtsPlayerRules::playerLayout(width, height);
    // A map lets QML read the parts by name; these keys are the names its code must use.
    return {{QStringLiteral("wide"), l.wide}, {QStringLiteral("coverHeight"), l.coverHeight},
            {QStringLiteral("sideWidth"), l.sideWidth}};
}

double TtsPlayback::sideCoverHeight(double sideHeight) const
{
    return TtsPlayerRules::sideCoverHeight(sideHeight);
}

bool TtsPlayback::closesOnFling(double velocityDown) const
{
    return TtsPlayerRules::closesOnFling(velocityDown);
}

double TtsPlayback::playerTextScale(double environmentScale) const
{
    return TtsPlayerRules::playerTextScale(environmentScale);
}

QRectF TtsPlayback::abovePopupRect(double screenWidth, double screenHeight, QRectF anchor, double cardWidth,
                                   double cardHeight) const
{
    // The margins are empty here and in abovePopupMaxWidth, so the card's place and its greatest
    // width are worked out for the same area.
    return TtsPlayerRules::abovePopupRect(QSizeF(screenWidth, screenHeight), QMarginsF(), anchor,
                                          QSizeF(cardWidth, cardHeight));
}

double TtsPlayback::abovePopupMaxWidth(double screenWidth) const
{
    return TtsPlayerRules::abovePopupMaxWidth(screenWidth, QMarginsF());
}

bool TtsPlayback::playSymbolOnBackground(const QColor &accent, const QColor &background, const QColor &text) const
{
    return TtsPlayerRules::playSymbolOnBackground(accent, background, text);
}

double TtsPlayback::chapterSheetOffset(int currentPosition) const
{
    return TtsPlayerRules::chapterSheetOffset(currentPosition);
}

// Decides whether a cover's address may be loaded and in what form. Bundled covers are tried
// first, then web addresses, then files under dataRoot; all else gives an empty string. The
// address is trimmed at each use, so blanks around it do not matter.
QString TtsPlayback::coverSourceIn(const QString &address, const QString &dataRoot)
{
    // A bundled cover (the welcome novel's) loads from the application's own resources.
    if (assetCoverPath(address.trimmed()))
        return imageSourceForAddress(address.trimmed());
    const QUrl url(address.trimmed());
    if (!url.isValid() || url.isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    // A web address needs a host; without one there is nothing to load from.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? QString() : url.toString();
    // With no data root there is nothing to hold a file path against, so every file is refused.
    if (scheme != QLatin1String("file") || dataRoot.isEmpty())
        return {};
    const QString path = url.toLocalFile();
    // A file outside the data root gives no cover, even if it exists.
    if (path.isEmpty() || !AppPaths::isConfined(dataRoot, path))
        return {};
    // The address is built anew from the checked path, so a query or fragment in the original is
    // left behind.
    return QUrl::fromLocalFile(path).toString();
}

QString TtsPlayback::coverSource(const QString &address) const
{
    return coverSourceHere(address);
}

QString TtsPlayback::coverSourceHere(const QString &address)
{
    QString root;
    // Looking up the folder may throw, and a missing cover must not bring the player down. The
    // root then stays empty, which turns file covers off while bundled and web covers still work.
    try {
        root = AppPaths::documentsPath();
    } catch (...) {
    }
    return coverSourceIn(address, root);
}

QVariantMap TtsPlayback::readerSheetColors() const
{
    return readerSheetColorsNow();
}

QStringList TtsPlayback::loadingTips() const
{
    // The texts are fetched at every call and not stored, so reading them again after a language
    // change gives the new language.
    return {L10n::ttsLoadingTip1(),
            L10n::ttsLoadingTip2(),
            L10n::ttsLoadingTip3(),
            L10n::ttsLoadingTip4(),
            L10n::ttsLoadingTip5(),
            L10n::ttsLoadingTip6(),
            L10n::ttsLoadingTip7(),
            L10n::ttsLoadingTip8(),
            L10n::ttsLoadingTip9(),
            L10n::ttsLoadingTip10(),
            L10n::ttsLoadingTip11(),
            L10n::ttsLoadingTip12(),
            L10n::ttsLoadingTip13(),
            L10n::ttsLoadingTip14(),
            L10n::ttsLoadingTip15(),
            L10n::ttsLoadingTip16(),
            L10n::ttsLoadingTip17(),
            L10n::ttsLoadingTip18(),
            L10n::ttsLoadingTip19(),
            L10n::ttsLoadingTip20(),
            L10n::ttsLoadingTip21(),
            L10n::ttsLoadingTip22(),
            L10n::ttsLoadingTip23(),
            L10n::ttsLoadingTip24()};
}

QString TtsPlayback::systemVoiceLine(const QString &voiceKey) const
{
    return SystemVoiceRules::voiceLine(voiceKey);
}

QString TtsPlayback::languageNameOf(const QString &tag) const
{
    const QString subtag = ttsPrimarySubtag(tag);
    // A tag without a usable first part gives no name at all.
    return subtag.isEmpty() ? QString() : ttsLanguageDisplayName(subtag);
}

namespace {
// The Supertonic voices' languages, shown by these English names.
const std::pair<const char *, const char *> kSupertonicLanguages[] = {
    {"en", "English"},    {"ko", "Korean"},    {"ja", "Japanese"},   {"ar", "Arabic"},    {"bg", "Bulgarian"},
    {"cs", "Czech"},      {"da", "Danish"},    {"de", "German"},     {"el", "Greek"},     {"es", "Spanish"},
    {"et", "Estonian"},   {"fi", "Finnish"},   {"fr", "French"},     {"hi", "Hindi"},     {"hr", "Croatian"},
    {"hu", "Hungarian"},  {"id", "Indonesian"}, {"it", "Italian"},   {"lt", "Lithuanian"}, {"lv", "Latvian"},
    {"nl", "Dutch"},      {"pl", "Polish"},    {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},
    {"sk", "Slovak"},     {"sl", "Slovenian"}, {"sv", "Swedish"},    {"tr", "Turkish"},   {"uk", "Ukrainian"},
    {"vi", "Vietnamese"},
};
} // namespace

QVariantList TtsPlayback::supertonicLanguages() const
{
    // The list keeps the table's order: English, Korean and Japanese first, the others by code.
    QVariantList out;
    for (const auto &[code, name] : kSupertonicLanguages)
        out.append(QVariantMap{{QStringLiteral("code"), QString::fromLatin1(code)}, {QStringLiteral("name"), QString::fromLatin1(name)}});
    return out;
}

QString TtsPlayback::supertonicLanguageOf(const QString &tag) const
{
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    // "PT_br" is reduced to "pt" and found in the table. "zh-CN" becomes "zh", which is not there,
    // and gets "en", as an empty tag does; the result is therefore a code that supertonicLanguages
    // lists, as long as "en" stays in the table.
    const QString code = tag.section(separator, 0, 0).trimmed().toLower();
    for (const auto &entry : kSupertonicLanguages)
        if (code == QLatin1String(entry.first))
            return code;
    return QStringLiteral("en");
}

QString TtsPlayback::failureDetail() const
{
    // Has to come first: the next line follows both m_notifier and its failure without a check and
    // relies on failed() to say that they are there.
    if (!failed())
        return {};
    const TtsNotifier::SpeechFailure &failure = *m_notifier->speechFailure();
    // The known kinds are put into words at each read, so the sentence follows the language; the
    // constructor ties failureChanged to language changes for this reason.
    switch (failure.kind) {
    case TtsFailureKind::noSoundDevice:
        return L10n::ttsSpeechFailedNoSound();
    case TtsFailureKind::serviceStopped:
        return L10n::ttsSpeechFailedServiceStopped();
    case TtsFailureKind::serviceSilent:
        return L10n::ttsSpeechFailedServiceSilent();
    // Has no sentence of its own, so the message carried by the failure is shown untranslated.
    case TtsFailureKind::other:
        break;
    }
    return failure.message;
}
