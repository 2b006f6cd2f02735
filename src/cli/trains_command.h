#pragma once
// quillet-grab trains FROM TO DATE: the trains of a day between two stations
// with each class's tickets, as the service answers without a sign-in.
#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "booking/records.h"
#include "cli/command_line.h"
#include "stations/station_directory.h"

namespace quillet::cli {

// Writes the table (or JSON lines) to `out` and problems to `err`; returns
// the exit code: 0 listed, 1 the service did not answer with trains, 2 a bad
// station, date or option.
int RunTrains(const TrainsRequest& request, bool json, std::ostream& out, std::ostream& err,
              std::chrono::sys_days today);

// The trains of a left-ticket answer (program text) whose sold-out classes
// take waitlist orders, by the service's mark on each train.
std::set<std::string> WaitlistTrainCodes(std::string_view answer, const StationDirectory& stations);

// One line per train, columns aligned: code, departure and arrival with
// their stations, travel time, then each class the train offers with its
// tickets, and whether it takes waitlist orders. UTF-8.
std::string TrainTable(const std::vector<TrainRecord>& trains, const std::set<std::string>& waitlistTrains);
// One JSON object per train and line.
std::string TrainJsonLines(const std::vector<TrainRecord>& trains, const std::set<std::string>& waitlistTrains);

}  // namespace quillet::cli
