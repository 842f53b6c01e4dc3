#include "Dictation/views/AppKeysList.h"

#include <utility>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Dictation/views/ViewStyle.h"

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The entry a choice shows as: a stored "cmd" posts Ctrl+V, as the Ctrl+V entry does.
PasteKeys shown(PasteKeys keys) {
    return keys == PasteKeys::cmd ? PasteKeys::ctrl : keys;
}

}  // namespace

AppKeysList::AppKeysList(Changed changed, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    empty_ = new QLabel(QStringLiteral("The applications Talvex pastes into show here."), this);
    empty_->setObjectName(QStringLiteral("appKeysEmpty"));
    empty_->setWordWrap(true);
    ViewStyle::caption(*empty_);
    ViewStyle::secondary(*empty_);
    column_->addWidget(empty_);
}

std::string AppKeysList::keysLabel(PasteMethod method) {
    switch (method) {
        case PasteMethod::cmdV:
        case PasteMethod::ctrlV:
            return "Ctrl+V";
        case PasteMethod::ctrlShiftV:
            return "Ctrl+Shift+V";
        case PasteMethod::shiftInsert:
            return "Shift+Insert";
    }
    return "Ctrl+V";
}

std::string AppKeysList::rowLabel(const AppPasteKeys::Row& row) {
    return row.lastKeys ? row.appId + " (last: " + keysLabel(*row.lastKeys) + ")" : row.appId;
}

std::string AppKeysList::automaticLabel(PasteMethod automatic) {
    return "Automatic (" + keysLabel(automatic) + ")";
}

QComboBox* AppKeysList::picker(const std::string& appId) const {
    return rowsBox_ == nullptr ? nullptr : rowsBox_->findChild<QComboBox*>(qt("appKeys-" + appId));
}

void AppKeysList::setRows(const std::vector<AppPasteKeys::Row>& rows) {
    std::vector<std::string> shape;
    shape.reserve(rows.size());
    for (const AppPasteKeys::Row& row : rows) {
        shape.push_back(row.appId + "\n" + rowLabel(row) + "\n" + automaticLabel(row.automatic));
    }
    if (shape != shape_ || rowsBox_ == nullptr) {
        shape_ = std::move(shape);
        rebuild(rows);
    }
    for (const AppPasteKeys::Row& row : rows) {
        select(row);
    }
    empty_->setVisible(rows.empty());
}

void AppKeysList::rebuild(const std::vector<AppPasteKeys::Row>& rows) {
    // The old pickers leave the window now and are kept until the next change: one of them may
    // be the sender of the change being handled.
    if (rowsBox_ != nullptr) {
        rowsBox_->hide();
        rowsBox_->setParent(nullptr);
        retired_.reset(rowsBox_);
    }
    rowsBox_ = new QWidget(this);
    auto* form = new QFormLayout(rowsBox_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const AppPasteKeys::Row& row : rows) {
        auto* box = new QComboBox(rowsBox_);
        box->setObjectName(qt("appKeys-" + row.appId));
        box->addItem(qt(automaticLabel(row.automatic)), qt(rawValue(PasteKeys::auto_)));
        for (const PasteKeys keys :
             {PasteKeys::ctrl, PasteKeys::ctrlShift, PasteKeys::shiftInsert}) {
            box->addItem(qt(keysLabel(methodOf(keys).value())), qt(rawValue(keys)));
        }
        connect(box, &QComboBox::activated, this, [this, box, id = row.appId](int index) {
            const auto raw = box->itemData(index).toString().toStdString();
            changed_(id, fromRaw<PasteKeys>(raw).value_or(PasteKeys::auto_));
        });
        form->addRow(qt(rowLabel(row)), box);
    }
    column_->addWidget(rowsBox_);
}

void AppKeysList::select(const AppPasteKeys::Row& row) {
    if (QComboBox* box = picker(row.appId)) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(box->findData(qt(rawValue(shown(row.choice)))));
    }
}
