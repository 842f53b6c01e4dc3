#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "Dictation/settings/VocabularyModel.h"
#include "DictationKit/Subscription.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The "Add to Vocabulary" window's content: one line for the term, "Add" and "Cancel". A term
// that is taken empties the line and closes the window; a refused one says why below the line.
class AddTermView final : public QWidget {
  public:
    AddTermView(std::shared_ptr<VocabularyModel> model, std::function<void()> close,
                QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* messageLabel() const { return message_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void add();
    void dismiss();

    std::shared_ptr<VocabularyModel> model_;
    std::function<void()> close_;
    QLineEdit* input_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* message_ = nullptr;
    Subscription messageWatch_;
};
