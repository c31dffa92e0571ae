#pragma once

#include <QString>

// Deterministic prose for the benchmarks' long books: words of varied length from a small generator, so text
// compresses and lays out like a novel's rather than like one sentence repeated.
class BenchProse
{
public:
    explicit BenchProse(quint32 seed = 12345) : m_state(seed) {}

    QString sentence()
    {
        static const char *words[] = {"the", "river", "walked", "beneath", "a", "lantern", "quietly", "of",
                                      "mountains", "and", "she", "remembered", "every", "door", "in", "winter",
                                      "silver", "machine", "whispered", "toward", "library", "hands", "old"};
        const int n = 8 + int(next() % 14);
        QString s;
        for (int i = 0; i < n; ++i) {
            if (i)
                s += u' ';
            s += QLatin1String(words[next() % (sizeof(words) / sizeof(*words))]);
        }
        s[0] = s[0].toUpper();
        return s + u'.';
    }
    QString paragraph()
    {
        QString p;
        const int n = 3 + int(next() % 5);
        for (int i = 0; i < n; ++i)
            p += (i ? " " : "") + sentence();
        return p;
    }

    // The generator itself, for other deterministic choices.
    quint32 next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }

private:
    quint32 m_state;
};
