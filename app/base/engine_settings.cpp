#include "app/base/engine_settings.hpp"

#include <cstdlib>
#include <string>

namespace app {

const std::vector<std::pair<std::string_view, std::string_view>>& page_engine_settings() {
  // Ten and twenty times the engine's own thresholds (500 and 100 runs for the first compiler,
  // 1000 for the optimising one).
  static const std::vector<std::pair<std::string_view, std::string_view>> settings{
      {"JSC_thresholdForJITAfterWarmUp", "5000"},       {"JSC_thresholdForJITSoon", "5000"},
      {"JSC_thresholdForOptimizeAfterWarmUp", "20000"}, {"JSC_thresholdForOptimizeAfterLongWarmUp", "20000"},
      {"JSC_thresholdForOptimizeSoon", "20000"},
  };
  return settings;
}

void set_page_engine_settings() {
  for (const auto& [name, value] : page_engine_settings()) {
    ::setenv(std::string(name).c_str(), std::string(value).c_str(), 0);
  }
}

}  // namespace app
