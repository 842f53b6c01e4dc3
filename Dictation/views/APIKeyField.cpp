#include "Dictation/views/APIKeyField.h"

#include <utility>

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "DictationKit/FirstRunKey.h"

namespace {

// The narrowest the key field gets.
constexpr int minimumFieldWidth = 280;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// A caption in subheadline size: a little smaller than the body text.
void subheadline(QLabel& label) {
    QFont font = label.font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label.setFont(font);
}

}  // namespace

APIKeyField::APIKeyField(CleanupEngine provider, bool isDefault, Actions actions, QWidget* parent)
    : QWidget(parent), provider_(provider), actions_(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    caption_ = new QLabel(this);
    subheadline(*caption_);
    column->addWidget(caption_);

    auto* row = new QHBoxLayout;
    field_ = new QLineEdit(this);
    field_->setEchoMode(QLineEdit::Password);
    field_->setMinimumWidth(minimumFieldWidth);
    field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    row->addWidget(save_, 0, Qt::AlignVCenter);
    if (actions_.remove) {
        remove_ = new QPushButton(QStringLiteral("Remove"), this);
        row->addWidget(remove_, 0, Qt::AlignVCenter);
        connect(remove_, &QPushButton::clicked, this, [this] {
            if (canRemove_ && actions_.remove) {
                actions_.remove();
            }
        });
    }
    column->addLayout(row);

    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateButtons();
        if (actions_.inputChanged) {
            actions_.inputChanged(text.toStdString());
        }
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { saveIfAllowed(); });
    connect(save_, &QPushButton::clicked, this, [this] { saveIfAllowed(); });
    if (isDefault) {
        save_->setDefault(true);
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* shortcut = new QShortcut(QKeySequence(key), this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this] { saveIfAllowed(); });
        }
    }
    setProvider(provider);
    updateButtons();
}

void APIKeyField::setProvider(CleanupEngine provider) {
    provider_ = provider;
    caption_->setText(qt(FirstRunKey::fieldLabel(provider)));
    field_->setPlaceholderText(qt(FirstRunKey::placeholder(provider)));
    field_->setAccessibleName(qt(FirstRunKey::fieldLabel(provider)));
}

void APIKeyField::setInput(const std::string& text) {
    if (field_->text().toStdString() != text) {
        field_->setText(qt(text));
    }
    updateButtons();
}

std::string APIKeyField::input() const {
    return field_->text().toStdString();
}

void APIKeyField::setBusy(bool busy) {
    busy_ = busy;
    updateButtons();
}

void APIKeyField::setCanRemove(bool canRemove) {
    canRemove_ = canRemove;
    updateButtons();
}

void APIKeyField::saveIfAllowed() {
    if (busy_ || !FirstRunKey::canSave(input()) || !actions_.save) {
        return;
    }
    actions_.save();
}

void APIKeyField::updateButtons() {
    save_->setEnabled(!busy_ && FirstRunKey::canSave(input()));
    if (remove_ != nullptr) {
        remove_->setEnabled(canRemove_);
    }
}
