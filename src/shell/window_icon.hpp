#pragma once
// The application icon, carried by the executable as 64 x 64 RGBA pixels.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gobject_ptr.hpp"

namespace sorvel::shell {

platform::GObjectPtr<GdkPixbuf> window_icon();

}  // namespace sorvel::shell
