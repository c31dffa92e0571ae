#include "features/reader/presentation/providers/custom_fonts_notifier.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/storage/reader_font_storage.h"
#include "features/reader/data/custom_font_registry.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <QPointer>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString kFontsTag = QStringLiteral("CustomFonts");

void startFontTask(QCoro::Task<> task, QString what)
{
    [](QCoro::Task<> running, QString label) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            logLine(kFontsTag, label + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        }
    }(std::move(task), std::move(what));
}

QString problemText(const std::optional<FontFileProblem> &problem)
{
    if (!problem)
        return QString();
    switch (*problem) {
    case FontFileProblem::notAFont: return QStringLiteral("notAFont");
    case FontFileProblem::webFont: return QStringLiteral("webFont");
    case FontFileProblem::damaged: return QStringLiteral("damaged");
    case FontFileProblem::tooLarge: return QStringLiteral("tooLarge");
    }
    return QString();
}

qint64 sizeBytes(const CustomFont &font)
{
    qint64 total = 0;
    for (const CustomFontFace &face : font.faces)
        total += face.bytes;
    return total;
}

} // namespace

CustomFontsNotifier &CustomFontsNotifier::instance()
{
    return AppScope::instance().get<CustomFontsNotifier>();
}

std::unique_ptr<CustomFontsNotifier> CustomFontsNotifier::create(AppScope &)
{
    return std::make_unique<CustomFontsNotifier>();
}

CustomFontsNotifier::CustomFontsNotifier(CustomFontRegistry *registry, ReaderPrefsNotifier *prefs, QObject *parent)
    : QObject(parent), m_registry(registry), m_prefs(prefs)
{
}

CustomFontsNotifier::~CustomFontsNotifier() = default;

CustomFontRegistry &CustomFontsNotifier::registry()
{
    return m_registry ? *m_registry : CustomFontRegistry::instance();
}

ReaderPrefsNotifier &CustomFontsNotifier::prefs()
{
    if (!m_prefs)
        m_prefs = &ReaderPrefsNotifier::instance();
    if (!m_followingPrefs) {
        m_followingPrefs = true;
        m_lastFontFamily = m_prefs->state().fontFamily;
        connect(m_prefs, &ReaderPrefsNotifier::prefsChanged, this, &CustomFontsNotifier::followPrefs);
    }
    return *m_prefs;
}

void CustomFontsNotifier::followPrefs()
{
    const QString family = m_prefs->state().fontFamily;
    if (family == m_lastFontFamily)
        return;
    m_lastFontFamily = family;
    emit activeChanged();
}

void CustomFontsNotifier::setFonts(QList<CustomFont> fonts)
{
    m_fonts = std::move(fonts);
    m_error.clear();
    emit fontsChanged();
    emit activeChanged();
}

void CustomFontsNotifier::startReading()
{
    if (m_fonts || m_reading)
        return;
    prefs(); // the active font follows the reader settings from now on
    m_reading = true;
    m_error.clear();
    QPointer<CustomFontsNotifier> self(this);
    // Runs on by itself; everyone waiting hears its end through fontsChanged.
    (void)[](QPointer<CustomFontsNotifier> self) -> QCoro::Task<> {
        QList<CustomFont> read;
        QString error;
        try {
            if (ReaderFontStorage::hasRoot()) {
                auto listing = ReaderFontStorage::list();
                read = co_await listing;
            }
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        self->m_reading = false;
        if (self->m_readAgain) {
            self->m_readAgain = false;
            self->startReading();
            co_return;
        }
        if (!error.isEmpty()) {
            self->m_error = error;
            emit self->fontsChanged();
            co_return;
        }
        self->setFonts(std::move(read));
    }(self);
}

void CustomFontsNotifier::invalidate()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    if (!m_fonts && m_error.isEmpty())
        return; // never read: the first use reads what is there now
    m_fonts.reset();
    m_error.clear();
    emit fontsChanged();
    startReading();
}

QCoro::Task<QList<CustomFont>> CustomFontsNotifier::fonts()
{
    // A copy: QCoro moves from a non-const lvalue handed to co_return.
    if (m_fonts)
        co_return QList<CustomFont>(*m_fonts);
    startReading();
    while (!m_fonts) {
        auto changed = nextSignalOrGone(this, &CustomFontsNotifier::fontsChanged);
        if (!co_await changed)
            co_return QList<CustomFont>(); // gone with the program before the list was read
        if (!m_error.isEmpty())
            throw std::runtime_error(m_error.toStdString());
    }
    co_return QList<CustomFont>(*m_fonts);
}

QVariantList CustomFontsNotifier::fontsList() const
{
    // Watching the list from QML is what first reads it.
    const_cast<CustomFontsNotifier *>(this)->startReading();
    QVariantList out;
    if (!m_fonts)
        return out;
    for (const CustomFont &font : *m_fonts) {
        QStringList scripts;
        for (FontScript script : font.scripts)
            scripts << fontScriptName(script);
        out.append(QVariantMap{{QStringLiteral("id"), font.id},
                               {QStringLiteral("family"), font.family},
                               {QStringLiteral("displayName"), font.displayName},
                               {QStringLiteral("engineFamily"), CustomFontRegistry::familyFor(font.id)},
                               {QStringLiteral("sizeBytes"), sizeBytes(font)},
                               {QStringLiteral("faceCount"), font.faces.size()},
                               {QStringLiteral("scripts"), scripts},
                               {QStringLiteral("broken"), m_registry ? m_registry->isBroken(font.id)
                                                                     : CustomFontRegistry::instance().isBroken(font.id)}});
    }
    return out;
}

