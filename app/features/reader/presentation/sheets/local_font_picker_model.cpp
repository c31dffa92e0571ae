/*
 * Drives the imported-font picker by joining the library's list with the stored preference and a
 * selection of its own. A change of either source ends in refresh, which starts the loads that are
 * still due and then tells the view to read everything again. Selecting loads a font for preview,
 * while use makes it the reader font and asks the view to close. Work that waits runs in
 * coroutines holding QPointers, since the model or the library may be gone when they resume.
 */
#include "features/reader/presentation/sheets/local_font_picker_model.h"
#include "l10n/l10n_format.h"

#include "core/logging/log.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/gen/keys/reader.h"

#include <QFileInfo>
#include <QUrl>

namespace {

QString failureText(const LocalFontFailure &f)
{
    switch (f.problem) {
    case LocalFontProblem::limit:
        return L10n::readerLocalFontErrorLimit();
    case LocalFontProblem::notAFont:
        return L10n::readerLocalFontErrorNotFont(f.fileName);
    case LocalFontProblem::webFont:
        return L10n::readerLocalFontErrorWebFont(f.fileName);
    case LocalFontProblem::tooLarge:
        return L10n::readerLocalFontErrorTooLarge(f.fileName);
    case LocalFontProblem::damaged:
        return L10n::readerLocalFontErrorDamaged(f.fileName);
    }
    return {};
}

void logFailure(const char *what, const std::exception &e)
{
    logLine(QStringLiteral("CustomFonts"), QString::fromLatin1(what) + QStringLiteral(" failed: ") + e.what());
}

} // namespace

QString localFontImportMessage(const LocalFontImportResult &result)
{
    const int added = int(result.added.size());
    // Nothing added and nothing failed gives an empty text, which importFiles does not show.
    if (result.failures.isEmpty())
        return added > 0 ? L10n::readerLocalFontAdded(added) : QString();
    const QString first = failureText(result.failures.first());
    if (result.failures.size() == 1 && added == 0)
        return first;
    // Two fonts added and three refused give the added text for 2, the skipped text for 3 and the
    // reason of the first failure, joined by dots.
    QStringList parts;
    if (added > 0)
        parts << L10n::readerLocalFontAdded(added);
    parts << L10n::readerLocalFontSkipped(result.failures.size()) << first;
    return parts.join(QStringLiteral(" · "));
}

LocalFontPickerModel::LocalFontPickerModel(QObject *parent) : QObject(parent)
{
    setLibrary(LocalFontLibrary::currentOr(this));
}

void LocalFontPickerModel::setNotifier(ReaderPrefsNotifier *notifier)
{
    m_notifier = notifier;
    connect(notifier, &ReaderPrefsNotifier::prefsChanged, this, &LocalFontPickerModel::refresh);
    // The selection is set before refresh because autoLoad lets the selected font exceed the size
    // limit.
    m_selectedId = activeId();
    refresh();
}

void LocalFontPickerModel::componentComplete()
{
    if (!m_notifier)
        setNotifier(&ReaderPrefsNotifier::instance());
}

void LocalFontPickerModel::setLibrary(LocalFontLibrary *library)
{
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    if (library)
        connect(library, &LocalFontLibrary::changed, this, &LocalFontPickerModel::refresh);
    refresh();
}

QString LocalFontPickerModel::activeId() const
{
    ReaderPrefsNotifier *n = m_notifier ? m_notifier.data() : &ReaderPrefsNotifier::instance();
    return ReaderTheme::localFontIdOf(n->state().fontFamily, false).value_or(QString());
}

void LocalFontPickerModel::refresh()
{
    // When a load ends, the library's changed signal leads back here, and m_requested keeps
    // autoLoad from starting it again.
    autoLoad();
    emit changed();
}

void LocalFontPickerModel::autoLoad()
{
    if (!m_library)
        return;
    for (const LocalFontEntry &font : m_library->fonts()) {
        // Not marked as requested, so a large font passed over now still loads once it becomes the
        // selected one.
        if (font.sizeBytes > kAutoLoadLimit && font.id != m_selectedId)
            continue;
        if (m_requested.contains(font.id))
            continue;
        // Marked before the call, because a QCoro task starts running at once and could lead back
        // into this method. A failed load stays marked, so later refreshes do not retry it.
        m_requested.insert(font.id);
        auto load = m_library->ensureLoaded(font.id);
        [](QCoro::Task<bool> running) -> QCoro::Task<> {
            try {
                co_await running;
            } catch (const std::exception &e) {
                logFailure("font load", e);
            }
        }(std::move(load));
    }
}

QVariantList LocalFontPickerModel::fonts() const
{
    QVariantList out;
    if (!m_library)
        return out;
    const QString active = activeId();
    for (const LocalFontEntry &font : m_library->fonts()) {
        const bool loaded = m_library->isLoaded(font.id);
        // 1048576 bytes make one megabyte here: 2621440 bytes show as 2.5.
        const QString size = QString::number(double(font.sizeBytes) / 1048576.0, 'f', 1);
        // The family stays empty until the font is loaded, so the view gets no family name that
        // the text engine cannot draw yet.
        out << QVariantMap{{"id", font.id},
                           {"name", font.displayName},
                           {"family", loaded ? m_library->familyFor(font.id) : QString()},
                           {"loaded", loaded},
                           {"broken", m_library->isBroken(font.id)},
                           {"detail", L10n::readerLocalFontStyles(font.faceCount) + QStringLiteral(" · ")
                                          + l10nDataSize(size, L10nDataUnit::megabytes)},
                           {"selected", font.id == m_selectedId},
                           {"active", font.id == active}};
    }
    return out;
}

