#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

// The recorder's own error; its description is what the controller logs.
class AudioError : public std::exception {
  public:
    explicit AudioError(std::optional<std::string> description)
        : errorDescription(std::move(description)) {}

    const char* what() const noexcept override {
        return errorDescription ? errorDescription->c_str() : "";
    }

    std::optional<std::string> errorDescription;
};