std::optional<CustomFont> CustomFontsNotifier::activeCustomFont() const
{
    if (!m_fonts)
        return std::nullopt;
    ReaderPrefsNotifier *prefs = m_prefs;
    if (!prefs)
        return std::nullopt;
    const std::optional<QString> id = ReaderTheme::localFontIdOf(prefs->state().fontFamily, false);
    const CustomFontRegistry &reg = m_registry ? *m_registry : CustomFontRegistry::instance();
    if (!id || !reg.isLoaded(*id))
        return std::nullopt;
    for (const CustomFont &font : *m_fonts) {
        if (font.id == *id)
            return font;
    }
    return std::nullopt;
}

QString CustomFontsNotifier::activeFontId() const
{
    // Asked from QML before anything else: the list and the settings are followed from now on.
    const_cast<CustomFontsNotifier *>(this)->startReading();
    const std::optional<CustomFont> font = activeCustomFont();
    return font ? font->id : QString();
}

QCoro::Task<CustomFontImportResult> CustomFontsNotifier::importFiles(QList<PickedFontFile> files)
{
    prefs();
    auto reading = fonts();
    const QList<CustomFont> before = co_await reading;
    auto importing = importFontFiles(std::move(files), before.size());
    CustomFontImportResult result = co_await importing;
    if (!result.added.isEmpty())
        setFonts(before + result.added);
    co_return result;
}

QCoro::Task<bool> CustomFontsNotifier::use(CustomFont font)
{
    ReaderPrefsNotifier &settings = prefs();
    auto loading = registry().ensureLoaded(font);
    const bool loaded = co_await loading;
    if (!loaded)
        co_return false;
    const QString value = QStringLiteral("lf:") + font.id;
    auto update = settings.updatePrefs([value](const ReaderPrefs &p) { return p.copyWith({.fontFamily = value}); });
    co_await update;
    emit activeChanged();
    co_return true;
}

QCoro::Task<> CustomFontsNotifier::remove(QString fontId)
{
    ReaderPrefsNotifier &settings = prefs();
    auto reading = fonts();
    co_await reading;
    if (ReaderTheme::localFontIdOf(settings.state().fontFamily, false) == fontId) {
        // The reader leaves the font before its files go.
        auto update = settings.updatePrefs(
            [](const ReaderPrefs &p) { return p.copyWith({.fontFamily = QStringLiteral("newsreader")}); });
        co_await update;
    }
    auto removing = ReaderFontStorage::remove(fontId);
    co_await removing;
    auto clearing = registry().clearBroken(fontId);
    co_await clearing;
    QList<CustomFont> next = m_fonts.value_or(QList<CustomFont>());
    next.removeIf([&](const CustomFont &f) { return f.id == fontId; });
    setFonts(std::move(next));
}

QCoro::Task<> CustomFontsNotifier::rename(QString fontId, QString name)
{
    auto reading = fonts();
    QList<CustomFont> list = co_await reading;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return;
    for (CustomFont &font : list) {
        if (font.id != fontId)
            continue;
        font.displayName = trimmed;
        auto writing = ReaderFontStorage::writeMeta(font);
        co_await writing;
        setFonts(std::move(list));
        co_return;
    }
}

void CustomFontsNotifier::importPaths(const QStringList &paths)
{
    QList<PickedFontFile> files;
    for (const QString &entry : paths) {
        const QUrl url(entry);
        const QString path = url.isLocalFile() ? url.toLocalFile() : entry;
        files.append({QFileInfo(path).fileName(), path});
    }
    m_importing = true;
    emit importingChanged();
    QPointer<CustomFontsNotifier> self(this);
    [](QPointer<CustomFontsNotifier> self, QList<PickedFontFile> files) -> QCoro::Task<> {
        CustomFontImportResult result;
        try {
            auto importing = self->importFiles(std::move(files));
            result = co_await importing;
        } catch (const std::exception &e) {
            logLine(kFontsTag, QStringLiteral("import failed: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        QVariantList failures;
        for (const CustomFontImportFailure &f : result.failures)
            failures.append(QVariantMap{{QStringLiteral("file"), f.fileName}, {QStringLiteral("problem"), problemText(f.problem)}});
        self->m_importing = false;
        emit self->importingChanged();
        emit self->importFinished(int(result.added.size()), failures);
    }(self, std::move(files));
}

void CustomFontsNotifier::useFont(const QString &fontId)
{
    if (!m_fonts)
        return;
    for (const CustomFont &font : *m_fonts) {
        if (font.id == fontId) {
            auto task = [](CustomFontsNotifier *self, CustomFont font) -> QCoro::Task<> {
                auto using_ = self->use(std::move(font));
                co_await using_;
            }(this, font);
            startFontTask(std::move(task), QStringLiteral("use"));
            return;
        }
    }
}

void CustomFontsNotifier::deleteFont(const QString &fontId)
{
    startFontTask(remove(fontId), QStringLiteral("delete"));
}

void CustomFontsNotifier::renameFont(const QString &fontId, const QString &name)
{
    startFontTask(rename(fontId, name), QStringLiteral("rename"));
}

void CustomFontsNotifier::clearBroken(const QString &fontId)
{
    startFontTask(registry().clearBroken(fontId), QStringLiteral("clear broken"));
    emit fontsChanged();
}
