/*
 * Holds one process-wide pair of callbacks, set together by install, and runs the one asked for
 * when it is set and a host item is given.
 */
#include "rule_pack_actions.h"

namespace {

struct Installed {
    RulePackActionsQml::Action importRules;
    RulePackActionsQml::Action exportRules;
};

// The function-local static is built on first use, so install may run during start-up.
Installed &installed()
{
    static Installed actions;
    return actions;
}

} // namespace

void RulePackActionsQml::install(Action importRules, Action exportRules)
{
    installed() = {std::move(importRules), std::move(exportRules)};
}

bool RulePackActionsQml::available()
{
    return installed().importRules && installed().exportRules;
}

void RulePackActionsQml::importPronunciation(QQuickItem *host, bool popHost)
{
    if (installed().importRules && host)
        installed().importRules(host, popHost);
}

void RulePackActionsQml::exportPronunciation(QQuickItem *host, bool popHost)
{
    if (installed().exportRules && host)
        installed().exportRules(host, popHost);
}
