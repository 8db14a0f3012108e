#include "viewer/ToolbarPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace tarvelin {

namespace {

const QColor kInk(40, 80, 150);
const QColor kFill(90, 150, 220);

QPixmap Blank() {
    QPixmap pixmap(kToolbarPictureSize, kToolbarPictureSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void Prepare(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(kFill);
}

// An arrow pointing left; mirrored for forward.
QPixmap Arrow(bool pointsRight) {
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    Prepare(painter);
    if (pointsRight) {
        painter.translate(kToolbarPictureSize, 0);
        painter.scale(-1, 1);
    }
    const QPolygonF arrow{{3, 12}, {12, 3.5}, {12, 8}, {21, 8}, {21, 16}, {12, 16}, {12, 20.5}};
    painter.drawPolygon(arrow);
    return pixmap;
}

QPixmap Stop() {
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(150, 20, 20), 1.5));
    painter.setBrush(QColor(215, 45, 45));
    const QPolygonF octagon{{8, 2.5}, {16, 2.5}, {21.5, 8}, {21.5, 16}, {16, 21.5}, {8, 21.5}, {2.5, 16}, {2.5, 8}};
    painter.drawPolygon(octagon);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
    painter.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
    return pixmap;
}

QPixmap Refresh() {
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 130, 60), 3, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 130, 60));
    const QPolygonF head{{13, 1.5}, {20.5, 5}, {13.5, 10.5}};
    painter.drawPolygon(head);
    return pixmap;
}

QPixmap Home() {
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    Prepare(painter);
    painter.setBrush(QColor(200, 70, 50));
    const QPolygonF roof{{2, 12}, {12, 3}, {22, 12}};
    painter.drawPolygon(roof);
    painter.setBrush(QColor(240, 225, 190));
    painter.drawRect(QRectF(5, 12, 14, 9.5));
    painter.setBrush(kFill);
    painter.drawRect(QRectF(10, 15, 4, 6.5));
    return pixmap;
}

QPixmap Search() {
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kInk, 2.5));
    painter.setBrush(QColor(210, 230, 250));
    painter.drawEllipse(QRectF(3, 3, 12, 12));
    painter.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
    return pixmap;
}

} // namespace

QList<QPixmap> MakeToolbarPictures() {
    return {Arrow(false), Arrow(true), Stop(), Refresh(), Home(), Search()};
}

} // namespace tarvelin
