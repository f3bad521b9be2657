/*
 * Ties a uniquely named directory to an object's lifetime, so a test can write through path() and
 * have the whole tree deleted at scope exit.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed afterwards.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace parlo::test {

class TempDir {
public:
    TempDir() {
        static std::mt19937_64 rng{std::random_device{}()};
        path_ = std::filesystem::temp_directory_path() / ("parlo-test-" + std::to_string(rng()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing, which in a destructor
        // would terminate.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace parlo::test
