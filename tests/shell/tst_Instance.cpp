#include "support/TestSupport.h"

#include <QTest>

class TestInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placeholder() { QVERIFY(true); }
};

QTEST_MAIN(TestInstance)
#include "tst_Instance.moc"
