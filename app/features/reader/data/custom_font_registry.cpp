/*
 * Loads imported fonts into Qt's font database and remembers, in the preference store, which ones
 * must not be tried again. A load checks the faces in workers, registers them on the UI thread,
 * then records the engine family and announces a new revision. Callers asking for the same font
 * meet at one PendingLoad, held in the in-flight table until the load settles. The start-up step
 * first turns a leftover loading marker into a broken mark, then loads the active font or resets
 * the reader's font setting.
 */
#include "features/reader/data/custom_font_registry.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/storage/reader_font_storage.h"
#include "features/reader/domain/font_file_parser.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QPointer>
#include <QtConcurrent>
#include <stdexcept>

namespace {

const QString kLoadingKey = QStringLiteral("reader_custom_font_loading");
const QString kBrokenKey = QStringLiteral("reader_custom_font_broken");

// One face file read and accepted by the parser, or why not.
struct CheckedFace {
    QByteArray bytes;
    QString error;
};

// Off the UI thread: the size is checked before anything is read, and only bytes the parser accepts go on.
CheckedFace readCheckedFace(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {{}, QStringLiteral("missing face file ") + info.fileName()};
    if (info.size() > kMaxFontFileBytes)
        return {{}, FontFileException(FontFileProblem::tooLarge).toString()};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("cannot read ") + info.fileName() + QStringLiteral(": ") + file.errorString()};
    // Reading stops one byte past the limit, so a file that grew after the size check cannot fill
    // the memory.
    QByteArray bytes = file.read(kMaxFontFileBytes + 1);
    try {
        // Only acceptance matters here: the parsed details are dropped, and the raw bytes go on to
        // the engine.
        parseFontFile(bytes);
    } catch (const FontFileException &e) {
        return {{}, e.toString()};
    }
    return {std::move(bytes), {}};
}

} // namespace

// The result of one font's load, shared by everyone who asked for it while it ran.
class CustomFontRegistry::PendingLoad : public QObject
{
    Q_OBJECT
public:
    // Empty while the load runs; afterwards it serves those who come too late for the signal.
    std::optional<bool> result;
    void finish(bool ok)
    {
        // Set before the signal goes out, so whoever it wakes can already read the result here.
        result = ok;
        emit finished(ok);
    }
signals:
    void finished(bool ok);
};

class CustomFontRegistry::Lookup : public ReaderFontLookup
{
public:
    explicit Lookup(const CustomFontRegistry &registry) : m_registry(registry) {}
    bool isLoaded(const QString &fontId) const override { return m_registry.isLoaded(fontId); }
    QString familyFor(const QString &fontId) const override
    {
        // Until the font is loaded there is no engine family, and the alias name is returned
        // instead.
        const QString engine = m_registry.engineFamilyOf(fontId);
        return engine.isEmpty() ? CustomFontRegistry::familyFor(fontId) : engine;
    }
    bool hasWeightAxis(const QString &fontId) const override { return m_registry.hasWeightAxis(fontId); }

private:
    const CustomFontRegistry &m_registry;
};

CustomFontRegistry &CustomFontRegistry::instance()
{
    static CustomFontRegistry *registry = new CustomFontRegistry(); // lives for the whole process
    return *registry;
}

