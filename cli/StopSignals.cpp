#include "cli/StopSignals.h"

#include <csignal>

namespace veldrix {

namespace {

// Lock-free atomics are safe to touch from a signal handler.
std::atomic<bool> g_stop = false;
std::atomic<int> g_signal = 0;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void onStopSignal(int signal)
{
    g_signal.store(signal);
    g_stop.store(true);
}

void setHandler(int signal, void (*handler)(int), int flags)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals()
{
    g_stop = false;
    g_signal = 0;
    // Without SA_RESTART a slow call returns early; the one-shot handler lets a second
    // Ctrl+C end a program whose output nobody reads.
    setHandler(SIGINT, onStopSignal, SA_RESETHAND);
    setHandler(SIGTERM, onStopSignal, SA_RESETHAND);
    setHandler(SIGPIPE, SIG_IGN, 0);
}

StopSignals::~StopSignals()
{
    setHandler(SIGINT, SIG_DFL, 0);
    setHandler(SIGTERM, SIG_DFL, 0);
    setHandler(SIGPIPE, SIG_DFL, 0);
}

std::atomic<bool>& StopSignals::stopFlag() { return g_stop; }

int StopSignals::signal() const { return g_signal.load(); }

}  // namespace veldrix
