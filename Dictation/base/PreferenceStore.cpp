#include "Dictation/base/PreferenceStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

#include "Dictation/base/AtomicFile.h"
#include "Dictation/base/Log.h"
#include "Dictation/base/XdgDirs.h"

namespace {

bool isInteger(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        return v.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
    return v.is_number_integer();
}

}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file)) {
    load();
}

std::filesystem::path PreferenceStore::defaultFile() {
    return xdgBaseDir("XDG_CONFIG_HOME", ".config") / "talvex" / "preferences.json";
}

PreferenceStore& PreferenceStore::standard() {
    static PreferenceStore store(defaultFile());
    return store;
}

void PreferenceStore::load() {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) {
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        setAside("cannot be read");
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    Value parsed = Value::parse(text.str(), nullptr, false);
    if (parsed.is_discarded()) {
        setAside("is not valid JSON");
    } else if (!parsed.is_object()) {
        setAside("does not hold a JSON object");
    } else {
        user_ = std::move(parsed);
    }
}

void PreferenceStore::setAside(const std::string& reason) {
    // Never overwrite an earlier bad file: the first free name of .bad, .bad-1, .bad-2, …
    std::error_code ec;
    std::filesystem::path aside = file_.string() + ".bad";
    for (int n = 1; std::filesystem::exists(aside, ec) && n < 1000; ++n) {
        aside = file_.string() + ".bad-" + std::to_string(n);
    }
    std::filesystem::rename(file_, aside, ec);
    if (ec) {
        log("preferences file " + reason + ", starting from defaults; could not set it aside (" +
            ec.message() + ")");
    } else {
        log("preferences file " + reason + ", starting from defaults; kept it as " +
            aside.filename().string());
    }
}

void PreferenceStore::registerDefaults(const std::map<std::string, Value>& values) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : values) {
        registered_[key] = value;
    }
}

template <typename Accept>
std::optional<PreferenceStore::Value> PreferenceStore::lookup(const std::string& key,
                                                              Accept accept) const {
    std::lock_guard lock(mutex_);
    if (const auto it = user_.find(key); it != user_.end() && accept(*it)) {
        return *it;
    }
    if (const auto it = registered_.find(key); it != registered_.end() && accept(it->second)) {
        return it->second;
    }
    return std::nullopt;
}

bool PreferenceStore::boolean(const std::string& key) const {
    return optionalBoolean(key).value_or(false);
}

std::int64_t PreferenceStore::integer(const std::string& key) const {
    return optionalInteger(key).value_or(0);
}

std::optional<bool> PreferenceStore::optionalBoolean(const std::string& key) const {
    const auto v = lookup(key, [](const Value& x) { return x.is_boolean(); });
    return v ? std::optional<bool>(v->get<bool>()) : std::nullopt;
}

std::optional<std::int64_t> PreferenceStore::optionalInteger(const std::string& key) const {
    const auto v = lookup(key, isInteger);
    return v ? std::optional<std::int64_t>(v->get<std::int64_t>()) : std::nullopt;
}

std::optional<std::string> PreferenceStore::string(const std::string& key) const {
    const auto v = lookup(key, [](const Value& x) { return x.is_string(); });
    return v ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
}

std::optional<PreferenceStore::Value> PreferenceStore::dictionary(const std::string& key) const {
    return lookup(key, [](const Value& x) { return x.is_object(); });
}

std::optional<PreferenceStore::Value> PreferenceStore::object(const std::string& key) const {
    return lookup(key, [](const Value&) { return true; });
}

void PreferenceStore::setBoolean(const std::string& key, bool value) {
    write(key, Value(value));
}

void PreferenceStore::setInteger(const std::string& key, std::int64_t value) {
    write(key, Value(value));
}

void PreferenceStore::setString(const std::string& key, const std::string& value) {
    write(key, Value(value));
}

void PreferenceStore::setDictionary(const std::string& key, const Value& value) {
    if (value.is_object()) {
        write(key, value);
    }
}

void PreferenceStore::setArray(const std::string& key, const Value& value) {
    if (value.is_array()) {
        write(key, value);
    }
}

void PreferenceStore::remove(const std::string& key) {
    write(key, std::nullopt);
}

void PreferenceStore::write(const std::string& key, std::optional<Value> value) {
    {
        std::lock_guard lock(mutex_);
        if (value) {
            user_[key] = std::move(*value);
        } else {
            user_.erase(key);
        }
    }
    save();
    notify(key);
}

void PreferenceStore::save() {
    // Whoever holds saveMutex_ takes the newest state, so the last save to finish always
    // carries every change made before it started.
    std::lock_guard saving(saveMutex_);
    std::string bytes;
    {
        std::lock_guard lock(mutex_);
        // Text that is not UTF-8 is saved with replacement characters rather than lost.
        bytes = user_.dump(2, ' ', false, Value::error_handler_t::replace) + "\n";
    }
    if (const std::string error = replaceAtomically(file_, bytes, 0644); !error.empty()) {
        log("preferences not saved, keeping them in memory (" + error + ")");
    }
}

void PreferenceStore::notify(const std::string& key) {
    std::vector<Observer> observers;
    {
        std::lock_guard lock(observers_->mutex);
        for (const auto& [id, observer] : observers_->list) {
            observers.push_back(observer);
        }
    }
    for (const auto& observer : observers) {
        observer(key);
    }
}

PreferenceStore::Subscription PreferenceStore::observe(Observer observer) {
    std::lock_guard lock(observers_->mutex);
    const int id = observers_->next++;
    observers_->list.emplace(id, std::move(observer));
    std::weak_ptr<Observers> weak = observers_;
    return Subscription([weak, id] {
        if (auto observers = weak.lock()) {
            std::lock_guard inner(observers->mutex);
            observers->list.erase(id);
        }
    });
}
