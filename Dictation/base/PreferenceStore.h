#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "DictationKit/Subscription.h"

// The user-defaults store: a JSON object in one file, loaded once when the store is created and
// written again (temporary file + rename) after every change. Values registered with
// `registerDefaults` live only in memory and answer for keys the user never set.
//
// A stored value of another type than the one asked for reads as absent: the registered value
// answers instead, else the store's own answer for an absent key (false, 0, nothing).
// Every member is safe to call from any thread.
class PreferenceStore {
  public:
    using Value = nlohmann::json;

    // Loads `file`. A file that cannot be read or is no JSON object is set aside (renamed with
    // a ".bad" suffix), logged, and the store starts empty.
    explicit PreferenceStore(std::filesystem::path file);
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // $XDG_CONFIG_HOME (or ~/.config) / talvex / preferences.json
    static std::filesystem::path defaultFile();
    // The process-wide store at `defaultFile()`, created on first use.
    static PreferenceStore& standard();

    // Merges `values` into the registration domain (never written to the file).
    void registerDefaults(const std::map<std::string, Value>& values);

    // Typed reads.
    bool boolean(const std::string& key) const;          // false when absent
    std::int64_t integer(const std::string& key) const;  // 0 when absent
    std::optional<std::string> string(const std::string& key) const;
    std::optional<Value> dictionary(const std::string& key) const;  // a JSON object
    // The same reads, telling "absent" apart from false and 0.
    std::optional<bool> optionalBoolean(const std::string& key) const;
    std::optional<std::int64_t> optionalInteger(const std::string& key) const;
    // Whatever the user's domain or else the registration domain holds, of any type.
    std::optional<Value> object(const std::string& key) const;

    // Writes to the user's domain; each is saved to the file before it returns. A failed save
    // keeps the value in memory and logs one line.
    void setBoolean(const std::string& key, bool value);
    void setInteger(const std::string& key, std::int64_t value);
    void setString(const std::string& key, const std::string& value);
    // `value` must be a JSON object; anything else is ignored.
    void setDictionary(const std::string& key, const Value& value);
    // `value` must be a JSON array; anything else is ignored.
    void setArray(const std::string& key, const Value& value);
    void remove(const std::string& key);

    // Observers are told the key after each write (on the writer's thread, no lock held).
    // The observer stays registered while the returned token lives.
    using Subscription = ::Subscription;
    using Observer = std::function<void(const std::string& key)>;
    [[nodiscard]] Subscription observe(Observer observer);

    const std::filesystem::path& file() const { return file_; }

  private:
    // The value for `key` if `accept` takes it: the user's domain first, then registration.
    template <typename Accept>
    std::optional<Value> lookup(const std::string& key, Accept accept) const;
    void load();
    void setAside(const std::string& reason);
    void write(const std::string& key, std::optional<Value> value);
    void save();
    void notify(const std::string& key);

    std::filesystem::path file_;
    mutable std::mutex mutex_;  // guards user_ and registered_
    Value user_ = Value::object();
    std::map<std::string, Value> registered_;
    std::mutex saveMutex_;  // one save at a time; each saves the newest state
    struct Observers {
        std::mutex mutex;
        std::map<int, Observer> list;
        int next = 0;
    };
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};
