#include "cli/station_match.h"

#include <algorithm>

#include "util/codepage.h"
#include "util/messages.h"
#include "util/text.h"

namespace quillet::cli {

std::vector<const StationRecord*> MatchStations(const StationDirectory& directory, const std::string& query) {
  std::vector<const StationRecord*> matches;
  if (query.empty()) return matches;
  // Names and telecodes are unique: written exactly, they name one station.
  for (const StationRecord& station : directory.Records()) {
    if (station.name == query || station.telecode == query) return {&station};
  }
  const std::string lower = ToLowerAscii(query);
  for (const StationRecord& station : directory.Records()) {
    if (station.name == query || station.pinyin == lower || station.abbreviation == lower || station.code == lower ||
        ToLowerAscii(station.telecode) == lower) {
      matches.push_back(&station);
    }
  }
  return matches;
}

}  // namespace quillet::cli

namespace quillet::cli {

std::vector<const StationRecord*> NearStations(const StationDirectory& directory, const std::string& query,
                                               std::size_t most) {
  std::vector<const StationRecord*> near;
  const std::string lower = ToLowerAscii(query);
  if (lower.size() < 2) return near;
  for (const StationRecord& station : directory.Records()) {
    if (station.name.starts_with(query) || station.pinyin.starts_with(lower)) near.push_back(&station);
  }
  // The closest first: the fewest letters (or characters) beyond what was typed.
  std::stable_sort(near.begin(), near.end(), [&](const StationRecord* a, const StationRecord* b) {
    const auto beyond = [&](const StationRecord* station) {
      return station->name.starts_with(query) ? station->name.size() : station->pinyin.size();
    };
    return beyond(a) < beyond(b);
  });
  if (near.size() > most) near.resize(most);
  return near;
}

StationChoice ChooseStation(const StationDirectory& directory, const std::string& written) {
  const std::string query = GbkFromUtf8(written);
  const std::vector<const StationRecord*> matches = MatchStations(directory, query);
  if (matches.empty()) {
    const std::vector<const StationRecord*> near = NearStations(directory, query, 5);
    if (near.empty()) return {nullptr, Format(_("no station is called \"%s\""), written)};
    std::string names;
    for (const StationRecord* station : near) {
      names += (names.empty() ? "" : ", ") + Utf8FromGbk(station->name) + " (" + station->telecode + ")";
    }
    return {nullptr, Format(_("no station is called \"%s\"; its beginning names %s"), written, names)};
  }
  if (matches.size() > 1) {
    std::string names;
    for (const StationRecord* match : matches) {
      names += (names.empty() ? "" : ", ") + Utf8FromGbk(match->name) + " (" + match->telecode + ")";
    }
    return {nullptr, Format(_("\"%s\" names several stations: %s"), written, names)};
  }
  return {matches[0], {}};
}

}  // namespace quillet::cli
