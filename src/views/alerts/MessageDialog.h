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

// What the buttons of a message do besides closing it; the caller gives them with the message.
struct MessageAnswers {
    std::function<void()> yes; // "YESNO"
    std::function<void()> no; // "YESNO"
    // A "YESNO" question that goes away unanswered: its window closed, or another message took
    // its place (`replaced`).
    std::function<void(bool replaced)> unanswered;
    std::function<void()> ok; // "OKCANCEL"
};

// The program's own message window `frm_Message`: modeless, always on top, one window reused for
// every message. Callers go on at once; the buttons carry out the decision themselves through the
// answers that came with the message.
class MessageDialog : public QObject
{
    Q_OBJECT
public:
    explicit MessageDialog(Instance &instance, QObject *parent = nullptr);
    ~MessageDialog() override;

    // Shows `text` with the buttons of `kind`, replacing whatever the window showed with its
    // answers.
    void ShowMessage(const QString &kind, const QString &text, MessageAnswers answers = {});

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
    // A Yes/No question goes away unanswered.
    void dropOpenQuestion(bool replaced);
    void btnYesClick();
    void btnNoClick();
    void btnOkClick();
    void runAnswer(std::function<void()> answer);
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
    MessageAnswers m_answers;
    // Counts messages shown: an action that outlasts its message must not close a newer one.
    quint64 m_generation = 0;
    bool m_questionOpen = false;
};

} // namespace vqv
