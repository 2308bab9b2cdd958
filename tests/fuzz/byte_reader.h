// Reads a fuzz input from the front: bytes, then counted runs of bytes.
// Past the end every read gives zeros or nothing, so any input is a valid
// script and hand-written seeds stay readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rmfuzz {

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return pos_ >= size_; }
    std::uint8_t byte() { return atEnd() ? 0 : data_[pos_++]; }
    // A run of bytes whose length is the next byte.
    std::string counted() { return take(byte()); }
    // Up to n bytes.
    std::string take(std::size_t n)
    {
        const std::size_t k = n < size_ - pos_ ? n : size_ - pos_;
        std::string out(reinterpret_cast<const char*>(data_ + pos_), k);
        pos_ += k;
        return out;
    }
    std::string rest() { return take(size_ - pos_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace rmfuzz
