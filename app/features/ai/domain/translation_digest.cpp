/*
 * Asks the model for a digest after its translation and cuts that digest off the reply again,
 * using the same marker constants on both sides so that request and splitting stay in step.
 * TranslationDigests is the replaceable hook that decides whether a digest is wanted and receives
 * the collected ones.
 */
#include "features/ai/domain/translation_digest.h"

#include "core/state/app_scope.h"
#include "features/ai/domain/chunk_glossary.h"
#include "features/story/domain/story_digest.h"

namespace {

// Trims the end only: QString::trimmed() would also remove the indentation of the first paragraph.
QString rightTrimmed(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

QString translationDigestInstructions(const QString &label)
{
    const QStringList &kinds = digestEntityKinds();
    return QStringLiteral("After the translation (and after the term list, when one is asked), write the line ")
        + QString::fromLatin1(kDigestMarker) + QStringLiteral(" and then:\n- at most 2 sentences, at most 40 words, in ")
        + label
        + QStringLiteral(", on what happens in this excerpt, using the names as you translated them; never comment "
                         "on the text itself;\n- the line ")
        + QString::fromLatin1(kEntitiesMarker)
        + QStringLiteral(", then one line per named character, place, organization, technique, rank or item that "
                         "matters for following the story, at most 5, in this exact form:\nkind|name|other names, "
                         "comma-separated|one short line about it, at most 12 words, in ")
        + label + QStringLiteral("\n- kind is one of: ") + kinds.join(QStringLiteral(", "))
        + QStringLiteral(". Leave out unnamed or generic places and objects.");
}

DigestSplit splitDigestAppendix(const QString &reply)
{
    const QString marker = QString::fromLatin1(kDigestMarker);
    // The last marker counts, so an earlier copy inside the translation stays in the text. Without
    // one the reply goes back whole and untrimmed.
    const qsizetype at = reply.lastIndexOf(marker);
    if (at < 0)
        return {std::nullopt, reply};
    QString text = rightTrimmed(reply.left(at));
    QString rest = reply.mid(at + marker.size());
    // A term list written after the digest belongs to the text.
    const qsizetype terms = rest.indexOf(QString::fromLatin1(kTermsMarker));
    if (terms >= 0) {
        // For "Body", the digest marker, "Sum", the terms marker and "a", the text becomes "Body",
        // a blank line and the list with its own marker; only "Sum" is parsed as the digest.
        text += QStringLiteral("\n\n") + rest.mid(terms).trimmed();
        rest = rest.left(terms);
    }
    return {parseDigestReply(rest), text};
}

TranslationDigests &TranslationDigests::instance()
{
    return AppScope::instance().get<TranslationDigests>();
}

std::unique_ptr<TranslationDigests> TranslationDigests::create(AppScope &)
{
    return std::make_unique<TranslationDigests>();
}

QCoro::Task<bool> TranslationDigests::wanted(QString, QString, QString)
{
    co_return false;
}

QCoro::Task<> TranslationDigests::save(QString, int, QString, QString, QList<QList<ChapterDigest>>)
{
    co_return;
}
