#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The plain-text type. Writing it also answers its aliases (text/plain;charset=utf-8, STRING,
// TEXT on X11); reading lists whatever the owner offers.
inline constexpr const char* PasteboardTypeString = "UTF8_STRING";
// The request for the list of offered types.
inline constexpr const char* PasteboardTypeList = "TARGETS";

// Produces promised data each time a reader asks for it.
class PasteboardDataProvider {
  public:
    virtual ~PasteboardDataProvider() = default;
    // Called on the pasteboard's own thread for every request of `type`; absent refuses it.
    // Both calls must be quick and must not call the pasteboard (its thread is waiting).
    virtual std::optional<std::string> provideDataForType(const std::string& type) = 0;
    // Called once, on the pasteboard's thread, when the pasteboard no longer needs the provider
    // (another owner took over, the contents were replaced or cleared, or the pasteboard went).
    virtual void pasteboardFinishedWithDataProvider() = 0;
    // Called on the pasteboard's thread, while the provider's data is offered, for a request the
    // pasteboard answers without it: the list of types (PasteboardTypeList) or a type that is
    // not offered. Quick, like the calls above; nothing by default.
    virtual void pasteboardNoticedRequest(const std::string& /*type*/) {}
};

// One item to write: its types in order, each with data given now or promised.
class PasteboardItem {
  public:
    struct Entry {
        std::string type;
        std::string data;                                  // when not promised
        std::shared_ptr<PasteboardDataProvider> provider;  // set for a promised type
    };

    void setString(std::string text, std::string type) {
        set({std::move(type), std::move(text), nullptr});
    }
    void setData(std::string data, std::string type) {
        set({std::move(type), std::move(data), nullptr});
    }
    void setDataProvider(const std::shared_ptr<PasteboardDataProvider>& provider,
                         const std::vector<std::string>& types) {
        for (const auto& type : types) {
            set({type, {}, provider});
        }
    }
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    // A type set again replaces its earlier entry in place.
    void set(Entry entry) {
        for (auto& e : entries_) {
            if (e.type == entry.type) {
                e = std::move(entry);
                return;
            }
        }
        entries_.push_back(std::move(entry));
    }

    std::vector<Entry> entries_;
};

// An item as read from the pasteboard: its types, and its data per type on request.
class PasteboardReadItem {
  public:
    virtual ~PasteboardReadItem() = default;
    virtual const std::vector<std::string>& types() const = 0;
    // May block while the owner produces the data. Absent when it is unavailable: refused, not
    // answered in time, too large, or the pasteboard changed since the item was listed.
    virtual std::optional<std::string> dataForType(const std::string& type) = 0;
};

// The general pasteboard. Every operation may be called from any thread.
class Pasteboard {
  public:
    virtual ~Pasteboard() = default;

    // Changes with every write by any process; compare for equality only. Read right after our
    // own write or clear, it identifies that change.
    virtual std::int64_t changeCount() = 0;

    // The current items, in order. May block (another application may be slow to answer), so
    // call it off the main thread. Absent when the owner did not answer; empty when the
    // pasteboard is empty.
    virtual std::optional<std::vector<std::shared_ptr<PasteboardReadItem>>> pasteboardItems() = 0;

    // Replaces the contents with `items` in one change; false when the pasteboard could not be
    // taken (the change count is then unchanged).
    virtual bool writeObjects(const std::vector<PasteboardItem>& items) = 0;

    // Empties the pasteboard in one change; false when that failed.
    virtual bool clearContents() = 0;
};
