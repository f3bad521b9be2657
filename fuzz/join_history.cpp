// join-history.json as a damaged or hostile file may hold it. Reading it from
// the folder gives what the pure reader gives (or nothing), never more than
// the newest 500 entries; a list that was read survives a save and a re-read
// unchanged.
#include "fuzz_input.hpp"
#include "scratch_folder.hpp"
#include "storage/join_history.hpp"

namespace jh = parlo::join_history;
using parlo::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static parlo::fuzz::ScratchFolder folder;
    const std::string_view text = parlo::fuzz::as_text(data, size);

    const std::optional<jh::JoinHistory> parsed = jh::parse_history(text);
    const parlo::ConfigDir dir = folder.with_file("join-history.json", text);
    const jh::JoinHistory loaded = jh::load_join_history(dir);
    require(loaded == parsed.value_or(jh::JoinHistory{}), "the file reads differently from its text");
    require(loaded.size() <= jh::max_entries, "more entries kept than the bound");

    jh::save_join_history(dir, loaded);
    require(jh::load_join_history(dir) == loaded, "a saved list re-reads differently");
    return 0;
}
