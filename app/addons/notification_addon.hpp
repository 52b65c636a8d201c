#pragma once

// The notification add-on ("plugin:notification|…"): the desktop's notifications through
// libnotify. The app may always notify, so the permission is granted; the page's own
// `Notification` is replaced by one that goes through the add-on.

#include <memory>

#include "app/addons/addon.hpp"

namespace app {}  // namespace app
