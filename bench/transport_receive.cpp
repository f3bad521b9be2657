// The receive path, bytes in to JSON value out, for 1 KiB and 64 KiB messages:
// once in memory (the frame buffer fed in 65,536-byte reads, cut, parsed) and
// once through a real Unix socket and the IPC link's read loop. Then the
// link's own parse of a channel answer with 100 to 10,000 members, to show
// how its time grows with the channel.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "discord/link/frame.hpp"
#include "discord/link/ipc_link.hpp"
#include "discord/link/transport.hpp"
#include "storage/json_file.hpp"

namespace {

namespace asio = boost::asio;
using namespace parlo::discord::link;

// A speaking-event-like message whose JSON text is `size` bytes long.
std::string message_of_size(std::size_t size) {
    json m{{"cmd", "DISPATCH"}, {"evt", "SPEAKING_START"}, {"nonce", nullptr},
           {"data", {{"user_id", "100000000000000001"}, {"channel_id", "200000000000000002"}, {"pad", ""}}}};
    // The message is dumped once with an empty pad to learn its bare length, then the pad makes up
    // the difference. Each 'x' is one byte in the JSON text, so the second dump comes out at
    // exactly `size` bytes. A `size` below the bare length gets no pad and gives the bare message,
    // longer than asked.
    const std::size_t bare = m.dump().size();
    m["data"]["pad"] = std::string(size > bare ? size - bare : 0, 'x');
    return m.dump();
}

void BM_CutAndParseInMemory(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    // 1 KiB messages give 1,024 frames a round and 64 KiB messages give 16, so both sizes move
    // about the same payload. The lower bound of 1 keeps a size above 1 MiB from giving an empty
    // round.
    const int frames = static_cast<int>(std::max<std::size_t>(1, (1u << 20) / size));  // about 1 MiB a round
    std::string bytes;
    for (int i = 0; i < frames; ++i) bytes += encode_frame(IpcOpcode::frame, message_of_size(size));
    for (auto _ : state) {
        // A new buffer each round, so nothing left from one round reaches the next and the cost of
        // growing it is part of the time.
        FrameBuffer buffer;
        int parsed = 0;
        for (std::size_t at = 0; at < bytes.size(); at += ipc_read_chunk_size) {
            // Reads pay no heed to frame borders, and the last one is cut to what remains. A 64
            // KiB message with its frame around it is longer than one read, so the buffer has to
            // hold part of a frame between reads.
            buffer.append(bytes.data() + at, std::min(ipc_read_chunk_size, bytes.size() - at));
            // `cut` has two layers: the outer is empty on a decoding error, the inner when no
            // whole frame is there yet. Either ends this loop, and the frame count after the reads
            // shows whether anything went missing.
            for (auto cut = buffer.cut(); cut && *cut; cut = buffer.cut()) {
                json value = json::parse((*cut)->payload);
                benchmark::DoNotOptimize(value);
                ++parsed;
            }
        }
        if (parsed != frames) state.SkipWithError("frames lost");
    }
    // Counts the encoded frames, so the rate includes the framing bytes as well as the JSON.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_CutAndParseInMemory)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_ReadThroughIpcSocket(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const int batch = static_cast<int>(std::max<std::size_t>(1, (1u << 20) / size));
    std::string bytes;
    for (int i = 0; i < batch; ++i) bytes += encode_frame(IpcOpcode::frame, message_of_size(size));

    // The random suffix keeps runs at the same time from sharing a folder and so a socket path.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("parlo-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    asio::io_context io;
    // The acceptor has to be listening before connect_ipc runs, since a Unix socket cannot be
    // connected to until something listens at its path.
    asio::local::stream_protocol::acceptor acceptor(io, (folder / "discord-ipc-0").string());
    ConnectOptions options;
    options.ipc_folders = {folder.string() + "/"};
    std::optional<Transport> transport;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { transport.emplace(std::move(*co_await connect_ipc("1", options))); },
        asio::detached);
    // This run ends with the link connected although accept comes later: the connection waits in
    // the listen queue. Having run out of work, the context counts as stopped, and without restart
    // the second run below would return at once and read nothing.
    io.run();
    io.restart();
    auto peer = acceptor.accept();

    // The "Discord client" writes batches for as long as the link is open.
    std::atomic<bool> done{false};
    // The writer needs its own thread because its send blocks when the socket buffer is full,
    // while this thread runs the reading coroutine.
    std::thread writer([&] {
        while (!done) {
            for (std::size_t at = 0; at < bytes.size();) {
                // A send may take only part of the bytes, so `at` moves on by what was taken and
                // no frame is broken. MSG_NOSIGNAL turns a closed reader into an error return,
                // which ends the thread, where SIGPIPE would end the process.
                ssize_t n = ::send(peer.native_handle(), bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
                if (n <= 0) return;
                at += static_cast<std::size_t>(n);
            }
        }
    });

    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            // The timed loop sits inside the coroutine because read_message must be awaited. One
            // iteration is a whole batch, the same amount of data as one pass of the writer over
            // `bytes`.
            for (auto _ : state) {
                for (int i = 0; i < batch; ++i) {
                    auto got = co_await read_message(*transport);
                    if (!got || !got->is_message()) {
                        state.SkipWithError("read failed");
                        co_return;
                    }
                    benchmark::DoNotOptimize(got->value);
                }
            }
        },
        asio::detached);
    io.run();
    // The flag alone is not enough: the writer looks at it only between batches and may be blocked
    // in send. Shutting down the socket makes that send fail, so join can return, and it must do
    // so before `peer` and `bytes` are destroyed.
    done = true;
    transport.reset();
    peer.shutdown(asio::socket_base::shutdown_both);
    writer.join();
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ReadThroughIpcSocket)->Arg(1024)->Arg(65536)->Unit(benchmark::kMicrosecond);

// A GET_SELECTED_VOICE_CHANNEL answer with `members` voice states.
std::string channel_answer(int members) {
    json states = json::array();
    for (int i = 0; i < members; ++i) {
        const std::string id = std::to_string(100000000000000000LL + i);
        // The json library reads a braced list of pairs that start with a string as an object, so
        // this appends one object per member. Self-mute falls on every third member: 0, 3, 6 and
        // so on.
        states.push_back({{"nick", ""}, {"mute", false}, {"volume", 100},
                          {"voice_state", {{"mute", false}, {"deaf", false}, {"self_mute", i % 3 == 0}, {"self_deaf", false}}},
                          {"user", {{"id", id}, {"username", "user" + std::to_string(i)}, {"global_name", "Member " + id},
                                    {"avatar", nullptr}, {"bot", false}}}});
    }
    return json{{"cmd", "GET_SELECTED_VOICE_CHANNEL"}, {"evt", nullptr}, {"nonce", "1"},
                {"data", {{"id", "7"}, {"name", "Crowd"}, {"voice_states", std::move(states)}}}}
        .dump();
}

void BM_ParseChannelAnswer(benchmark::State& state) {
    const int members = static_cast<int>(state.range(0));
    const std::string text = channel_answer(members);
    for (auto _ : state) {
        auto value = parlo::storage::parse_json(text);
        if (!value) state.SkipWithError("not parsed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Items are members, so items per second can be compared between channel sizes: a steady rate
    // from 100 to 10,000 means the time grows in line with the channel.
    state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(BM_ParseChannelAnswer)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
