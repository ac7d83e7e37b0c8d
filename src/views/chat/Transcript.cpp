/*
 * Keeps the chat transcript in two documents that hold the same entries: the read-only txt_Chat
 * view's document, and a mirror document owned by the transcript. Each entry is formatted once and
 * appended to both. clearMirror empties only the mirror and marks it stale, and the next append
 * first copies the main document back into it. Loading a saved chat sets both documents from the
 * same rich text. The context menu handles Select All, Copy, Clear and Help here and passes the
 * other items on as signals; a one-second timer refreshes the chat duration label.
 */
#include "chat/Transcript.h"

#include "alerts/Sounds.h"
#include "chat/SealedTextDocument.h"
#include "chat/TranscriptText.h"
#include "console/Artwork.h"
#include "console/Picture.h"
#include "console/PlainText.h"
#include "platform/Platform.h"
#include "platform/ShellLayer.h"
#include "services/Clock.h"
#include "services/EngineState.h"
#include "shell/Instance.h"

#include <QClipboard>
#include <QCoroTask>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace vqv {

// One entry, ready to insert: header line, text lines and their formats.
struct TranscriptEntry {
    QString header;
    // Each line becomes its own paragraph under the header.
    QStringList lines;
    QTextCharFormat headerFormat;
    QTextCharFormat textFormat;
};

namespace {

// Picks one of four formats. Headers are bold and 8 point, coloured differently for system and
// user entries. User text is 10 point black; system text is 8 point italic in a colour of its own.
QTextCharFormat entryFormat(bool system, bool header)
{
    QTextCharFormat format;
    // The first family is the one the transcript asks for; the others stand in where it is
    // not installed.
    format.setFontFamilies(system
            ? QStringList { QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                QStringLiteral("DejaVu Sans") }
            : QStringList { QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                QStringLiteral("DejaVu Sans") });
    if (header) {
        format.setFontWeight(QFont::Bold);
        format.setForeground(system ? QColor(0, 100, 21) : QColor(0, 21, 100));
        format.setFontPointSize(8);
    } else {
        // The weight of the text is left unset: only the header is bold.
        format.setFontItalic(system);
        format.setForeground(system ? QColor(100, 100, 100) : QColor(Qt::black));
        format.setFontPointSize(system ? 8 : 10);
    }
    return format;
}

QTextDocument *makeDocument(QObject *parent)
{
    // Sealed: a loaded chat names no file that the transcript would read.
    return new SealedTextDocument(parent);
}

// Focuses the box and lets pending events run. It then selects all only if the pause completed and
// the box still exists; the QPointer becomes null if the box is deleted in the meantime.
QCoro::Task<> selectAllAfterEvents(QPointer<QTextEdit> box, Clock *clock)
{
    box->setFocus();
    const bool ran = co_await clock->pause(0);
    if (!ran || !box)
        co_return;
    box->selectAll();
}

} // namespace

// Paints the viewport's page in `colour` through its palette, for both the Base and Window roles,
// and turns on background fill so the colour shows.
void fillPage(QTextEdit *box, const QColor &colour)
{
    // Polished first: the style sheet's polish would take the fill back.
    box->ensurePolished();
    QWidget *page = box->viewport();
    QPalette colours = page->palette();
    colours.setColor(QPalette::Base, colour);
    colours.setColor(QPalette::Window, colour);
    page->setPalette(colours);
    page->setAutoFillBackground(true);
    // The bars paint their whole face: nothing beneath them needs painting when they change.
    box->verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
    box->horizontalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
}

// Restyles only when the colour changes; `current` is the caller's record of the last colour
// applied. An invalid colour drops the style sheet, so the box goes back to its normal text
// colour.
void setMessageColour(QTextEdit *box, QColor &current, const QColor &colour)
{
    if (colour == current)
        return;
    current = colour;
    box->setStyleSheet(colour.isValid()
            ? QStringLiteral("QTextEdit#%1 { color: %2; }").arg(box->objectName(), colour.name())
            : QString());
    // The new style sheet polishes the box again, so the panel fill is applied again after it.
    fillPage(box, art::palette().panel);
}

void makePageOpaque(QTextEdit *box)
{
    box->setStyleSheet(art::pageScrollBarStyle());
    fillPage(box, art::palette().page);
}

