#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "DictationKit/AppPasteKeys.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

// The paste keys per application: a picker for each application ("Automatic (Ctrl+V)",
// "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert"), labelled with its id and the keys posted into it
// last, and a caption while there is no application yet. Choosing an entry reports it at once.
// Main thread only.
class AppKeysList final : public QWidget {
  public:
    using Changed = std::function<void(const std::string& appId, PasteKeys keys)>;

    explicit AppKeysList(Changed changed, QWidget* parent = nullptr);

    // Shows `rows`. The pickers are made again only when the applications or their labels
    // change; a changed choice is selected in place, so an open picker stays open.
    void setRows(const std::vector<AppPasteKeys::Row>& rows);

    // The picker of `appId` (named "appKeys-<id>"), nullptr when it is not shown.
    QComboBox* picker(const std::string& appId) const;

    // "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert".
    static std::string keysLabel(PasteMethod method);
    // The application's label: "Emacs (last: Shift+Insert)", or only the id when nothing was
    // pasted into it recently.
    static std::string rowLabel(const AppPasteKeys::Row& row);
    // The picker's first entry: "Automatic (Shift+Insert)", with the keys the table gives.
    static std::string automaticLabel(PasteMethod automatic);

  private:
    void rebuild(const std::vector<AppPasteKeys::Row>& rows);
    void select(const AppPasteKeys::Row& row);

    Changed changed_;
    QVBoxLayout* column_ = nullptr;
    QLabel* empty_ = nullptr;
    // The current pickers' box, replaced whole when the applications change.
    QWidget* rowsBox_ = nullptr;
    // The box replaced last, out of the window; it goes with the next replacement.
    std::unique_ptr<QWidget> retired_;
    // What the pickers were made for: each application's id and labels.
    std::vector<std::string> shape_;
};
