#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "Dictation/views/LocalModelSource.h"
#include "DictationKit/Dispatch.h"
#include "DictationKit/Subscription.h"

class QComboBox;
class QLabel;
class QPushButton;
class Ticker;

// The on-device engine's model in the settings: a picker of the catalogue's models, the chosen
// model's name and size with its state, and a "Download" button while its file is missing. The
// state is read again every tick of a timer on the main queue (it changes on the model's worker
// and on the download's thread). Main thread only.
class LocalModelRow final : public QWidget {
  public:
    LocalModelRow(std::shared_ptr<LocalModelSource> source, MainQueue& main,
                  QWidget* parent = nullptr);
    ~LocalModelRow() override;

    // "Qwen2.5 0.5B Instruct (398 MB)": the catalogue name without its description.
    static std::string modelLabel(const CleanupModel& model);
    // "Not downloaded", "Downloading 42%", "Loading…", "Ready" or "Failed: <reason>".
    static std::string stateText(LocalCleanupModel::State state, double fraction,
                                 const std::string& failure);

    void refresh();

  private:
    std::shared_ptr<LocalModelSource> source_;
    QComboBox* picker_ = nullptr;
    QLabel* state_ = nullptr;
    QPushButton* download_ = nullptr;
    std::shared_ptr<Ticker> ticker_;
    Subscription tickWatch_;
};
