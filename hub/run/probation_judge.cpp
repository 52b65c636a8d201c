#include "hub/run/probation_judge.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hub/cloud/update_probation.hpp"
#include "hub/core/core_context.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/process_start.hpp"
#include "hub/core/state_dirs.hpp"
#include "hub/version.hpp"

namespace hub {
namespace {

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

int run_probation_judge() {
  const auto self = running_binary_path();
  // Only the judge's name says which binary it judges for: run under any other, it would take
  // itself for the service's binary.
  if (!self || self->extension() != ".judge") {
    std::fputs("ovik-hub: --judge-probation is run by the service's unit, as the previous release's .judge file\n",
               stderr);
    return 2;
  }
  ProbationJudge judge;
  judge.base = state_base_dir();
  init_log_file(judge.base);
  judge.binary = *self;
  judge.binary.replace_extension();
  judge.own_version = std::string(hub_version);
  judge.now_ms = system_wall_ms();
  judge.end = {env_text("SERVICE_RESULT"), env_text("EXIT_CODE"), env_text("EXIT_STATUS")};
  judge_probation_end(judge);
  return 0;
}

}  // namespace hub
