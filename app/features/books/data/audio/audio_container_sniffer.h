#pragma once

#include <QByteArrayView>

#include <optional>

enum class AudioContainer { mp4, mp3 };

// MP4 family (but not still-image brands) or MP3 (ID3 tag or an MPEG layer III frame header) from the
// first bytes of a file.
std::optional<AudioContainer> sniffAudioContainer(QByteArrayView head);
