/*
 * Packs text into 16 bytes, where the last byte tells the layouts apart: a count of 0 to 15 for
 * inline text, or kOnHeap. Assign picks the layout and view reads either back. Copies duplicate
 * the text, while moves take the bytes and leave the source empty, so each heap copy has one
 * owner.
 */
#include "core/allele.h"

#include <cstring>
#include <utility>

namespace corvane {

static_assert(sizeof(Allele) == 16, "an allele takes two words");

Allele::Allele(Allele&& other) noexcept {
  std::memcpy(bytes_, other.bytes_, kBytes);
  // Otherwise both destructors would delete the same heap copy.
  other.SetInline(std::string_view());
}

Allele& Allele::operator=(const Allele& other) {
  if (this != &other) *this = other.view();
  return *this;
}

Allele& Allele::operator=(Allele&& other) noexcept {
  if (this != &other) {
    Release();
    std::memcpy(bytes_, other.bytes_, kBytes);
    other.SetInline(std::string_view());
  }
  return *this;
}

Allele& Allele::operator=(std::string_view text) {
  // `text` may be this allele's own: copied before the old one goes.
  Allele copy(text);
  return *this = std::move(copy);
}

std::string_view Allele::view() const {
  if (!on_heap()) {
    return std::string_view(bytes_,
                            static_cast<unsigned char>(bytes_[kInline]));
  }
  const char* data = nullptr;
  std::memcpy(&data, bytes_, sizeof(data));
  size_t size = 0;
  for (size_t k = 0; k < 7; ++k) {
    // Through unsigned char, since a negative char would set the upper bits: 1000 bases are stored
    // as 0xe8, 0x03 and read back as 232 + 3 * 256.
    size |= static_cast<size_t>(static_cast<unsigned char>(bytes_[8 + k]))
            << (8 * k);
  }
  return std::string_view(data, size);
}

void Allele::Assign(std::string_view text) {
  if (text.size() <= kInline) {
    SetInline(text);
    return;
  }
  char* data = new char[text.size()];
  std::memcpy(data, text.data(), text.size());
  std::memcpy(bytes_, &data, sizeof(data));
  size_t size = text.size();
  for (size_t k = 0; k < 7; ++k, size >>= 8) {
    bytes_[8 + k] = static_cast<char>(size & 0xff);
  }
  bytes_[kInline] = static_cast<char>(kOnHeap);
}

void Allele::SetInline(std::string_view text) {
  std::memset(bytes_, 0, kBytes);
  if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
  bytes_[kInline] = static_cast<char>(text.size());
}

void Allele::Release() {
  if (on_heap()) {
    char* data = nullptr;
    std::memcpy(&data, bytes_, sizeof(data));
    delete[] data;
  }
  // Forgets the freed address, so a second Release deletes nothing.
  SetInline(std::string_view());
}

}  // namespace corvane
