#pragma once

// One reading or event for the cloud, and the report sender's pending batch.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hub {

// Report params in the order they were built; a key may repeat, the last one counting.
using ReportParams = std::vector<std::pair<std::string, std::string>>;

struct ReportItem {
  std::string device;
  std::string event;
  std::map<std::string, std::string> params;
};

// The batch the report sender keeps for its next try. Placeholder until the report sender lands.
struct PendingReportBatch {
  std::uint64_t seq = 0;
  std::vector<ReportItem> items;
};

// One command the cloud sent with a check-in answer. Placeholder until the command handling lands.
struct CloudCommandEntry {};

}  // namespace hub
