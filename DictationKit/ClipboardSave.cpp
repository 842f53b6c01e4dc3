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

namespace {

std::string_view withoutTrailingBlanks(std::string_view value) {
    while (!value.empty() && (value.back() == '\0' || value.back() == ' ' || value.back() == '\n' ||
                              value.back() == '\r' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    return value;
}

bool itemMarkedSecret(const Item& item) {
    return std::any_of(item.begin(), item.end(), [](const auto& pair) {
        return pair.first == secretHintType &&
               withoutTrailingBlanks(pair.second) == secretHintValue;
    });
}

}  // namespace

bool markedSecret(const Items& items) {
    return std::any_of(items.begin(), items.end(), itemMarkedSecret);
}

Restore restore(const std::optional<std::size_t>& savedItems, bool secret, bool rdp,
                bool restoreRDP) {
    if (rdp && !restoreRDP) {
        return Restore::off;
    }
    if (!savedItems.has_value()) {
        return Restore::unsaved;
    }
    if (secret) {
        return Restore::secret;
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
        case Restore::secret:
            return "secret";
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
