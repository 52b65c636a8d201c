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
// Params by name: one value per name, written in name order.
using ReportParamMap = std::map<std::string, std::string>;

struct ReportItem {
  std::string device;
  std::string event;
  ReportParamMap params;
};

// The delta batch whose post is to be retried: sent first, with its own seq, by the next sender run.
struct PendingReportBatch {
  std::uint64_t seq = 0;
  std::vector<ReportItem> items;
};

}  // namespace hub
