// Key-up to keys: the time from the controller's call of paste() on the main thread to the last
// event of the paste chord, for a local paste with the default timing and a clipboard already
// read during the recording. It holds the fixed waits of the path (the 50 ms paste delay and
// the two 15 ms pauses of the chord, 80 ms) plus the Paster's own work and the hops between the
// main thread and the paste queue. Real threads and the machine's clock; the pasteboard, poster
// and workspace are the in-memory doubles, so the figure is the Paster's share alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/paste/SystemPaster.h"
#include "tests/support/FakePasteDevices.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/TempDir.h"

namespace {

// A main queue on a thread of its own, with timers on the machine's clock.
class ThreadMainQueue final : public MainQueue {
  public:
    ThreadMainQueue() : thread_([this] { run(); }) {}
    ~ThreadMainQueue() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        thread_.join();
    }
    void async(Task task) override { after(0, std::move(task)); }
    std::shared_ptr<WorkItem> after(std::int64_t ms, Task task) override {
        auto item = std::make_shared<WorkItem>();
        {
            std::lock_guard lock(mutex_);
            timers_.emplace(std::make_pair(clock_.nowMs() + std::max<std::int64_t>(ms, 0), seq_++),
                            std::make_pair(item, std::move(task)));
        }
        ready_.notify_all();
        return item;
    }
    bool isMain() const override { return std::this_thread::get_id() == thread_.get_id(); }
    Clock& clock() override { return clock_; }
    const std::string& label() const override { return label_; }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (timers_.empty()) {
                ready_.wait(lock);
                continue;
            }
            const auto due = timers_.begin()->first.first;
            if (due > clock_.nowMs()) {
                ready_.wait_for(lock, std::chrono::milliseconds(due - clock_.nowMs()));
                continue;
            }
            auto node = timers_.extract(timers_.begin());
            lock.unlock();
            if (!node.mapped().first->isCancelled()) {
                node.mapped().second();
            }
            lock.lock();
        }
    }

    std::string label_ = "main";
    SystemClock clock_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::multimap<std::pair<std::int64_t, std::uint64_t>,
                  std::pair<std::shared_ptr<WorkItem>, Task>>
        timers_;
    std::uint64_t seq_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// Notes when the last event of each chord was posted, on the steady clock.
class TimingKeyPoster final : public KeyPoster {
  public:
    bool post(const KeyStep& step) override {
        if (!step.down && step.flags == 0) {  // the modifier's key-up ends the chord
            std::lock_guard lock(mutex_);
            last_ = std::chrono::steady_clock::now();
        }
        return true;
    }
    std::chrono::steady_clock::time_point last() {
        std::lock_guard lock(mutex_);
        return last_;
    }

  private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point last_;
};

void BM_LocalPasteKeyUpToKeys(benchmark::State& state) {
    TempDir dir;
    PreferenceStore prefs(dir.path() / "preferences.json");
    registerDefaultPreferences(prefs);
    ThreadMainQueue main;
    auto pasteboard = std::make_shared<FakePasteboard>();
    auto keys = std::make_shared<TimingKeyPoster>();
    auto workspace = std::make_shared<TimedDesktop>(main.clock());
    workspace->launch({42, "org.example.Editor"});
    workspace->bringToFront(42);
    auto paster = std::make_shared<SystemPaster>(PasterServices{
        main, prefs, pasteboard, keys, std::make_shared<HeldModifiers>(main.clock()), workspace,
        workspace, std::make_shared<ThreadPool>("user-initiated", 2), nullptr, nullptr});
    paster->setHotkeyCodeSource([] { return 61; });
    const FocusTarget target{42, "org.example.Editor"};

    for (auto _ : state) {
        pasteboard->setContents({{{"UTF8_STRING", "the user's clipboard"}}});
        // The early read, done while the user speaks.
        main.async([&] { paster->prepare(); });
        while (true) {
            std::promise<bool> finished;
            main.async([&] {
                const auto& r = paster->pendingRead();
                finished.set_value(r && r->finished);
            });
            if (finished.get_future().get()) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::promise<void> done;
        const auto keyUp = std::chrono::steady_clock::now();
        main.async([&] {
            paster->paste("dictated text", target, 0, [&](PasteOutcome) { done.set_value(); });
        });
        done.get_future().wait();
        state.SetIterationTime(std::chrono::duration<double>(keys->last() - keyUp).count());
        // Let the restore (300 ms after the keys) finish before the next round.
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
    }
    state.counters["fixed_waits_ms"] = 80;
}
BENCHMARK(BM_LocalPasteKeyUpToKeys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
