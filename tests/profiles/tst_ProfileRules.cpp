// The rules every front end applies to the entries of a profile and to logging in.
#include "profiles/ProfileRules.h"

#include <QTest>

using namespace vqv;

// Each slot ending in _data fills a table, and QTest then runs the slot of the same name without
// that suffix once for every row, reading the row back with QFETCH.
class TestProfileRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows come in pairs at each limit: a user name of 15 characters is taken and one of 16 is
    // refused, and a password of 6 or 25 is taken while one of 5 or 26 is refused.
    void profileEntries_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal"); // how the refusal begins; empty: taken
        const int user = int(ProfileEntry::UserName);
        const int password = int(ProfileEntry::Password);
        // An empty user name gets the must-enter refusal rather than a length or character
        // refusal, so emptiness is looked at first.
        QTest::newRow("no user name") << user << ""
                                      << "You must enter";
        // A blank, an underscore and a non-ASCII letter all get the special-characters refusal,
        // while the row "mixed case and digits" shows that ASCII letters of both cases and digits
        // pass.
        QTest::newRow("blank in name") << user << "ann lee"
                                       << "You may not use special";
        QTest::newRow("underscore in name") << user << "ann_1"
                                            << "You may not use special";
        QTest::newRow("non-ASCII letter") << user << "Jos\u00e9"
                                          << "You may not use special";
        // "a" has acceptable characters, so this refusal comes from its length alone.
        QTest::newRow("one letter") << user << "a"
                                    << "User Name not valid";
        QTest::newRow("mixed case and digits") << user << "AnnLee2"
                                               << "";
        QTest::newRow("15 characters") << user << QString(15, u'a') << "";
        QTest::newRow("16 characters")
            << user << QString(16, u'a') << "User Name may be at most 15";
        QTest::newRow("password of 5") << password << "12345"
                                       << "Password is not long enough";
        QTest::newRow("password of 6") << password << "123456"
                                       << "";
        QTest::newRow("password of 25") << password << QString(25, u'p') << "";
        QTest::newRow("password of 26") << password << QString(26, u'p') << "Password may be";
        // At 9 characters this password clears the length rule, so only the "<$" marker can be the
        // reason it is refused.
        QTest::newRow("marker in password") << password << "abc<$defg"
                                            << "Please do not use";
        QTest::newRow("full name of 1") << int(ProfileEntry::FullName) << "A"
                                        << "Full Name not";
        QTest::newRow("full name of 2") << int(ProfileEntry::FullName) << "Al"
                                        << "";
        QTest::newRow("full name of 41")
            << int(ProfileEntry::FullName) << QString(41, u'n') << "Full Name may be";
        // Together with the row "a@", which is taken, this shows that a leading at sign is refused
        // but nothing is needed after the at sign.
        QTest::newRow("at sign first") << int(ProfileEntry::EMail) << "@ab"
                                       << "Email Address not";
        QTest::newRow("no at sign") << int(ProfileEntry::EMail) << "ab.example"
                                    << "Email Address";
        QTest::newRow("one character, at sign") << int(ProfileEntry::EMail) << "a@"
                                                << "";
        // An empty phone number is taken, so this entry may be left blank.
        QTest::newRow("empty phone") << int(ProfileEntry::Phone) << ""
                                     << "";
        QTest::newRow("marker in phone") << int(ProfileEntry::Phone) << "1$>2"
                                         << "Please do not";
        QTest::newRow("location of 1") << int(ProfileEntry::Location) << "X"
                                       << "Location not";
        QTest::newRow("location of 30") << int(ProfileEntry::Location) << QString(30, u'l') << "";
    }
    // An empty expected refusal means the entry must come back with no refusal text. Otherwise
    // only the start of the text is checked, so the wording after that start can change, and
    // QVERIFY2 prints the whole refusal when the check fails.
    void profileEntries()
    {
        QFETCH(int, entry);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        const QString given = entryRefusal(ProfileEntry(entry), value);
        if (refusal.isEmpty())
            QCOMPARE(given, QString());
        else
            QVERIFY2(given.startsWith(refusal), qPrintable(given));
    }

    // "Secret1" against "secret1" is refused, so the match is case-sensitive.
    void confirmation()
    {
        QCOMPARE(
            confirmationRefusal(QStringLiteral("Secret1"), QStringLiteral("Secret1")), QString());
        QVERIFY(confirmationRefusal(QStringLiteral("Secret1"), QStringLiteral("secret1"))
                    .startsWith(QLatin1String("Passwords do not match.")));
    }

    // The confirmation is checked after the password's length and before its characters.
    void passwordWithConfirmation_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("refusal");
        // Both the length and the confirmation are wrong here, and the length refusal is the one
        // that comes back.
        QTest::newRow("short and different") << "Abc12"
                                             << "Abc13"
                                             << "Password is not long enough";
        // The marker is present and the texts differ, and the mismatch is reported before the
        // marker.
        QTest::newRow("marker and different") << "Sec$>ret"
                                              << "Sec$>reT"
                                              << "Passwords do not match";
        // Once the two texts agree, the marker refusal finally shows.
        QTest::newRow("marker, repeated") << "Sec$>ret"
                                          << "Sec$>ret"
                                          << "Please do not use";
        QTest::newRow("repeated") << "Secret7pw"
                                  << "Secret7pw"
                                  << "";
    }
    void passwordWithConfirmation()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, refusal);
        // This overload takes the confirmation as a third argument.
        const QString given = entryRefusal(ProfileEntry::Password, password, confirmation);
        if (refusal.isEmpty())
            QCOMPARE(given, QString());
        else
            QVERIFY2(given.startsWith(refusal), qPrintable(given));
    }

    // A name that cannot be a folder is refused before any folder is looked for; its length
    // comes later.
    void userNameCharacters()
    {
        // Compare the row "one letter": entryRefusal refuses "a" as too short, yet "q" passes here
        // because this check looks only at the characters.
        QVERIFY(userNameCharactersRefusal("").startsWith("You must enter"));
        QVERIFY(userNameCharactersRefusal("a/b").startsWith("You may not use special"));
        // ".." is made only of dots, and it is refused like a name that contains a slash.
        QVERIFY(userNameCharactersRefusal("..").startsWith("You may not use special"));
        QCOMPARE(userNameCharactersRefusal("q"), QString());
    }

    // A login that opens resets the count to 0 whatever came before. A failed one adds 1, and the
    // failure that brings the count to 5 ends the session with DeniedAndEnd.
    void loginVerdicts_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<int>("failedBefore");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("failedAfter");
        QTest::newRow("opened after failures") << true << 4 << int(LoginOutcome::LoggedIn) << 0;
        QTest::newRow("first failure") << false << 0 << int(LoginOutcome::Denied) << 1;
        QTest::newRow("fourth failure") << false << 3 << int(LoginOutcome::Denied) << 4;
        QTest::newRow("fifth failure") << false << 4 << int(LoginOutcome::DeniedAndEnd) << 5;
    }
    void loginVerdicts()
    {
        QFETCH(bool, opened);
        QFETCH(int, failedBefore);
        QFETCH(int, outcome);
        QFETCH(int, failedAfter);
        // judgeLogin takes whether the profile opened and the failures so far, and returns the
        // outcome together with the new count.
        const LoginVerdict verdict = judgeLogin(opened, failedBefore);
        QCOMPARE(int(verdict.outcome), outcome);
        QCOMPARE(verdict.failedAttempts, failedAfter);
    }
};

// Nothing here needs widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestProfileRules)
#include "tst_ProfileRules.moc"
