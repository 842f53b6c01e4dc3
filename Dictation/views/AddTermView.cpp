#include "Dictation/views/AddTermView.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Dictation/views/ViewStyle.h"

AddTermView::AddTermView(std::shared_ptr<VocabularyModel> model, std::function<void()> close,
                         QWidget* parent)
    : QWidget(parent), model_(std::move(model)), close_(std::move(close)) {
    QVBoxLayout* column = ViewStyle::column(*this, 360, 8);
    auto* prompt =
        new QLabel(QStringLiteral("A name or word the speech model should expect:"), this);
    prompt->setWordWrap(true);
    column->addWidget(prompt);
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("termInput"));
    column->addWidget(input_);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("termMessage"));
    message_->setWordWrap(true);
    ViewStyle::caption(*message_);
    ViewStyle::colour(*message_, ViewStyle::orange);
    message_->hide();
    column->addWidget(message_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    add_ = new QPushButton(QStringLiteral("Add"), this);
    add_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(add_);
    column->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, [this] { add(); });
    connect(input_, &QLineEdit::returnPressed, this, [this] { add(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { dismiss(); });
    messageWatch_ = model_->message.subscribe([this](const std::string& text) {
        message_->setText(QString::fromStdString(text));
        message_->setVisible(!text.empty());
    });
}

void AddTermView::showEvent(QShowEvent* event) {
    input_->setFocus();
    QWidget::showEvent(event);
}

void AddTermView::add() {
    if (model_->addTerm(input_->text().toStdString())) {
        dismiss();
    }
}

void AddTermView::dismiss() {
    input_->clear();
    model_->message = "";
    close_();
}
