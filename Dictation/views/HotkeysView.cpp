#include "Dictation/views/HotkeysView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include "Dictation/views/ViewStyle.h"
#include "DictationKit/FirstRunKey.h"

namespace {

constexpr int windowWidth = 460;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// Selects the entry holding `code`, without telling the model.
void select(QComboBox& picker, std::int64_t code) {
    const QSignalBlocker quiet(picker);
    picker.setCurrentIndex(picker.findData(QVariant::fromValue<qint64>(code)));
}

}  // namespace

HotkeysView::HotkeysView(std::shared_ptr<SettingsModel> model) : model_(std::move(model)) {
    setObjectName("hotkeysView");
    QVBoxLayout* layout = ViewStyle::column(*this, windowWidth);

    auto* intro = new QLabel(text(FirstRunKey::hotkeysIntro), this);
    intro->setObjectName("intro");
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout();  // owned by the column
    hotkey_ = new QComboBox(this);
    hotkey_->setObjectName("hotkey");
    writeHotkey_ = new QComboBox(this);
    writeHotkey_->setObjectName("writeHotkey");
    writeHotkey_->addItem(QStringLiteral("None"), QVariant::fromValue<qint64>(0));
    for (const FirstRunKey::KeyChoice& choice : FirstRunKey::keyChoices) {
        hotkey_->addItem(text(choice.label), QVariant::fromValue<qint64>(choice.code));
        writeHotkey_->addItem(text(choice.label), QVariant::fromValue<qint64>(choice.code));
    }
    writeEnabled_ = new QCheckBox(QStringLiteral("Write mode"), this);
    writeEnabled_->setObjectName("writeEnabled");
    form->addRow(QStringLiteral("Hold-to-talk key"), hotkey_);
    form->addRow(writeEnabled_);
    form->addRow(QStringLiteral("Write key"), writeHotkey_);
    layout->addLayout(form);

    message_ = new QLabel(this);
    message_->setObjectName("hotkeyMessage");
    message_->setWordWrap(true);
    ViewStyle::caption(*message_);
    ViewStyle::colour(*message_, ViewStyle::orange);
    layout->addWidget(message_);

    auto* buttons = new QHBoxLayout();  // owned by the column
    auto* proceed = new QPushButton(QStringLiteral("Continue"), this);
    proceed->setObjectName("continue");
    proceed->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(proceed);
    layout->addLayout(buttons);

    connect(hotkey_, &QComboBox::currentIndexChanged, this,
            [this](int index) { model_->setHotkey(hotkey_->itemData(index).toLongLong()); });
    connect(writeHotkey_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_->setWriteHotkey(writeHotkey_->itemData(index).toLongLong());
    });
    connect(writeEnabled_, &QCheckBox::toggled, this,
            [this](bool on) { model_->setWriteEnabled(on); });
    connect(proceed, &QPushButton::clicked, this, [this] { window()->close(); });

    hotkeyWatch_ = model_->hotkey.subscribe([this](const std::int64_t& c) { showHotkey(c); });
    writeHotkeyWatch_ =
        model_->writeHotkey.subscribe([this](const std::int64_t& c) { showWriteHotkey(c); });
    writeEnabledWatch_ =
        model_->writeEnabled.subscribe([this](const bool& on) { showWriteEnabled(on); });
    messageWatch_ =
        model_->hotkeyMessage.subscribe([this](const std::string& m) { showMessage(m); });
    showHotkey(model_->hotkey.get());
    showWriteHotkey(model_->writeHotkey.get());
    showWriteEnabled(model_->writeEnabled.get());
    showMessage(model_->hotkeyMessage.get());
}

void HotkeysView::showHotkey(std::int64_t code) {
    select(*hotkey_, code);
    // The hold-to-talk key cannot also be the Write key.
    auto* entries = dynamic_cast<QStandardItemModel*>(writeHotkey_->model());
    for (int i = 1; i < writeHotkey_->count(); ++i) {
        entries->item(i)->setEnabled(writeHotkey_->itemData(i).toLongLong() != code);
    }
}

void HotkeysView::showWriteHotkey(std::int64_t code) {
    select(*writeHotkey_, code);
}

void HotkeysView::showWriteEnabled(bool enabled) {
    const QSignalBlocker quiet(writeEnabled_);
    writeEnabled_->setChecked(enabled);
    writeHotkey_->setEnabled(enabled);
}

void HotkeysView::showMessage(const std::string& message) {
    message_->setText(text(message));
    message_->setVisible(!message.empty());
}

void HotkeysView::keyPressEvent(QKeyEvent* event) {
    const bool plain =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                  event->key() == Qt::Key_Escape)) {
        window()->close();
        return;
    }
    QWidget::keyPressEvent(event);
}
