#pragma once

#include "platform/RequestRecord.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QMessageBox;

namespace vqv {

class Clock;

// The desktop's message box: a title, a text, an icon and a set of buttons; the answer is the
// button pressed. Questions never block: the caller co_awaits the answer, which always arrives
// from the event loop (headless too: after a zero-length clock pause).
class MessageBoxLayer : public QObject
{
    Q_OBJECT
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    Q_ENUM(Icon)
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    Q_ENUM(Buttons)
    enum class Answer { Ok, Cancel, Yes, No };
    Q_ENUM(Answer)

    // One message as it was asked; `answer` is empty until the answer is known and stays empty
    // for messages shown with show().
    struct Request {
        QString title;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        std::optional<Answer> answer;
    };

    MessageBoxLayer(bool headless, Clock &clock, QObject *parent = nullptr);
    ~MessageBoxLayer() override;

    // Shows the message and yields the button pressed. Closing the box any other way (Escape,
    // the window's close button, shutdown) answers with the escape button, defaultAnswer().
    // Coroutine: arguments are taken by value so that they outlive the caller's temporaries.
    QCoro::Task<Answer> ask(QString title, QString text, Icon icon, Buttons buttons);
    // Shows the message and returns at once; nobody waits for its answer.
    void show(const QString &title, const QString &text, Icon icon = Icon::Information,
        Buttons buttons = Buttons::Ok);

    // The escape button of a button set: Ok alone answers Ok, the others Cancel or No.
    static Answer defaultAnswer(Buttons buttons);

    // Headless: answers for the next questions, in order; an empty queue gives defaultAnswer().
    void queueAnswer(Answer answer) { m_queue.append(answer); }
    int queuedAnswers() const { return int(m_queue.size()); }
    const QList<Request> &record() const { return m_record.entries(); }
    void clearRecord() { m_record.clear(); }

    // Closes every open box (each pending question gets its escape answer) and empties the queue.
    void shutdown();

private:
    QMessageBox *makeBox(const QString &title, const QString &text, Icon icon, Buttons buttons);
    void setAnswer(quint64 serial, Answer answer);

    bool m_headless;
    Clock &m_clock;
    QList<Answer> m_queue;
    RequestRecord<Request> m_record;
    QList<QPointer<QMessageBox>> m_open;
};

} // namespace vqv
