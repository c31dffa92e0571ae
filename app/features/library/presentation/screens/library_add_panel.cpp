/*
 * Keeps the components shown behind the add panel's doors and decides where a submitted text
 * leads. Submitted text goes to the registered submitter when there is one, otherwise to the plain
 * test for a web address. The components and the stale count live in objects of the app scope that
 * announce changes, while the submitter is a static of the process, reached by static calls.
 */
#include "features/library/presentation/screens/library_add_panel.h"

#include "core/state/app_scope.h"
#include "shared/layout/sheet_geometry.h"

#include <QClipboard>
#include <QGuiApplication>

LibraryAddPanelDoors &LibraryAddPanelDoors::instance()
{
    return AppScope::instance().get<LibraryAddPanelDoors>();
}

std::unique_ptr<LibraryAddPanelDoors> LibraryAddPanelDoors::create(AppScope &)
{
    return std::make_unique<LibraryAddPanelDoors>();
}

void LibraryAddPanelDoors::setNovelBody(const QUrl &component)
{
    m_novel = component;
    emit changed();
}

void LibraryAddPanelDoors::setBookBody(const QUrl &component)
{
    m_book = component;
    emit changed();
}

void LibraryAddPanelDoors::setShelfBanner(const QUrl &component)
{
    m_banner = component;
    emit changed();
}

QVariantMap LibraryAddPanelDoors::classifyLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Strict parsing refuses malformed addresses instead of repairing them. A single word such as
    // "dune" still parses as a valid relative address, so the host and scheme tests below are what
    // turn it away.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {{QStringLiteral("door"), QString()}, {QStringLiteral("url"), QString()}};
    return {{QStringLiteral("door"), QStringLiteral("novel")}, {QStringLiteral("url"), url.toString()}};
}

namespace {
LibraryAddPanelDoors::LinkSubmitter &linkSubmitter()
{
    // Built on first use, so a registration does not depend on the order in which the statics of
    // different files are set up.
    static LibraryAddPanelDoors::LinkSubmitter submitter;
    return submitter;
}
} // namespace

void LibraryAddPanelDoors::setLinkSubmitter(LinkSubmitter submitter)
{
    linkSubmitter() = std::move(submitter);
}

QVariantMap LibraryAddPanelDoors::submitLink(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {{QStringLiteral("door"), QString()}};
    // An empty std::function tests false, and calling it would throw, so this test has to come
    // before the call.
    if (linkSubmitter())
        return linkSubmitter()(trimmed);
    return classifyLink(trimmed);
}

QVariantMap LibraryAddPanelDoors::itemIn(int index)
{
    // The dock panels' own entrance, so the add panel's rows arrive as every panel's do.
    const Interval in = dockPanelItemIn(index);
    return {{QStringLiteral("begin"), in.begin}, {QStringLiteral("end"), in.end}};
}

QString LibraryAddPanelDoors::clipboardText()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().trimmed() : QString();
}

LibraryUpdateStatus &LibraryUpdateStatus::instance()
{
    return AppScope::instance().get<LibraryUpdateStatus>();
}

std::unique_ptr<LibraryUpdateStatus> LibraryUpdateStatus::create(AppScope &)
{
    return std::make_unique<LibraryUpdateStatus>();
}

void LibraryUpdateStatus::setStaleCount(int count)
{
    // Setting the same count again emits nothing.
    if (count == m_stale)
        return;
    m_stale = count;
    emit changed();
}
