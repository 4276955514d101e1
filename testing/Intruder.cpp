#include "testing/Intruder.h"

#include <fcntl.h>
#include <unistd.h>

namespace veldrix::test {

Intruder::Intruder()
    : m_racer([this] { race(); })
{
}

Intruder::~Intruder()
{
    m_state.store(Quit);
    m_state.notify_all();
    m_racer.join();
}

void Intruder::arm(Mode mode, std::string text)
{
    m_mode = mode;
    m_text = std::move(text);
    m_struck = false;
    m_created = false;
    if (m_mode == Mode::Racing) {
        m_state.store(Armed, std::memory_order_release);
        m_state.notify_one();
    }
}

void Intruder::create()
{
    const int fd = openat(m_dirFd, m_name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return;  // the rename came first: nothing of ours to lose
    m_created = write(fd, m_text.data(), m_text.size()) == static_cast<ssize_t>(m_text.size());
    close(fd);
}

void Intruder::strike(int dirFd, const char* name)
{
    if (m_struck)
        return;
    m_struck = true;
    m_dirFd = dirFd;
    m_name = name;
    if (m_mode == Mode::AtOnce) {
        create();
        return;
    }
    m_state.store(Struck, std::memory_order_release);
    // A random pause of up to a few microseconds, so that the intruder lands sometimes
    // before the rename and sometimes after it.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    for (std::uint32_t spin = m_random % 65536; spin > 0; --spin)
        asm volatile("" ::: "memory");  // keeps the empty loop
}

bool Intruder::created()
{
    if (m_mode == Mode::Racing) {
        if (!m_struck) {  // never struck: stand the racer down
            int armed = Armed;
            m_state.compare_exchange_strong(armed, Idle);
        }
        while (m_state.load(std::memory_order_acquire) == Struck) {
        }
        m_state.store(Idle);
    }
    return m_created;
}

// The racing intruder sleeps until a round is armed, then spins so that it strikes
// within a fraction of a microsecond.
void Intruder::race()
{
    for (;;) {
        m_state.wait(Idle);
        int state = m_state.load(std::memory_order_acquire);
        while (state == Armed)
            state = m_state.load(std::memory_order_acquire);
        if (state == Quit)
            return;
        if (state == Struck) {
            create();
            m_state.store(Done, std::memory_order_release);
        }
        while (m_state.load() == Done) {
        }
    }
}

}  // namespace veldrix::test
