// A native Wayland application that copies or pastes through its toolkit's clipboard (Qt on
// Wayland, QT_QPA_PLATFORM=wayland), as ordinary applications do on a compositor without data
// control: on a key press in its window, which has the keyboard focus then (the compositor takes
// a new selection only with the serial of a recent input event). The test presses the keys.
//
//   wayland_clip_peer copy READY TYPE=FILE...  copies the files' bytes as those types, then
//                                              writes READY and serves them until stopped
//   wayland_clip_peer paste OUT TYPE...        waits until the clipboard offers every TYPE,
//                                              writes each one's bytes to OUT/0, OUT/1, … and
//                                              the offered types to OUT/types, then exits
// Exit code 2 when no key reaches the window or the clipboard never offers the types.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QRasterWindow>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Runs the event loop until `done()` holds or `limitMs` pass.
template <typename Done>
bool processUntil(Done done, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// A window that counts the key presses it gets.
class KeyWindow final : public QRasterWindow {
  public:
    int presses = 0;

  protected:
    void keyPressEvent(QKeyEvent*) override { ++presses; }
};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int copy(const QStringList& args) {
    auto data = std::make_unique<QMimeData>();
    for (const QString& pair : args.mid(1)) {
        const auto eq = pair.lastIndexOf(QChar('='));
        QFile file(pair.mid(eq + 1));
        if (eq <= 0 || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(pair));
            return 1;
        }
        data->setData(pair.left(eq), file.readAll());
    }
    QGuiApplication::clipboard()->setMimeData(data.release());
    if (!processUntil([] { return QGuiApplication::clipboard()->ownsClipboard(); }, 5000)) {
        std::fprintf(stderr, "the clipboard was not taken\n");
        return 2;
    }
    writeFile(args.at(0), "copied\n");
    return QApplication::exec();
}

int paste(const QStringList& args) {
    const QString out = args.at(0);
    const QStringList wanted = args.mid(1);
    const auto offered = [&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr) {
            return false;
        }
        for (const QString& type : wanted) {
            if (!data->hasFormat(type)) {
                return false;
            }
        }
        return true;
    };
    if (!processUntil(offered, 10000)) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        std::fprintf(stderr, "offered: %s\n",
                     data ? qPrintable(data->formats().join(' ')) : "nothing");
        return 2;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    for (int i = 0; i < wanted.size(); ++i) {
        writeFile(out + "/" + QString::number(i), data->data(wanted.at(i)));
    }
    writeFile(out + "/types", data->formats().join('\n').toUtf8() + "\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3 || (args.at(0) != "copy" && args.at(0) != "paste")) {
        std::fprintf(stderr,
                     "usage: wayland_clip_peer copy READY TYPE=FILE... | paste OUT TYPE...\n");
        return 1;
    }
    const QString mode = args.takeFirst();
    KeyWindow window;
    window.setTitle(QStringLiteral("wayland_clip_peer ") + mode);
    window.resize(200, 100);
    window.show();
    if (!processUntil([&] { return window.presses > 0; }, 20000)) {
        std::fprintf(stderr, "no key reached the window\n");
        return 2;
    }
    return mode == "copy" ? copy(args) : paste(args);
}
