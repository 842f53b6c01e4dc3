#include "Dictation/app/MenuBarImages.h"

#include <optional>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>

// The images are compiled into this static library; its resources are registered on first use.
static void registerImages() {
    Q_INIT_RESOURCE(talvex);
}

namespace {

// The desktop's symbol for a state: a theme icon, else one of the style's own.
QIcon symbol(MenuBarIcon icon) {
    switch (icon) {
        case MenuBarIcon::warning:
            return QIcon::fromTheme(
                QStringLiteral("dialog-warning"),
                QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
        case MenuBarIcon::recording:
            return QIcon::fromTheme(QStringLiteral("media-record"),
                                    QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
        case MenuBarIcon::busy:
            return QIcon::fromTheme(QStringLiteral("audio-volume-high"),
                                    QApplication::style()->standardIcon(QStyle::SP_MediaVolume));
        case MenuBarIcon::idle:
            break;
    }
    return QIcon::fromTheme(QStringLiteral("audio-input-microphone"),
                            QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
}

// The glyph of a template image in the given colour, at `points` × `points` device-independent
// pixels.
std::optional<QPixmap> templatePixmap(const QString& file, int points, const QColor& colour) {
    QImage image;
    if (!image.load(file, "PNG")) {
        return std::nullopt;
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(static_cast<qreal>(image.width()) / points);
    return pixmap;
}

std::optional<QIcon> ownImage(MenuBarIcon icon, const QString& folder) {
    static const bool registered = (registerImages(), true);
    (void)registered;
    const std::string name = menuBarImageName(icon);
    if (name.empty()) {
        return std::nullopt;
    }
    const QString base = folder + QLatin1Char('/') + QString::fromStdString(name);
    const QColor colour = QApplication::palette().color(QPalette::WindowText);
    const auto normal = templatePixmap(base + QStringLiteral(".png"), 18, colour);
    const auto doubled = templatePixmap(base + QStringLiteral("@2x.png"), 18, colour);
    if (!normal || !doubled) {
        return std::nullopt;
    }
    QIcon image;
    image.addPixmap(*normal);
    image.addPixmap(*doubled);
    image.setIsMask(true);
    return image;
}

}  // namespace

QIcon menuBarImage(MenuBarIcon icon, const QString& folder) {
    if (auto image = ownImage(icon, folder)) {
        return *image;
    }
    return symbol(icon);
}

bool hasOwnMenuBarImage(MenuBarIcon icon, const QString& folder) {
    return ownImage(icon, folder).has_value();
}
