// Reads the fuzzer's bytes as a stream; past the end it yields zeros, so every
// input decodes into some call.
#ifndef VOXBOX_FUZZ_BYTE_READER_H
#define VOXBOX_FUZZ_BYTE_READER_H

#include <cstddef>
#include <cstdint>

class byte_reader {
 public:
  byte_reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return v;
  }

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

#endif
