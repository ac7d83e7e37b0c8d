// What the terminal prints of peers' text and of a file on its way, how it reads typed lines and
// the files they name.
#include "term/TermProgress.h"
#include "term/TermText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vqv::term;

class TestTermText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a speaker, the text, a marker and the lines `entryLines` must return. An
    // empty marker adds nothing after the name, while a non-empty one is put in parentheses
    // between the name and the colon.
    void printedLines_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("public") << "Ann"
                                << "Hello" << QString() << QStringList { "[12:00:01] Ann: Hello" };
        QTest::newRow("private") << "Ann"
                                 << "Psst"
                                 << "private" << QStringList { "[12:00:01] Ann (private): Psst" };
        // Only the first line carries the time and the name. Each later line is indented four
        // spaces, but the empty line between "\r\n\r\n" stays empty. The trailing "\r\n" adds no
        // final empty line, so four lines come out, not five.
        QTest::newRow("line breaks")
            << "Ann"
            << "one\r\n\r\ntwo\nthree\r\n"
            << QString() << QStringList { "[12:00:01] Ann: one", "", "    two", "    three" };
        // A peer's escape sequence or carriage return never reaches the terminal.
        QTest::newRow("escape in text")
            << "Ann" << (QStringLiteral("a\x1b[2Jb") + QChar(0x9b)) << QString()
            << QStringList { "[12:00:01] Ann: a\u00b7[2Jb\u00b7" };
        // The speaker and the marker are cleaned the same way as the text. ESC, BEL and the
        // carriage return in "B\rob" each become a middle dot, so a name cannot retitle or clear
        // the terminal.
        QTest::newRow("escape in name")
            << "Ann\x1b]0;x\x07"
            << "hi"
            << "private to B\rob"
            << QStringList { "[12:00:01] Ann\u00b7]0;x\u00b7 (private to B\u00b7ob): hi" };
        // With no text, the line ends at the colon with no trailing blank.
        QTest::newRow("empty text")
            << "Ann" << QString() << QString() << QStringList { "[12:00:01] Ann:" };
    }
    void printedLines()
    {
        QFETCH(QString, speaker);
        QFETCH(QString, text);
        QFETCH(QString, marker);
        QFETCH(QStringList, expected);
        // The time is passed in as text and shown in brackets, so each row's expected lines are
        // fixed and do not depend on the clock.
        QCOMPARE(entryLines(QStringLiteral("12:00:01"), speaker, text, marker), expected);
    }

    // `kind` is held as an int, and the enum is cast to int on both sides of the comparison in
    // `commands`.
    void commands_data()
    {
        using Kind = TermCommand::Kind;
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("argument");
        QTest::newRow("chat") << "hello /there" << int(Kind::Chat) << "hello /there";
        // Only a slash in the very first position makes a command. A leading blank makes the line
        // chat, and chat keeps its blanks untouched.
        QTest::newRow("chat keeps blanks") << " /who " << int(Kind::Chat) << " /who ";
        // A doubled slash sends the line as chat with one slash removed, so "/who" can be said
        // rather than run.
        QTest::newRow("slash escaped") << "//who" << int(Kind::Chat) << "/who";
        QTest::newRow("blank") << "   " << int(Kind::Empty) << "";
        QTest::newRow("call") << "/call 127.0.0.3" << int(Kind::Call) << "127.0.0.3";
        // The command word matches in any case, and the argument is trimmed at both ends.
        QTest::newRow("call any case")
            << "/CALL   host.example  " << int(Kind::Call) << "host.example";
        QTest::newRow("call without host") << "/call" << int(Kind::Call) << "";
        QTest::newRow("to") << "/to 2" << int(Kind::To) << "2";
        QTest::newRow("who") << "/who" << int(Kind::Who) << "";
        QTest::newRow("hangup") << "/hangup" << int(Kind::HangUp) << "";
        QTest::newRow("quit") << "/quit now" << int(Kind::Quit) << "now";
        QTest::newRow("help") << "/help" << int(Kind::Help) << "";
        // Trimming touches only the ends of the argument; blanks inside a file name are kept.
        QTest::newRow("send keeps inner blanks")
            << "/send  my  notes.txt " << int(Kind::Send) << "my  notes.txt";
        QTest::newRow("send the chosen file") << "/send" << int(Kind::Send) << "";
        QTest::newRow("received") << "/received" << int(Kind::Received) << "";
        // An unknown command reports its first word, lowercased, as the argument, and the rest of
        // the line ("up") is dropped.
        QTest::newRow("unknown") << "/Hang up" << int(Kind::Unknown) << "hang";
        // The word must match whole, so "/whom" is not taken as "/who".
        QTest::newRow("prefix is not the word") << "/whom" << int(Kind::Unknown) << "whom";
    }
    void commands()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(QString, argument);
        const TermCommand command = parseCommand(line);
        QCOMPARE(int(command.kind), kind);
        QCOMPARE(command.argument, argument);
    }

    // `parseTarget` gives 0 for "all" in any case, the number itself for a positive ASCII decimal,
    // and -1 for anything else.
    void targets_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("target");
        QTest::newRow("all") << "all" << 0;
        QTest::newRow("ALL") << "ALL" << 0;
        QTest::newRow("first") << "1" << 1;
        QTest::newRow("third") << "3" << 3;
        // Zero is refused, so a result of 0 can only mean "all".
        QTest::newRow("own line") << "0" << -1;
        QTest::newRow("negative") << "-1" << -1;
        // A sign, even a plus, makes the argument invalid.
        QTest::newRow("signed") << "+2" << -1;
        QTest::newRow("word") << "ben" << -1;
        QTest::newRow("empty") << "" << -1;
        // A non-ASCII digit is refused even though it is a digit in Unicode.
        QTest::newRow("other digits") << "\u0661" << -1;
    }
    void targets()
    {
        QFETCH(QString, argument);
        QFETCH(int, target);
        QCOMPARE(parseTarget(argument), target);
    }

    void sendPaths_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "a b.txt"
                               << "a b.txt";
        // Surrounding double quotes are stripped, and only when both are present; "one quote"
        // keeps its lone quote.
        QTest::newRow("quoted") << "\"/x/a b.txt\""
                                << "/x/a b.txt";
        QTest::newRow("one quote") << "\"a.txt"
                                   << "\"a.txt";
        // A leading "~/" or a bare "~" is replaced by the home folder passed as the second
        // argument.
        QTest::newRow("home") << "~/a.txt"
                              << "/home/tess/a.txt";
        QTest::newRow("home alone") << "~"
                                    << "/home/tess";
        // "~name" is left as it stands; only the caller's own home is expanded.
        QTest::newRow("another user's home") << "~ann/a.txt"
                                             << "~ann/a.txt";
        // Quotes are removed before the tilde is expanded, so a quoted home path with a blank
        // still expands.
        QTest::newRow("quoted home") << "\"~/a b\""
                                     << "/home/tess/a b";
    }
    void sendPaths()
    {
        QFETCH(QString, argument);
        QFETCH(QString, path);
        QCOMPARE(sendPath(argument, QStringLiteral("/home/tess")), path);
    }

    // `sendPathRefusal` returns a null string for a path it accepts, and a message for one it
    // refuses.
    void sendPathRefusals_data()
    {
        QTest::addColumn<QString>("name"); // inside a folder holding "file.txt" and "sub/"
        QTest::addColumn<QString>("refusal"); // what it says; empty: taken
        QTest::newRow("file") << "file.txt"
                              << "";
        QTest::newRow("missing") << "nothing.txt"
                                 << "There is no file";
        QTest::newRow("folder") << "sub"
                                << "is not a file";
    }
    void sendPathRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        // Each row gets a fresh temporary folder, so rows do not see each other's files.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QFile file(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The full path is passed, so the check is made against the real file system.
        const QString given = sendPathRefusal(dir.filePath(name));
        if (refusal.isEmpty())
            QCOMPARE(given, QString());
        else
            QVERIFY2(given.contains(refusal), qPrintable(given));
    }

    // "<finish>" and "<interrupt>" stand for those calls; every other step is a new status.
    void progress_data()
    {
        // When false, each status is written as its own line, as for a pipe. When true, the line
        // is rewritten in place with carriage returns.
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("written");
        const QStringList send { "Compressing...", "Compressing  %", "Compressing  10%",
            "Compressing  30%", "Compressing  100%", "Encrypting  %", "Encrypting  100%",
            "Transfering  12%", "Transfering  20%", "Transfering  60%", "Transfering  74%",
            "Transfering  75%", "Complete!", "<finish>" };
        // Within one stage, a percentage is written only when it reaches a later quarter than the
        // last one written. For example, 12% (quarter 0) is written, 20% is dropped, 60% (quarter
        // 2) is written, 74% is dropped and 75% (quarter 3) is written. Likewise, 10% after
        // "Compressing  %" is dropped.
        QTest::newRow("pipe: each stage and quarter")
            << false << "f" << send
            << "  f: Compressing...\n  f: Compressing  %\n  f: Compressing  30%\n"
               "  f: Compressing  100%\n  f: Encrypting  %\n  f: Encrypting  100%\n"
               "  f: Transfering  12%\n  f: Transfering  60%\n  f: Transfering  75%\n"
               "  f: Complete!\n";
        // Three identical statuses around a finish give exactly two lines.
        QTest::newRow("pipe: a status again once the line ended")
            << false << "f" << QStringList { "Error!", "Error!", "<finish>", "Error!" }
            << "  f: Error!\n  f: Error!\n";
        // A repeated status writes nothing. A shorter status is padded to cover the longer one
        // before it: "  f: Compressing  50%" is 21 characters and "  f: Encrypting  5%" is 19, so
        // two blanks follow, and "Complete!" gets five. Finish ends the line once; the second
        // finish writes nothing.
        QTest::newRow("terminal: rewritten, blanked where shorter")
            << true << "f"
            << QStringList { "Compressing...", "Compressing  50%", "Compressing  50%",
                   "Encrypting  5%", "Complete!", "<finish>", "<finish>" }
            << "  f: Compressing...\r  f: Compressing  50%\r  f: Encrypting  5%  "
               "\r  f: Complete!     \n";
        // An interrupt ends the line with a newline. The same status is then written again from
        // the start, without a carriage return in front.
        QTest::newRow("terminal: other output ends the line, the next status starts anew")
            << true << "f"
            << QStringList { "Transfering  10%", "<interrupt>", "Transfering  10%", "<finish>" }
            << "  f: Transfering  10%\n  f: Transfering  10%\n";
        // An empty status blanks the 20 characters of "  f: Encrypting  40%" between two carriage
        // returns, so the finish has no line left to end.
        QTest::newRow("terminal: an empty status takes the line away")
            << true << "f" << QStringList { "Encrypting  40%", "", "<finish>" }
            << "  f: Encrypting  40%\r" + QString(20, u' ') + "\r";
        // The label is cleaned like peer text.
        QTest::newRow("a control character in the name")
            << false << "a\x1b[2Jb" << QStringList { "Error!" } << "  a\u00b7[2Jb: Error!\n";
    }
    void progress()
    {
        QFETCH(bool, inPlace);
        QFETCH(QString, label);
        QFETCH(QStringList, steps);
        QFETCH(QString, written);
        // `ProgressLine` returns what it would write rather than writing it, so the whole sequence
        // can be compared as one string.
        ProgressLine line(inPlace);
        QString out;
        for (const QString &step : steps) {
            if (step == QLatin1String("<finish>"))
                out += line.finish();
            else if (step == QLatin1String("<interrupt>"))
                out += line.interrupt();
            else
                out += line.update(label, step);
        }
        QCOMPARE(out, written);
    }
};

QTEST_GUILESS_MAIN(TestTermText)
#include "tst_TermText.moc"
