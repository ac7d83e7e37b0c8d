/*
 * Wraps QMessageBox for questions and notices, with a headless mode that answers from a queue
 * instead of showing anything. ask() and show() both append a Request to the record. ask() keeps
 * the serial that append() returns so that the answer can be filled in later through setAnswer().
 * makeBox() tracks every open box in m_open, so shutdown() can close each one. Closing a box
 * resumes its waiting ask(), which then settles on the escape answer.
 */
#include "platform/MessageBoxLayer.h"

#include "services/Clock.h"

#include <QCoroSignal>
#include <QMessageBox>

namespace vqv {

namespace {

QMessageBox::Icon toQt(MessageBoxLayer::Icon icon)
{
    switch (icon) {
    case MessageBoxLayer::Icon::Information:
        return QMessageBox::Information;
    case MessageBoxLayer::Icon::Warning:
        return QMessageBox::Warning;
    case MessageBoxLayer::Icon::Critical:
        return QMessageBox::Critical;
    case MessageBoxLayer::Icon::Question:
        return QMessageBox::Question;
    case MessageBoxLayer::Icon::None:
        break;
    }
    // Reached for Icon::None and for any value outside the enum.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton toQt(MessageBoxLayer::Answer answer)
{
    switch (answer) {
    case MessageBoxLayer::Answer::Ok:
        return QMessageBox::Ok;
    case MessageBoxLayer::Answer::Cancel:
        return QMessageBox::Cancel;
    case MessageBoxLayer::Answer::Yes:
        return QMessageBox::Yes;
    case MessageBoxLayer::Answer::No:
        return QMessageBox::No;
    }
    // Only reached for a value outside the enum.
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons toQt(MessageBoxLayer::Buttons buttons)
{
    switch (buttons) {
    case MessageBoxLayer::Buttons::Ok:
        return QMessageBox::Ok;
    case MessageBoxLayer::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageBoxLayer::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageBoxLayer::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

std::optional<MessageBoxLayer::Answer> fromQt(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageBoxLayer::Answer::Ok;
    case QMessageBox::Cancel:
        return MessageBoxLayer::Answer::Cancel;
    case QMessageBox::Yes:
        return MessageBoxLayer::Answer::Yes;
    case QMessageBox::No:
        return MessageBoxLayer::Answer::No;
    default:
        return std::nullopt;
    }
}

} // namespace

MessageBoxLayer::MessageBoxLayer(bool headless, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
    , m_clock(clock)
{ }

MessageBoxLayer::~MessageBoxLayer()
{
    shutdown();
}

// The escape answer for each button set: Ok gives Ok, YesNo gives No, and OkCancel or YesNoCancel
// give Cancel.
MessageBoxLayer::Answer MessageBoxLayer::defaultAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
        break;
    }
    return Answer::Cancel;
}

QCoro::Task<MessageBoxLayer::Answer> MessageBoxLayer::ask(
    QString title, QString text, Icon icon, Buttons buttons)
{
    if (m_headless) {
        // Queued answers are used first and in order, even when they are not among the buttons
        // offered.
        const Answer answer = m_queue.isEmpty() ? defaultAnswer(buttons) : m_queue.takeFirst();
        m_record.append(Request { title, text, icon, buttons, answer });
        // The answer stands even when the clock stops meanwhile; the pause only puts the caller
        // back on the event loop as a real box would.
        [[maybe_unused]] const bool ran = co_await m_clock.pause(0);
        co_return answer;
    }

    // The entry is recorded unanswered at once, so the record shows the question while the box is
    // still open.
    const quint64 serial = m_record.append(Request { title, text, icon, buttons, std::nullopt });
    // The layer may be destroyed while the box is open; `self` goes null then, and the answer is
    // not written into a record that is gone.
    QPointer<MessageBoxLayer> self(this);
    QMessageBox *box = makeBox(title, text, icon, buttons);
    // Escape and the window's close button then give the same answer as an empty click.
    box->setEscapeButton(toQt(defaultAnswer(buttons)));
    box->open();
    // The box is only ever closed, never deleted, while this waits: a deleted sender would
    // leave the question unanswered for good.
    co_await qCoro(box, &QMessageBox::finished);
    // After reject() or a close with no click, clickedButton() is null and standardButton() gives
    // NoButton, so fromQt() yields nothing and the default answer applies.
    const std::optional<Answer> pressed = fromQt(box->standardButton(box->clickedButton()));
    const Answer answer = pressed.value_or(defaultAnswer(buttons));
    box->deleteLater();
    if (self)
        self->setAnswer(serial, answer);
    co_return answer;
}

void MessageBoxLayer::show(const QString &title, const QString &text, Icon icon, Buttons buttons)
{
    m_record.append(Request { title, text, icon, buttons, std::nullopt });
    if (m_headless)
        return;
    QMessageBox *box = makeBox(title, text, icon, buttons);
    // The box deletes itself once closed; its QPointer in m_open then turns null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

QMessageBox *MessageBoxLayer::makeBox(
    const QString &title, const QString &text, Icon icon, Buttons buttons)
{
    auto *box = new QMessageBox(toQt(icon), title, text, toQt(buttons));
    // Texts carry names and file names that peers chose: never read as markup.
    box->setTextFormat(Qt::PlainText);
    // Drops pointers to boxes that are already deleted, so the list does not grow with every box.
    m_open.removeAll(nullptr);
    m_open.append(box);
    return box;
}

void MessageBoxLayer::setAnswer(quint64 serial, Answer answer)
{
    if (Request *request = m_record.find(serial))
        request->answer = answer;
}

void MessageBoxLayer::shutdown()
{
    m_queue.clear();
    // Iterates over a copy: reject() can resume a waiting ask(), and its code may open new boxes
    // and change m_open.
    const auto open = m_open;
    m_open.clear();
    for (const QPointer<QMessageBox> &box : open) {
        if (box)
            box->reject();
    }
}

} // namespace vqv
