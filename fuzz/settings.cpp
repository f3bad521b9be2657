// settings.json as a damaged or hostile file may hold it. Reading it from the
// folder gives what the pure reader gives (or the defaults); whatever was
// read survives a save and a re-read unchanged, and its file text reads back
// to the same settings.
#include "fuzz_input.hpp"
#include "scratch_folder.hpp"
#include "storage/json_file.hpp"
#include "storage/settings_store.hpp"

namespace storage = parlo::storage;
using parlo::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static parlo::fuzz::ScratchFolder folder;
    const std::string_view text = parlo::fuzz::as_text(data, size);

    const std::optional<storage::Settings> parsed = storage::parse_settings(text);
    const parlo::base::ConfigDir dir = folder.with_file("settings.json", text);
    const storage::Settings loaded = storage::load_settings(dir);
    require(loaded == parsed.value_or(storage::Settings{}), "the file reads differently from its text");

    auto file_text = storage::settings_file_text(loaded);
    require(file_text.has_value(), "read settings cannot be written");
    require(storage::parse_settings(*file_text) == loaded, "the written text reads back differently");

    // A text its reader would refuse is never written: the file stays as it was.
    const bool fits = file_text->size() <= storage::max_file_bytes;
    require(storage::save_settings(dir, loaded).has_value() == fits, "a save that fits failed, or one too large was made");
    require(storage::load_settings(dir) == loaded, "saved settings re-read differently");
    (void)storage::to_json(storage::settings_view(dir, loaded));
    return 0;
}
