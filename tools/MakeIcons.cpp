// Writes the desktop icons, drawn by the program's artwork, into the folder given:
// vqv-make-icons FOLDER  (vantrelqv.png and vantrelqv-cleanup.png, 256 pixels square)
#include "console/Artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Drawing needs no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder))
        return 1;
    constexpr int size = 256;
    const QPixmap icon = vqv::art::appIcon(size);
    if (!icon.save(folder + QLatin1String("/vantrelqv.png"), "PNG"))
        return 1;

    // The clean-up: the same picture with a red badge, since it deletes the users' files.
    QPixmap cleanup = icon;
    {
        QPainter p(&cleanup);
        const int badge = size * 2 / 5;
        p.drawPixmap(size - badge, size - badge,
            vqv::art::badgePicture(
                QLatin1Char('!'), vqv::art::palette().danger, QSize(badge, badge)));
    }
    return cleanup.save(folder + QLatin1String("/vantrelqv-cleanup.png"), "PNG") ? 0 : 1;
}
