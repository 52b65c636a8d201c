#pragma once

// The app context is built on a thread of its own with an 8 MiB stack, never on the main thread.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "app/config/app_config.hpp"

namespace app {

inline constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

using ContextBuilder = std::function<AppContext(AssetProvider)>;

// Runs `build` over the assets on a new thread with `stack` bytes of stack and waits for it. The
// failure is the text for standard error: "unable to create thread with 8MiB stack: …" when the
// thread cannot start, or what the builder reported followed by the line that creating the
// context failed.
std::expected<AppContext, std::string> build_context_on_thread(AppAssets assets, const ContextBuilder& build,
                                                               std::size_t stack = context_thread_stack);

}  // namespace app
