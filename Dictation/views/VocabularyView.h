#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QWidget>

#include "Dictation/settings/VocabularyModel.h"
#include "DictationKit/Observable.h"
#include "DictationKit/Subscription.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// The "Vocabulary" section of the settings: the list of terms with a field to add one and a
// button to remove the selected one, the line on terms the speech model's prompt left out, and
// the replacements as a two-column list ("Heard", "Written") with their own fields and buttons.
// A refused addition shows why below the lists.
class VocabularyView final : public QWidget {
  public:
    VocabularyView(std::shared_ptr<VocabularyModel> model, Observable<std::int64_t>& leftOut,
                   QWidget* parent = nullptr);

    QListWidget* terms() const { return terms_; }
    QLineEdit* termInput() const { return termInput_; }
    QPushButton* addTermButton() const { return addTerm_; }
    QPushButton* removeTermButton() const { return removeTerm_; }
    QLabel* leftOutLabel() const { return leftOut_; }
    QTableWidget* replacements() const { return replacements_; }
    QLineEdit* heardInput() const { return heardInput_; }
    QLineEdit* writtenInput() const { return writtenInput_; }
    QPushButton* addReplacementButton() const { return addReplacement_; }
    QPushButton* removeReplacementButton() const { return removeReplacement_; }
    QLabel* messageLabel() const { return message_; }

  private:
    QWidget* termsBlock();
    QWidget* replacementsBlock();
    void addTerm();
    void addReplacement();
    void showTerms();
    void showReplacements();
    void showLeftOut(std::int64_t count);
    void showMessage(const std::string& text);

    std::shared_ptr<VocabularyModel> model_;
    QListWidget* terms_ = nullptr;
    QLineEdit* termInput_ = nullptr;
    QPushButton* addTerm_ = nullptr;
    QPushButton* removeTerm_ = nullptr;
    QLabel* leftOut_ = nullptr;
    QTableWidget* replacements_ = nullptr;
    QLineEdit* heardInput_ = nullptr;
    QLineEdit* writtenInput_ = nullptr;
    QPushButton* addReplacement_ = nullptr;
    QPushButton* removeReplacement_ = nullptr;
    QLabel* message_ = nullptr;
    std::vector<Subscription> watches_;
};
