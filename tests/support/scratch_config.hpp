#pragma once
// A configuration folder of its own for each test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/atomic_file.hpp"
#include "support/temp_folder.hpp"

namespace parlo::testing {

class ScratchConfig {
public:
    ScratchConfig() : dir_(root_.path() / "com.tamber.parlo") { std::filesystem::create_directories(dir_); }

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

    std::optional<std::string> read(const std::string& name) const {
        auto text = base::read_whole_file(file(name));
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
    TempFolder root_;
    std::filesystem::path dir_;
};

}  // namespace parlo::testing
