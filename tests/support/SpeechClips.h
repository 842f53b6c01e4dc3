#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Process.h"

// 16 kHz mono clips for the transcriber, made at test time.
namespace SpeechClips {

inline constexpr int sampleRate = 16000;

// Signed 16-bit little-endian samples as floats in -1…1.
inline std::vector<float> readRaw16(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<float> samples;
    std::int16_t s = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) {
        samples.push_back(static_cast<float>(s) / 32768.0f);
    }
    return samples;
}

// Converts any audio file sox reads to 16 kHz mono samples.
inline std::vector<float> fromFile(const std::filesystem::path& file,
                                   const std::filesystem::path& dir) {
    const auto raw = dir / (file.stem().string() + ".raw");
    const int rc = Process::run({"sox", file.string(), "-r", "16000", "-c", "1", "-b", "16", "-e",
                                 "signed-integer", "-t", "raw", raw.string()});
    if (rc != 0) {
        throw std::runtime_error("sox could not convert " + file.string());
    }
    return readRaw16(raw);
}

// `words` spoken by espeak-ng.
inline std::vector<float> spoken(const std::string& words, const std::filesystem::path& dir) {
    const auto wav = dir / "spoken.wav";
    if (Process::run({"espeak-ng", "-w", wav.string(), words}) != 0) {
        throw std::runtime_error("espeak-ng failed");
    }
    return fromFile(wav, dir);
}

// White noise from sox at a fixed seed.
inline std::vector<float> noise(double seconds, const std::filesystem::path& dir) {
    const auto wav = dir / "noise.wav";
    const int rc =
        Process::run({"sox", "-R", "-n", "-r", "16000", "-c", "1", "-b", "16", wav.string(),
                      "synth", std::to_string(seconds), "whitenoise", "vol", "0.3"});
    if (rc != 0) {
        throw std::runtime_error("sox could not make noise");
    }
    return fromFile(wav, dir);
}

inline std::vector<float> silence(double seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * sampleRate), 0.0f);
}

// `clip` followed by silence up to `seconds`.
inline std::vector<float> padded(std::vector<float> clip, double seconds) {
    clip.resize(std::max(clip.size(), static_cast<std::size_t>(seconds * sampleRate)), 0.0f);
    return clip;
}

}  // namespace SpeechClips
