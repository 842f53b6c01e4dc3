#include "Dictation/views/QtReportSheet.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include "Dictation/base/BuildInfo.h"

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

QtReportSheet::QtReportSheet(ThisApplication& application) : application_(application) {}

void QtReportSheet::run(const Sheet& sheet,
                        const std::function<void(bool continued, bool checked)>& answered) {
    application_.activateIgnoringOtherApps();
    QMessageBox box;
    box.setObjectName(QStringLiteral("reportSheet"));
    box.setWindowTitle(qt(BuildInfo::displayName));
    box.setIcon(QMessageBox::Information);
    box.setText(qt(sheet.message));
    box.setInformativeText(qt(sheet.informativeText));
    auto* include = new QCheckBox(qt(sheet.checkboxTitle), &box);
    include->setChecked(false);
    include->setEnabled(sheet.checkboxEnabled);
    box.setCheckBox(include);
    // One role for both, so that the desktop's layout keeps the given order.
    QPushButton* continueButton = box.addButton(qt(sheet.continueTitle), QMessageBox::ActionRole);
    QPushButton* cancelButton = box.addButton(qt(sheet.cancelTitle), QMessageBox::ActionRole);
    box.setDefaultButton(continueButton);
    box.setEscapeButton(cancelButton);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    answered(box.clickedButton() == continueButton, include->isChecked());
}
