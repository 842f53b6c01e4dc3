#include "Dictation/views/LocalModelRow.h"

#include <cmath>
#include <cstdio>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Dictation/settings/Ticker.h"

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// "398 MB" below a gigabyte, "1.1 GB" from there (decimal units, as the catalogue writes them).
std::string sizeText(std::int64_t bytes) {
    char text[32];
    if (bytes >= 1'000'000'000) {
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    } else {
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

}  // namespace

LocalModelRow::LocalModelRow(std::shared_ptr<LocalModelSource> source, MainQueue& main,
                             QWidget* parent)
    : QWidget(parent), source_(std::move(source)), ticker_(Ticker::make(main)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("localModel"));
    for (const CleanupModel& entry : source_->catalogue()) {
        picker_->addItem(qt(modelLabel(entry)), qt(entry.file.id));
    }
    column->addWidget(picker_);
    auto* line = new QHBoxLayout;
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("localModelState"));
    download_ = new QPushButton(QStringLiteral("Download"), this);
    download_->setObjectName(QStringLiteral("localModelDownload"));
    line->addWidget(state_, 1);
    line->addWidget(download_);
    column->addLayout(line);

    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const auto& models = source_->catalogue();
        if (index >= 0 && static_cast<std::size_t>(index) < models.size()) {
            source_->choose(models[static_cast<std::size_t>(index)]);
        }
        refresh();
    });
    connect(download_, &QPushButton::clicked, this, [this] {
        source_->download();
        refresh();
    });
    tickWatch_ = ticker_->tick.subscribe([this](std::int64_t) { refresh(); });
    refresh();
}

LocalModelRow::~LocalModelRow() = default;

std::string LocalModelRow::modelLabel(const CleanupModel& model) {
    const std::string& name = model.file.name;
    const auto open = name.find(" (");
    return name.substr(0, open) + " (" + sizeText(model.file.size) + ")";
}

std::string LocalModelRow::stateText(LocalCleanupModel::State state, double fraction,
                                     const std::string& failure) {
    using State = LocalCleanupModel::State;
    switch (state) {
        case State::notDownloaded:
            return "Not downloaded";
        case State::downloading:
            return "Downloading " + std::to_string(static_cast<int>(std::floor(fraction * 100))) +
                   "%";
        case State::loading:
            return "Loading\u2026";
        case State::ready:
            return "Ready";
        case State::failed:
            return "Failed: " + failure;
    }
    return "";
}

void LocalModelRow::refresh() {
    const CleanupModel chosen = source_->chosen();
    {
        const QSignalBlocker blocker(picker_);
        picker_->setCurrentIndex(picker_->findData(qt(chosen.file.id)));
    }
    const LocalCleanupModel::State state = source_->state();
    state_->setText(qt(modelLabel(chosen) + ": " +
                       stateText(state, source_->downloadFraction(), source_->failure())));
    download_->setVisible(state == LocalCleanupModel::State::notDownloaded);
}
