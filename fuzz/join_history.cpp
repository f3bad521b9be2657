// join-history.json as a damaged or hostile file may hold it. Reading it from
// the folder gives what the pure reader gives (or nothing), never more than
// the newest 500 entries; a list that was read survives a save and a re-read
// unchanged.
#include "fuzz_input.hpp"
#include "scratch_folder.hpp"
#include "storage/join_history.hpp"

namespace storage = parlo::storage;
using parlo::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static parlo::fuzz::ScratchFolder folder;
    const std::string_view text = parlo::fuzz::as_text(data, size);

    const std::optional<storage::JoinHistory> parsed = storage::parse_history(text);
    const parlo::base::ConfigDir dir = folder.with_file("join-history.json", text);
    const storage::JoinHistory loaded = storage::load_join_history(dir);
    require(loaded == parsed.value_or(storage::JoinHistory{}), "the file reads differently from its text");
    require(loaded.size() <= storage::max_entries, "more entries kept than the bound");

    storage::save_join_history(dir, loaded);
    require(storage::load_join_history(dir) == loaded, "a saved list re-reads differently");
    return 0;
}
