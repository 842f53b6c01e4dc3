#include "Dictation/preview/BubbleRender.h"

#include <memory>

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace BubbleRender {

void paint(QWidget& view, QImage& target) {
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(view.graphicsEffect());
    if (shadow == nullptr || !shadow->isEnabled()) {
        view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        return;
    }
    QImage plain(target.size(), QImage::Format_ARGB32_Premultiplied);
    plain.setDevicePixelRatio(target.devicePixelRatio());
    plain.fill(Qt::transparent);
    shadow->setEnabled(false);
    view.render(&plain, QPoint(), QRegion(), QWidget::DrawChildren);
    shadow->setEnabled(true);

    // In the view's units: on a HiDPI output the target has more pixels than units.
    const QRectF area(QPointF(0, 0), target.deviceIndependentSize());
    QGraphicsScene scene(area);
    QGraphicsPixmapItem* item = scene.addPixmap(QPixmap::fromImage(plain));
    auto cast = std::make_unique<QGraphicsDropShadowEffect>();
    cast->setColor(shadow->color());
    cast->setBlurRadius(shadow->blurRadius());
    cast->setOffset(shadow->offset());
    // The item takes ownership of the effect.
    item->setGraphicsEffect(cast.release());
    QPainter painter(&target);
    scene.render(&painter, area, scene.sceneRect());
}

}  // namespace BubbleRender
