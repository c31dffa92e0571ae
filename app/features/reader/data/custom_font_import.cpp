/*
 * Turns picked files into stored fonts in two passes. The first parses each file in a worker and
 * collects the good ones into family groups; the second builds one font from each group and saves
 * it, as long as the limit allows. No font is saved before every file has been parsed. Files that
 * fail, or whose group meets the limit, are returned as failures beside the added fonts.
 */
#include "features/reader/data/custom_font_import.h"

#include "core/logging/log.h"
#include "core/storage/reader_font_storage.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent>
#include <exception>

namespace {

// The outcome of one file, made in the worker.
struct ParsedFile {
    std::optional<FontFileInfo> info;
    std::optional<FontFileProblem> problem;
    QString error;           // the logged text of a failure
    std::exception_ptr other; // an error that is neither a font problem nor the file system's
};

// Runs in a worker thread and hands every outcome back as a value: `info` on success, `problem`
// with `error` for a font or file failure, and `other` for anything else, which importFontFiles
// rethrows after its wait.
ParsedFile parsePickedFile(const QString &path)
{
    ParsedFile out;
    try {
        const QFileInfo info(path);
        if (!info.isFile()) {
            out.problem = FontFileProblem::notAFont;
            out.error = QStringLiteral("no such file");
            return out;
        }
        if (info.size() > kMaxFontFileBytes)
            throw FontFileException(FontFileProblem::tooLarge);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            out.problem = FontFileProblem::notAFont;
            out.error = file.errorString();
            return out;
        }
        // Never more than the limit, even when the file grew after the check.
        const QByteArray bytes = file.read(kMaxFontFileBytes + 1);
        // A failed read can still return some bytes, so the error state is checked before they are
        // parsed.
        if (file.error() != QFileDevice::NoError) {
            out.problem = FontFileProblem::notAFont;
            out.error = file.errorString();
            return out;
        }
        out.info = parseFontFile(bytes);
    } catch (const FontFileException &e) {
        out.problem = e.problem();
        out.error = e.toString();
    } catch (...) {
        out.other = std::current_exception();
    }
    return out;
}

// The two lists run in parallel: `infos[i]` describes `files[i]`.
struct Group {
    QList<PickedFontFile> files;
    QList<FontFileInfo> infos;
};

} // namespace

QString customFontFaceFileName(int position, FontFileKind kind)
{
    const char *ext = kind == FontFileKind::openTypeCff ? "otf" : kind == FontFileKind::collection ? "ttc" : "ttf";
    return QString::number(position) + QLatin1Char('.') + QLatin1String(ext);
}

QCoro::Task<CustomFontImportResult> importFontFiles(QList<PickedFontFile> files, int existingCount)
{
    CustomFontImportResult result;
    // Keeps the families in the order they were first met, because iterating a QHash gives no
    // fixed order.
    QList<QString> order;
    QHash<QString, Group> groups;
    for (const PickedFontFile &picked : files) {
        QFuture<ParsedFile> parsing = QtConcurrent::run(parsePickedFile, picked.path);
        ParsedFile parsed = co_await parsing;
        if (parsed.other)
            std::rethrow_exception(parsed.other);
        if (!parsed.info) {
            logLine(QStringLiteral("CustomFontImport"), picked.name + QStringLiteral(": ") + parsed.error);
            result.failures.append({picked.name, parsed.problem});
            continue;
        }
        const QString key = parsed.info->family.toLower();
        if (!groups.contains(key))
            order.append(key);
        Group &group = groups[key];
        group.files.append(picked);
        group.infos.append(*parsed.info);
    }

    for (const QString &key : order) {
        const Group &group = groups.value(key);
        // The limit counts fonts, not files. With 29 existing fonts and two new families, the
        // first passes (29 + 0 < 30) and the second does not (29 + 1), so all files of the second
        // become failures without a problem.
        if (existingCount + result.added.size() >= kMaxImportedFonts) {
            for (const PickedFontFile &picked : group.files)
                result.failures.append({QFileInfo(picked.path).fileName(), std::nullopt});
            continue;
        }
        CustomFont font;
        font.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        font.family = group.infos.first().family;
        font.displayName = font.family;
        font.addedAt = QDateTime::currentDateTime();
        QStringList sources;
        QSet<QPair<int, bool>> taken;
        for (int i = 0; i < group.files.size(); ++i) {
            const FontFileInfo &info = group.infos.at(i);
            // A repeated weight and italic pair is skipped without an entry in `failures`; the
            // earlier file of the group keeps the place.
            if (taken.contains({info.weight, info.italic}))
                continue;
            taken.insert({info.weight, info.italic});
            const QString path = group.files.at(i).path;
            // The name uses the number of faces kept so far, so skipped files leave no gaps: of
            // three TrueType files whose second is a duplicate, the kept ones become "0.ttf" and
            // "1.ttf". `sources` grows in step, so its entry i is the file behind face i.
            font.faces.append({customFontFaceFileName(font.faces.size(), info.kind), info.weight, info.italic,
                               info.variable, QFileInfo(path).size()});
            sources.append(path);
            for (FontScript script : info.scripts) {
                if (!font.scripts.contains(script))
                    font.scripts.append(script);
            }
        }
        auto saving = ReaderFontStorage::save(font, sources);
        co_await saving;
        result.added.append(font);
    }
    co_return result;
}
