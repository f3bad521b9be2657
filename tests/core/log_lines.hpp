#pragma once
// Reading the log file back in tests: its lines, and a line without its
// timestamp.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace parlo::logging {

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// What follows the timestamp and its blank.
inline std::string without_timestamp(const std::string& line) { return line.size() > 25 ? line.substr(25) : line; }

inline const std::regex timestamp_shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

}  // namespace parlo::logging
