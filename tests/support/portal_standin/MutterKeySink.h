#pragma once

#include <memory>
#include <string>

#include "tests/support/portal_standin/KeySink.h"

// A key sink that presses each key in a Mutter session through Mutter's own remote desktop API
// (org.gnome.Mutter.RemoteDesktop on `busAddress`), the way GNOME's portal posts the keys of a
// granted remote desktop session. Its Mutter session is made at once and lives as long as the
// sink. Throws when Mutter cannot be reached.
std::unique_ptr<KeySink> mutterKeySink(const std::string& busAddress);