// The view's document is sealed and read-only, and rich text is not accepted from pastes or drops.
// Entries arrive with their own formats through appendEntry.
Transcript::Transcript(Instance &instance, QWidget *panel, QObject *parent)
    : QObject(parent)
    , m_instance(instance)
{
    m_txtChat = new QTextEdit(panel);
    m_txtChat->setObjectName(QStringLiteral("txt_Chat"));
    m_txtChat->setDocument(makeDocument(m_txtChat));
    m_txtChat->setReadOnly(true);
    m_txtChat->setAcceptRichText(false);
    m_txtChat->setUndoRedoEnabled(false);
    m_txtChat->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_txtChat->setContextMenuPolicy(Qt::CustomContextMenu);
    // The mirror is parented to the transcript rather than to a widget and is created here, so
    // every method uses it without a null check.
    m_mirror = makeDocument(this);

    m_lblChatTime = new BackdropLabel(panel, QStringLiteral("lbl_ChatTime"));
    m_lblChatTime->hide();
    // Fires every 1000 ms, so once it is started the duration label updates each second.
    m_tmrChatDuration = instance.clock().makeTimer(QStringLiteral("tmr_ChatDuration"), 1000, this);
    connect(m_tmrChatDuration, &ClockTimer::timeout, this, &Transcript::UpdateChatDuration);

    m_menu = new QMenu(m_txtChat);
    m_menu->setObjectName(QStringLiteral("mnuPopup"));
    connect(addMenuItem("mnuExpand", QStringLiteral("&Expand Chat Window")), &QAction::triggered,
        this, &Transcript::expandRequested);
    connect(addMenuItem("mnuSelect", QStringLiteral("&Select All")), &QAction::triggered, this,
        &Transcript::mnuSelectClick);
    connect(addMenuItem("mnuCopy", QStringLiteral("&Copy")), &QAction::triggered, this,
        &Transcript::mnuCopyClick);
    connect(addMenuItem("mnuSave", QStringLiteral("&Save Chat")), &QAction::triggered, this,
        &Transcript::saveRequested);
    connect(addMenuItem("mnuLoad", QStringLiteral("&Load Chat")), &QAction::triggered, this,
        &Transcript::loadRequested);
    connect(addMenuItem("mnuPrint", QStringLiteral("&Print Chat")), &QAction::triggered, this,
        &Transcript::printRequested);
    connect(addMenuItem("mnuClear", QStringLiteral("&Clear Chat Window")), &QAction::triggered,
        this, &Transcript::mnuClearClick);
    connect(addMenuItem("mnuLock", QStringLiteral("&Lock VantrelQV")), &QAction::triggered, this,
        &Transcript::lockRequested);
    connect(addMenuItem("mnuHelp", QStringLiteral("&Help")), &QAction::triggered, this,
        &Transcript::mnuHelpClick);

    connect(m_txtChat, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // popup(), not exec(): the menu never runs an event loop of its own.
        if (m_menu && m_txtChat)
            m_menu->popup(m_txtChat->viewport()->mapToGlobal(at));
    });
}

Transcript::~Transcript() = default;

