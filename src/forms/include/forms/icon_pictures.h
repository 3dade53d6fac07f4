#pragma once

#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QStringList>

// An icon made of a few pictures, one per size, that hands out its pictures as they are or
// scaled on the spot. Qt's own icons keep every picture they hand out in the shared pixmap
// cache, whose keeping wakes the program half a minute later to sweep it; window icons and
// the tray ask for their pictures at every window's creation and every paint of the tray.
class IconPictures : public QIconEngine {
public:
    explicit IconPictures(const QStringList& files);

    static QIcon icon(const QStringList& files);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    const QPixmap* closest(const QSize& size) const;

    QList<QPixmap> m_pictures;
};
