#pragma once

#include <QString>
#include <chrono>

// Whether what this session's speech daemon plays can be heard: the sound server it would play into answers,
// or there is a sound card to fall back on. Looked at, not read from the environment: PULSE_SERVER may name a
// server that is gone, and a socket file may outlive its server.

// Whether the sound server this session's programs would reach (PULSE_SERVER, the client configuration, the
// runtime folder's socket) takes a connection within `limit`, asked through PulseAudio's own client library
// (PipeWire's PulseAudio server answers it too). None is started on demand.
bool soundServerAnswers(std::chrono::milliseconds limit);

// Why nothing the speech daemon says can be heard, or empty when it can: no sound server answers and there is
// no sound card. A daemon on another machine plays through that machine's sound, which is not ours to judge.
// Blocks for at most `limit` (a server on another machine that does not answer).
QString missingSoundOutput(std::chrono::milliseconds limit = std::chrono::milliseconds(1500));
