/*
 * Holds the COM names of the ports that listComPorts reports, in its order, plus the error text of
 * the last failed read.
 */
#include "ComPortEnumerator.h"

#include "ComPortMap.h"

bool ComPortEnumerator::refresh() {
    lastError_.clear();
    ports_.clear();
    std::vector<vorkel::ComPortEntry> entries;
    std::string error;
    if (!vorkel::listComPorts(entries, error)) {
        lastError_ = error;
        return false;
    }
    for (const auto& e : entries) ports_.push_back(e.comName);
    return true;
}

std::string ComPortEnumerator::firstPort() {
    // Reads the list only when it is empty; a failed read gives empty text.
    if (ports_.empty() && !refresh()) return {};
    return ports_.empty() ? std::string() : ports_.front();
}
