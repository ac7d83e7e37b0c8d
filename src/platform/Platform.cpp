/*
 * Builds the platform layers once, each told whether the run is headless and, where it needs time,
 * handed the shared Clock. Platform owns them through unique_ptr and hands out references, and
 * shutdown() calls the layers' own shutdown() one after another.
 */
#include "platform/Platform.h"

#include "platform/AttentionLayer.h"
#include "platform/FileDialogLayer.h"
#include "platform/HotkeyLayer.h"
#include "platform/MessageBoxLayer.h"
#include "platform/MovieLayer.h"
#include "platform/NotificationLayer.h"
#include "platform/PrintLayer.h"
#include "platform/ProcessTableLayer.h"
#include "platform/ShellLayer.h"
#include "platform/SoundLayer.h"
#include "platform/TrayLayer.h"

namespace vqv {

// The notification layer gets the name notifications show under and the menu entry without
// ".desktop", as its constructor expects; a headless run never calls configureQuickBackend() here.
Platform::Platform(bool headless, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_headless(headless)
    , m_clock(clock)
    , m_messageBox(std::make_unique<MessageBoxLayer>(headless, clock))
    , m_fileDialogs(std::make_unique<FileDialogLayer>(headless, clock))
    , m_sound(std::make_unique<SoundLayer>(headless))
    , m_shell(std::make_unique<ShellLayer>(headless))
    , m_movies(std::make_unique<MovieLayer>(headless, clock))
    , m_processes(std::make_unique<ProcessTableLayer>(headless))
    , m_attention(std::make_unique<AttentionLayer>(headless))
    , m_printer(std::make_unique<PrintLayer>(headless))
    , m_tray(std::make_unique<TrayLayer>(headless, clock))
    , m_hotkeys(std::make_unique<HotkeyLayer>(headless))
    , m_notifications(std::make_unique<NotificationLayer>(
          headless, QStringLiteral("VantrelQV"), QStringLiteral("vantrelqv")))
{
    // A late safety net for programs that did not call it before their application object.
    if (!headless)
        configureQuickBackend();
}

// Defined here rather than in the header, where the layer types are only declared, because
// destroying each unique_ptr needs its type complete.
Platform::~Platform() = default;

void Platform::shutdown()
{
    m_messageBox->shutdown();
    m_fileDialogs->shutdown();
    m_sound->shutdown();
    m_shell->shutdown();
    m_movies->shutdown();
    m_processes->shutdown();
    m_printer->shutdown();
    m_tray->shutdown();
    m_hotkeys->shutdown();
    m_notifications->shutdown();
}

} // namespace vqv
