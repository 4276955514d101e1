#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// Lines packed one after the other, as a list keeps them: a batch costs two growing
// buffers, not one allocation per line. The few lines that report a failure are listed
// apart, each with why it failed.
struct LineBatch {
    struct Failure {
        std::size_t line;    // its index in this batch
        std::string reason;  // UTF-8, for people; may be empty
    };

    std::string bytes;
    std::vector<std::size_t> ends;  // where each line ends in bytes
    std::vector<Failure> failures;  // in line order

    void append(std::string_view line)
    {
        bytes.append(line);
        ends.push_back(bytes.size());
    }
    void appendFailure(std::string_view line, std::string_view reason)
    {
        append(line);
        failures.push_back({ends.size() - 1, std::string(reason)});
    }
    std::string_view line(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
    std::size_t size() const { return ends.size(); }
    bool empty() const { return ends.empty(); }
    // Keeps the buffers for the next batch.
    void clear()
    {
        bytes.clear();
        ends.clear();
        failures.clear();
    }
};

}  // namespace veldrix
