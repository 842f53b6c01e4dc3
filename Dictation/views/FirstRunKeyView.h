#pragma once

#include <memory>

#include <QWidget>

#include "Dictation/settings/FirstRunKeyModel.h"

class APIKeyField;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QPushButton;

// The content of the first-run key window "Turn on cleanup": the message, the key field, the
// "Use OpenAI instead" switch, the failure line and the two buttons. It lives with its own
// model; the model's close closes the window. Escape is "Not now". Main thread only.
class FirstRunKeyView final : public QWidget {
  public:
    explicit FirstRunKeyView(std::shared_ptr<FirstRunKeyModel> model);

    FirstRunKeyModel& model() { return *model_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showProvider();

    std::shared_ptr<FirstRunKeyModel> model_;
    QLabel* message_ = nullptr;
    APIKeyField* field_ = nullptr;
    QCheckBox* openAI_ = nullptr;
    QLabel* failed_ = nullptr;
    Observable<bool>::Subscription switchWatch_;
    Observable<bool>::Subscription savingWatch_;
    Observable<bool>::Subscription failedWatch_;
    Observable<std::string>::Subscription inputWatch_;
};
