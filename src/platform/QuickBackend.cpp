// Platform's choice of Qt Quick renderer, kept with the movies: a program that shows no movie
// links no Qt Quick.
#include "platform/Platform.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace vqv {

bool Platform::configureQuickBackend()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return qgetenv("QT_QUICK_BACKEND") == "software";
    const QString platform = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? QGuiApplication::platformName()
        : qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    const bool noDisplay
        = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    if (noDisplay)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return noDisplay;
}

} // namespace vqv