QAction *Transcript::addMenuItem(const char *name, const QString &caption)
{
    QAction *action = m_menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

QTextDocument *Transcript::document() const
{
    return m_txtChat ? m_txtChat->document() : nullptr;
}

void Transcript::AppendTranscriptEntry(const QString &speaker, const QString &time,
    const QString &text, bool isPrivate, const QString &otherParty)
{
    // The placeholder time is replaced with the clock's time in transcript format; any other stamp
    // is used as given.
    const QString stamp = time == QLatin1String(TimeNowPlaceholder)
        ? transcriptTime(m_instance.clock().now())
        : time;
    // Empty text adds no entry and emits nothing.
    if (text.isEmpty())
        return;
    const TranscriptHeaderKind kind
        = transcriptHeaderKind(speaker, isPrivate, m_instance.state().profile.fullName);
    const bool system = kind == TranscriptHeaderKind::System;
    const TranscriptEntry entry { transcriptHeaderText(kind, speaker, stamp, otherParty),
        transcriptTextLines(text), entryFormat(system, true), entryFormat(system, false) };

    // A stale mirror is rebuilt from the main document before the new entry goes into both, so the
    // two end up with the same entries.
    syncMirrorIfStale();
    if (QTextDocument *main = document())
        appendEntry(main, entry);
    appendEntry(m_mirror, entry);
    if (m_txtChat)
        m_txtChat->moveCursor(QTextCursor::End); // the view follows the newest entry
    Q_EMIT mirrorChanged();
}

void Transcript::appendSystemLine(const QString &text)
{
    AppendTranscriptEntry(
        QLatin1String(SystemSpeaker), transcriptTime(m_instance.clock().now()), text);
}

// Example: an entry with two text lines adds four paragraphs, namely the header, the two lines and
// a closing empty one. On an empty document, the first insertBlock leaves the document's initial
// empty block above the header.
void Transcript::appendEntry(QTextDocument *document, const TranscriptEntry &entry)
{
    // A cursor at the end touches only the new blocks, however long the transcript is.
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertBlock(QTextBlockFormat(), entry.headerFormat);
    cursor.insertText(entry.header, entry.headerFormat);
    for (const QString &line : entry.lines) {
        cursor.insertBlock(QTextBlockFormat(), entry.textFormat);
        cursor.insertText(line, entry.textFormat);
    }
    // Ends the last text line; the empty paragraph after it is the blank line between entries.
    cursor.insertBlock(QTextBlockFormat(), entry.textFormat);
    cursor.endEditBlock();
}

// Copies the whole main document into the mirror as a fragment, formats included. An empty main
// document leaves the mirror empty.
void Transcript::syncMirrorIfStale()
{
    if (!m_mirrorStale)
        return;
    m_mirrorStale = false;
    m_mirror->clear();
    if (QTextDocument *main = document(); main && !main->isEmpty())
        QTextCursor(m_mirror).insertFragment(QTextDocumentFragment(main));
}

void Transcript::clearTranscript()
{
    if (m_txtChat)
        m_txtChat->clear();
    m_mirror->clear();
    // Both documents are now empty, so the mirror is not stale.
    m_mirrorStale = false;
    Q_EMIT mirrorChanged();
}

void Transcript::clearMirror()
{
    m_mirror->clear();
    // Marked stale, so the next appended entry first restores the earlier entries from the main
    // document.
    m_mirrorStale = true;
    Q_EMIT mirrorChanged();
}

void Transcript::replaceContent(const QString &richText)
{
    if (m_txtChat) {
        m_txtChat->setHtml(richText);
        // A loaded chat is shown from its start, while an append follows the end.
        m_txtChat->moveCursor(QTextCursor::Start);
    }
    m_mirror->setHtml(richText);
    m_mirrorStale = false;
    Q_EMIT mirrorChanged();
}

// The HTML of the main document; saving encrypts this, and replaceContent takes it back.
QString Transcript::richTextSource() const
{
    const QTextDocument *main = document();
    return main ? main->toHtml() : QString();
}

QString Transcript::plainText() const
{
    const QTextDocument *main = document();
    return main ? main->toPlainText() : QString();
}

void Transcript::mnuSelectClick()
{
    if (m_txtChat)
        selectAllAfterEvents(m_txtChat, &m_instance.clock());
}

void Transcript::mnuCopyClick()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared first, so with nothing selected it ends up holding empty text. Only
    // the selection's plain text is copied, not its formats.
    clipboard->clear();
    if (m_txtChat)
        clipboard->setText(m_txtChat->textCursor().selection().toPlainText());
}

void Transcript::mnuClearClick()
{
    // The message boxes are asked to clear before the transcript and mirror are emptied.
    Q_EMIT messageBoxesClearRequested();
    clearTranscript();
}

void Transcript::mnuHelpClick()
{
    playClick(m_instance);
    const QString page = m_instance.state().paths.helpFolder + QLatin1String("/chat.html");
    // Opens the help page only when the file exists; otherwise nothing happens beyond the click
    // sound.
    if (QFileInfo(page).isFile())
        m_instance.platform().shell().open(page);
}

void Transcript::startChatDuration()
{
    m_tmrChatDuration->start();
}

void Transcript::stopChatDuration()
{
    // Stopping hides the label, while starting leaves it to the first tick to show it.
    m_tmrChatDuration->stop();
    if (m_lblChatTime)
        m_lblChatTime->hide();
}

void Transcript::UpdateChatDuration()
{
    if (!m_lblChatTime)
        return;
    // The label shows when no chatPanelShown callback is set or when the callback returns true, so
    // it follows the panel on every tick.
    m_lblChatTime->setVisible(!chatPanelShown || chatPanelShown());
    const QDateTime now = m_instance.clock().now();
    // Without a recorded start the duration is 0 seconds. A start 90 seconds before now passes 90
    // to chatDurationText.
    const QDateTime start = m_chatStart.isValid() ? m_chatStart : now;
    m_lblChatTime->setText(chatDurationText(start.secsTo(now)));
}

} // namespace vqv
