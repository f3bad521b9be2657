#pragma once
// Decoded avatar pictures by address, the least recently used going first
// once either bound is passed: a number of pictures and their bytes.
#include <QImage>
#include <QString>

#include <cstddef>
#include <list>
#include <unordered_map>

namespace parlo::ui::views {

class AvatarCache {
public:
    AvatarCache(std::size_t max_count, std::size_t max_bytes) : max_count_(max_count), max_bytes_(max_bytes) {}

    // A picture larger than the whole byte bound is not kept.
    void put(const QString& address, QImage image);
    // Null when absent; a hit counts as a use.
    const QImage* get(const QString& address);

    std::size_t count() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        QString address;
        QImage image;
    };
    void drop_oldest();

    std::size_t max_count_, max_bytes_, bytes_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<QString, std::list<Entry>::iterator> index_;
};

}  // namespace parlo::ui::views
