// A native Wayland window with one focused text field, for tests on compositors where foot
// cannot run (foot 1.13 divides by the output's physical size, which KWin's virtual output gives
// as -1 mm). Usage: wayland_text_window APP_ID FOLDER. The app id is the window's Wayland
// app_id; FOLDER receives "text" (the field's content, replaced on each change) and "focused"
// (made once the field has the keyboard focus).
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QString>

namespace {

void save(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}

class Field final : public QPlainTextEdit {
  public:
    explicit Field(QString folder) : folder_(std::move(folder)) {
        connect(this, &QPlainTextEdit::textChanged,
                [this] { save(folder_ + "/text", toPlainText().toUtf8()); });
    }

  protected:
    void focusInEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusInEvent(event);
        save(folder_ + "/focused", "1");
    }

  private:
    QString folder_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    QApplication app(argc, argv);
    // A steady cursor: screenshots of the screen around the window change only when it does.
    QApplication::setCursorFlashTime(0);
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
    Field field(QString::fromLocal8Bit(argv[2]));
    field.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    field.resize(400, 200);
    field.show();
    field.activateWindow();
    field.setFocus();
    return QApplication::exec();
}
