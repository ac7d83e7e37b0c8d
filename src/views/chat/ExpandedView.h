#pragma once

#include "console/Picture.h"

#include <QColor>
#include <QCoroTask>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QTextEdit;

namespace vqv {

class ClockTimer;
class ConsoleView;
class Instance;

// Where the expanded window's controls go at one window size (pixels), and the message box
// height and shrink height the layout leaves for the next one.
struct ExpandedLayout {
    QRect nav, transcript, messageBox, selector, send;
    QRect chatLabel, messageLabel, selectorLabel;
    int shrinkHeight = 0;
};

// The layout for `window`, given the message box height and the shrink height the previous
// layout left: the box takes its full height back once the window has grown clearly past the
// height that shrank it, and shrinks to the selector's height while the transcript would be lower
// than the box.
ExpandedLayout expandedLayout(QSize window, int messageHeight, int shrinkHeight);

// The expanded chat window `frm_ExpandedView`: a larger, resizable window that shows only the
// chat and stands in for the console while it is open. Its transcript is the console
// transcript's mirror document; its message box and send-to selector mirror the console's, from
// which every line is sent. A part of the console; never shown beside it.
//
// Sizes are kept in twips (15 to a pixel at 96 pixels per inch) where the window's rules name
// them; widgets are placed in pixels.
class ExpandedView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TwipsPerPixel = 15;
    static constexpr int DefaultWidthTwips = 9000;
    static constexpr int DefaultHeightTwips = 6000;
    static constexpr int MinimumWidthTwips = 4200;
    static constexpr int MinimumHeightTwips = 3200;
    static constexpr int MessageBoxTwips = 1125;
    // How far the window must grow beyond the height that shrank the message box to restore it.
    static constexpr int RestoreMarginTwips = 100;

    explicit ExpandedView(ConsoleView &console);
    ~ExpandedView() override;

    // Opening (btn_ExpandView, mnuExpand): the console hides, the window shows and activates.
    QCoro::Task<> ExpandViewClick();
    // The activation steps of a window just shown: selector and transcript from the console.
    QCoro::Task<> Activate();
    // Returning (btn_Return_Glow, "&Return To Main Console", closing the window).
    void ReturnClick();
    // The send button and Enter: the console's send operation.
    void SendFromExpandedView();
    // Lays the controls out for the window's size; shrinks the message box when the transcript
    // would be lower than it.
    void QVResizeControls();
    // The notification area (called by the console's tray handling).
    QCoro::Task<> SendExpandedToSystemTray();
    void RetrieveExpandedFromSystemTray();
    // Keeps the window's size and place for the next opening.
    void rememberGeometry();

    // True while the window is the one in use instead of the console.
    bool expandedActive() const { return m_expandedActive; }
    // While the activation steps of a showing run.
    bool isActivating() const { return m_activating; }
    QSize rememberedSize() const { return m_rememberedSize; }
    // The window height (pixels) at which the message box last had to shrink; 0 until then.
    int shrinkHeight() const { return m_shrinkHeight; }
    // Set before the window goes to the notification area: its next resize lays nothing out.
    void setSkipNextResize(bool skip) { m_skipNextResize = skip; }

    // The message box as the console's send or clearing set it; an invalid colour is the box's
    // normal colour.
    void setMessageBox(const QString &text, const QColor &colour);

    static int pixels(int twips) { return (twips + TwipsPerPixel / 2) / TwipsPerPixel; }
    // Whole pixels that hold at least `twips`.
    static int pixelsAtLeast(int twips) { return (twips + TwipsPerPixel - 1) / TwipsPerPixel; }

    ClockTimer *tmr_RefreshText = nullptr;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    void buildMenu();
    void connectMirrors();
    void hideGlows();
    void copyConsoleTranscript();
    void takeConsoleSelector();
    void applyRememberedGeometry();
    QCoro::Task<> refreshTextTick();
    bool messageKeyPress(QKeyEvent *key);
    void mnuSelectClick();
    void mnuCopyClick();
    void mnuClearClick();
    void mnuHelpClick();
    void lockClick();

    // The window's widgets; the tests find them by name.
    QTextEdit *txt_Chat = nullptr;
    QTextEdit *txt_Message = nullptr;
    QComboBox *cmb_SendTo = nullptr;
    GlowPair btn_SendChat;
    GlowPair btn_Return;
    Picture *btn_Lock = nullptr;
    Picture *img_Nav = nullptr;
    QLabel *lbl_Chat = nullptr, *lbl_message = nullptr, *lbl_SendTo = nullptr;
    QMenu *mnuPopup = nullptr;

    ConsoleView &m_console;
    Instance &m_instance;
    bool m_expandedActive = false;
    bool m_geometryRemembered = false;
    bool m_activating = false;
    bool m_skipNextResize = false;
    bool m_mirroring = false;
    // The colour txt_Message's style sheet gives its text; invalid for the window's own.
    QColor m_messageColour;
    QPoint m_consolePosition;
    QPoint m_rememberedPosition;
    QSize m_rememberedSize;
    int m_shrinkHeight = 0;
};

} // namespace vqv
