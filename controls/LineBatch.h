#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// Lines packed one after the other, as a list keeps them: a batch costs two growing
// buffers, not one allocation per line.
struct LineBatch {
    std::string bytes;
    std::vector<std::size_t> ends;  // where each line ends in bytes

    void append(std::string_view line)
    {
        bytes.append(line);
        ends.push_back(bytes.size());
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
    }
};

}  // namespace veldrix
