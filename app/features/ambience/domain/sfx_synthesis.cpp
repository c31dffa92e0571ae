/*
 * Computes the built-in effects from sines and seeded noise and packs finished samples as a WAV
 * file. The name selects a generator and seeds its noise; the generator fills a float buffer and
 * ends with normalizeSfx, which sets the level and tapers both ends. Encoding and duration are
 * separate steps on the returned buffer. The number and order of noise draws belong to the result:
 * one more draw changes the samples that follow it.
 */
#include "features/ambience/domain/sfx_synthesis.h"

#include <QtEndian>
#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;

// Uniform draws in [0, 1) with 53 bits, from the standard's fixed 64-bit Mersenne Twister (its output is the
// same on every implementation, unlike the standard distributions).
class SfxNoise
{
public:
    explicit SfxNoise(std::uint64_t seed) : m_engine(seed) {}
    // The shift keeps the top 53 of 64 bits, which a double holds exactly, and the factor is 1 /
    // 2^53. The largest result is therefore 1 − 2^-53, not 1.
    double unit() { return double(m_engine() >> 11) * (1.0 / 9007199254740992.0); }
    double noise() { return 2.0 * unit() - 1.0; }

private:
    std::mt19937_64 m_engine;
};

// Adds one decaying sine per ratio, each at ratio × f0. Later partials are weaker and die sooner:
// the third (k = 2) has a third of the amplitude and 2.2 times the decay rate.
QVector<float> bell(std::initializer_list<double> ratios, double f0, double decay, double seconds)
{
    const int n = sfxLength(seconds);
    QVector<float> out(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSfxSampleRate;
        double sum = 0;
        int k = 0;
        for (double ratio : ratios) {
            sum += (1.0 / (k + 1)) * std::sin(ratio * 2 * kPi * f0 * t) * std::exp(-(1 + 0.6 * k) * decay * t);
            ++k;
        }
        // The first 4 ms rise linearly from zero, so the strike does not begin with a jump.
        out[i] = float(sum * std::min(1.0, t / 0.004) * 0.45);
    }
    normalizeSfx(out, 0.8);
    return out;
}

QVector<float> sting()
{
    const QVector<float> a = bell({1, 2, 3}, 523.25, 2.4, 1.6);
    const QVector<float> b = bell({1, 2, 3}, 783.99, 2.4, 1.6);
    // The second bell enters 3,969 samples after the first (0.18 × 22,050). The buffer is longer
    // by the same amount, so its tail is not cut.
    const int offset = sfxLength(0.18);
    QVector<float> out(a.size() + offset, 0.0f);
    for (int i = 0; i < a.size(); ++i)
        out[i] += 0.6f * a[i];
    for (int i = 0; i < b.size() && offset + i < out.size(); ++i)
        out[offset + i] += 0.6f * b[i];
    normalizeSfx(out, 0.7);
    return out;
}

QVector<float> whoosh(SfxNoise &rng)
{
    const int n = sfxLength(0.9);
    QVector<float> out(n, 0.0f);
    double lp = 0;
    for (int i = 0; i < n; ++i) {
        const double env = std::sin(kPi * i / n);
        const double noise = rng.noise();
        // A one-pole low-pass whose coefficient follows the envelope, from 0.02 at the ends to
        // 0.27 in the middle. The noise thus grows brighter as well as louder towards the middle.
        lp += (0.25 * env + 0.02) * (noise - lp);
        out[i] = float(env * env * lp);
    }
    normalizeSfx(out, 0.7);
    return out;
}

QVector<float> thunder(SfxNoise &rng)
{
    const int n = sfxLength(2.6);
    QVector<float> out(n, 0.0f);
    double walk = 0, lp = 0;
    for (int i = 0; i < n; ++i) {
        // A random walk in steps of at most 0.02 gives the low rumble; the clamp keeps it from
        // drifting without limit.
        walk = std::clamp(walk + 0.02 * rng.noise(), -1.0, 1.0);
        const double t = double(i) / kSfxSampleRate;
        const double attack = std::min(1.0, t / 0.05);
        const double decay = std::exp(-1.4 * t);
        double crackle = 0;
        // Crackle falls in the first half second only: 11,025 samples at a chance of 0.002 make
        // about 22 clicks. After that the short circuit skips the draw, so swapping the two
        // conditions would change the noise of the rest.
        if (t < 0.5 && rng.unit() < 0.002)
            crackle = rng.unit() - 0.5;
        lp += (walk - lp) * 0.05;
        out[i] = float(attack * decay * (4 * lp + crackle));
    }
    normalizeSfx(out, 0.9);
    return out;
}

QVector<float> windGust(SfxNoise &rng)
{
    const int n = sfxLength(2.0);
    QVector<float> out(n, 0.0f);
    double lp = 0;
    for (int i = 0; i < n; ++i) {
        lp += (rng.noise() - lp) * 0.03;
        // The outer half sine opens and closes the gust. The inner one runs three full cycles over
        // the length and moves the level between 0.4 and 1.0.
        out[i] = float(std::sin(kPi * i / n) * (0.7 + 0.3 * std::sin(6 * kPi * i / n)) * lp);
    }
    normalizeSfx(out, 0.6);
    return out;
}

