// Writes the program's wave files into the folder given: vqv-make-sounds FOLDER
#include "alerts/SoundFamily.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Exit code 2 marks a wrong argument count, 1 a folder or file that could not be made or
    // written, and 0 success.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder))
        return 1;
    // Each name both names the file and picks the sound synthesized for it; the first failed open
    // or write ends the run, keeping the files already written.
    for (const char *name : vqv::soundFileNames()) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(vqv::synthesizeSound(name)) < 0)
            return 1;
    }
    return 0;
}
