/*
 * Holds the state of a sheet that picks a web font. open() loads the current font, the recents and
 * the network state, textChanged() feeds a delayed search that filters the families, and select()
 * followed by apply() stores the choice. Waiting work runs in coroutines that may outlive the
 * sheet, so they hold a QPointer to the model and check it after waiting, before they touch its
 * fields.
 */
#include "features/reader/presentation/sheets/web_font_picker_model.h"

#include "core/logging/log.h"
#include "core/network/connectivity_guard.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/reader/data/google_font_recents.h"
#include "features/reader/domain/reader_fonts.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/gen/keys/reader.h"

WebFontPickerModel::WebFontPickerModel(QObject *parent) : QObject(parent) {}

WebFontPickerModel::~WebFontPickerModel()
{
    // A pending search or connectivity answer finds the sheet gone and is dropped.
    *m_alive = false;
}

void WebFontPickerModel::setNotifier(ReaderPrefsNotifier *notifier)
{
    m_notifier = notifier;
}

void WebFontPickerModel::setStore(PreferenceStore *store)
{
    m_store = store;
}

ReaderPrefsNotifier &WebFontPickerModel::notifier() const
{
    return m_notifier ? *m_notifier : ReaderPrefsNotifier::instance();
}

PreferenceStore &WebFontPickerModel::store() const
{
    return m_store ? *m_store : AppScope::instance().prefs();
}

QStringList WebFontPickerModel::families() const
{
    const QStringList all = webFontFamilies();
    if (m_query.isEmpty())
        return all;
    QStringList out;
    for (const QString &family : all) {
        // m_query is stored in lower case, so only the family needs lowering: "rob" finds
        // "Roboto".
        if (family.toLower().contains(m_query))
            out << family;
    }
    return out;
}

QString WebFontPickerModel::noMatchText() const
{
    return families().isEmpty() ? L10n::readerFontBrowseNoMatch(m_query) : QString();
}

void WebFontPickerModel::open()
{
    // When the current font yields no web-font name the selection is empty, and apply() does
    // nothing until a family is picked.
    m_selected = ReaderTheme::googleFontNameOf(notifier().state().fontFamily).value_or(QString());
    emit selectedChanged();

    QStringList known;
    for (const QString &name : GoogleFontRecents::load(store())) {
        // Names that are not offered are left out of the shown list; the stored recents are not
        // rewritten here.
        if (webFontOffered(name))
            known << name;
    }
    m_recents = known;
    emit recentsChanged();

    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the first suspension.
    [](QPointer<WebFontPickerModel> self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        bool online = false;
        try {
            auto check = ConnectivityGuard::hasNetwork();
            online = co_await check;
        } catch (const std::exception &) {
            online = false;
        }
        if (!*alive || !self)
            co_return;
        self->m_offline = !online;
        emit self->offlineChanged();
    }(QPointer(this), m_alive);
}

void WebFontPickerModel::textChanged(const QString &text)
{
    m_text = text;
    // Each keystroke takes a new number, and a delay that wakes with an old one gives up. With "a"
    // and then "ab" 100 ms later, the first wakes, sees the newer number and leaves the search to
    // the second.
    const quint64 generation = ++m_searchGeneration;
    [](QPointer<WebFontPickerModel> self, std::shared_ptr<bool> alive, quint64 generation) -> QCoro::Task<> {
        auto wait = AppScope::instance().clock().delay(std::chrono::milliseconds(kDebounceMs), self.data());
        co_await wait;
        if (!*alive || !self || self->m_searchGeneration != generation)
            co_return;
        const QString query = self->m_text.trimmed().toLower();
        if (query != self->m_query) {
            self->m_query = query;
            emit self->queryChanged();
            // showRecents also depends on the query but is notified through recentsChanged, so
            // that signal has to follow here as well.
            emit self->recentsChanged();
        }
    }(QPointer(this), m_alive, generation);
}

void WebFontPickerModel::select(const QString &family)
{
    if (family == m_selected)
        return;
    m_selected = family;
    emit selectedChanged();
}

void WebFontPickerModel::apply()
{
    if (m_selected.isEmpty())
        return;
    // Notifier, store and family are passed on their own, so closing the sheet during the write
    // still lets the font reach the recents. The store is a plain pointer and must outlive the
    // write.
    [](QPointer<WebFontPickerModel> self, QPointer<ReaderPrefsNotifier> notifier, PreferenceStore *store,
       QString family) -> QCoro::Task<> {
        const QString value = QStringLiteral("gf:") + family;
        try {
            auto write = notifier->updatePrefs([value](const ReaderPrefs &p) { return p.copyWith({.fontFamily = value}); });
            co_await write;
        } catch (const std::exception &e) {
            // The font did not change: the recents stay as they were and the sheet stays open.
            logLine(QStringLiteral("ReaderPrefs"), QStringLiteral("web font apply failed: ") + e.what());
            co_return;
        }
        const QStringList recents = GoogleFontRecents::add(*store, family);
        if (!self)
            co_return;
        self->m_recents = recents;
        emit self->recentsChanged();
        emit self->closeRequested();
    }(QPointer(this), QPointer(&notifier()), &store(), m_selected);
}
