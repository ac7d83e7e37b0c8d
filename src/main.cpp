#include "platform/Platform.h"
#include "shell/Instance.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    vqv::Platform::configureQuickBackend();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    vqv::Instance instance(args);
    QObject::connect(&instance, &vqv::Instance::finished, &app, &QCoreApplication::exit);
    instance.start();
    return app.exec();
}
