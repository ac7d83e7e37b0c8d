#include "platform/Platform.h"

namespace vqv {

Platform::Platform(bool headless, Clock &clock, QObject *parent)
    : QObject(parent), m_headless(headless), m_clock(clock)
{
}

Platform::~Platform() = default;

void Platform::shutdown()
{
}

} // namespace vqv