QVariantMap LocalFontPickerModel::selected() const
{
    if (!m_library)
        return {};
    for (const LocalFontEntry &font : m_library->fonts()) {
        if (font.id != m_selectedId)
            continue;
        const bool loaded = m_library->isLoaded(font.id);
        QString covers;
        if (!font.scriptLabels.isEmpty())
            covers = L10n::readerLocalFontCovers() + QStringLiteral(": ") + font.scriptLabels.join(QStringLiteral(" · "));
        return {{"id", font.id},
                {"name", font.displayName.toUpper()},
                {"broken", m_library->isBroken(font.id)},
                {"loaded", loaded},
                {"family", loaded ? m_library->familyFor(font.id) : QString()},
                {"covers", covers}};
    }
    return {};
}

bool LocalFontPickerModel::empty() const
{
    return !m_library || m_library->fonts().isEmpty();
}

bool LocalFontPickerModel::canUse() const
{
    if (!m_library || m_selectedId.isEmpty() || m_selectedId == activeId() || m_library->isBroken(m_selectedId))
        return false;
    // The selected font may have left the list since it was picked. Whether it is loaded does not
    // matter, as use loads it.
    for (const LocalFontEntry &font : m_library->fonts()) {
        if (font.id == m_selectedId)
            return true;
    }
    return false;
}

QCoro::Task<> LocalFontPickerModel::selectTask(QString id)
{
    // Each wait below may outlast both objects, so what is used next is checked again after it.
    QPointer<LocalFontPickerModel> self(this);
    QPointer<LocalFontLibrary> library = m_library;
    m_selectedId = id;
    emit changed();
    if (!library)
        co_return;
    // A broken mark is removed before loading, so choosing such a font again is how it gets
    // another try.
    if (library->isBroken(id)) {
        auto clear = library->clearBroken(id);
        co_await clear;
        if (!self || !library)
            co_return;
    }
    // Marked so that autoLoad does not start a second load, yet loaded even if it was marked
    // before. The result is not used: the view reads the loaded and broken states after the
    // signal.
    m_requested.insert(id);
    auto load = library->ensureLoaded(id);
    co_await load;
    if (self)
        emit self->changed();
}

void LocalFontPickerModel::select(const QString &id)
{
    auto task = selectTask(id);
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            logFailure("font select", e);
        }
    }(std::move(task));
}

void LocalFontPickerModel::use()
{
    if (!canUse())
        return;
    [](QPointer<LocalFontPickerModel> self, QPointer<LocalFontLibrary> library, QString id) -> QCoro::Task<> {
        try {
            auto task = library->use(id);
            const bool ok = co_await task;
            if (!self)
                co_return;
            // False means the font could not be loaded: the picker stays open and is refreshed.
            if (ok)
                emit self->closeRequested();
            else
                emit self->changed();
        } catch (const std::exception &e) {
            logFailure("font use", e);
        }
    }(QPointer(this), m_library, m_selectedId);
}

void LocalFontPickerModel::importFiles(const QStringList &picked)
{
    // m_busy admits one import at a time; a second pick during it is ignored.
    if (picked.isEmpty() || !m_library || m_busy)
        return;
    QList<PickedFontFile> files;
    for (const QString &entry : picked) {
        const QUrl url(entry);
        const QString path = url.isLocalFile() ? url.toLocalFile() : entry;
        files << PickedFontFile{QFileInfo(path).fileName(), path};
    }
    m_busy = true;
    emit changed();
    [](QPointer<LocalFontPickerModel> self, QPointer<LocalFontLibrary> library,
       QList<PickedFontFile> files) -> QCoro::Task<> {
        LocalFontImportResult result;
        try {
            auto task = library->importFiles(files);
            result = co_await task;
        } catch (const std::exception &e) {
            // The list stays as it was; nothing is shown.
            logFailure("font import", e);
            if (self) {
                // Without this reset no later import could start.
                self->m_busy = false;
                emit self->changed();
            }
            co_return;
        }
        if (!self)
            co_return;
        self->m_busy = false;
        // A single new font is selected and loaded at once; after several, the selection stays as
        // it was. m_busy is cleared first because selectTask sends its own signals.
        if (result.added.size() == 1) {
            auto select = self->selectTask(result.added.first().id);
            co_await select;
            if (!self)
                co_return;
        }
        emit self->changed();
        const QString text = localFontImportMessage(result);
        if (!text.isEmpty())
            emit self->message(text);
    }(QPointer(this), m_library, files);
}

void LocalFontPickerModel::rename(const QString &id, const QString &name)
{
    if (!m_library)
        return;
    auto task = m_library->rename(id, name);
    // Nothing is emitted here; a rename reaches the view through the library's changed signal.
    ReaderPrefsNotifier::startLogged(std::move(task), QStringLiteral("font rename"));
}

void LocalFontPickerModel::remove(const QString &id)
{
    if (!m_library)
        return;
    [](QPointer<LocalFontPickerModel> self, QPointer<LocalFontLibrary> library, QString id) -> QCoro::Task<> {
        try {
            auto task = library->remove(id);
            co_await task;
        } catch (const std::exception &e) {
            logFailure("font delete", e);
        }
        // Compared after the wait, since the user may have selected another font meanwhile, and
        // that selection must stay.
        if (self && self->m_selectedId == id) {
            self->m_selectedId.clear();
            emit self->changed();
        }
    }(QPointer(this), m_library, id);
}
