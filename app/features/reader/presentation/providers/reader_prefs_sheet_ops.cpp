// The settings sheet's operations on the reader preferences: the selection toolbar's hidden set, custom themes
// and the page background with its dimming.
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/storage/reader_background_storage.h"
#include "features/reader/domain/reader_background.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <QFileInfo>

#include <memory>

QCoro::Task<bool> ReaderPrefsNotifier::setSelectionToolbarActionHidden(SelectionQuickAction action, bool hidden)
{
    const QList<SelectionQuickAction> &eligible = selectionToolbarActions();
    if (!eligible.contains(action))
        co_return false;
    // Changed inside the write, against the record the earlier changes left, so two quick taps never undo each
    // other; a refused change leaves the record as it is.
    auto refused = std::make_shared<bool>(false);
    auto change = [=](const ReaderPrefs &p) {
        QList<SelectionQuickAction> next = p.hiddenSelectionActions;
        if (next.contains(action) == hidden)
            return p;
        if (hidden)
            next << action;
        else
            next.removeAll(action);
        // At least one toolbar action always stays visible.
        if (hidden && next.size() >= eligible.size()) {
            *refused = true;
            return p;
        }
        return p.copyWith({.hiddenSelectionActions = next});
    };
    auto task = updatePrefs(std::move(change));
    co_await task;
    co_return !*refused;
}

QCoro::Task<> ReaderPrefsNotifier::selectCustomThemeById(QString id, std::optional<bool> forDark)
{
    auto task = pickTheme(QStringLiteral("custom"), id, forDark);
    co_await task;
}

QString ReaderPrefsNotifier::newCustomThemeId()
{
    const qint64 micros = AppScope::instance().clock().nowUtc().toMSecsSinceEpoch() * 1000;
    return QStringLiteral("ct_") + QString::number(micros);
}

QCoro::Task<> ReaderPrefsNotifier::deleteCustomTheme(QString id)
{
    const bool dark = systemDarkProbe()();
    auto task = updatePrefs([id, dark](const ReaderPrefs &p) {
        CustomThemeList remaining;
        for (const CustomReaderTheme &theme : p.customThemes) {
            if (theme.id != id)
                remaining << theme;
        }
        const bool wasSelected = p.selectedCustomThemeId == id;
        ReaderPrefs next = p;
        if (wasSelected && remaining.isEmpty() && p.theme == QLatin1String("custom"))
            next.theme = QStringLiteral("sepia");
        if (wasSelected && !remaining.isEmpty())
            next.selectedCustomThemeId = remaining.first().id;
        const QString slot = QStringLiteral("custom:") + id;
        if (next.dayTheme == slot)
            next.dayTheme.clear();
        if (next.nightTheme == slot)
            next.nightTheme.clear();
        next.customThemes = remaining;
        return ReaderTheme::followingSystem(next, dark);
    });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::clearBackground()
{
    auto task = updatePrefs([](const ReaderPrefs &p) { return p.copyWith({.bgImage = QString()}); });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::setPresetBackground(QString presetId)
{
    const QString value = QStringLiteral("preset:") + presetId;
    auto task = updatePrefs([value](const ReaderPrefs &p) { return p.copyWith({.bgImage = value}); });
    co_await task;
}

QCoro::Task<> ReaderPrefsNotifier::selectCustomBackground(QString fileName)
{
    const QString value = QStringLiteral("file:") + fileName;
    auto task = updatePrefs([value](const ReaderPrefs &p) { return p.copyWith({.bgImage = value}); });
    co_await task;
}

QString ReaderPrefsNotifier::customBackgroundName(const QString &pickedPath, qint64 msSinceEpoch)
{
    const QString fileName = QFileInfo(pickedPath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString ext = dot >= 0 ? fileName.mid(dot + 1).toLower() : QString();
    static const QStringList kept{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("webp")};
    if (!kept.contains(ext))
        ext = QStringLiteral("jpg");
    return QStringLiteral("custom_") + QString::number(msSinceEpoch) + QLatin1Char('.') + ext;
}

QCoro::Task<bool> ReaderPrefsNotifier::setCustomBackgroundFromPath(QString pickedPath)
{
    if (pickedPath.isEmpty())
        co_return false;
    const QString name = customBackgroundName(pickedPath, AppScope::instance().clock().nowUtc().toMSecsSinceEpoch());
    // The copy lands under its final name only when complete; a failure throws before bgImage is touched.
    auto copy = ReaderBackgroundStorage::importFrom(pickedPath, name);
    co_await copy;
    auto select = selectCustomBackground(name);
    co_await select;
    emit backgroundFilesChanged();
    co_return true;
}

QCoro::Task<> ReaderPrefsNotifier::deleteCustomBackground(QString fileName)
{
    if (readerBgFileName(m_state.bgImage) == fileName) {
        auto clear = clearBackground();
        co_await clear;
    }
    auto remove = ReaderBackgroundStorage::remove(fileName);
    co_await remove;
    emit backgroundFilesChanged();
}

QCoro::Task<> ReaderPrefsNotifier::setBgOpacity(double value)
{
    const double clamped = std::clamp(value, 0.0, 0.85);
    auto task = updatePrefs([clamped](const ReaderPrefs &p) { return p.copyWith({.bgOpacity = clamped}); });
    co_await task;
}
