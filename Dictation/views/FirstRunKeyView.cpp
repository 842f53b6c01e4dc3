#include "Dictation/views/FirstRunKeyView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "Dictation/views/APIKeyField.h"
#include "Dictation/views/ViewStyle.h"
#include "DictationKit/FirstRunKey.h"
#include "DictationKit/PlatformWords.h"

namespace {

constexpr int windowWidth = 460;
const std::string failureText =
    "Could not save to " + std::string(PlatformWords::here().keyStore) + ".";

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

FirstRunKeyView::FirstRunKeyView(std::shared_ptr<FirstRunKeyModel> model)
    : model_(std::move(model)) {
    setObjectName("firstRunKeyView");
    QVBoxLayout* layout = ViewStyle::column(*this, windowWidth);

    message_ = new QLabel(this);
    message_->setObjectName("message");
    message_->setWordWrap(true);
    layout->addWidget(message_);

    const std::weak_ptr<FirstRunKeyModel> weak = model_;
    field_ = new APIKeyField(model_->provider(), true,
                             {[weak] {
                                  if (auto m = weak.lock()) {
                                      m->save();
                                  }
                              },
                              nullptr,
                              [weak](const std::string& typed) {
                                  if (auto m = weak.lock()) {
                                      m->input = typed;
                                  }
                              }},
                             this);
    field_->setObjectName("apiKeyField");
    layout->addWidget(field_);

    openAI_ = new QCheckBox(text(FirstRunKey::openAIToggle), this);
    openAI_->setObjectName("useOpenAI");
    openAI_->setChecked(model_->useOpenAI.get());
    layout->addWidget(openAI_);

    failed_ = new QLabel(text(failureText), this);
    failed_->setObjectName("failed");
    ViewStyle::caption(*failed_);
    ViewStyle::colour(*failed_, ViewStyle::orange);
    failed_->setVisible(model_->failed.get());
    layout->addWidget(failed_);

    auto* buttons = new QHBoxLayout();  // owned by the column
    auto* onDevice = new QPushButton(text(FirstRunKey::onDeviceButton), this);
    onDevice->setObjectName("onDevice");
    onDevice->setEnabled(model_->onDeviceEnabled());
    auto* notNow = new QPushButton(QStringLiteral("Not now"), this);
    notNow->setObjectName("notNow");
    buttons->addWidget(onDevice);
    buttons->addWidget(notNow);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(openAI_, &QCheckBox::toggled, this, [this](bool on) { model_->setUseOpenAI(on); });
    connect(onDevice, &QPushButton::clicked, this, [this] { model_->useOnDevice(); });
    connect(notNow, &QPushButton::clicked, this, [this] { model_->notNow(); });

    switchWatch_ = model_->useOpenAI.subscribe([this](const bool& on) {
        openAI_->setChecked(on);
        showProvider();
    });
    savingWatch_ = model_->saving.subscribe([this](const bool& busy) { field_->setBusy(busy); });
    failedWatch_ = model_->failed.subscribe([this](const bool& f) { failed_->setVisible(f); });
    inputWatch_ =
        model_->input.subscribe([this](const std::string& typed) { field_->setInput(typed); });
    model_->setClose([this] { window()->close(); });
    showProvider();
}

void FirstRunKeyView::showProvider() {
    message_->setText(text(model_->message()));
    field_->setProvider(model_->provider());
}

void FirstRunKeyView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        model_->notNow();
        return;
    }
    QWidget::keyPressEvent(event);
}
