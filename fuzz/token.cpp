// token.json as a damaged or hostile file may hold it. Reading it from the
// folder gives what the pure reader gives; a token that was read survives a
// save and a re-read unchanged, and its file text reads back to the same token.
#include "fuzz_input.hpp"
#include "scratch_folder.hpp"
#include "storage/json_file.hpp"
#include "storage/settings_store.hpp"

namespace storage = parlo::storage;
using parlo::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static parlo::fuzz::ScratchFolder folder;
    const std::string_view text = parlo::fuzz::as_text(data, size);

    const std::optional<storage::TokenSet> parsed = storage::parse_token(text);
    const parlo::base::ConfigDir dir = folder.with_file("token.json", text);
    const std::optional<storage::TokenSet> loaded = storage::load_token(dir);
    require(loaded == parsed, "the file reads differently from its text");
    if (!loaded) return 0;

    auto file_text = storage::token_file_text(*loaded);
    require(file_text.has_value(), "a read token cannot be written");
    require(storage::parse_token(*file_text) == loaded, "the written text reads back differently");

    // A text its reader would refuse is never written: the file stays as it was.
    const bool fits = file_text->size() <= storage::max_file_bytes;
    require(storage::save_token(dir, *loaded).has_value() == fits, "a save that fits failed, or one too large was made");
    require(storage::load_token(dir) == loaded, "a saved token re-reads differently");
    return 0;
}
