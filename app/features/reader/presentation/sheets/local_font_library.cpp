/*
 * Adapts the application's font list and font registry to the interface the pickers use. The list
 * tells which fonts exist, the registry tells whether one is loaded or broken, and a change in
 * either is passed on as changed. Operations on a font take its id, look the font up when they
 * need the whole record, and await the matching call. An installed library takes the place of this
 * one for code that asks through currentOr.
 */
#include "features/reader/presentation/sheets/local_font_library.h"

#include "core/logging/log.h"
#include "features/reader/data/custom_font_registry.h"
#include "features/reader/presentation/providers/custom_fonts_notifier.h"

namespace {

// A plain pointer that owns nothing: whoever installs a library keeps it alive and installs null
// before it goes.
LocalFontLibrary *g_library = nullptr;

LocalFontEntry entryOf(const CustomFont &font)
{
    // The size starts at zero and sums the faces: two faces of 300000 and 200000 bytes give 500000
    // with a face count of 2.
    LocalFontEntry entry{font.id, font.displayName, 0, int(font.faces.size()), {}};
    for (const CustomFontFace &face : font.faces)
        entry.sizeBytes += face.bytes;
    for (FontScript script : font.scripts)
        entry.scriptLabels << fontScriptLabel(script);
    return entry;
}

LocalFontProblem problemOf(const std::optional<FontFileProblem> &problem)
{
    // A failure that carries no file problem is reported as the font limit.
    if (!problem)
        return LocalFontProblem::limit;
    switch (*problem) {
    case FontFileProblem::notAFont:
        return LocalFontProblem::notAFont;
    case FontFileProblem::webFont:
        return LocalFontProblem::webFont;
    case FontFileProblem::damaged:
        return LocalFontProblem::damaged;
    case FontFileProblem::tooLarge:
        return LocalFontProblem::tooLarge;
    }
    return LocalFontProblem::notAFont;
}

} // namespace

LocalFontLibrary *LocalFontLibrary::current()
{
    return g_library;
}

void LocalFontLibrary::install(LocalFontLibrary *library)
{
    g_library = library;
}

LocalFontLibrary *LocalFontLibrary::currentOr(QObject *owner)
{
    // Each call without an installed library makes another object, but they all work on the same
    // two singletons and so show the same fonts.
    return g_library ? g_library : new AppLocalFontLibrary(owner);
}

AppLocalFontLibrary::AppLocalFontLibrary(QObject *parent)
    : LocalFontLibrary(parent), m_fonts(&CustomFontsNotifier::instance()), m_registry(&CustomFontRegistry::instance())
{
    connect(m_fonts, &CustomFontsNotifier::fontsChanged, this, &LocalFontLibrary::changed);
    connect(m_registry, &CustomFontRegistry::revisionChanged, this, &LocalFontLibrary::changed);
    // Starts reading the list when nothing has asked for it yet.
    [](CustomFontsNotifier *fonts) -> QCoro::Task<> {
        // The notifier comes in as a parameter because the lambda object dies at the end of the
        // statement, while the coroutine frame keeps its parameters. Nobody awaits this task, so a
        // failure has to be logged here.
        try {
            auto read = fonts->fonts();
            co_await read;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("CustomFonts"), QStringLiteral("list failed: ") + e.what());
        }
    }(m_fonts);
}

std::optional<CustomFont> AppLocalFontLibrary::find(const QString &id) const
{
    // Until the list has been read there is no current value, and every id counts as unknown.
    for (const CustomFont &font : m_fonts->current().value_or(QList<CustomFont>())) {
        if (font.id == id)
            return font;
    }
    return std::nullopt;
}

QList<LocalFontEntry> AppLocalFontLibrary::fonts() const
{
    QList<LocalFontEntry> out;
    for (const CustomFont &font : m_fonts->current().value_or(QList<CustomFont>()))
        out << entryOf(font);
    return out;
}

bool AppLocalFontLibrary::isLoaded(const QString &id) const
{
    return m_registry->isLoaded(id);
}

bool AppLocalFontLibrary::isBroken(const QString &id) const
{
    return m_registry->isBroken(id);
}

QString AppLocalFontLibrary::familyFor(const QString &id) const
{
    return CustomFontRegistry::familyFor(id);
}

QCoro::Task<bool> AppLocalFontLibrary::ensureLoaded(QString id)
{
    // find returns a copy, which stays in the coroutine frame while the load is awaited, even if
    // the list changes meanwhile.
    const std::optional<CustomFont> font = find(id);
    if (!font)
        co_return false;
    auto load = m_registry->ensureLoaded(*font);
    co_return co_await load;
}

QCoro::Task<> AppLocalFontLibrary::clearBroken(QString id)
{
    auto clear = m_registry->clearBroken(id);
    co_await clear;
}

QCoro::Task<LocalFontImportResult> AppLocalFontLibrary::importFiles(QList<PickedFontFile> files)
{
    auto task = m_fonts->importFiles(std::move(files));
    const CustomFontImportResult result = co_await task;
    LocalFontImportResult out;
    for (const CustomFont &font : result.added)
        out.added << entryOf(font);
    for (const CustomFontImportFailure &failure : result.failures)
        out.failures << LocalFontFailure{failure.fileName, problemOf(failure.problem)};
    co_return out;
}

QCoro::Task<bool> AppLocalFontLibrary::use(QString id)
{
    const std::optional<CustomFont> font = find(id);
    if (!font)
        co_return false;
    auto task = m_fonts->use(*font);
    co_return co_await task;
}

QCoro::Task<> AppLocalFontLibrary::rename(QString id, QString name)
{
    auto task = m_fonts->rename(id, name);
    co_await task;
}

QCoro::Task<> AppLocalFontLibrary::remove(QString id)
{
    auto task = m_fonts->remove(id);
    co_await task;
}
