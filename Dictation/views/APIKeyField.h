#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "DictationKit/CleanupEngine.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The API key row of the settings and first-run windows: a caption naming the provider's key
// above a masked field, a "Save" button and, when a remove action is given, a "Remove" button.
// Return in the field saves; with `isDefault` the Save button answers Return anywhere in the
// window. Saving needs a key that is not only white space and a row that is not busy.
// Main thread only.
class APIKeyField final : public QWidget {
  public:
    struct Actions {
        std::function<void()> save;
        // None: the row has no "Remove" button.
        std::function<void()> remove;
        // Each edit of the field (the two-way binding of the typed key).
        std::function<void(const std::string&)> inputChanged;
    };

    APIKeyField(CleanupEngine provider, bool isDefault, Actions actions, QWidget* parent = nullptr);

    // The provider names the caption and the placeholder.
    void setProvider(CleanupEngine provider);
    // Shows `text` in the field (the binding's other direction); no inputChanged is sent.
    void setInput(const std::string& text);
    std::string input() const;
    void setBusy(bool busy);
    void setCanRemove(bool canRemove);

    CleanupEngine provider() const { return provider_; }
    QLabel* caption() const { return caption_; }
    QLineEdit* field() const { return field_; }
    QPushButton* saveButton() const { return save_; }
    // None when the row has no remove action.
    QPushButton* removeButton() const { return remove_; }

  private:
    void saveIfAllowed();
    void updateButtons();

    CleanupEngine provider_;
    Actions actions_;
    bool busy_ = false;
    bool canRemove_ = false;
    QLabel* caption_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* remove_ = nullptr;
};
