/*
 * Tests the chat transcript through a Fixture that builds an instance in a temporary folder, gives
 * it a user name and help and sounds folders, and places a Transcript in a panel. Each test drives
 * the transcript's public calls and then inspects its QTextDocument. Every entry is expected to
 * appear as an empty block, a header block and a body block, so for the first entry the header is
 * block 1 and the body is block 2. A mirror document must follow each change of the main document,
 * and each appended entry emits mirrorChanged once. Popup actions are found by object name. Some
 * act on the text directly, some only emit request signals, and the help action is checked through
 * the recording sound and shell layers of the instance's platform.
 */
#include "alerts/Sounds.h"
#include "chat/Transcript.h"
#include "chat/TranscriptText.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "platform/SoundLayer.h"
#include "services/Clock.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

using vqv::test::Patience;

using vqv::Transcript;

namespace {

// A console stand-in: an instance whose user is "Ann" and a panel holding the transcript.
struct Fixture {
    // Declared first so it is destroyed last: members go in reverse order, so the transcript and
    // the instance are gone before the folder they point into is removed.
    QTemporaryDir dir;
    std::unique_ptr<vqv::Instance> instance;
    // Declared before the transcript, so the transcript, which takes the panel as its parent, is
    // destroyed while the panel still exists.
    QWidget panel;
    std::unique_ptr<Transcript> transcript;

    Fixture()
    {
        instance = vqv::test::makeInstance(QStringLiteral("127.0.0.1"), dir, {}, 1.0);
        // The profile name decides which speaker counts as the user's own. Headers for this
        // speaker take the own form, or the "Private to" form when the entry is private.
        instance->state().profile.fullName = QStringLiteral("Ann");
        // Both folders lie inside the temporary folder. helpOpensChatPage creates chat.html below
        // helpFolder and compares the played sound with a path derived from these settings.
        instance->state().paths.helpFolder = dir.path() + QStringLiteral("/bin/Help");
        instance->state().paths.soundsFolder = dir.path() + QStringLiteral("/sounds");
        transcript = std::make_unique<Transcript>(*instance, &panel);
        transcript->txtChat()->setGeometry(0, 0, 400, 300);
        panel.resize(500, 400);
    }
    QTextDocument *doc() const { return transcript->document(); }
    QAction *action(const char *name) const
    {
        // findChild returns null when no action has that name.
        return transcript->mnuPopup()->findChild<QAction *>(QLatin1String(name));
    }
};

// The character format in the middle of block `index` of a document.
QTextCharFormat formatOfBlock(const QTextDocument *doc, int index)
{
    // A cursor's charFormat is the format of the character before its position, so the cursor
    // moves at least one past the block start. For a block "hello", length is 6 because it counts
    // the separator, so the cursor goes to start+3 and reads the format of the first "l".
    const QTextBlock block = doc->findBlockByNumber(index);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + std::max(1, block.length() / 2));
    return cursor.charFormat();
}

QString firstFamily(const QTextCharFormat &format)
{
    // value(0) yields an empty string when no family is set, so a missing family fails the compare
    // instead of indexing past the end.
    return format.fontFamilies().toStringList().value(0);
}

} // namespace

