#pragma once
// A configuration folder of the fuzz program's own, in memory when the system
// offers /dev/shm, emptied before each input.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "base/config_dir.hpp"

namespace parlo::fuzz {

class ScratchFolder {
public:
    ScratchFolder() {
        namespace fs = std::filesystem;
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        path_ = base / ("parlo-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    // The folder, emptied.
    parlo::base::ConfigDir empty() {
        for (const auto& entry : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(entry.path());
        return path_;
    }

    // The folder holding only `text` as its file `name`.
    parlo::base::ConfigDir with_file(std::string_view name, std::string_view text) {
        empty();
        std::ofstream(path_ / name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        return path_;
    }

private:
    std::filesystem::path path_;
};

}  // namespace parlo::fuzz
