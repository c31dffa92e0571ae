#pragma once

// Work a screen does only for what it shows: while the screen is not shown a change is noted instead, and the
// screen catches up once when it shows again.
class ShownGate
{
public:
    bool shown() const { return m_shown; }
    // Whether the work may run now; false (and the change noted) while the screen is not shown.
    bool pass()
    {
        m_stale = !m_shown;
        return m_shown;
    }
    // Records the screen's visibility: `announce` runs when it changed, then `catchUp` when the screen has just
    // shown with a change noted while it was hidden.
    template <class Announce, class CatchUp>
    void set(bool shown, Announce &&announce, CatchUp &&catchUp)
    {
        if (shown == m_shown)
            return;
        m_shown = shown;
        announce();
        if (m_shown && m_stale)
            catchUp();
    }

private:
    bool m_shown = true;
    bool m_stale = false;
};
