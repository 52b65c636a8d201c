#pragma once

// Who the app is: the identity every part of it names itself by, and the folder where it keeps
// what must outlive a run (the web view's storage, the routers' host keys).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view app_product_name = "Saltwhistler";
inline constexpr std::string_view app_version = "1.0.119";
// Reverse-domain form: maker, then product.
inline constexpr std::string_view app_identifier = "com.vr2mill.saltwhistler";

// The app's data folder: $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>. Created
// with mode 0700 when missing (its contents are the user's alone); the sentence says why not.
std::expected<std::filesystem::path, std::string> app_data_dir();

}  // namespace app
