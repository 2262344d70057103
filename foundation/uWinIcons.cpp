/*
 * Builds program icons on a QIcon engine that reads the file only when the icon is first drawn or
 * measured. It also reads PNG pictures with the PNG reader alone. Every drawing and size query
 * goes through icon(), which creates the real QIcon from the path once and keeps it. clone copies
 * only the path, so a copy reads the file again on its own first use.
 */
#include "uWinIcons.h"

#include "AppUtils.h"

#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <optional>

namespace {

class TLazyIconEngine final : public QIconEngine {
public:
    explicit TLazyIconEngine(QString file) : fFile(std::move(file)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The scale is passed on so a high-density screen gets a pixmap made for its pixel ratio.
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Asked when the icon is set on an action; a file check keeps that from reading it.
    bool isNull() override { return fIcon ? fIcon->isNull() : !QFile::exists(fFile); }
    QString key() const override { return QStringLiteral("TLazyIconEngine"); }
    QIconEngine *clone() const override { return new TLazyIconEngine(fFile); }

private:
    const QIcon &icon()
    {
        if (!fIcon)
            fIcon = QIcon(fFile);
        return *fIcon;
    }
    QString fFile;
    std::optional<QIcon> fIcon;
};

} // namespace

QIcon ProgramIcon(const QString &name)
{
    // A name with any dot is taken as complete. For example, "play" becomes icons/play.svg, while
    // "about.png" stays as is.
    const QString file = name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".svg");
    return QIcon(new TLazyIconEngine(ProgramFolder() + QStringLiteral("icons/") + file));
}

QPixmap ProgramPng(const QString &file)
{
    QImageReader reader(file, "png");
    // Without format detection, a file that is not PNG or cannot be read gives a null image and so
    // a null pixmap.
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
