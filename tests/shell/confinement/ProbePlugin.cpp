// A plugin Qt loads by name when asked to from outside the program: it leaves a file at the path
// given after its name, so a test can tell that code from elsewhere ran.
#include <QFile>
#include <QGenericPlugin>

class ProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ProbePlugin.json")
public:
    QObject *create(const QString &key, const QString &path) override
    {
        QFile marker(path);
        if (marker.open(QIODevice::WriteOnly))
            marker.write(key.toUtf8());
        return nullptr;
    }
};

#include "ProbePlugin.moc"