class TestTranscript : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the speaker, the private flag, the other party, the expected header and
    // whether the system style applies. The own private header names the recipient from "other".
    // Another's private header names the speaker and leaves "other" empty.
    void headerCases_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("system");
        QTest::newRow("own public") << "Ann" << false << ""
                                    << "- Ann     10:11:12" << false;
        QTest::newRow("own private") << "Ann" << true << "Bob"
                                     << "- Ann    [ Private to Bob ]     10:11:12" << false;
        QTest::newRow("another's private") << "Bob" << true << ""
                                           << "- [ Private from Bob ]     10:11:12" << false;
        QTest::newRow("system") << "System" << false << ""
                                << "<< System >>     10:11:12" << true;
        QTest::newRow("another's public") << "Bob" << false << ""
                                          << "- Bob     10:11:12" << false;
    }
    void headerCases()
    {
        QFETCH(QString, speaker);
        QFETCH(bool, isPrivate);
        QFETCH(QString, other);
        QFETCH(QString, header);
        QFETCH(bool, system);
        Fixture f;
        // The time text is placed unchanged at the end of the header, after five spaces.
        f.transcript->AppendTranscriptEntry(speaker, "10:11:12", "hello", isPrivate, other);
        // The expected text begins with a newline because each entry starts with an empty block.
        // That puts the header in block 1 and the body in block 2, which formatOfBlock reads
        // below.
        QCOMPARE(f.transcript->plainText(), "\n" + header + "\nhello\n");

        const QTextCharFormat head = formatOfBlock(f.doc(), 1);
        const QTextCharFormat body = formatOfBlock(f.doc(), 2);
        QCOMPARE(head.fontWeight(), int(QFont::Bold));
        // Headers are bold 8 point, coloured (0,100,21) for system entries and (0,21,100)
        // otherwise. System bodies are italic grey (100,100,100) at 8 point, other bodies black at
        // 10 point.
        QCOMPARE(head.foreground().color(), system ? QColor(0, 100, 21) : QColor(0, 21, 100));
        QCOMPARE(head.fontPointSize(), 8.0);
        QCOMPARE(firstFamily(head), system ? "Arial" : "MS Sans Serif");
        QVERIFY(body.fontWeight() != int(QFont::Bold));
        QCOMPARE(body.fontItalic(), system);
        QCOMPARE(body.foreground().color(), system ? QColor(100, 100, 100) : QColor(Qt::black));
        QCOMPARE(body.fontPointSize(), system ? 8.0 : 10.0);
        QCOMPARE(firstFamily(body), system ? "Arial" : "MS Sans Serif");
    }

    void ownNameCalledSystemIsOwnLine()
    {
        Fixture f;
        // With the user named System, the own-name rule wins over the system style: the header
        // takes the own form "- System", not "<< System >>".
        f.instance->state().profile.fullName = "System";
        f.transcript->AppendTranscriptEntry("System", "01:02:03", "hi");
        QCOMPARE(f.transcript->plainText(), "\n- System     01:02:03\nhi\n");
    }

    // The body rules are: braces become square brackets, backslashes pass through once, every
    // trailing line break is dropped, and each inner CR LF, lone CR or lone LF becomes one line
    // break. A text made only of a line break leaves an empty body line.
    void textRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("braces become brackets") << "a {b} c}"
                                                << "a [b] c]";
        QTest::newRow("backslash shown once") << "C:\\temp\\x"
                                              << "C:\\temp\\x";
        QTest::newRow("trailing CR LF") << "hi\r\n"
                                        << "hi";
        QTest::newRow("trailing CR keeps the last letter") << "hello\r"
                                                           << "hello";
        QTest::newRow("several trailing breaks") << "hi\r\n\r\n\n"
                                                 << "hi";
        QTest::newRow("inner CR LF") << "one\r\ntwo"
                                     << "one\ntwo";
        QTest::newRow("inner CR") << "one\rtwo"
                                  << "one\ntwo";
        QTest::newRow("inner LF") << "one\ntwo"
                                  << "one\ntwo";
        QTest::newRow("only a line break") << "\r\n"
                                           << "";
        // Text that looks like rich-text source is shown literally, with only the brace rule
        // applied.
        QTest::newRow("rich-text source stays text") << "{\\rtf1 \\b x}"
                                                     << "[\\rtf1 \\b x]";
    }
    void textRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        Fixture f;
        f.transcript->AppendTranscriptEntry("Bob", "10:11:12", text);
        QCOMPARE(f.transcript->plainText(), "\n- Bob     10:11:12\n" + shown + "\n");
    }

    void emptyTextAddsNothing()
    {
        Fixture f;
        QSignalSpy changes(f.transcript.get(), &Transcript::mirrorChanged);
        // An empty body adds nothing, not even the header, to either document, and emits no
        // mirrorChanged.
        f.transcript->AppendTranscriptEntry("System", "00:00:00", "");
        QVERIFY(f.doc()->isEmpty());
        QVERIFY(f.transcript->mirrorDocument()->isEmpty());
        QCOMPARE(changes.count(), 0);
    }

    void entriesFollowEachOther()
    {
        Fixture f;
        f.transcript->AppendTranscriptEntry("Ann", "10:00:00", "first");
        f.transcript->AppendTranscriptEntry("Bob", "10:00:01", "second\r\nline");
        // Entries join with no separator beyond each one's own leading empty block. The first body
        // is followed by an empty line, then the second header.
        QCOMPARE(f.transcript->plainText(),
            "\n- Ann     10:00:00\nfirst\n\n- Bob     10:00:01\nsecond\nline\n");
        // The caret follows the newest entry.
        QCOMPARE(f.transcript->txtChat()->textCursor().position(), f.doc()->characterCount() - 1);
    }

    // Peer-supplied names and text go in as plain text. The markup appears verbatim in plainText,
    // and the HTML export of both the main and the mirror document has no image, anchor or bold
    // tags.
    void peerMarkupStaysPlainText()
    {
        Fixture f;
        const QString name = "<b>Eve</b><img src=\"file:///etc/passwd\">";
        const QString text = "<a href=\"https://example.com\">click</a> &amp; <i>x</i>";
        f.transcript->AppendTranscriptEntry(name, "10:11:12", text);
        f.transcript->AppendTranscriptEntry(name, "10:11:13", text, true);
        QCOMPARE(f.transcript->plainText(),
            "\n- " + name + "     10:11:12\n" + text + "\n\n- [ Private from " + name
                + " ]     10:11:13\n" + text + "\n");
        for (const QTextDocument *doc : { f.doc(), f.transcript->mirrorDocument() }) {
            const QString html = doc->toHtml();
            QVERIFY(!html.contains("<img"));
            QVERIFY(!html.contains("<a "));
            QVERIFY(!html.contains("<b>"));
            // The character formats of every fragment are checked directly, as well as the
            // exported HTML.
            for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    QVERIFY(!it.fragment().charFormat().isAnchor());
                    QVERIFY(!it.fragment().charFormat().isImageFormat());
                }
            }
        }
    }

    // A time of 00:00:00 is replaced by the clock's current time, both in AppendTranscriptEntry
    // and in appendSystemLine. In the split text, index 0 is the leading empty line, 1 the first
    // header, 2 its body, 3 the empty line and 4 the second header.
    void timeNowReplacesZeroTime()
    {
        Fixture f;
        // The clock is read before and after both calls, since the stamp can fall anywhere between
        // the two reads.
        const QTime before = f.instance->clock().now().time();
        f.transcript->AppendTranscriptEntry("System", "00:00:00", "stamped");
        f.transcript->appendSystemLine("line");
        const QTime after = f.instance->clock().now().time();
        const QStringList lines = f.transcript->plainText().split('\n');
        for (const QString &header : { lines.value(1), lines.value(4) }) {
            QVERIFY2(header.startsWith("<< System >>     "), qPrintable(header));
            // The last eight characters of a header are the hh:mm:ss stamp.
            const QTime stamp = QTime::fromString(header.right(8), "hh:mm:ss");
            QVERIFY(stamp.isValid());
            // The range check is skipped if midnight passes between the reads. The milliseconds of
            // "before" are dropped because stamps hold whole seconds: a "before" of 10:00:00.700
            // must still accept a stamp of 10:00:00.
            if (before <= after) // not across midnight
                QVERIFY(stamp >= before.addMSecs(-before.msec()) && stamp <= after);
        }
    }

    void mirrorFollowsEveryChange()
    {
        Fixture f;
        QTextDocument *mirror = f.transcript->mirrorDocument();
        QSignalSpy changes(f.transcript.get(), &Transcript::mirrorChanged);
        f.transcript->AppendTranscriptEntry("Ann", "10:00:00", "one", true, "Bob");
        f.transcript->appendSystemLine("two");
        // The mirror is compared as HTML, so formats must match as well as text.
        QCOMPARE(mirror->toHtml(), f.doc()->toHtml());
        // One mirrorChanged per appended entry, so two entries give a count of 2.
        QCOMPARE(changes.count(), 2);

        // The expanded window's own Clear empties only its copy; the next entry brings all back.
        f.transcript->clearMirror();
        QVERIFY(mirror->isEmpty());
        QVERIFY(!f.doc()->isEmpty());
        f.transcript->AppendTranscriptEntry("Bob", "10:00:02", "three");
        // After clearMirror, the next entry refills the mirror with the whole transcript, not only
        // the new entry.
        QCOMPARE(mirror->toPlainText(), f.transcript->plainText());
        QCOMPARE(mirror->toHtml(), f.doc()->toHtml());

        // clearTranscript empties both the main and the mirror document.
        f.transcript->clearTranscript();
        QVERIFY(f.doc()->isEmpty());
        QVERIFY(mirror->isEmpty());
        f.transcript->AppendTranscriptEntry("Bob", "10:00:03", "four");
        QCOMPARE(mirror->toHtml(), f.doc()->toHtml());

        // richTextSource and replaceContent round-trip the content. After replaceContent the
        // mirror follows and the caret is at the start, whereas after an append it sits at the
        // end.
        const QString saved = f.transcript->richTextSource();
        f.transcript->clearTranscript();
        f.transcript->replaceContent(saved);
        QCOMPARE(f.transcript->plainText(), "\n- Bob     10:00:03\nfour\n");
        QCOMPARE(mirror->toPlainText(), f.transcript->plainText());
        QCOMPARE(f.transcript->txtChat()->textCursor().position(), 0);
    }

    void contextMenu()
    {
        Fixture f;
        const QList<QAction *> actions = f.transcript->mnuPopup()->actions();
        QStringList names, captions;
        for (const QAction *action : actions) {
            names << action->objectName();
            captions << action->text();
        }
        // The popup holds these nine actions in this order. Both object names and captions with
        // their & accelerators are checked.
        QCOMPARE(names,
            (QStringList { "mnuExpand", "mnuSelect", "mnuCopy", "mnuSave", "mnuLoad", "mnuPrint",
                "mnuClear", "mnuLock", "mnuHelp" }));
        QCOMPARE(captions,
            (QStringList { "&Expand Chat Window", "&Select All", "&Copy", "&Save Chat",
                "&Load Chat", "&Print Chat", "&Clear Chat Window", "&Lock VantrelQV", "&Help" }));
        QCOMPARE(f.transcript->txtChat()->objectName(), "txt_Chat");
        // The chat view is read-only, so the user cannot type into the transcript.
        QVERIFY(f.transcript->txtChat()->isReadOnly());
    }

    // These items only emit a request signal for work done elsewhere. Each row pairs an action
    // name with the signal it must emit exactly once. SIGNAL() produces the signature string that
    // QSignalSpy's const char* constructor accepts.
    void menuItemsForOtherParts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("expand") << "mnuExpand" << QByteArray(SIGNAL(expandRequested()));
        QTest::newRow("save") << "mnuSave" << QByteArray(SIGNAL(saveRequested()));
        QTest::newRow("load") << "mnuLoad" << QByteArray(SIGNAL(loadRequested()));
        QTest::newRow("print") << "mnuPrint" << QByteArray(SIGNAL(printRequested()));
        QTest::newRow("lock") << "mnuLock" << QByteArray(SIGNAL(lockRequested()));
    }
    void menuItemsForOtherParts()
    {
        QFETCH(QString, item);
        QFETCH(QByteArray, signal);
        Fixture f;
        QSignalSpy spy(f.transcript.get(), signal.constData());
        // The temporary byte array from toLatin1 lives until the end of the full expression, so
        // constData stays valid for the lookup.
        f.action(item.toLatin1().constData())->trigger();
        QCOMPARE(spy.count(), 1);
    }

    void selectCopyAndClear()
    {
        Fixture f;
        f.panel.show();
        f.transcript->AppendTranscriptEntry("Bob", "10:00:00", "copy me");
        f.action("mnuSelect")->trigger();
        // QTRY waits up to Patience for the selection to show up on the visible view.
        QTRY_VERIFY_WITH_TIMEOUT(f.transcript->txtChat()->textCursor().hasSelection(), Patience);
        QCOMPARE(f.transcript->txtChat()->textCursor().selection().toPlainText(),
            f.transcript->plainText());

        // Copy puts the selected text, here the whole transcript, on the system clipboard.
        f.action("mnuCopy")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), f.transcript->plainText());

        QSignalSpy boxes(f.transcript.get(), &Transcript::messageBoxesClearRequested);
        // Clear empties both documents and also emits messageBoxesClearRequested exactly once.
        f.action("mnuClear")->trigger();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(f.doc()->isEmpty());
        QVERIFY(f.transcript->mirrorDocument()->isEmpty());
    }

    // The button click sound plays unless silentMode is set, whether or not the page exists. The
    // shell opens chat.html only when that file exists.
    void helpOpensChatPage_data()
    {
        QTest::addColumn<bool>("pageExists");
        QTest::addColumn<bool>("silent");
        QTest::newRow("page and sound") << true << false;
        QTest::newRow("silent") << true << true;
        QTest::newRow("missing page") << false << false;
    }
    void helpOpensChatPage()
    {
        QFETCH(bool, pageExists);
        QFETCH(bool, silent);
        Fixture f;
        const QString page = f.instance->state().paths.helpFolder + "/chat.html";
        if (pageExists) {
            QVERIFY(QDir().mkpath(f.instance->state().paths.helpFolder));
            // An empty file is enough, since only its existence matters.
            QFile file(page);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        f.instance->state().silentMode = silent;
        f.action("mnuHelp")->trigger();
        // record() lists each sound played and each target opened through the platform's layers.
        const auto &sounds = f.instance->platform().sound().record();
        QCOMPARE(sounds.size(), silent ? 0 : 1);
        if (!silent)
            QCOMPARE(sounds[0].path, vqv::soundPath(*f.instance, vqv::SoundFile::ButtonClick));
        const auto &opened = f.instance->platform().shell().record();
        QCOMPARE(opened.size(), pageExists ? 1 : 0);
        if (pageExists)
            QCOMPARE(opened[0].target, page);
    }

    // The parts have no leading zeros, and hours are the remainder after whole days: 86400+3600+5
    // seconds gives "1h 0m 5s", not 25 hours.
    void durationText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "0h 0m 0s";
        QTest::newRow("four minutes nine") << qint64(249) << "0h 4m 9s";
        QTest::newRow("no leading zeros") << qint64(3600 + 60 + 1) << "1h 1m 1s";
        QTest::newRow("last second of a day") << qint64(86399) << "23h 59m 59s";
        QTest::newRow("hours restart after a day") << qint64(86400 + 3600 + 5) << "1h 0m 5s";
    }
    void durationText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(vqv::chatDurationText(seconds), text);
    }

    // Label and timer exist from construction, hidden and stopped. startChatDuration starts the
    // 1000 ms timer. UpdateChatDuration formats the time elapsed since the start time, so a start
    // 249 s back gives "0h 4m 9s".
    void chatDurationLabel()
    {
        Fixture f;
        f.panel.show();
        QLabel *label = f.transcript->lblChatTime();
        vqv::ClockTimer *timer = f.transcript->tmrChatDuration();
        QCOMPARE(label->objectName(), "lbl_ChatTime");
        QCOMPARE(timer->objectName(), "tmr_ChatDuration");
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!timer->isActive());
        QVERIFY(label->isHidden());

        f.transcript->setChatStartTime(f.instance->clock().now().addSecs(-249));
        f.transcript->startChatDuration();
        QVERIFY(timer->isActive());
        f.transcript->UpdateChatDuration();
        QCOMPARE(label->text(), "0h 4m 9s");
        QVERIFY(label->isVisible());

        bool chatShown = false;
        // chatPanelShown is consulted on each update. While it returns false the label stays
        // hidden, even though the timer runs.
        f.transcript->chatPanelShown = [&] { return chatShown; };
        f.transcript->UpdateChatDuration();
        QVERIFY(label->isHidden());
        chatShown = true;
        f.transcript->UpdateChatDuration();
        QVERIFY(label->isVisible());

        // stopChatDuration both stops the timer and hides the label.
        f.transcript->stopChatDuration();
        QVERIFY(!timer->isActive());
        QVERIFY(label->isHidden());
    }
};

QTEST_MAIN(TestTranscript)
#include "tst_Transcript.moc"
