/*
 * Steps through the possible pictures of a cover, publishing one kind and source at a time. A
 * change to an input starts the walk again from the first stage that has something to offer, and
 * each reported failure moves it on from the current stage. Stages without an address are passed
 * over within the same call, so the view hears of a step only once it is settled.
 */
#include "shared/components/cover_source_chain.h"

#include "shared/utils/novel_utils.h"

CoverSourceChain::CoverSourceChain(QObject *parent)
    : QObject(parent)
{
    restart();
}

// An equal value returns early, so rebinding the same address does not revive a step that already
// failed. Any real change, the title included, restarts the whole chain; inputsChanged goes out
// while kind and source still describe the old step.
#define VM_CHAIN_SETTER(name, member)                                                                        \
    void CoverSourceChain::name(const QString &v)                                                            \
    {                                                                                                        \
        if (member == v)                                                                                     \
            return;                                                                                          \
        member = v;                                                                                          \
        emit inputsChanged();                                                                                \
        restart();                                                                                           \
    }
VM_CHAIN_SETTER(setCoverUrl, m_coverUrl)
VM_CHAIN_SETTER(setCdnCoverUrl, m_cdnCoverUrl)
VM_CHAIN_SETTER(setLocalPath, m_localPath)
VM_CHAIN_SETTER(setTitle, m_title)
#undef VM_CHAIN_SETTER

void CoverSourceChain::restart()
{
    enter(m_localPath.isEmpty() ? Stage::Asset : Stage::Local);
}

void CoverSourceChain::noCover(bool broken)
{
    m_stage = Stage::End;
    m_broken = broken;
    m_source = QUrl();
    // A title of spaces alone counts as none.
    m_kind = m_title.trimmed().isEmpty() ? Placeholder : Generated;
    emit stepChanged();
}

void CoverSourceChain::enter(Stage stage)
{
    m_stage = stage;
    m_broken = false;
    switch (stage) {
    case Stage::Local:
        m_kind = LocalFile;
        m_source = QUrl::fromLocalFile(m_localPath);
        break;
    case Stage::Asset:
        if (assetCoverPath(m_coverUrl)) {
            m_kind = Asset;
            m_source = QUrl(imageSourceForAddress(m_coverUrl));
            break;
        }
        // The nested call emits stepChanged itself, hence the return instead of a break.
        enter(Stage::Primary);
        return;
    case Stage::Primary: {
        const QString primary = m_cdnCoverUrl.isEmpty() ? m_coverUrl : m_cdnCoverUrl;
        if (primary.isEmpty()) {
            noCover(false);
            return;
        }
        m_kind = Network;
        m_source = QUrl(primary);
        break;
    }
    case Stage::Fallback:
        m_kind = Network;
        m_source = QUrl(m_coverUrl);
        break;
    case Stage::End:
        noCover(true);
        return;
    }
    emit stepChanged();
}

void CoverSourceChain::reportFailure()
{
    switch (m_stage) {
    case Stage::Local:
        enter(Stage::Asset);
        return;
    case Stage::Asset:
        // A failed asset ends the chain with no network attempt and no broken icon.
        m_stage = Stage::End;
        m_kind = Nothing;
        m_source = QUrl();
        emit stepChanged();
        return;
    case Stage::Primary:
        // With only one of the two addresses set, Primary has already tried it, so nothing is left
        // to fall back on.
        if (!m_cdnCoverUrl.isEmpty() && !m_coverUrl.isEmpty())
            enter(Stage::Fallback);
        else
            noCover(true);
        return;
    case Stage::Fallback:
        noCover(true);
        return;
    // A late failure report changes nothing and emits nothing.
    case Stage::End:
        return;
    }
}
