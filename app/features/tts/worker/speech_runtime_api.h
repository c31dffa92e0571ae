#pragma once

// The part of the offline speech runtime's C interface the synthesis worker calls. The runtime ships no header,
// so the structures are declared here field for field as its version 1.13.4 lays them out; the worker refuses
// any other version. The worker opens the library with dlopen, so nothing links against it.

#include <cstddef>
#include <cstdint>

extern "C" {

struct SpeechRuntimeVitsConfig {
    const char *model;
    const char *lexicon;
    const char *tokens;
    const char *data_dir;
    float noise_scale;
    float noise_scale_w;
    float length_scale;
    const char *dict_dir;
};

struct SpeechRuntimeMatchaConfig {
    const char *acoustic_model;
    const char *vocoder;
    const char *lexicon;
    const char *tokens;
    const char *data_dir;
    float noise_scale;
    float length_scale;
    const char *dict_dir;
};

struct SpeechRuntimeKokoroConfig {
    const char *model;
    const char *voices;
    const char *tokens;
    const char *data_dir;
    float length_scale;
    const char *dict_dir;
    const char *lexicon;
    const char *lang;
};

// Model kinds the application never configures; present for the layout only.
struct SpeechRuntimeKittenConfig {
    const char *model;
    const char *voices;
    const char *tokens;
    const char *data_dir;
    float length_scale;
};

struct SpeechRuntimeZipvoiceConfig {
    const char *tokens;
    const char *encoder;
    const char *decoder;
    const char *vocoder;
    const char *data_dir;
    const char *lexicon;
    float feat_scale;
    float t_shift;
    float target_rms;
    float guidance_scale;
};

struct SpeechRuntimePocketConfig {
    const char *lm_flow;
    const char *lm_main;
    const char *encoder;
    const char *decoder;
    const char *text_conditioner;
    const char *vocab_json;
    const char *token_scores_json;
    int32_t voice_embedding_cache_capacity;
};

struct SpeechRuntimeSupertonicConfig {
    const char *duration_predictor;
    const char *text_encoder;
    const char *vector_estimator;
    const char *vocoder;
    const char *tts_json;
    const char *unicode_indexer;
    const char *voice_style;
};

struct SpeechRuntimeModelConfig {
    SpeechRuntimeVitsConfig vits;
    int32_t num_threads;
    int32_t debug;
    const char *provider;
    SpeechRuntimeMatchaConfig matcha;
    SpeechRuntimeKokoroConfig kokoro;
    SpeechRuntimeKittenConfig kitten;
    SpeechRuntimeZipvoiceConfig zipvoice;
    SpeechRuntimePocketConfig pocket;
    SpeechRuntimeSupertonicConfig supertonic;
};

struct SpeechRuntimeTtsConfig {
    SpeechRuntimeModelConfig model;
    const char *rule_fsts;
    int32_t max_num_sentences;
    const char *rule_fars;
    float silence_scale;
};

struct SpeechRuntimeGenerationConfig {
    float silence_scale;
    float speed;
    int32_t sid;
    const float *reference_audio;
    int32_t reference_audio_len;
    int32_t reference_sample_rate;
    const char *reference_text;
    int32_t num_steps;
    const char *extra; // JSON object text, or null
};

struct SpeechRuntimeAudio {
    const float *samples;
    int32_t n;
    int32_t sample_rate;
};

struct SpeechRuntimeTts; // opaque

using SpeechRuntimeVersionFn = const char *(*)();
using SpeechRuntimeCreateFn = const SpeechRuntimeTts *(*)(const SpeechRuntimeTtsConfig *);
using SpeechRuntimeDestroyFn = void (*)(const SpeechRuntimeTts *);
using SpeechRuntimeGenerateFn = const SpeechRuntimeAudio *(*)(const SpeechRuntimeTts *, const char *text,
                                                              const SpeechRuntimeGenerationConfig *,
                                                              void *progress, void *arg);
using SpeechRuntimeDestroyAudioFn = void (*)(const SpeechRuntimeAudio *);

} // extern "C"

// The layout the runtime reads (checked against the library by the worker test, which speaks through it).
static_assert(sizeof(SpeechRuntimeVitsConfig) == 56);
static_assert(sizeof(SpeechRuntimeModelConfig) == 416);
static_assert(offsetof(SpeechRuntimeModelConfig, supertonic) == 360);
static_assert(sizeof(SpeechRuntimeTtsConfig) == 448);
static_assert(offsetof(SpeechRuntimeTtsConfig, silence_scale) == 440);
static_assert(offsetof(SpeechRuntimeGenerationConfig, num_steps) == 40);
static_assert(sizeof(SpeechRuntimeGenerationConfig) == 56);

inline constexpr const char *kSpeechRuntimeVersion = "1.13.4";
inline constexpr const char *kSpeechRuntimeLibrary = "libsherpa-onnx-c-api.so";
