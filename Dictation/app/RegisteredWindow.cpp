#include "Dictation/app/RegisteredWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

RegisteredWindow::RegisteredWindow(std::unique_ptr<QWidget> content) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);  // owned by this window
    layout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        layout->addWidget(content.release());  // the layout's widget becomes our child
    }
}

void RegisteredWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && closed_) {
        closed_();
    }
}
