#pragma once
// The system's serial ports under their COM names (see ComPortMap.h).
#include <string>
#include <vector>

class ComPortEnumerator {
public:
    ComPortEnumerator() = default;

    // Rereads the list; false (with lastError set) when the system list cannot be read.
    bool refresh();
    // The first listed port, reading the list once when it is empty; empty text when none.
    std::string firstPort();
    std::string lastError() const { return lastError_; }
    const std::vector<std::string>& ports() const { return ports_; }

private:
    std::string lastError_;
    std::vector<std::string> ports_;
};
