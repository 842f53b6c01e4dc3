#pragma once

#include <functional>
#include <string>

// Whether the on-device language model can clean transcripts on this machine. On Linux there is
// no such model, so the application always resolves to `unsupported`.
struct OnDeviceAvailability {
    enum class Kind {
        available,
        appleIntelligenceOff,
        deviceNotEligible,
        modelNotReady,
        languageUnsupported,
        unsupported,
        other,  // `detail` says why
    };

    Kind kind = Kind::unsupported;
    std::string detail;  // only for other

    static const OnDeviceAvailability available;
    static const OnDeviceAvailability appleIntelligenceOff;
    static const OnDeviceAvailability deviceNotEligible;
    static const OnDeviceAvailability modelNotReady;
    static const OnDeviceAvailability languageUnsupported;
    static const OnDeviceAvailability unsupported;
    static OnDeviceAvailability other(std::string detail) {
        return {Kind::other, std::move(detail)};
    }

    // "On-device cleanup ready", "On-device cleanup needs macOS 26", …
    std::string text() const;

    // `unsupported` when the operating system is not supported (nothing else is asked);
    // otherwise the model's own availability when it is not available (`model` is called at
    // most once); otherwise `available` when `localeSupported` says so (asked only then), else
    // `languageUnsupported`.
    static OnDeviceAvailability resolve(bool osSupported,
                                        const std::function<OnDeviceAvailability()>& model,
                                        const std::function<bool()>& localeSupported);

    friend bool operator==(const OnDeviceAvailability& a, const OnDeviceAvailability& b) {
        return a.kind == b.kind && (a.kind != Kind::other || a.detail == b.detail);
    }
};

inline const OnDeviceAvailability OnDeviceAvailability::available{Kind::available, {}};
inline const OnDeviceAvailability OnDeviceAvailability::appleIntelligenceOff{
    Kind::appleIntelligenceOff, {}};
inline const OnDeviceAvailability OnDeviceAvailability::deviceNotEligible{Kind::deviceNotEligible,
                                                                          {}};
inline const OnDeviceAvailability OnDeviceAvailability::modelNotReady{Kind::modelNotReady, {}};
inline const OnDeviceAvailability OnDeviceAvailability::languageUnsupported{
    Kind::languageUnsupported, {}};
inline const OnDeviceAvailability OnDeviceAvailability::unsupported{Kind::unsupported, {}};
