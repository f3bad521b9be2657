/*
 * Gives a test a real folder to read, write and break. The folder lives one level below a root of
 * its own, and the root is removed with the object.
 */
#pragma once
// A configuration folder of its own for each test, removed afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/atomic_file.hpp"

namespace parlo::testing {

class ScratchConfig {
public:
    ScratchConfig() {
        // Numbers the objects within one process, while the process id keeps test programs running
        // side by side apart.
        static int serial = 0;
        root_ = std::filesystem::temp_directory_path() /
                ("parlo-shell-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        // Clears what an earlier process with the same id may have left.
        std::filesystem::remove_all(root_);
        dir_ = root_ / "com.tamber.parlo";
        std::filesystem::create_directories(dir_);
    }
    // Removes the root, so it also works after break_folder has put a file in the folder's place.
    ~ScratchConfig() { std::filesystem::remove_all(root_); }

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

    std::optional<std::string> read(const std::string& name) const {
        auto text = read_whole_file(file(name));
        if (!text) return std::nullopt;
        return *text;
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
    }
    // Replaces the folder by a plain file, so every write into it fails.
    void break_folder() const {
        std::filesystem::remove_all(dir_);
        std::ofstream(dir_) << "not a folder";
    }

private:
    std::filesystem::path root_;
    std::filesystem::path dir_;
};

}  // namespace parlo::testing
