#pragma once
// Decoded avatar pictures by address, the least recently used going first
// once either bound is passed: a number of pictures and their bytes.
#include <QImage>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

namespace parlo::ui::views {

// A still picture is one frame; a moving one has several, each shown for its
// delay, round and round.
struct AvatarPicture {
    QList<QImage> frames;
    QList<int> delays_ms;  // one per frame
    std::size_t bytes() const;
    bool moving() const { return frames.size() > 1; }
    // The frame to show `ms` into the animation.
    const QImage& frame_at(std::int64_t ms) const;
    qsizetype frame_index(std::int64_t ms) const;
};

class AvatarCache {
public:
    AvatarCache(std::size_t max_count, std::size_t max_bytes) : max_count_(max_count), max_bytes_(max_bytes) {}

    // A picture larger than the whole byte bound is not kept.
    void put(const QString& address, AvatarPicture picture);
    void put(const QString& address, QImage image) { put(address, AvatarPicture{{std::move(image)}, {0}}); }
    // Null when absent; a hit counts as a use.
    const AvatarPicture* get(const QString& address);

    std::size_t count() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        QString address;
        AvatarPicture picture;
    };
    void drop_oldest();

    std::size_t max_count_, max_bytes_, bytes_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<QString, std::list<Entry>::iterator> index_;
};

}  // namespace parlo::ui::views
