// Run with the right to listen below 1024 (a file capability) by an ordinary user: reports what
// the confinement of the program sees and does, one "name: value" line each.
//   vqv-confine-probe ADDRESS LOW-PORT OTHER-LOW-PORT
#include "services/Confinement.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <cstdio>

int main(int argc, char *argv[])
{
    namespace C = vqv::Confinement;
    const bool secure = C::secureExecution();
    if (secure)
        C::confineEnvironment();
    std::printf("secure: %d\n", secure ? 1 : 0);
    std::printf("plugin-path: %s\n", qEnvironmentVariableIsSet("QT_PLUGIN_PATH") ? "set" : "gone");
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    if (argc != 4)
        return 2;
    const QHostAddress address(QString::fromLatin1(argv[1]));
    std::printf(
        "permitted-before: %llx\n", static_cast<unsigned long long>(C::permittedCapabilities()));
    QTcpServer first;
    std::printf("listen: %d\n", first.listen(address, quint16(atoi(argv[2]))) ? 1 : 0);
    std::printf("dropped: %d\n", C::dropCapabilities() ? 1 : 0);
    std::printf(
        "permitted-after: %llx\n", static_cast<unsigned long long>(C::permittedCapabilities()));
    QTcpServer second;
    std::printf("second-listen: %d\n", second.listen(address, quint16(atoi(argv[3]))) ? 1 : 0);
    std::printf("first-still-listening: %d\n", first.isListening() ? 1 : 0);
    return 0;
}
