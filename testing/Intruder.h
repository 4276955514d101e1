#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace veldrix::test {

// Plays another process that creates a file under the very name a rename is heading
// for. Struck just before the rename: at once (the file exists when the rename runs),
// or racing from another thread (the file appears around the rename, before or after).
class Intruder {
public:
    enum class Mode { AtOnce, Racing };

    Intruder();
    ~Intruder();
    Intruder(const Intruder&) = delete;
    Intruder& operator=(const Intruder&) = delete;

    // Starts a round; the intruder's file will hold text.
    void arm(Mode mode, std::string text);
    // Called just before the rename: creates the file, never replacing one.
    void strike(int dirFd, const char* name);
    // Waits until the strike is over; whether the intruder's file was created.
    bool created();

private:
    void create();
    void race();

    enum State : int { Idle, Armed, Struck, Done, Quit };

    Mode m_mode = Mode::AtOnce;
    std::string m_text;
    int m_dirFd = -1;
    std::string m_name;
    bool m_struck = false;
    bool m_created = false;
    std::uint32_t m_random = 2463534242u;
    std::atomic<int> m_state = Idle;
    std::thread m_racer;
};

}  // namespace veldrix::test
