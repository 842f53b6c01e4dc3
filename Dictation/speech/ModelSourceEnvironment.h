#pragma once

#include <functional>
#include <optional>
#include <string>

// The environment variables that replace where models come from, shared by the speech and the
// cleanup models' stores.
namespace ModelSourceEnvironment {

// The base URL in the variable `name`, ending in '/'. Only an http or https URL is taken; any
// other value is logged ("<what> base URL … rejected: …") and left out.
std::optional<std::string> baseURL(const char* name, const std::string& what);

// The catalogue file named by the variable `name`, handed to `use` as text; `use` answers the
// reason it rejects it, if any. A file that cannot be read or is rejected is logged ("<what>
// catalog … rejected: …; using the built-in catalog").
void catalogue(const char* name, const std::string& what,
               const std::function<std::optional<std::string>(const std::string&)>& use);

}  // namespace ModelSourceEnvironment
