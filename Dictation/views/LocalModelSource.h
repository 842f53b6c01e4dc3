#pragma once

#include <string>
#include <vector>

#include "Dictation/llm/CleanupModelCatalog.h"
#include "Dictation/llm/LocalCleanupModel.h"

// The local cleanup model as the settings window sees it: the catalogue, the chosen model, its
// state, and the two things the user can do with it. Read and called on the main thread; the
// state may change on other threads between two reads.
class LocalModelSource {
  public:
    virtual ~LocalModelSource() = default;

    virtual const std::vector<CleanupModel>& catalogue() const = 0;
    virtual CleanupModel chosen() const = 0;
    virtual LocalCleanupModel::State state() const = 0;
    virtual double downloadFraction() const = 0;
    virtual std::string failure() const = 0;

    // Makes `entry` the chosen model and loads it when its file is there.
    virtual void choose(const CleanupModel& entry) = 0;
    // Downloads the chosen model, then loads it.
    virtual void download() = 0;
};
