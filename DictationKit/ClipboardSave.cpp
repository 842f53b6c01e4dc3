#include "DictationKit/ClipboardSave.h"

namespace ClipboardSave {

Plan plan(std::int64_t count, bool ours, const std::optional<Started>& started) {
    if (ours) {
        return Plan::ours();
    }
    if (!started.has_value() || started->count != count) {
        return Plan::read();
    }
    if (started->finished) {
        return Plan::use();
    }
    return Plan::wait(saveBudgetMs);
}

Restore restore(const std::optional<std::size_t>& savedItems, bool rdp, bool restoreRDP) {
    if (rdp && !restoreRDP) {
        return Restore::off;
    }
    if (!savedItems.has_value()) {
        return Restore::unsaved;
    }
    if (*savedItems > 0) {
        return Restore::on;
    }
    return rdp ? Restore::skipped : Restore::cleared;
}

}  // namespace ClipboardSave

std::string rawValue(ClipboardSave::Source source) {
    using ClipboardSave::Source;
    switch (source) {
        case Source::early:
            return "early";
        case Source::paste:
            return "paste";
        case Source::ours:
            return "ours";
        case Source::cache:
            return "cache";
        case Source::none:
            return "none";
    }
    return "none";
}

std::string rawValue(ClipboardSave::Restore restore) {
    using ClipboardSave::Restore;
    switch (restore) {
        case Restore::on:
            return "on";
        case Restore::off:
            return "off";
        case Restore::skipped:
            return "skipped";
        case Restore::cleared:
            return "cleared";
        case Restore::unsaved:
            return "unsaved";
    }
    return "unsaved";
}

namespace {
template <class E>
std::optional<E> caseNamed(std::string_view text) {
    for (E value : allCases<E>) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}
}  // namespace

template <>
std::optional<ClipboardSave::Source> fromRaw<ClipboardSave::Source>(std::string_view text) {
    return caseNamed<ClipboardSave::Source>(text);
}

template <>
std::optional<ClipboardSave::Restore> fromRaw<ClipboardSave::Restore>(std::string_view text) {
    return caseNamed<ClipboardSave::Restore>(text);
}
