#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

namespace vqv {

class Instance;
class Picture;

// Whether the lock view hides the program: messages that come meanwhile are dropped.
bool isConsoleLocked(const Instance &instance);

// Kinds of message, as callers name them.
namespace MessageKind {
inline constexpr char OkOnly[] = "OKONLY";
inline constexpr char YesNo[] = "YESNO";
inline constexpr char OkCancel[] = "OKCANCEL";
inline constexpr char FileTransfer[] = "FILEXFER";
} // namespace MessageKind

// The program's own message window `frm_Message`: modeless, always on top, one window reused for
// every message. Callers go on at once; the buttons carry out the decision themselves through the
// routines below, which the owner sets.
class MessageDialog : public QObject
{
    Q_OBJECT
public:
    explicit MessageDialog(Instance &instance, QObject *parent = nullptr);
    ~MessageDialog() override;

    // Shows `text` with the buttons of `kind`, replacing whatever the window showed. The tags
    // count for "OKCANCEL" only: okTag "True" or "False" (incoming side), cancelTag the socket
    // index as decimal text.
    void ShowMessage(const QString &kind, const QString &text, const QString &okTag = {},
        const QString &cancelTag = {});

    // Routines of the console the buttons call; an unset one does nothing.
    // The closing flag: raised while a close waits for the hang-up question.
    std::function<bool()> isClosing;
    // Lowers the closing flag and the hang-up-question flag.
    std::function<void()> clearClosingFlags;
    // Yes while closing: closes the console, which ends the program.
    std::function<void()> closeConsole;
    std::function<void()> ActuallyHangUP;
    std::function<void(int indexToKill, bool isIncomingClient)> ActuallyKill;
    // The view a message opens over, centred; unset or hidden: the middle of the screen.
    std::function<QWidget *()> raisingView;

    // `frm_Message`; null until the first message.
    QWidget *window() const { return m_window; }
    bool isShowing() const;
    QString kind() const { return m_kind; }
    QString text() const;

    // Unloads the window: hidden until the next message.
    void closeDialog();

private:
    void createWindow();
    Picture *makeClickArea(const char *name);
    void placeClickAreas(const QString &kind);
    void centreOverRaisingView();
    // A Yes/No question goes away unanswered: it counts as No for the closing flag.
    void dropOpenQuestion(bool replaced);
    void btnYesClick();
    void btnNoClick();
    void btnOkClick();
    QCoro::Task<> btnGotoClick();
    bool eventFilter(QObject *watched, QEvent *event) override;

    Instance &m_instance;
    QPointer<QWidget> m_window;
    QLabel *m_lblMessage = nullptr;
    Picture *m_imgKind = nullptr;
    Picture *m_imgMsg = nullptr;
    Picture *m_btnYes = nullptr;
    Picture *m_btnNo = nullptr;
    Picture *m_btnOk = nullptr;
    Picture *m_btnCancel = nullptr;
    Picture *m_btnAccept = nullptr;
    Picture *m_btnReject = nullptr;
    Picture *m_btnGoto = nullptr;
    QLineEdit *m_text1 = nullptr;

    QString m_kind;
    QString m_okTag;
    QString m_cancelTag;
    // Counts messages shown: an action that outlasts its message must not close a newer one.
    quint64 m_generation = 0;
    bool m_questionOpen = false;
    bool m_askedWhileClosing = false;
};

} // namespace vqv
