#pragma once
// The run's last event lines, numbered, as a page shows them: at most so
// many lines and so many bytes, the oldest dropped first, so that a run of
// huge lines cannot make every snapshot huge.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace quillet::web {

struct NumberedLine {
  std::uint64_t number = 0;  // from 1, in the order the lines came
  std::string text;          // UTF-8
};

// Not thread-safe: its owner guards it.
class EventLines {
 public:
  // A line longer than a quarter of `keptBytes` is cut (with "…").
  EventLines(std::size_t kept, std::size_t keptBytes) : kept_(kept), keptBytes_(keptBytes) {}

  void Add(std::string text) {
    const std::size_t longest = keptBytes_ / 4;
    if (text.size() > longest) {
      static constexpr char kEllipsis[] = "\xE2\x80\xA6";
      std::size_t cut = longest > 3 ? longest - 3 : 0;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
      text.resize(cut);
      text += kEllipsis;
    }
    bytes_ += text.size();
    lines_.push_back({++last_, std::move(text)});
    while (lines_.size() > kept_ || (bytes_ > keptBytes_ && lines_.size() > 1)) {
      bytes_ -= lines_.front().text.size();
      lines_.pop_front();
    }
  }
  // The kept lines numbered above `seen`.
  std::vector<NumberedLine> After(std::uint64_t seen) const {
    std::vector<NumberedLine> out;
    for (const NumberedLine& line : lines_)
      if (line.number > seen) out.push_back(line);
    return out;
  }
  std::uint64_t Last() const { return last_; }
  std::size_t Bytes() const { return bytes_; }

 private:
  const std::size_t kept_;
  const std::size_t keptBytes_;
  std::deque<NumberedLine> lines_;
  std::size_t bytes_ = 0;
  std::uint64_t last_ = 0;
};

}  // namespace quillet::web
