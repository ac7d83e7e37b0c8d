#include "platform/HotkeyLayer.h"
#include "platform/TrayLayer.h"
#include "services/Clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace vqv;

class TestDesktopLayers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hotkeysAnswerFromTheirQueue()
    {
        HotkeyLayer hotkeys(true);
        QSignalSpy pressed(&hotkeys, &HotkeyLayer::hotkeyPressed);
        hotkeys.queueResult(false);
        QVERIFY(!hotkeys.registerHotkey(0, 'l'));
        QVERIFY(hotkeys.registerHotkey(1, 'M'));
        QVERIFY(!hotkeys.isRegistered(0));
        QVERIFY(hotkeys.isRegistered(1));
        QCOMPARE(hotkeys.record().size(), 2);
        QCOMPARE(hotkeys.record()[0].keys, QString("Ctrl+L"));
        QCOMPARE(hotkeys.record()[0].outcome, HotkeyLayer::Outcome::Failed);
        QCOMPARE(hotkeys.record()[1].outcome, HotkeyLayer::Outcome::Recorded);

        // A press arrives later, as a posted message, and only for a registered key.
        hotkeys.deliver(0);
        hotkeys.deliver(1);
        QCOMPARE(pressed.count(), 0);
        QTRY_COMPARE(pressed.count(), 1);
        QCOMPARE(pressed[0][0].toInt(), 1);

        // Unregistered before the posted press runs: it is dropped.
        hotkeys.deliver(1);
        hotkeys.shutdown();
        QTest::qWait(20);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(hotkeys.record().last().kind, HotkeyLayer::Kind::Unregister);
        QCOMPARE(hotkeys.record().last().identifier, 1);
    }

    void trayAnswersFromItsQueue()
    {
        Clock clock;
        TrayLayer tray(true, clock);
        QSignalSpy messages(&tray, &TrayLayer::message);
        NotifyIconRecord record;
        record.tip = "tip";
        tray.queueResult(false);
        QVERIFY(!tray.isAvailable());
        QVERIFY(!tray.add(record));
        QVERIFY(!tray.isShowing());
        tray.deliverMessage(TrayMessage::LeftDoubleClick); // no icon: no message
        QCOMPARE(messages.count(), 0);
        QVERIFY(tray.add(record));
        QVERIFY(tray.isShowing());
        tray.deliverMessage(TrayMessage::LeftDoubleClick);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toInt(), TrayMessage::LeftDoubleClick);
        QVERIFY(tray.remove(record));
        QVERIFY(!tray.remove(record));
        const auto &asked = tray.record();
        QCOMPARE(asked.size(), 4);
        QCOMPARE(asked[0].result, false);
        QCOMPARE(asked[1].result, true);
        QCOMPARE(asked[2].kind, TrayLayer::Kind::Delete);
        QCOMPARE(asked[2].result, true);
        QCOMPARE(asked[3].result, false);
        QCOMPARE(asked[1].record.tip, QString("tip"));
    }
};

QTEST_MAIN(TestDesktopLayers)
#include "tst_DesktopLayers.moc"
