#pragma once

#include <optional>
#include <string_view>
#include <vector>

// Enumerations with stored texts: each enumeration E gives `rawValue(E)` beside it and
// specialises these two templates, so every one reads the same way:
//   fromRaw<PasteKeys>("auto")  ->  std::optional<PasteKeys>
//   allCases<CleanupEngine>     ->  every case in declaration order
template <class E>
std::optional<E> fromRaw(std::string_view text);

template <class E>
inline const std::vector<E> allCases{};