CustomFontRegistry::CustomFontRegistry(PreferenceStore *prefs, AppDatabase *db, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_db(db), m_lookup(std::make_unique<Lookup>(*this))
{
}

CustomFontRegistry::~CustomFontRegistry()
{
    // The installed lookup is global and refers to this registry, so it must not outlive it; a
    // lookup installed by another registry is left alone.
    if (ReaderFontLookup::current() == m_lookup.get())
        ReaderFontLookup::install(nullptr);
}

QString CustomFontRegistry::familyFor(const QString &fontId)
{
    return QStringLiteral("ondrel_lf_") + fontId;
}

const ReaderFontLookup &CustomFontRegistry::lookup() const
{
    return *m_lookup;
}

void CustomFontRegistry::installLookup()
{
    ReaderFontLookup::install(&instance().lookup());
}

PreferenceStore &CustomFontRegistry::prefs()
{
    return m_prefs ? *m_prefs : AppScope::instance().prefs();
}

AppDatabase &CustomFontRegistry::db()
{
    return m_db ? *m_db : DatabaseService::instance().db();
}

const QSet<QString> &CustomFontRegistry::brokenSet()
{
    // The stored list is read once; after that `m_broken` is the working copy, and each change to
    // it is written back with storeBroken.
    if (!m_broken) {
        const QStringList stored = prefs().getStringList(kBrokenKey).value_or(QStringList());
        m_broken = QSet<QString>(stored.begin(), stored.end());
    }
    return *m_broken;
}

// Needs `m_broken` to be filled already, so callers go through brokenSet() first. Sorting keeps
// the stored list independent of the set's hash order.
void CustomFontRegistry::storeBroken()
{
    QStringList ids(m_broken->begin(), m_broken->end());
    ids.sort();
    prefs().setStringList(kBrokenKey, ids);
    prefs().sync();
}

void CustomFontRegistry::bump()
{
    ++m_revision;
    emit revisionChanged();
}

std::shared_ptr<CustomFontRegistry::PendingLoad> CustomFontRegistry::startLoad(const CustomFont &font)
{
    std::shared_ptr<PendingLoad> pending = m_inFlight.value(font.id);
    if (!pending) {
        pending = std::make_shared<PendingLoad>();
        // Must come before the load starts: the coroutine runs at once up to its first wait and
        // may settle within this call, as it does for a broken font. An entry inserted after that
        // would never be removed.
        m_inFlight.insert(font.id, pending);
        // Runs on by itself; its end is announced through `pending`.
        (void)load(font, pending);
    }
    return pending;
}

QCoro::Task<bool> CustomFontRegistry::ensureLoaded(CustomFont font)
{
    if (m_loaded.contains(font.id))
        co_return true;
    std::shared_ptr<PendingLoad> pending = startLoad(font);
    // A load that settled inside startLoad has already sent its signal, and waiting for it now
    // would never end.
    if (pending->result)
        co_return *pending->result;
    auto finished = nextSignalValue<bool>(pending.get(), &PendingLoad::finished);
    const bool ok = co_await finished;
    co_return ok;
}

// Writes the marker, checks the faces, registers them, records the outcome, then clears the marker
// and settles `pending`. A failure of any face ends in a broken mark for the whole font.
QCoro::Task<bool> CustomFontRegistry::load(CustomFont font, std::shared_ptr<PendingLoad> pending)
{
    QPointer<CustomFontRegistry> self(this);
    const QString id = font.id;
    // The in-flight entry goes when the load ends, whichever way.
    auto settle = [self, id, pending](bool ok) {
        // The entry is removed only if it still belongs to this load, and only while the registry
        // exists; those waiting are told in either case.
        if (self && self->m_inFlight.value(id) == pending)
            self->m_inFlight.remove(id);
        pending->finish(ok);
    };
    // A broken font fails before the marker is written, so neither the preferences nor the
    // revision change.
    if (brokenSet().contains(id)) {
        settle(false);
        co_return false;
    }

    prefs().setString(kLoadingKey, id);
    prefs().sync(); // must be on disk before the engine sees any byte of this font

    bool ok = false;
    QString error;
    try {
        if (!ReaderFontStorage::hasRoot())
            throw std::runtime_error("the font storage root is not set");
        QList<QByteArray> faces;
        // Every face is read and checked before the first one is registered, so a damaged second
        // file keeps the first from the engine as well.
        for (const CustomFontFace &face : font.faces) {
            const QString path = ReaderFontStorage::pathFor(id, face.file);
            QFuture<CheckedFace> reading = QtConcurrent::run(readCheckedFace, path);
            CheckedFace checked = co_await reading;
            // The registry may have been destroyed during the wait. No member may be touched then,
            // but `pending` is held by this coroutine and can still release those waiting.
            if (!self) {
                pending->finish(false);
                co_return false;
            }
            if (!checked.error.isEmpty())
                throw std::runtime_error(checked.error.toStdString());
            faces.append(std::move(checked.bytes));
        }
        if (faces.isEmpty())
            throw std::runtime_error("the font has no faces");
        QString engineFamily;
        // There is no further wait from here to the end, so the registry cannot go away between
        // coroutine steps and needs no second check.
        for (int i = 0; i < faces.size(); ++i) {
            const int handle = QFontDatabase::addApplicationFontFromData(faces.at(i));
            if (handle < 0)
                throw std::runtime_error("the text engine refused " + font.faces.at(i).file.toStdString());
            const QStringList families = QFontDatabase::applicationFontFamilies(handle);
            // The first family name the engine reports stands for the whole font; names reported
            // for later faces are ignored.
            if (engineFamily.isEmpty() && !families.isEmpty())
                engineFamily = families.first();
        }
        if (engineFamily.isEmpty())
            engineFamily = font.family;
        // A QFont asking for the alias, "ondrel_lf_abc" for the id "abc", now resolves to the
        // engine's family.
        QFont::insertSubstitution(familyFor(id), engineFamily);
        m_engineFamilies.insert(id, engineFamily);
        for (const CustomFontFace &face : font.faces) {
            // One variable face is enough to give the whole font a weight axis.
            if (face.variable)
                m_weightAxis.insert(id);
        }
        m_loaded.insert(id);
        ok = true;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }

    // Each failure caught above counts, a missing file as much as a refusal by the engine, and the
    // mark lasts until clearBroken.
    if (!ok) {
        logLine(QStringLiteral("CustomFontRegistry"), id + QStringLiteral(" failed to load: ") + error);
        try {
            brokenSet();
            m_broken->insert(id);
            storeBroken();
        } catch (...) {
            // When the mark cannot be stored, the marker is still cleared and the load settled
            // before the error goes on; otherwise everyone waiting on `pending` would hang.
            prefs().remove(kLoadingKey);
            prefs().sync();
            bump();
            settle(false);
            throw;
        }
    }
    // Comes after the broken mark is stored: if the process dies in between, the marker still
    // names the font at the next start.
    prefs().remove(kLoadingKey);
    prefs().sync();
    bump();
    settle(ok);
    co_return ok;
}

QCoro::Task<std::optional<QString>> CustomFontRegistry::recoverFromCrash()
{
    // Fills `m_broken`, which is dereferenced below.
    brokenSet();
    const std::optional<QString> crashed = prefs().getString(kLoadingKey);
    if (!crashed)
        co_return std::nullopt;
    logLine(QStringLiteral("CustomFontRegistry"), QStringLiteral("previous launch died loading ") + *crashed);
    m_broken->insert(*crashed);
    // Stored before the marker is removed, so an interruption here only repeats the recovery, and
    // adding the same id to the set twice changes nothing.
    storeBroken();
    prefs().remove(kLoadingKey);
    prefs().sync();
    bump();
    co_return crashed;
}

// Removes the mark without starting a load; the next ensureLoaded tries the font again. An id that
// was not marked causes no write and no signal.
QCoro::Task<> CustomFontRegistry::clearBroken(QString fontId)
{
    brokenSet();
    if (!m_broken->remove(fontId))
        co_return;
    storeBroken();
    bump();
}

QCoro::Task<> CustomFontRegistry::resetFontFamily()
{
    auto job = [](SqlConnection &conn) {
        conn.execute(QStringLiteral("UPDATE reader_prefs SET font_family = 'newsreader' WHERE id = 1"));
    };
    auto writing = db().runInTransaction(std::move(job));
    co_await writing;
}

QCoro::Task<> CustomFontRegistry::afterBackupRestore()
{
    try {
        auto checking = loadActiveCustomFont();
        co_await checking;
    } catch (const std::exception &error) {
        logLine(QStringLiteral("CustomFonts"), QStringLiteral("check after restore failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> CustomFontRegistry::loadActiveCustomFont(std::chrono::milliseconds wait)
{
    // Without a storage root the step ends before the recovery, which leaves a crash marker in
    // place for a later call.
    if (!ReaderFontStorage::hasRoot())
        co_return;
    auto recovering = recoverFromCrash();
    const std::optional<QString> crashed = co_await recovering;

    auto reading = db().select(QStringLiteral("SELECT font_family FROM reader_prefs WHERE id = 1"));
    const QList<SqlRow> rows = co_await reading;
    if (rows.isEmpty())
        co_return;
    const SqlValue value = rows.first().values().value(0);
    // A value that is not text, such as NULL, ends the step with the setting unchanged.
    const QString *fontFamily = std::get_if<QString>(&value);
    if (!fontFamily)
        co_return;
    const std::optional<QString> id = ReaderTheme::localFontIdOf(*fontFamily, false);
    if (!id)
        co_return;

    if (*id == crashed || brokenSet().contains(*id)) {
        logLine(QStringLiteral("CustomFonts"), QStringLiteral("active font ") + *id
                                                   + QStringLiteral(" is broken \u2014 back to default"));
        auto reset = resetFontFamily();
        co_await reset;
        co_return;
    }

    auto listing = ReaderFontStorage::list();
    const QList<CustomFont> fonts = co_await listing;
    const auto found = std::find_if(fonts.begin(), fonts.end(), [&](const CustomFont &f) { return f.id == *id; });
    // A font missing from the storage list is neither loaded nor marked broken, and the setting
    // stays as it is.
    if (found == fonts.end())
        co_return;

    // The load is shared with everyone else who asks; waiting here ends after `wait`, the load does not.
    bool ok = m_loaded.contains(*id);
    if (!ok) {
        std::shared_ptr<PendingLoad> pending = startLoad(*found);
        // As in ensureLoaded, a load that has already settled sends no further signal.
        if (pending->result) {
            ok = *pending->result;
        } else {
            auto finished = signalWithin(pending.get(), &PendingLoad::finished, wait);
            const bool came = co_await finished;
            ok = came && pending->result.value_or(false); // a time-out counts as not loaded, without a reset
        }
    }
    // The broken mark tells a failed load from a slow one. If a load needs five seconds and `wait`
    // is three, `ok` is false but the font is unmarked, so the setting stays; should that load
    // fail later, the next call finds the mark and resets it.
    if (!ok && brokenSet().contains(*id)) {
        auto reset = resetFontFamily();
        co_await reset;
    }
}

#include "custom_font_registry.moc"