QVector<float> magic(SfxNoise &rng)
{
    const int n = sfxLength(1.2);
    QVector<double> sum(n, 0.0);
    const double freqs[] = {880, 1108.7, 1318.5, 1760, 2217.5};
    for (int k = 0; k < 5; ++k) {
        // The five notes enter 0.09 s apart, the last at 0.36 s, and each rings on to the end of
        // the buffer. Time is counted from the note's own start, so each one begins at phase zero
        // and full strength.
        const int start = sfxLength(k * 0.09);
        for (int i = start; i < n; ++i) {
            const double t = double(i - start) / kSfxSampleRate;
            sum[i] += 0.3 * std::sin(2 * kPi * freqs[k] * t) * std::exp(-5 * t);
        }
    }
    for (int i = 0; i < n; ++i)
        sum[i] += 0.04 * rng.noise() * std::sin(kPi * i / n);
    QVector<float> out(n);
    for (int i = 0; i < n; ++i)
        out[i] = float(sum[i]);
    normalizeSfx(out, 0.6);
    return out;
}

// Adds one decaying sine at each start time, so overlapping hits sum up. With a null `rng` the hit
// is a plain tone. Otherwise noise sharpens its onset and is down to about 5 % after 10 ms (e^-3).
QVector<float> hits(const QList<double> &starts, double hitSeconds, double seconds, SfxNoise *rng,
                    double frequency, double decay, double peak)
{
    const int n = sfxLength(seconds);
    const int length = sfxLength(hitSeconds);
    QVector<float> out(n, 0.0f);
    for (double at : starts) {
        const int start = sfxLength(at);
        // A hit that would run past the buffer is cut at its end.
        for (int j = 0; j < length && start + j < n; ++j) {
            const double t = double(j) / kSfxSampleRate;
            double v = std::sin(2 * kPi * frequency * t) * std::exp(-decay * t);
            if (rng)
                v += 0.4 * rng->noise() * std::exp(-300 * t);
            out[start + j] += float(v);
        }
    }
    normalizeSfx(out, peak);
    return out;
}

}  // namespace

int sfxLength(double seconds) { return int(std::lround(seconds * kSfxSampleRate)); }

std::uint64_t sfxSeed(const QString &name)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : name.toUtf8()) {
        // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended
        // and flip the upper bits of the hash too.
        hash ^= std::uint8_t(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void normalizeSfx(QVector<float> &samples, double targetPeak)
{
    double peak = 0;
    for (float s : samples)
        if (!std::isnan(s))
            peak = std::max(peak, double(std::abs(s)));
    // A silent or empty buffer has no peak to scale by and is left as it is; this also avoids a
    // division by zero.
    if (peak == 0)
        return;
    const double scale = targetPeak / peak;
    for (float &s : samples)
        s = float(s * scale);
    const int count = int(samples.size());
    // Half the count at most, so the two fades cannot overlap. For a single sample n is 0 and the
    // loop with its division does not run.
    const int n = std::min(sfxLength(0.008), count / 2);
    for (int j = 0; j < n; ++j) {
        const double f = double(j) / n;
        // At j = 0 the factor is 0, so the first and last samples become exactly zero. The fade
        // follows the scaling, so a peak within those 8 ms ends below the target.
        samples[j] = float(samples[j] * f);
        samples[count - 1 - j] = float(samples[count - 1 - j] * f);
    }
}

std::optional<QVector<float>> synthesizeSfx(const QString &name)
{
    // A fresh generator for each call: the samples do not depend on which effects were made
    // before.
    SfxNoise rng(sfxSeed(name));
    if (name == QLatin1String("chime"))
        return bell({1, 2, 3}, 1046.5, 3.2, 1.4);
    if (name == QLatin1String("bell"))
        return bell({1, 2, 2.76, 5.4}, 392, 2.2, 2.2);
    if (name == QLatin1String("sting"))
        return sting();
    if (name == QLatin1String("whoosh"))
        return whoosh(rng);
    if (name == QLatin1String("thunder"))
        return thunder(rng);
    if (name == QLatin1String("wind_gust"))
        return windGust(rng);
    if (name == QLatin1String("magic"))
        return magic(rng);
    if (name == QLatin1String("knock"))
        return hits({0, 0.2, 0.4}, 0.09, 0.75, &rng, 110, 45, 0.8);
    if (name == QLatin1String("heartbeat"))
        return hits({0, 0.22, 0.85, 1.07}, 0.18, 1.7, nullptr, 55, 22, 0.9);
    return std::nullopt;
}

QByteArray encodeWav(const QVector<float> &samples)
{
    const quint32 dataBytes = quint32(samples.size()) * 2;
    QByteArray out(int(44 + dataBytes), '\0');
    char *p = out.data();
    auto u32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, p + at); };
    auto u16 = [&](int at, quint16 v) { qToLittleEndian<quint16>(v, p + at); };
    memcpy(p, "RIFF", 4);
    // The RIFF size leaves out the first eight bytes of the file: 22,050 samples make 44,100 data
    // bytes, a size field of 44,136 and a file of 44,144.
    u32(4, dataBytes + 36);
    memcpy(p + 8, "WAVE", 4);
    memcpy(p + 12, "fmt ", 4);
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, kSfxSampleRate);
    u32(28, kSfxSampleRate * 2);
    u16(32, 2);
    u16(34, 16);
    memcpy(p + 36, "data", 4);
    u32(40, dataBytes);
    for (int i = 0; i < samples.size(); ++i) {
        // Clamped before scaling because a value beyond ±1 would not fit 16 bits. Full scale is
        // symmetric, −32,767 to 32,767.
        const double clamped = std::clamp(double(samples[i]), -1.0, 1.0);
        qToLittleEndian<qint16>(qint16(std::lround(clamped * 32767.0)), p + 44 + 2 * i);
    }
    return out;
}

std::chrono::microseconds sfxDuration(const QVector<float> &samples)
{
    return std::chrono::microseconds(std::llround(double(samples.size()) * 1'000'000.0 / kSfxSampleRate));
}
