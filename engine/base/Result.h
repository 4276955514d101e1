#pragma once

#include <optional>
#include <string>
#include <utility>

namespace veldrix {

// How the engine says that something failed, everywhere: in what a call returns, never
// by an exception or an out-parameter. A call that fails with a reason returns a
// Result: its value, or why there is none. A call that fails with an errno returns 0
// (or what it made, a descriptor or a count) or the negative errno, as the kernel does:
// the file-system calls and the run record. A whole run or undo returns its outcome
// (RunResult, UndoResult), which tells apart the ways it can end.
template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    static Result failure(std::string reason)
    {
        Result result;
        result.m_error = std::move(reason);
        return result;
    }

    explicit operator bool() const { return m_value.has_value(); }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    // Why it failed; empty when it did not.
    const std::string& error() const { return m_error; }

private:
    Result() = default;

    std::optional<T> m_value;
    std::string m_error;
};

}  // namespace veldrix
