#pragma once

#include "console/Picture.h"

#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <functional>

class QAction;
class QTextDocument;
class QWidget;

namespace vqv {

class ClockTimer;
class Instance;
struct TranscriptEntry;

// Gives a transcript box a page that fills its own background, in the style sheet's page colour
// and clear of the box's rounded corners: a new line then moves the lines shown by copying them,
// and only the new line is painted. Its scroll bar takes the page's colours. Called once the box
// stands under the style sheet that colours it.
void makePageOpaque(QTextEdit *box);
// The same for any text box whose style sheet gives it `colour` and 1 pixel of padding. Called
// again after each change of the box's own style sheet.
void fillPage(QTextEdit *box, const QColor &colour);
// Colours the text of a message box (page in the panel colour) through its own style sheet;
// invalid for the window's own colour. `current` is the colour it has: a new style sheet
// polishes the box again, which costs more than the rest of a sent line, so only a change sets it.
void setMessageColour(QTextEdit *box, QColor &current, const QColor &colour);

// The chat transcript: the read-only rich-text box `txt_Chat` with its context menu `mnuPopup`,
// a mirror document for the expanded window, the chat-duration label `lbl_ChatTime` and its
// timer `tmr_ChatDuration`. The widgets are made on the panel the owner gives; the owner places
// them. Text from peers only ever goes in as plain text.
class Transcript : public QObject
{
    Q_OBJECT
public:
    Transcript(Instance &instance, QWidget *panel, QObject *parent = nullptr);
    ~Transcript() override;

    // The one way to write to the transcript. A time of "00:00:00" stands for the time now; an
    // empty text adds nothing.
    void AppendTranscriptEntry(const QString &speaker, const QString &time, const QString &text,
        bool isPrivate = false, const QString &otherParty = {});
    // A notice of the program: speaker "System", stamped with the time now.
    void appendSystemLine(const QString &text);

    // Empties the transcript and its mirror ("cls", the Clear menu item).
    void clearTranscript();
    // A saved chat replaces everything: its rich-text source, caret at the start.
    void replaceContent(const QString &richText);
    QString richTextSource() const;
    QString plainText() const;

    QTextEdit *txtChat() const { return m_txtChat; }
    QTextDocument *document() const;
    // The copy the expanded window shows; it grows with every entry and is emptied with the
    // transcript.
    QTextDocument *mirrorDocument() const { return m_mirror; }
    // The expanded window's own Clear: empties only the mirror; the next change of the transcript
    // copies all of it back.
    void clearMirror();
    // After the expanded window's own Clear: copies the whole transcript into the mirror once.
    void syncMirrorIfStale();

    QMenu *mnuPopup() const { return m_menu; }
    BackdropLabel *lblChatTime() const { return m_lblChatTime; }
    ClockTimer *tmrChatDuration() const { return m_tmrChatDuration; }

    // The participant list records the start when the first connection comes up, runs the timer
    // while connections are up and stops it when none is left.
    void setChatStartTime(const QDateTime &start) { m_chatStart = start; }
    void startChatDuration();
    void stopChatDuration();
    void UpdateChatDuration();

    // Whether the console shows its Chat panel; the duration label hides on the other panels.
    std::function<bool()> chatPanelShown = [] { return true; };

Q_SIGNALS:
    // Menu items that belong to other parts of the console.
    void expandRequested();
    void saveRequested();
    void loadRequested();
    void printRequested();
    void lockRequested();
    // The Clear item also empties the message box of both chat windows.
    void messageBoxesClearRequested();
    // The mirror changed (an entry, clearing, a loaded chat): the expanded window follows it.
    void mirrorChanged();

private:
    QAction *addMenuItem(const char *name, const QString &caption);
    void appendEntry(QTextDocument *document, const TranscriptEntry &entry);
    void mnuSelectClick();
    void mnuCopyClick();
    void mnuClearClick();
    void mnuHelpClick();

    Instance &m_instance;
    QPointer<QTextEdit> m_txtChat;
    QPointer<BackdropLabel> m_lblChatTime;
    QTextDocument *m_mirror;
    QPointer<QMenu> m_menu;
    ClockTimer *m_tmrChatDuration;
    QDateTime m_chatStart;
    bool m_mirrorStale = false;
};

} // namespace vqv
